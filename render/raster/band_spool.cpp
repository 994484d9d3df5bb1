/*
 * Adapts the store-file routines to the scratch interface of the band compressors, turning their
 * result codes into plain success flags and byte counts. Init comes first, since EnsureOpen
 * creates a file only on an initialised spool; Seek, Write and Read then share the position kept
 * in the store file.
 */
#include "render/raster/band_spool.h"

int BandSpool::Init(BandSpool* spool, HMODULE resourceModule, RenderCoreServices* core) {
    if (!spool) return -1;
    spool->file.core = core;
    InitStoreFile(&spool->file, 0, resourceModule);
    spool->made = 1;
    return 0;
}

int BandSpool::IsReady() const {
    return made == 1 && IsStoreFileOpen(&file) == 1 ? 1 : 0;
}

int BandSpool::Close() {
    return CloseStoreFile(&file);
}

bool BandSpool::EnsureOpen() {
    if (IsReady()) return true;
    return made == 1 && CreateStoreFile(&file) == 0;
}

bool BandSpool::Seek(uint32_t position) {
    return SeekStoreFile(&file, position) >= 0;
}

bool BandSpool::Write(const void* bytes, uint32_t count) {
    return WriteStoreFile(&file, bytes, count) == static_cast<int64_t>(count);
}

// A short count is a normal result: with 100 bytes stored and the position at 90, a request for 20
// reads 10.
uint32_t BandSpool::Read(void* bytes, uint32_t count) {
    // The store file refuses a read past its logical end: read what is there.
    const int64_t size = GetStoreFileSize(&file);
    if (size < 0 || file.position > size) return 0;
    const uint32_t left = static_cast<uint32_t>(size) - file.position;
    const int64_t n = ReadStoreFile(&file, bytes, count < left ? count : left);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}
