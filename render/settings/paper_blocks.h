// The paper blocks of the page layout: the surface paper block (the paper
// the application draws a logical page on) and the device paper block (the
// sheet the device prints), in tenths of a millimetre, from the render
// device record's input and output papers.
#pragma once

#include <cstdint>

#include "render/host/render_pdev.h"

// 1/18432 inch to tenths of a millimetre: (u × 254 + 9216) / 18432.
uint16_t SurfaceUnitsToTenthMm(int32_t units);

// 0, or -1 when setting item 7 (orientation) is neither 1 nor 2. The block's
// orientation goes to *orientation (1 landscape), the paper-check flag to
// *paperCheck (the paper has a database record without a device paper number).
int ComputeSurfacePaperBlock(RENDER_PDEV* pdev, PAPER_BLOCK* block, uint16_t* orientation,
                             int32_t* paperCheck);
// 0, or -1 without a record or block.
int ComputeDevicePaperBlock(RENDER_PDEV* pdev, PAPER_BLOCK* block);
