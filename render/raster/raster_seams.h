// Test seam of the raster compressors: run the coder through the store file,
// as it does when there is no memory for a whole output buffer.
#pragma once

void SetRasterLowMemoryPath(bool on);
