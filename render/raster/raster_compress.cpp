/*
 * Replaces the pixels of an image band with a shorter coded form, or leaves the band uncompressed.
 * A method is first chosen from the request, depth, colour format and length, then run, and its
 * internal status is folded into the three public results. Coded bytes are built outside the
 * caller's buffer, in memory or in the scratch store, and copied over the pixels only once their
 * size is known. The length and the compression code change only on success. The store is shared
 * by the JPEG path and the low-memory run path, which both write from its start and read back
 * through one function.
 */
#include "render/raster/raster_compress.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/raster/raster_seams.h"
#include "render/raster/run_coder.h"

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// Process-wide and unguarded: it affects every later run-coded band until it is set back.
bool g_lowMemoryPath = false;

// Internal results of the compressors.
constexpr int kDone = 0;
constexpr int kNoEncoder = 2;
constexpr int kNotSmaller = 3;
constexpr int kNoWorkBuffer = 4;
constexpr int kStoreFailed = 5;
constexpr int kMissingArgument = 16;
// The 0x1000 bit is what CompressRasterByType tests to report an output error. The other failure
// codes lack it and so mean that the band is left as it is.
constexpr int kShortReadBack = 0x1005;

constexpr uint32_t kMinimumLength = 1024;
constexpr uint32_t kJpegBufferSize = 4096;

// Reads the colour format through its pointer, so the caller must have checked that for null. Nine
// pixels is the smallest width accepted.
bool RunCoderSuits(const RASTER_DESC& d) {
    if (d.width <= 8) return false;
    const uint8_t format = *d.colourFormat;
    if (d.bitsPerPixel == 24) return format == RASTER_RGB;
    if (d.bitsPerPixel == 8)
        return format == RASTER_GREY || format == RASTER_INDEXED_GREY ||
               format == RASTER_INDEXED_RGB;
    return false;
}

bool JpegSuits(const RASTER_DESC& d) {
    const uint8_t format = *d.colourFormat;
    const bool image =
        (d.bitsPerPixel == 24 && format == RASTER_RGB) ||
        (d.bitsPerPixel == 8 && (format == RASTER_GREY || format == RASTER_INDEXED_GREY));
    return image && d.ropKind == 2 && d.rop == 204;
}

bool TwoLevelSuits(const RASTER_DESC& d) {
    const uint8_t format = *d.colourFormat;
    return d.bitsPerPixel == 1 && (format == RASTER_INDEXED_GREY || format == RASTER_INDEXED_RGB);
}

// Reads `count` coded bytes back from the store file; the caller's data is
// only overwritten once all of them are in hand.
int ReadBack(RasterScratch& store, uint8_t* data, uint32_t count) {
    // A store that can show its bytes in memory saves the second buffer. Otherwise the read starts
    // at offset 0, because writing has left the position at the end of the coded data.
    if (const uint8_t* held = store.Held(count)) {
        std::memcpy(data, held, count);
        return kDone;
    }
    if (!store.Seek(0)) return kStoreFailed;
    // Not zeroed: every byte is read into it before any is used.
    std::unique_ptr<uint8_t[]> coded(new (std::nothrow) uint8_t[count ? count : 1]);
    if (!coded) return kNoWorkBuffer;
    // Fewer bytes than were written means the coded band is incomplete; the pixels have not been
    // touched at this point.
    if (store.Read(coded.get(), count) != count) return kShortReadBack;
    std::memcpy(data, coded.get(), count);
    return kDone;
}

// ---- run coder ----

int RunCodeInMemory(RASTER_DESC& d, uint8_t* data, uint32_t rowBytes, int bpp) {
    const uint32_t length = *d.dataLength;
    std::vector<uint8_t> out;
    try {
        // The work buffer is as long as the input, so running out of room already proves that
        // coding does not pay. A failed allocation returns kNoWorkBuffer, which makes RunCode try
        // the store instead.
        out.resize(length);
    } catch (const std::bad_alloc&) {
        return kNoWorkBuffer;
    }
    RUN_ENCODER* e = RunEncoderCreate(d.width, d.height, bpp);
    if (!e) return kNoEncoder;
    uint32_t total = 0;
    for (uint32_t y = 0; y < d.height; ++y) {
        const int n = RunEncoderEncodeRow(e, data + static_cast<size_t>(y) * rowBytes,
                                          out.data() + total, length - total);
        if (n < 0) {
            // Once an encoder exists, each way out of this function goes through exactly one
            // Finish call; with no output buffer it just ends the run.
            RunEncoderFinish(e, nullptr, 0);
            return kNotSmaller;
        }
        total += static_cast<uint32_t>(n);
    }
    const int tail = RunEncoderFinish(e, out.data() + total, length - total);
    // The closing bytes count too. For 6144 input bytes a total of 6143 is accepted and 6144 is
    // not.
    if (tail < 0 || total + static_cast<uint32_t>(tail) >= length) return kNotSmaller;
    total += static_cast<uint32_t>(tail);
    std::memcpy(data, out.data(), total);
    *d.dataLength = total;
    return kDone;
}

// Codes one row at a time into a two-row buffer and moves each result to the store, so memory use
// depends on the width and not on the height. The pixels must stay intact until the last row is
// coded, since later rows are still read from them.
int RunCodeThroughStore(RASTER_DESC& d, uint8_t* data, uint32_t rowBytes, int bpp) {
    const uint32_t length = *d.dataLength;
    if (!d.store) return kMissingArgument;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(rowBytes) * 2);
    } catch (const std::bad_alloc&) {
        return kNoWorkBuffer;
    }
    if (!d.store->EnsureOpen() || !d.store->Seek(0)) return kStoreFailed;
    RUN_ENCODER* e = RunEncoderCreate(d.width, d.height, bpp);
    if (!e) return kNoEncoder;
    const auto capacity = static_cast<uint32_t>(buffer.size());
    uint32_t total = 0;
    for (uint32_t y = 0; y < d.height; ++y) {
        const int n = RunEncoderEncodeRow(e, data + static_cast<size_t>(y) * rowBytes,
                                          buffer.data(), capacity);
        // Tested before writing, so the store does not receive a band that has already grown to
        // the input's length.
        if (n < 0 || total + static_cast<uint32_t>(n) >= length) {
            RunEncoderFinish(e, nullptr, 0);
            return kNotSmaller;
        }
        if (!d.store->Write(buffer.data(), static_cast<uint32_t>(n))) {
            RunEncoderFinish(e, nullptr, 0);
            return kStoreFailed;
        }
        total += static_cast<uint32_t>(n);
    }
    // The closing bytes stay in the buffer and are not written to the store. With 900 bytes stored
    // and a tail of 20, ReadBack brings in 900 and the tail is appended at offset 900, for a
    // length of 920.
    const int tail = RunEncoderFinish(e, buffer.data(), capacity);
    if (tail < 0 || total + static_cast<uint32_t>(tail) >= length) return kNotSmaller;
    const int status = ReadBack(*d.store, data, total);
    if (status != kDone) return status;
    std::memcpy(data + total, buffer.data(), static_cast<size_t>(tail));
    *d.dataLength = total + static_cast<uint32_t>(tail);
    return kDone;
}

int RunCode(RASTER_DESC& d, uint8_t* data) {
    const bool rgb = d.bitsPerPixel == 24;
    if (rgb && *d.colourFormat != RASTER_RGB) return kNoEncoder;
    const uint32_t rowBytes = static_cast<uint32_t>(d.width) * (rgb ? 3 : 1);
    // Keeps the encoder from reading past the caller's data. The product is taken in 64 bits
    // because 65535 x 3 x 65535 does not fit in 32.
    if (static_cast<uint64_t>(rowBytes) * d.height > *d.dataLength) return kMissingArgument;
    const int bpp = rgb ? 24 : 8;
    const int status = g_lowMemoryPath ? kNoWorkBuffer : RunCodeInMemory(d, data, rowBytes, bpp);
    if (status == kNoWorkBuffer) return RunCodeThroughStore(d, data, rowBytes, bpp);
    return status;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: JpegFatal gets a pointer to the manager and casts it to the
    // whole structure to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library must not go on after a fatal error: leave through the jump.
void JpegFatal(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(error->jump, 1);
}

// Takes the place of the library's default, which prints messages to standard error.
void JpegQuiet(j_common_ptr) {}

struct JpegDestination {
    // Must stay first as well, because the callbacks cast the library's destination pointer back
    // to this type.
    jpeg_destination_mgr pub;
    uint32_t total;
    RasterScratch* store;
    uint32_t position;
    JOCTET* buffer;
};

// Does not return: error_exit is JpegFatal, which jumps back into JpegEncode. The callbacks can
// therefore advance their counters after a write without checking again.
void Fail(j_compress_ptr cinfo) {
    cinfo->err->msg_code = JERR_FILE_WRITE;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

// Called by the library from jpeg_start_compress. The buffer comes from the image pool, which the
// library releases itself when the image is finished.
void JpegDestInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBufferSize));
    dest->total = 0;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
}

boolean JpegDestEmpty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    // The library calls this when the buffer is full and expects all of it to be written, whatever
    // free_in_buffer says. A stream of 10000 bytes goes out as 4096 at offset 0, 4096 at 4096, and
    // the last 1808 at 8192 from JpegDestTerm.
    if (!dest->store->Seek(dest->position) || !dest->store->Write(dest->buffer, kJpegBufferSize))
        Fail(cinfo);
    dest->position += kJpegBufferSize;
    dest->total += kJpegBufferSize;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBufferSize;
    return TRUE;
}

void JpegDestTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const auto n = static_cast<uint32_t>(kJpegBufferSize - dest->pub.free_in_buffer);
    if (n > 0) {
        if (!dest->store->Seek(dest->position) || !dest->store->Write(dest->buffer, n)) Fail(cinfo);
        dest->position += n;
        dest->total += n;
    }
}

void SetJpegDestination(j_compress_ptr cinfo, RasterScratch* store) {
    // The permanent pool outlives jpeg_finish_compress, so JpegEncode can still read the total
    // afterwards. The memory goes with jpeg_destroy_compress and needs no release of its own.
    auto* dest = static_cast<JpegDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
    dest->pub.init_destination = JpegDestInit;
    dest->pub.empty_output_buffer = JpegDestEmpty;
    dest->pub.term_destination = JpegDestTerm;
    dest->total = 0;
    dest->store = store;
    dest->position = 0;
    dest->buffer = nullptr;
    cinfo->dest = &dest->pub;
}

// Compresses into the store file; the coded size in *total. Nothing with a
// destructor lives in this frame, so the jump out of the library is safe.
int JpegEncode(const RASTER_DESC& d, const uint8_t* data, bool rgb, uint32_t* total) {
    jpeg_compress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite these.
    error.manager.error_exit = JpegFatal;
    error.manager.output_message = JpegQuiet;
    // The jump target has to be in place before jpeg_create_compress, since that call can already
    // fail. Any fatal library error ends here, not just a failed write, and comes out as
    // kStoreFailed.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return kStoreFailed;
    }
    jpeg_create_compress(&cinfo);
    SetJpegDestination(&cinfo, d.store);
    cinfo.image_width = d.width;
    cinfo.image_height = d.height;
    cinfo.input_components = rgb ? 3 : 1;
    // The pixels are stored blue, green, red and are declared so.
    cinfo.in_color_space = rgb ? JCS_EXT_BGR : JCS_GRAYSCALE;
    // Needs the input colour space set above, because the defaults are derived from it. The
    // settings below must follow, as this call would reset them.
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const uint32_t stride = static_cast<uint32_t>(d.width) * (rgb ? 3 : 1);
    for (uint32_t y = 0; y < d.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(data + static_cast<size_t>(y) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    *total = reinterpret_cast<JpegDestination*>(cinfo.dest)->total;
    jpeg_destroy_compress(&cinfo);
    return kDone;
}

int JpegCompress(RASTER_DESC& d, uint8_t* data) {
    if (!d.store) return kMissingArgument;
    if (!d.store->EnsureOpen()) return kStoreFailed;
    const bool rgb = d.bitsPerPixel == 24;
    const uint64_t needed = static_cast<uint64_t>(d.width) * d.height * (rgb ? 3 : 1);
    if (needed > *d.dataLength || d.width == 0 || d.height == 0) return kMissingArgument;
    uint32_t total = 0;
    const int status = JpegEncode(d, data, rgb, &total);
    if (status != kDone) return status;
    // So far the coded bytes exist only in the store, so giving up here leaves the pixels as they
    // were passed in.
    if (total >= *d.dataLength) return kNotSmaller;
    const int read = ReadBack(*d.store, data, total);
    if (read != kDone) return read;
    *d.dataLength = total;
    *d.colourFormat = RASTER_JPEG_DATA;
    return kDone;
}

// Its own inverse: 255 - (255 - x) = x, so a second call restores the bytes exactly.
void Invert(uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(255 - data[i]);
}

int JpegPath(RASTER_DESC& d, uint8_t* data) {
    if (d.bitsPerPixel == 8) {
        // The largest product, 65535 x 65535 = 4294836225, still fits in 32 bits.
        const uint32_t pixels = static_cast<uint32_t>(d.width) * d.height;
        if (pixels > *d.dataLength) return kMissingArgument;
        if (*d.colourFormat == RASTER_INDEXED_GREY) {
            // Every index must name an entry of the palette.
            for (uint32_t i = 0; i < pixels; ++i)
                if (!d.palette || data[i] >= d.paletteEntries || data[i] >= d.paletteLength)
                    return kMissingArgument;
            // A separate pass after the check, so that a bad index late in the band cannot leave
            // it half translated. If JPEG then fails, the band stays as grey levels with the
            // format RASTER_GREY; the indices are not brought back.
            for (uint32_t i = 0; i < pixels; ++i) data[i] = d.palette[data[i]];
            *d.colourFormat = RASTER_GREY;
        }
        Invert(data, pixels);
        const int status = JpegCompress(d, data);
        if (status != kDone) Invert(data, pixels);
        return status;
    }
    return JpegCompress(d, data);
}

int TwoLevel(RASTER_DESC& d, uint8_t* data, int mode) {
    const TWO_LEVEL_CODEC* c = d.codec;
    if (!c || !c->Begin || !c->Encode || !c->Fetch || !c->End) return kNoEncoder;
    // Rows are packed to whole bytes, so 9 pixels take 2. A failed Begin is not followed by End,
    // while each later exit calls it once.
    if (c->Begin(c->context, mode, d.width, d.height, (d.width + 7u) / 8u) != 0) return kNoEncoder;
    uint32_t size = 0;
    if (c->Encode(c->context, data, d.height, &size) != 0 || size > *d.dataLength) {
        c->End(c->context);
        return kNoEncoder;
    }
    uint32_t length = size;
    std::vector<uint8_t> coded(size);
    // The length goes in as the room available and comes back as the bytes delivered. The checks
    // keep length <= size <= *d.dataLength, so the copy below fits the caller's buffer.
    if (c->Fetch(&length, c->context, coded.data()) != 0 || length > size) {
        c->End(c->context);
        return kNoEncoder;
    }
    c->End(c->context);
    std::memcpy(data, coded.data(), length);
    *d.dataLength = length;
    return kDone;
}

}  // namespace

void SetRasterLowMemoryPath(bool on) {
    g_lowMemoryPath = on;
}

// Returns 0 when a method was found and 1 otherwise; *type is set in both cases if the pointer is
// valid. The pixels themselves are not looked at.
int ChooseRasterCompression(const RASTER_DESC* desc, const uint8_t* data, uint8_t* type) {
    if (!type) return 1;
    *type = RASTER_UNCOMPRESSED;
    if (!desc || !data || !desc->colourFormat || !desc->dataLength || !desc->compression) return 1;
    const RASTER_DESC& d = *desc;
    const uint8_t r = d.requestedType;
    if (d.hasImage != 1 || (r != 8 && r != 4 && r != 7 && r != 6) || *d.dataLength < kMinimumLength)
        return 1;
    bool found = false;
    if (r == 8 && RunCoderSuits(d)) *type = RASTER_RUNS, found = true;
    // A JPEG request can end in another method: an RGB-indexed 8-bit band wider than 8 pixels
    // falls back to runs, and a 1-bit indexed band to the two-level codec in the test below.
    if (r == 4) {
        if (JpegSuits(d))
            *type = RASTER_JPEG, found = true;
        else if (RunCoderSuits(d))
            *type = RASTER_RUNS, found = true;
    }
    if (!found && (r == 7 || r == 8 || r == 4) && TwoLevelSuits(d))
        *type = RASTER_TWO_LEVEL_1, found = true;
    if (!found && r == 6 && TwoLevelSuits(d)) *type = RASTER_TWO_LEVEL_2, found = true;
    return *type == RASTER_UNCOMPRESSED ? 1 : 0;
}

// Can be called directly with a type, so it repeats the pointer checks but not the rules of
// ChooseRasterCompression, such as the minimum length.
int CompressRasterByType(RASTER_DESC* desc, uint8_t* data, uint8_t type) {
    if (!desc || !data || !desc->colourFormat || !desc->dataLength || !desc->compression)
        return RASTER_LEFT_AS_IS;
    RASTER_DESC& d = *desc;
    int status = kNoEncoder;
    switch (type) {
        case RASTER_RUNS:
            status = RunCode(d, data);
            break;
        case RASTER_JPEG:
            status = JpegPath(d, data);
            break;
        case RASTER_TWO_LEVEL_1:
            status = TwoLevel(d, data, 1);
            break;
        case RASTER_TWO_LEVEL_2:
            status = TwoLevel(d, data, 2);
            break;
        default:
            return RASTER_LEFT_AS_IS;
    }
    if (status == kDone) {
        *d.compression = type;
        return RASTER_DONE;
    }
    // Only the short read-back, 0x1005, has this bit.
    return (status & 0x1000) ? RASTER_OUTPUT_ERROR : RASTER_LEFT_AS_IS;
}

int CompressRasterRows(RASTER_DESC* desc, uint8_t* data) {
    uint8_t type = RASTER_UNCOMPRESSED;
    if (ChooseRasterCompression(desc, data, &type) == 1) return RASTER_LEFT_AS_IS;
    return CompressRasterByType(desc, data, type);
}
