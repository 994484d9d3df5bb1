// The band spool: the raster path's temporary file, one per document, in
// which the compressors of the image bands try their output before it
// replaces the band's pixels. The file is made when a compressor first needs
// it and closed and deleted with the spool.
#pragma once

#include <cstdint>

#include "render/encoder/store.h"
#include "render/raster/raster_scratch.h"

class BandSpool : public RasterScratch {
  public:
    // The store file's fields: the resource-string module, the temporary
    // file handle (INVALID_HANDLE_VALUE while none is open), its name, the
    // counters and the open flag.
    STORE_FILE file;
    uint32_t made = 0;  // 1 once the spool was initialised

    // 0, or -1 without a spool (the temporary file handle -1, name and
    // counters cleared).
    static int Init(BandSpool* spool, HMODULE resourceModule, RenderCoreServices* core);
    // 1 when the temporary file is open and the spool was made.
    int IsReady() const;
    // Closes and deletes the temporary file and initialises the spool again;
    // -1 when closing or deleting failed.
    int Close();

    bool EnsureOpen() override;
    bool Seek(uint32_t position) override;
    bool Write(const void* bytes, uint32_t count) override;
    uint32_t Read(void* bytes, uint32_t count) override;
};
