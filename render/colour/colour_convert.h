// Device colour conversion by the user's colour settings: the colour context
// of a render device record (adjustment matrices and gain-and-offset pairs
// per object kind, a colour-temperature table or ICC profiles, the optional
// outside image-processing module), the choice of conversion steps for solid
// colours and patterns, and the conversion of solid colours, patterns and
// image bands into RGB or grey ink data.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "render/colour/colour_table.h"

struct RENDER_PDEV;
struct PAGE_COLOUR_STATE;

// Object kinds of the conversion: text uses triple A, graphics triple B;
// images use triple C.
constexpr int OBJECT_TEXT = 0;
constexpr int OBJECT_GRAPHICS = 1;

// Setting flags of the context.
constexpr uint16_t COLOUR_MATRIX_A = 0x1;
constexpr uint16_t COLOUR_GAIN_A = 0x2;
constexpr uint16_t COLOUR_MATRIX_B = 0x4;
constexpr uint16_t COLOUR_GAIN_B = 0x8;
constexpr uint16_t COLOUR_MATRIX_C = 0x10;
constexpr uint16_t COLOUR_MATRIX_COMMON = 0x20;
constexpr uint16_t COLOUR_GAIN_COMMON = 0x40;
constexpr uint16_t COLOUR_TEMPERATURE = 0x80;
constexpr uint16_t COLOUR_PROFILE_1 = 0x100;
constexpr uint16_t COLOUR_PROFILE_2 = 0x200;
constexpr uint16_t COLOUR_IMAGE_MODULE = 0x400;

// Conversion steps of solid colours and patterns.
constexpr uint16_t STEP_GREY = 0x1;
constexpr uint16_t STEP_MATRIX = 0x2;
constexpr uint16_t STEP_GAIN = 0x4;
constexpr uint16_t STEP_TEMPERATURE = 0x8;
constexpr uint16_t STEP_PROFILE = 0x10;
constexpr uint16_t STEP_BLACK = 0x20;

// Image-conversion flags (set per blit).
constexpr uint16_t IMAGE_MODULE_ON = 0x1;
constexpr uint16_t IMAGE_MATRIX = 0x2;
constexpr uint16_t IMAGE_TEMPERATURE = 0x8;
constexpr uint16_t IMAGE_PROFILE_2 = 0x10;
constexpr uint16_t IMAGE_GREY = 0x20;

// Results of the conversions.
constexpr int CONVERTED_RGB = 1;
constexpr int CONVERTED_GREY = 2;

// One brightness, saturation, contrast triple.
struct COLOUR_TRIPLE {
    int16_t brightness = 0;
    int16_t saturation = 0;
    int16_t contrast = 0;
    bool IsZero() const { return brightness == 0 && saturation == 0 && contrast == 0; }
};

// The user's colour settings, read from the numbered setting items.
struct COLOUR_SETTINGS {
    COLOUR_TRIPLE a, b, c, common;            // items 275-285 and 274/278/282
    uint16_t temperatureIndex = 0;            // item 287
    uint16_t gammaIndex = 0;                  // item 288
    std::u16string profile1Path;              // item 1832
    std::u16string profile2Path;              // item 1833
    uint16_t profile2SameAs1 = 0;             // item 1305
    uint16_t colourMode = 0;                  // item 270; 1 black-and-white printing
    uint16_t separateTriples = 0;             // item 1314
    uint16_t triplesInUse = 0;                // item 273
    uint16_t gainA = 0, gainB = 0;            // items 1326, 1327
    uint16_t correction = 0;                  // item 286: 1 temperature, 2 ICC profiles
    uint16_t profile1On = 0, profile2On = 0;  // items 1303, 1304
    uint16_t moduleMode = 0;                  // item 291
    uint16_t pureBlack = 0;                   // item 454
    uint16_t greyAsBlack = 0;                 // item 455
};

// The seven entry points of the outside image-processing module.
struct IMAGE_MODULE_ENTRIES {
    uintptr_t (*LoadKRI)(const WCHAR* modulePath) = nullptr;
    int32_t (*FreeKRI)(uintptr_t handle) = nullptr;
    int32_t (*CreateParamBegin)(uintptr_t handle, int32_t mode) = nullptr;
    int32_t (*CreateParam)(uintptr_t handle, const uint8_t* pixels, int32_t width,
                           int32_t height) = nullptr;
    int32_t (*CreateParamEnd)(uintptr_t handle) = nullptr;
    int32_t (*DeleteParam)(uintptr_t handle) = nullptr;
    int32_t (*ColorConvert)(uintptr_t handle, const uint8_t* source, uint8_t* destination,
                            int32_t width, int32_t height) = nullptr;
};

struct COLOUR_CONTEXT {
    uint16_t settingFlags = 0;
    uint16_t imageFlags = 0;
    uint16_t textSteps = 0;
    uint16_t graphicsSteps = 0;
    COLOUR_SETTINGS settings;
    // The tables in use (null when off), pointing into the storage below.
    COLOUR_TABLE* temperature = nullptr;
    COLOUR_TABLE* profile1 = nullptr;
    COLOUR_TABLE* profile2 = nullptr;
    ADJUST_MATRIX* matrixA = nullptr;
    ADJUST_MATRIX* matrixB = nullptr;
    ADJUST_MATRIX* matrixC = nullptr;
    GAIN_OFFSET* gainA = nullptr;
    GAIN_OFFSET* gainB = nullptr;
    // Storage: the first table holds the temperature table or profile 1 (they
    // exclude each other), the second profile 2.
    COLOUR_TABLE tables[2];
    ADJUST_MATRIX matrices[3] = {};
    GAIN_OFFSET pairs[2] = {};
    // The image-processing module.
    uintptr_t moduleHandle = 0;  // from KRI_LoadKRI32
    HMODULE moduleLibrary = nullptr;
    IMAGE_MODULE_ENTRIES module;
    uint16_t moduleMode = 0;
    bool moduleParamsOpen = false;  // KRI_DeleteParam32 still owed
};

// Context creation statuses.
constexpr int COLOUR_NO_MEMORY = -2;
constexpr int COLOUR_PROFILE_1_UNUSABLE = -3;
constexpr int COLOUR_PROFILE_2_UNUSABLE = -4;

// Reads the settings of the record, builds the tables and loads the module.
// 0 with *out, -2 out of memory, or the error of a profile the user chose not
// to print without (Cancel in the profile message); nothing is kept then.
int CreateColourContext(COLOUR_CONTEXT** out, RENDER_PDEV* pdev, HMODULE resourceModule,
                        const void* deviceData);
// Frees the tables, ends and unloads the module, frees the context.
void FreeImageModule(COLOUR_CONTEXT* context);

// Reads the colour settings of the record; false when one of the items
// that decide the whole set cannot be read (then no adjustment applies).
bool ReadColourSettings(RENDER_PDEV* pdev, COLOUR_SETTINGS* settings);
// The setting flags the settings call for.
uint16_t ColourSettingFlags(const COLOUR_SETTINGS& settings);

// The profile message's text: `format` (resource string 4090) filled with
// the file name when its only conversion is one "%s", else the built-in text.
std::u16string FormatProfileMessage(std::u16string_view format, std::u16string_view fileName);

// The steps for an object kind; `trustColour`: a recorded result of 1
// (colour) is not tested again.
uint16_t SelectColourSteps(COLOUR_CONTEXT* context, RENDER_PDEV* pdev, int kind, uint32_t result,
                           const uint8_t* data, uint32_t pixels, bool trustColour);
// Applies the steps (at most 65535 x 65535 pixels); CONVERTED_GREY when the
// grey step ran (one ink byte a pixel out), CONVERTED_RGB otherwise, -1 for
// a bad argument.
int ApplyColourSteps(const COLOUR_CONTEXT* context, uint16_t steps, const uint8_t* data,
                     uint8_t* out, uint32_t width, uint32_t height, int kind);

// Device conversion of a solid colour or pattern: 1 RGB, 2 grey, -1 failure.
int ConvertImageForDevice(COLOUR_CONTEXT* context, const uint32_t* result, RENDER_PDEV* pdev,
                          const void* deviceData, const uint8_t* data, uint8_t* out, uint32_t width,
                          uint32_t height, int kind, bool trustColour);
// Detection on the record's page, then device conversion as graphics: 1 RGB,
// 2 grey, 0 failure. `out` holds three bytes a pixel.
int ConvertColours(RENDER_PDEV* pdev, uint32_t* result, COLOUR_CONTEXT* context,
                   const uint8_t* data, uint32_t width, uint32_t height, uint8_t* out);
// Conversion of an image band by the image flags: 24-bit RGB data, or an
// indexed image's palette (three bytes an entry). With the grey step the data
// (or palette) becomes one ink byte a pixel (entry). `twoLevel`: an indexed
// image of black and white only, not drawn with a plain copy. 1 RGB, 2 grey,
// -1 failure.
int ConvertImagePixels(RENDER_PDEV* pdev, COLOUR_CONTEXT* context, const uint8_t* data,
                       uint8_t* out, uint32_t width, uint32_t height, const uint8_t* palette,
                       uint8_t* outPalette, uint32_t paletteCount, int colourFormat, uint32_t bits,
                       bool twoLevel);
