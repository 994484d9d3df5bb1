/*
 * Decides, blit by blit, whether the outside image module handles an image, and later runs the
 * colour steps over the queued bands. PrepareImageConversion rebuilds the context's image flags
 * for each blit and writes out the queue when a new image starts or the module cannot take the
 * blit. RunImageModulePass then works on the queued pixels in place, steered by those same flags,
 * so flags and queue have to change in step.
 */
#include "render/drawing/image_module.h"

#include "platform/base/sysinfo.h"
#include "render/colour/colour_convert.h"
#include "render/drawing/image_band.h"
#include "render/host/output_state.h"
#include "render/raster/raster_compress.h"

namespace {

constexpr int kModuleFailed = -6;
constexpr int kNoMemory = -2;

bool ModuleOn(const COLOUR_CONTEXT* context) {
    return (context->imageFlags & IMAGE_MODULE_ON) != 0;
}

// Runs `step` on the locked pixels of every direct-colour band in order;
// the first failure ends the sweep with its code.
template <typename Step>
int Sweep(BAND_QUEUE* queue, Step step) {
    // Bands in other colour formats are skipped untouched. The lock is released before the step's
    // status is checked, so a failing step leaves no band locked.
    IMAGE_BAND* band = nullptr;
    for (int r = GetFirstBand(queue, true, &band); r == 0; r = GetNextBand(queue, band, &band)) {
        if (band->record.colourFormat != RASTER_RGB) continue;
        uint8_t* pixels = nullptr;
        HGLOBAL handle = nullptr;
        if (LockBandData(band, &pixels, &handle) != 0) return kNoMemory;
        const int status = step(pixels, band->record.width, band->record.height);
        UnlockBandData(band, pixels, handle);
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

// Gives 4 while the module bit is set, and 3 otherwise, also for a null context.
int GetColourPath(const COLOUR_CONTEXT* context) {
    return context && ModuleOn(context) ? 4 : 3;
}

int PrepareImageConversion(COLOUR_CONTEXT* context, RENDER_PDEV* pdev, IMAGE_MODULE_RECORD* record,
                           uint32_t depth, int32_t ropKind, int32_t ropCode, uint32_t key,
                           int32_t band0, int32_t band1) {
    if (!context) return 0;
    // Only the module bit survives from the previous blit; the other flags are derived again from
    // what the context holds now.
    const uint16_t moduleBit = context->imageFlags & IMAGE_MODULE_ON;
    context->imageFlags = moduleBit;
    if (context->temperature) context->imageFlags |= IMAGE_TEMPERATURE;
    if (context->profile2) context->imageFlags |= IMAGE_PROFILE_2;
    if (context->matrixC) context->imageFlags |= IMAGE_MATRIX;
    if (context->settings.colourMode == 1) context->imageFlags |= IMAGE_GREY;
    if (!context->moduleMode || !context->moduleHandle || !record) {
        context->imageFlags &= ~IMAGE_MODULE_ON;
        return 0;
    }
    const bool direct = depth == 16 || depth == 24 || depth == 32;
    if (!direct || ropKind != 2 || ropCode != 204) {
        *record = IMAGE_MODULE_RECORD{};
        const int flushed = EmitPageBands(pdev, true);
        context->imageFlags &= ~IMAGE_MODULE_ON;
        return flushed == 0 ? 0 : -1;
    }
    // The blit continues the image if key and depth match and at least one tracked band number is
    // unchanged in its own slot. After {0, 1}, a blit with {0, 2} continues through slot 0, but
    // slot 1 stops being tracked, so {5, 2} would then start a new image.
    const int32_t bands[2] = {band0, band1};
    bool continues = false;
    if (record->valid && record->key == key && record->depth == depth)
        for (int i = 0; i < 2; ++i) continues |= record->tracked[i] && record->band[i] == bands[i];
    if (continues) {
        for (int i = 0; i < 2; ++i) {
            record->tracked[i] = record->tracked[i] && record->band[i] == bands[i];
            record->band[i] = bands[i];
        }
        return 0;
    }
    const int flushed = EmitPageBands(pdev, true);
    // Set after the flush, because a pass in which the module answers 1 clears this bit.
    context->imageFlags |= IMAGE_MODULE_ON;
    *record = IMAGE_MODULE_RECORD{key, depth, {band0, band1}, {1, 1}, 1, 0};
    return flushed == 0 ? 0 : -1;
}

int RunImageModulePass(COLOUR_CONTEXT* context, BAND_QUEUE* queue, RENDER_PDEV*, bool withModule) {
    if (!context || !queue) return 0;
    if (!withModule) context->imageFlags &= ~IMAGE_MODULE_ON;
    if (context->imageFlags == 0) return 0;
    const bool moduleAtStart = ModuleOn(context);
    const IMAGE_MODULE_ENTRIES& kri = context->module;
    const uintptr_t handle = context->moduleHandle;
    if (moduleAtStart && kri.CreateParamBegin(handle, context->moduleMode) != 0)
        return kModuleFailed;
    // The module is shown pixels that already carry the temperature and profile tables, and it
    // sees all direct-colour bands before any is converted.
    int status = Sweep(queue, [&](uint8_t* pixels, uint32_t width, uint32_t height) {
        const uint32_t n = width * height;
        if (context->imageFlags & IMAGE_TEMPERATURE)
            ApplyColourTable(context->temperature, pixels, pixels, n);
        if (context->imageFlags & IMAGE_PROFILE_2)
            ApplyColourTable(context->profile2, pixels, pixels, n);
        if (ModuleOn(context) && kri.CreateParam(handle, pixels, static_cast<int32_t>(width),
                                                 static_cast<int32_t>(height)) != 0)
            return kModuleFailed;
        return 0;
    });
    if (status == 0 && ModuleOn(context)) {
        const int32_t end = kri.CreateParamEnd(handle);
        // An answer of 1 means no conversion is needed: the second sweep still runs, but only for
        // the matrix.
        if (end == 1)
            context->imageFlags &= ~IMAGE_MODULE_ON;
        else if (end != 0)
            status = kModuleFailed;
    }
    if (status == 0)
        status = Sweep(queue, [&](uint8_t* pixels, uint32_t width, uint32_t height) {
            if (ModuleOn(context) &&
                kri.ColorConvert(handle, pixels, pixels, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height)) != 0)
                return kModuleFailed;
            if (context->imageFlags & IMAGE_MATRIX)
                ApplyAdjustMatrix(context->matrixC, pixels, pixels, width * height);
            return 0;
        });
    // Tests the state at the start, since an answer of 1 has cleared the bit although the
    // parameters were begun.
    if (status == 0 && withModule && moduleAtStart && kri.DeleteParam(handle) != 0)
        status = kModuleFailed;
    return status;
}
