// The drawing sampler: a one-page document that exercises the render
// plug-in's brush, blit and escape paths as applications reach them: solid,
// hatch and pattern fills, a fill under another raster operation, a small
// bitmap of each engine format blitted (and the pattern and inversion ROP4s
// of BitBlt).
#pragma once

#include "platform/unidrv/unidrv_core.h"

namespace qzprint {

qz::unidrv::Document SamplerDocument();

}  // namespace qzprint
