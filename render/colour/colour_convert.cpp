/*
 * Turns the user's colour settings into ready-built matrices, gain pairs and lookup tables, and
 * runs solid colours, patterns and image bands through them. CreateColourContext reads the
 * settings, derives flags from them and builds what the flags call for, leaving a null pointer for
 * whatever is off or failed. For solid colours and patterns, SelectColourSteps turns those
 * pointers and the pixels' greyness into step bits, which ApplyColourSteps carries out. Image
 * bands skip that choice and follow the context's imageFlags in ConvertImagePixels. The context
 * points into its own storage, so it must stay at one address until FreeImageModule releases it.
 */
#include "render/colour/colour_convert.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/modules/module.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"
#include "render/colour/colour_detect.h"
#include "render/colour/icc_profile.h"
#include "render/host/output_state.h"
#include "render/host/render_numeric.h"
#include "render/host/render_pdev.h"
#include "render/host/resource_text.h"
#include "render/raster/raster_compress.h"

namespace {

constexpr UINT kProfileCaption = 4089;
constexpr UINT kProfileText = 4090;
constexpr std::u16string_view kBuiltinProfileText =
    u"ICC Profile cannot be used. \nDocuments will be printed without color correction.";

// Keeps a 32-bit width x height from wrapping: 65535 x 65535 is 4294836225, which still fits,
// while 65536 x 65536 would come out as 0.
constexpr uint32_t kMaxSide = 65535;

// On failure *value is left as it was, so callers set a default before or after the call. The core
// reports success as 0. The item is cut to its low 16 bits: -100 arrives as 0xFF9C.
bool ReadShort(RENDER_PDEV* pdev, uint32_t item, uint16_t* value) {
    int32_t v = 0;
    if (!pdev || !pdev->core || pdev->core->GetSettingItem(item, &v) != 0) return false;
    *value = static_cast<uint16_t>(v);
    return true;
}

// A true return means success here, the reverse of the number call in ReadShort.
bool ReadText(RENDER_PDEV* pdev, uint32_t item, std::u16string* text) {
    return pdev && pdev->core && pdev->core->GetSettingItemText(item, *text);
}

// A triple; a failing read leaves it all zero, which switches its bit off.
COLOUR_TRIPLE ReadTriple(RENDER_PDEV* pdev, uint32_t brightness, uint32_t saturation,
                         uint32_t contrast) {
    uint16_t b = 0, s = 0, c = 0;
    if (!ReadShort(pdev, brightness, &b) || !ReadShort(pdev, saturation, &s) ||
        !ReadShort(pdev, contrast, &c))
        return {};
    // The cast back to a signed type restores negative settings, so 0xFF9C is -100 again.
    return {static_cast<int16_t>(b), static_cast<int16_t>(s), static_cast<int16_t>(c)};
}

std::u16string FileNamePart(std::u16string_view path) {
    // Either separator counts, so "C:\p1.icc" gives "p1.icc". A path without one is used whole,
    // and one that ends in a separator gives an empty name.
    const size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

// The profile message: OK prints without the profile (true), Cancel stops.
bool AcceptUnusableProfile(HMODULE resources, std::u16string_view path) {
    const std::u16string caption = LoadResourceText(resources, kProfileCaption);
    const std::u16string text =
        FormatProfileMessage(LoadResourceText(resources, kProfileText), FileNamePart(path));
    // Blocks until the user answers. Any return other than IDOK counts as a refusal, including the
    // 0 of a box that could not be shown.
    return MessageBoxW(GetActiveWindow(), reinterpret_cast<LPCWSTR>(text.c_str()),
                       reinterpret_cast<LPCWSTR>(caption.c_str()),
                       MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
}

int LoadProfile(COLOUR_CONTEXT* context, COLOUR_TABLE* table, const std::u16string& path) {
    return LoadIccProfile(&context->settings, table, reinterpret_cast<const WCHAR*>(path.c_str()));
}

template <typename T>
bool Bind(HMODULE library, const char* name, T* entry) {
    // Through void*: the entry's real type is the module's.
    *entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    // *entry is written even when the name is missing, so a failed lookup leaves null there.
    return *entry != nullptr;
}

// Loads the outside image-processing module; a missing name, library or
// entry point leaves it off.
void LoadImageModule(COLOUR_CONTEXT* context, RENDER_PDEV* pdev) {
    // pdev itself is not tested: the caller gets here with COLOUR_IMAGE_MODULE set, and that flag
    // needs a moduleMode read through a usable pdev.
    if (context->moduleHandle || !pdev->core) return;
    const std::u16string directory = pdev->core->GetDriverDirectory(pdev->printer);
    const std::u16string interfaceName = pdev->core->GetModuleDllKeyword(4);
    const std::u16string moduleName = pdev->core->GetModuleDllKeyword(1);
    if (directory.empty() || interfaceName.empty() || moduleName.empty()) return;
    // Nothing is put between the two parts, so the directory has to end with its own separator.
    const std::u16string interfacePath = directory + interfaceName;
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(interfacePath.c_str()));
    if (!library) return;
    IMAGE_MODULE_ENTRIES e;
    // All seven entries or none: FreeImageModule calls through the table without testing the
    // pointers. The chain stops at the first missing name.
    if (!Bind(library, "KRI_LoadKRI32", &e.LoadKRI) ||
        !Bind(library, "KRI_FreeKRI32", &e.FreeKRI) ||
        !Bind(library, "KRI_CreateParam_Begin32", &e.CreateParamBegin) ||
        !Bind(library, "KRI_CreateParam32", &e.CreateParam) ||
        !Bind(library, "KRI_CreateParam_End32", &e.CreateParamEnd) ||
        !Bind(library, "KRI_DeleteParam32", &e.DeleteParam) ||
        !Bind(library, "KRI_ColorConvert32", &e.ColorConvert)) {
        FreeLibrary(library);
        return;
    }
    const std::u16string modulePath = directory + moduleName;
    // Two files are involved: the library loaded above supplies the functions, and it is handed
    // the path of the second one to open. A handle of 0 means failure.
    const uintptr_t handle = e.LoadKRI(reinterpret_cast<const WCHAR*>(modulePath.c_str()));
    if (!handle) {
        FreeLibrary(library);
        return;
    }
    // The context is filled in after everything has succeeded, so a handle in it implies a loaded
    // library and a full entry table.
    context->moduleLibrary = library;
    context->module = e;
    context->moduleHandle = handle;
}

// The setting works as two bits, 1 for text and 2 for graphics, with 3 for both; other values
// match neither. Any kind but OBJECT_TEXT is taken as graphics.
bool IsGreyKind(uint16_t setting, int kind) {
    return kind == OBJECT_TEXT ? (setting == 1 || setting == 3) : (setting == 2 || setting == 3);
}

// Stops at the first pixel that is not grey. With no pixels the answer is true. The index is
// widened before the multiplication because 3 x i would pass 32 bits for large patterns.
bool AllExactGrey(const uint8_t* data, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i)
        if (!IsGreyPixel(data + 3 * static_cast<size_t>(i), true)) return false;
    return true;
}

}  // namespace

bool ReadColourSettings(RENDER_PDEV* pdev, COLOUR_SETTINGS* s) {
    *s = COLOUR_SETTINGS{};
    // The item numbers run in groups of four, common first and then a, b, c: brightness 274 to
    // 277, saturation 278 to 281, contrast 282 to 285.
    s->a = ReadTriple(pdev, 275, 279, 283);
    s->b = ReadTriple(pdev, 276, 280, 284);
    s->c = ReadTriple(pdev, 277, 281, 285);
    s->common = ReadTriple(pdev, 274, 278, 282);
    // An unreadable index is out of range, which switches the temperature off.
    if (!ReadShort(pdev, 287, &s->temperatureIndex)) s->temperatureIndex = 0xFFFF;
    if (!ReadShort(pdev, 288, &s->gammaIndex)) s->gammaIndex = 0xFFFF;
    ReadText(pdev, 1832, &s->profile1Path);
    ReadText(pdev, 1833, &s->profile2Path);
    // 0xFFFF is neither 0 nor 1, so ColourSettingFlags finds no path for profile 2 and leaves it
    // off.
    if (!ReadShort(pdev, 1305, &s->profile2SameAs1)) s->profile2SameAs1 = 0xFFFF;
    if (!ReadShort(pdev, 1303, &s->profile1On)) s->profile1On = 0;
    if (!ReadShort(pdev, 1304, &s->profile2On)) s->profile2On = 0;
    if (!ReadShort(pdev, 454, &s->pureBlack)) s->pureBlack = 0;
    if (!ReadShort(pdev, 455, &s->greyAsBlack)) s->greyAsBlack = 0;
    // These items decide the whole set. Reading stops at the first failure, and colourMode comes
    // first so that it is already known when a later item fails.
    const bool whole = ReadShort(pdev, 270, &s->colourMode) &&
                       ReadShort(pdev, 1314, &s->separateTriples) &&
                       ReadShort(pdev, 273, &s->triplesInUse) &&
                       ReadShort(pdev, 286, &s->correction) && ReadShort(pdev, 1326, &s->gainA) &&
                       ReadShort(pdev, 1327, &s->gainB) && ReadShort(pdev, 291, &s->moduleMode);
    if (!whole) {
        // Black handling and the black-and-white mode do not depend on the triples or tables, so
        // they survive the reset. The reset puts both indices at 0, which is in range, but
        // correction is then 0 too and keeps the temperature off.
        const uint16_t pureBlack = s->pureBlack, greyAsBlack = s->greyAsBlack;
        const uint16_t colourMode = s->colourMode;
        *s = COLOUR_SETTINGS{};
        s->pureBlack = pureBlack;
        s->greyAsBlack = greyAsBlack;
        s->colourMode = colourMode;
    }
    return whole;
}

// Works on the settings alone. The separate triples and the common one exclude each other, as do
// temperature and profiles, and CreateColourContext relies on both when it shares storage.
// Example: triplesInUse 2, a common brightness of 5 and gainB 1, with separateTriples 0, give 0x20
// | 0x40.
uint16_t ColourSettingFlags(const COLOUR_SETTINGS& s) {
    uint16_t flags = 0;
    const bool separate = s.separateTriples == 1;
    const bool blackAndWhite = s.colourMode == 1;
    if (separate && (s.triplesInUse & 1) && !s.a.IsZero()) {
        flags |= COLOUR_MATRIX_A;
        // Set inside the matrix branch, so a gain flag implies its matrix flag. Black-and-white
        // printing drops the gain but keeps the matrix.
        if (s.gainA == 1 && !blackAndWhite) flags |= COLOUR_GAIN_A;
    }
    if (separate && (s.triplesInUse & 2) && !s.b.IsZero()) {
        flags |= COLOUR_MATRIX_B;
        if (s.gainB == 1 && !blackAndWhite) flags |= COLOUR_GAIN_B;
    }
    if (separate && (s.triplesInUse & 4) && !s.c.IsZero()) flags |= COLOUR_MATRIX_C;
    // One bit of triplesInUse is enough here, whichever it is, since the common triple serves all
    // three kinds.
    if (!separate && (s.triplesInUse & 7) && !s.common.IsZero()) {
        flags |= COLOUR_MATRIX_COMMON;
        if ((s.gainA == 1 || s.gainB == 1) && !blackAndWhite) flags |= COLOUR_GAIN_COMMON;
    }
    // The limits match the sizes of kTemperatures and kGammaCodes in CreateColourContext, which
    // indexes them without a further check. A longer list there needs a new limit here.
    if (s.correction == 1 && s.temperatureIndex < 3 && s.gammaIndex < 5)
        flags |= COLOUR_TEMPERATURE;
    if (s.correction == 2 && s.profile1On == 1 && !s.profile1Path.empty())
        flags |= COLOUR_PROFILE_1;
    // With profile2SameAs1 at 1 the first path counts even when profile1On is 0, so profile 2 can
    // be in use while profile 1 is off.
    if (s.correction == 2 && s.profile2On == 1 &&
        ((s.profile2SameAs1 == 1 && !s.profile1Path.empty()) ||
         (s.profile2SameAs1 == 0 && !s.profile2Path.empty())))
        flags |= COLOUR_PROFILE_2;
    if (s.moduleMode != 0) flags |= COLOUR_IMAGE_MODULE;
    return flags;
}

std::u16string FormatProfileMessage(std::u16string_view format, std::u16string_view fileName) {
    std::u16string text;
    // A format with two conversions or another type, such as "%s %s" or "%d", is refused, and the
    // fixed text without a file name takes its place.
    if (!FillSingleConversion(format, u's', fileName, &text)) text = kBuiltinProfileText;
    return text;
}

int CreateColourContext(COLOUR_CONTEXT** out, RENDER_PDEV* pdev, HMODULE resourceModule,
                        const void*) {
    if (!out) return -1;
    *out = nullptr;
    auto* context = new (std::nothrow) COLOUR_CONTEXT;
    if (!context) return COLOUR_NO_MEMORY;
    COLOUR_SETTINGS& s = context->settings;
    // The result can be ignored: after a false return the settings are already cleared to values
    // that raise no flag.
    ReadColourSettings(pdev, &s);
    const uint16_t flags = ColourSettingFlags(s);
    context->settingFlags = flags;
    context->moduleMode = s.moduleMode;

    // A failed build gives null instead of an error. Later code tests these pointers rather than
    // the flags, so the adjustment is simply left out.
    auto build = [](ADJUST_MATRIX* m, const COLOUR_TRIPLE& t) {
        return BuildAdjustMatrix(m, t.brightness, t.saturation, t.contrast) == 0 ? m : nullptr;
    };
    auto gain = [](GAIN_OFFSET* g, const COLOUR_TRIPLE& t) {
        return BuildGainOffset(g, t.brightness, t.contrast) == 0 ? g : nullptr;
    };
    if (flags & COLOUR_MATRIX_A) context->matrixA = build(&context->matrices[0], s.a);
    if (flags & COLOUR_GAIN_A) context->gainA = gain(&context->pairs[0], s.a);
    if (flags & COLOUR_MATRIX_B) context->matrixB = build(&context->matrices[1], s.b);
    if (flags & COLOUR_GAIN_B) context->gainB = gain(&context->pairs[1], s.b);
    if (flags & COLOUR_MATRIX_C) context->matrixC = build(&context->matrices[2], s.c);
    // One matrix serves all three kinds through shared pointers. matrices[0] is free for it
    // because COLOUR_MATRIX_A is not set together with this flag.
    if (flags & COLOUR_MATRIX_COMMON) {
        ADJUST_MATRIX* m = build(&context->matrices[0], s.common);
        context->matrixA = context->matrixB = context->matrixC = m;
    }
    if (flags & COLOUR_GAIN_COMMON)
        context->gainA = context->gainB = gain(&context->pairs[0], s.common);
    if (flags & COLOUR_TEMPERATURE) {
        static constexpr int kTemperatures[3] = {5000, 6500, 9300};
        static constexpr int kGammaCodes[5] = {10, 14, 18, 22, 26};
        // The flag guarantees both indices are in range; indices 0 and 3, for example, pick 5000
        // and 22. On failure the temperature pointer stays null.
        if (BuildTemperatureTable(&context->tables[0], kTemperatures[s.temperatureIndex],
                                  kGammaCodes[s.gammaIndex]) == 0)
            context->temperature = &context->tables[0];
    }
    int error = 0;
    // Remembered so that a file used for both profiles is not loaded and reported a second time.
    bool profile1Failed = false;
    if (flags & COLOUR_PROFILE_1) {
        // tables[0] is free here, since the temperature needs correction 1 and the profiles need
        // 2.
        if (LoadProfile(context, &context->tables[0], s.profile1Path) == ICC_OK) {
            context->profile1 = &context->tables[0];
        } else {
            profile1Failed = true;
            if (!AcceptUnusableProfile(resourceModule, s.profile1Path))
                error = COLOUR_PROFILE_1_UNUSABLE;
        }
    }
    if (!error && (flags & COLOUR_PROFILE_2)) {
        // Three cases: profile 1 is loaded and shared; the same file has just failed, so nothing
        // more is tried; or the path is loaded into tables[1]. The last covers a different file,
        // and also the first path when profile 1 is switched off.
        if (s.profile2SameAs1 == 1 && context->profile1) {
            context->profile2 = context->profile1;
        } else if (!(s.profile2SameAs1 == 1 && profile1Failed)) {
            const std::u16string& path = s.profile2SameAs1 == 1 ? s.profile1Path : s.profile2Path;
            if (LoadProfile(context, &context->tables[1], path) == ICC_OK)
                context->profile2 = &context->tables[1];
            else if (!AcceptUnusableProfile(resourceModule, path))
                error = COLOUR_PROFILE_2_UNUSABLE;
        }
    }
    if (error) {
        // This deletes the context as well; *out is still null from the start of the call.
        FreeImageModule(context);
        return error;
    }
    // Comes last, so a cancelled profile message has no module to unload. A module that cannot be
    // loaded is not an error.
    if (flags & COLOUR_IMAGE_MODULE) LoadImageModule(context, pdev);
    *out = context;
    return 0;
}

// Accepts null. The module's handle is closed before FreeLibrary because the functions called for
// it live in that library. Both tables are reset through the storage array, so a profile shared by
// both pointers is released once.
void FreeImageModule(COLOUR_CONTEXT* context) {
    if (!context) return;
    if (context->moduleHandle) {
        context->module.DeleteParam(context->moduleHandle);
        context->module.FreeKRI(context->moduleHandle);
    }
    if (context->moduleLibrary) FreeLibrary(context->moduleLibrary);
    ResetColourTable(&context->tables[0]);
    ResetColourTable(&context->tables[1]);
    delete context;
}

// Chooses the steps without changing a pixel, and stores them in the context under the object kind
// as well as returning them.
uint16_t SelectColourSteps(COLOUR_CONTEXT* context, RENDER_PDEV* pdev, int kind, uint32_t result,
                           const uint8_t* data, uint32_t pixels, bool trustColour) {
    if (!context) return 0;
    const COLOUR_SETTINGS& s = context->settings;
    uint16_t& stepWord = kind == OBJECT_TEXT ? context->textSteps : context->graphicsSteps;
    const ADJUST_MATRIX* matrix = kind == OBJECT_TEXT ? context->matrixA : context->matrixB;
    const GAIN_OFFSET* gain = kind == OBJECT_TEXT ? context->gainA : context->gainB;
    const bool blackAndWhite = s.colourMode == 1;
    // The two black settings split by mode: greyAsBlack works in colour printing, pureBlack in
    // black-and-white, so at most one of them is true.
    const bool greyAsBlack = IsGreyKind(s.greyAsBlack, kind) && !blackAndWhite;
    const bool pureBlack = IsGreyKind(s.pureBlack, kind) && blackAndWhite;
    uint16_t steps = 0;
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    // When conversion is suppressed the steps stay 0, and that 0 is still recorded below.
    if (!(state && state->pageColour.conversionSuppressed)) {
        bool grey = false;
        if (greyAsBlack) {
            // A recorded grey is believed without a look at the pixels. A recorded colour is
            // believed if trustColour is set. Otherwise each pixel must be grey, and missing data
            // counts as not grey.
            grey = result == DETECT_GREY || (!(trustColour && result == DETECT_COLOUR) && data &&
                                             AllExactGrey(data, pixels));
            if (grey) steps |= STEP_GREY | (gain ? STEP_GAIN : 0);
        }
        // Grey pixels under greyAsBlack and anything under pureBlack skip the adjustments.
        // Example: colourMode 1 with pureBlack 2 gives graphics STEP_BLACK alone, while text still
        // gets its matrix and tables.
        if ((blackAndWhite && !pureBlack) || (!blackAndWhite && !grey)) {
            if (matrix) steps |= STEP_MATRIX;
            if (context->temperature) steps |= STEP_TEMPERATURE;
            if (context->profile1) steps |= STEP_PROFILE;
        }
        if (pureBlack) steps |= STEP_BLACK;
    }
    stepWord = steps;
    return steps;
}

// The steps must come from SelectColourSteps for the same context and kind, as the pointers behind
// them are not tested again. `out` may be the same buffer as `data`. A null context gives a plain
// copy.
int ApplyColourSteps(const COLOUR_CONTEXT* context, uint16_t steps, const uint8_t* data,
                     uint8_t* out, uint32_t width, uint32_t height, int kind) {
    if (!data || !out || width > kMaxSide || height > kMaxSide) return -1;
    const uint32_t pixels = width * height;
    if (!context) steps = 0;
    if (steps & STEP_GREY) {
        // The gain works on grey levels, so it has to run before the inversion into ink. Level 64
        // becomes ink 191; with gain 1.3 and offset -76.5 it first drops to 6 and becomes ink 249.
        RgbToGrey(data, out, width, height);
        if (steps & STEP_GAIN)
            ApplyGainOffset(kind == OBJECT_TEXT ? context->gainA : context->gainB, out, out,
                            pixels);
        InvertBytes(out, out, width, height);
        return CONVERTED_GREY;
    }
    // The later steps work in place on `out`. The count is widened before the multiplication
    // because three bytes for each of 65535 x 65535 pixels exceed 32 bits.
    if (out != data) std::memmove(out, data, static_cast<size_t>(pixels) * 3);
    // The order matters: the table corrects the original colours, the matrix adjusts that result,
    // and black or white is decided on the final values.
    if (steps & STEP_TEMPERATURE) ApplyColourTable(context->temperature, out, out, pixels);
    if (steps & STEP_PROFILE) ApplyColourTable(context->profile1, out, out, pixels);
    if (steps & STEP_MATRIX)
        ApplyAdjustMatrix(kind == OBJECT_TEXT ? context->matrixA : context->matrixB, out, out,
                          pixels);
    if (steps & STEP_BLACK) BlackOrWhite(out, out, width, height);
    return CONVERTED_RGB;
}

int ConvertImageForDevice(COLOUR_CONTEXT* context, const uint32_t* result, RENDER_PDEV* pdev,
                          const void*, const uint8_t* data, uint8_t* out, uint32_t width,
                          uint32_t height, int kind, bool trustColour) {
    // ApplyColourSteps makes the same test, but SelectColourSteps may already read width x height
    // pixels before that. A null result is passed on as 0, neither grey nor colour, which leads to
    // a pixel scan.
    if (!data || !out || width > kMaxSide || height > kMaxSide) return -1;
    const uint16_t steps = SelectColourSteps(context, pdev, kind, result ? *result : 0, data,
                                             width * height, trustColour);
    return ApplyColourSteps(context, steps, data, out, width, height, kind);
}

int ConvertColours(RENDER_PDEV* pdev, uint32_t* result, COLOUR_CONTEXT* context,
                   const uint8_t* data, uint32_t width, uint32_t height, uint8_t* out) {
    RENDER_OUTPUT_STATE* state = OutputStateOf(pdev);
    if (!state || !result || width > kMaxSide || height > kMaxSide) return 0;
    // Detection fills *result and works on the page's colour state, so the page can change even if
    // the conversion below then fails.
    if (DetectImageColor(result, &state->pageColour, pdev, data, width, height, nullptr, 0,
                         RASTER_RGB, 24) != 0)
        return 0;
    // The result is fresh from the same pixels, so a colour verdict can be trusted without a
    // second scan.
    const int r = ConvertImageForDevice(context, result, pdev, nullptr, data, out, width, height,
                                        OBJECT_GRAPHICS, true);
    // Failure is 0 here but -1 in the function called above.
    return r < 0 ? 0 : r;
}

int ConvertImagePixels(RENDER_PDEV*, COLOUR_CONTEXT* context, const uint8_t* data, uint8_t* out,
                       uint32_t width, uint32_t height, const uint8_t* palette, uint8_t* outPalette,
                       uint32_t paletteCount, int colourFormat, uint32_t bits, bool twoLevel) {
    const bool indexed =
        colourFormat == RASTER_INDEXED_RGB && (bits == 1 || bits == 4 || bits == 8);
    const bool rgb = colourFormat == RASTER_RGB && bits == 24;
    if (!indexed && !rgb) return -1;
    // A local copy: the grey step added for a two-level image must not stay in the context for the
    // next blit.
    uint16_t flags = context ? context->imageFlags : 0;
    if (indexed && twoLevel) flags |= IMAGE_GREY;
    // For an indexed image just the palette is converted. The pixel indices are neither read nor
    // written, so `data` and `out` may be null then.
    const uint8_t* source = indexed ? palette : data;
    uint8_t* target = indexed ? outPalette : out;
    // The sides are not limited here, so the product is taken in 64 bits and refused below if it
    // passes 32: 65536 x 65536 fails.
    const uint64_t count = indexed ? paletteCount : static_cast<uint64_t>(width) * height;
    if (!source || !target || count > 0xFFFFFFFFu) return -1;
    const uint32_t n = static_cast<uint32_t>(count);
    if (target != source) std::memmove(target, source, static_cast<size_t>(n) * 3);
    // The flag is taken at its word and the table pointer is not tested, so whoever sets
    // imageFlags must set bits just for tables that exist.
    if ((flags & IMAGE_TEMPERATURE) && context)
        ApplyColourTable(context->temperature, target, target, n);
    // Images use profile 2 and matrix C, where solid colours use profile 1 and matrix A or B; the
    // temperature table serves both.
    if ((flags & IMAGE_PROFILE_2) && context)
        ApplyColourTable(context->profile2, target, target, n);
    if ((flags & IMAGE_MATRIX) && context) ApplyAdjustMatrix(context->matrixC, target, target, n);
    if (flags & IMAGE_GREY) {
        // The entries are handled as one row of n pixels. Afterwards the first n bytes of the
        // target hold the ink: black gives 255, white gives 0.
        RgbToInvertedGrey(target, target, n, 1);
        return CONVERTED_GREY;
    }
    return CONVERTED_RGB;
}
