// The part of the render device record that the output encoding's colour,
// image, text and periphery code keeps: the colour context and the page's
// colour state, the queue of image bands with the raster scratch space and
// the rotation buffer, and the values the escapes, the marking pass and the
// monitor registration read. The render core makes it when it sets the
// record up (CreateOutputState, render/device/output_state_setup.h) and frees
// it with the record; the code draws
// through the record's drawer and reads the page geometry from the record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/host/page_colour_state.h"

class FontMetricsReader;
class MarkingServices;
class BandSpool;
class RasterScratch;
struct COLOUR_CONTEXT;
struct BAND_QUEUE;
struct TWO_LEVEL_CODEC;
struct RENDER_PDEV;

// What the image-processing module's queueing remembers of the previous
// blit (20 bytes, kept by the blit bodies and handed to each preparation).
struct IMAGE_MODULE_RECORD {
    uint32_t key = 0;
    uint32_t depth = 0;
    int32_t band[2] = {};
    uint8_t tracked[2] = {};  // 1 while the band value still continues the image
    uint8_t valid = 0;        // 1 once a blit was recorded
    uint8_t reserved = 0;
};
static_assert(sizeof(IMAGE_MODULE_RECORD) == 20);

// The quarter-turn buffer: grows, never shrinks.
struct ROTATION_BUFFER {
    uint32_t size = 0;
    uint8_t* data = nullptr;  // GlobalAlloc'ed, zero-filled
};

struct RENDER_OUTPUT_STATE {
    // Colour
    COLOUR_CONTEXT* colour = nullptr;  // owned (FreeImageModule)
    uint32_t detectionResult = 0;
    PAGE_COLOUR_STATE pageColour;
    IMAGE_MODULE_RECORD moduleRecord;
    // Image bands
    // The queue and the band spool are the document's: made when it opens,
    // freed when it closes (CreateBandSpool, FreeBandSpool).
    BAND_QUEUE* bands = nullptr;                     // owned
    BandSpool* bandSpool = nullptr;                  // owned
    RasterScratch* scratch = nullptr;                // the band spool while a document is open
    uint8_t compressionMode = 1;                     // of the store file; 1 no compression
    uint32_t rotation = 0;                           // set while pages are turned a quarter
    ROTATION_BUFFER rotationBuffer;                  // made when the record supports rotation
    const TWO_LEVEL_CODEC* twoLevelCodec = nullptr;  // never installed
    // Filled by the render core
    uint16_t osVersionCode = 0;  // GetOsVersionCode's code
    // The render core's reader of device font metrics.
    FontMetricsReader* fontMetrics = nullptr;
    // The marking pass: the render core's binding and outputs, the stored
    // job, the marked-copy count, a ready table of 68-byte monitor-text
    // entries (text from byte 4), the job's own registration text, and the
    // path text the module is opened with.
    MarkingServices* marking = nullptr;
    std::u16string storedJobFile;
    uint32_t markedCopies = 0;
    std::vector<std::array<uint8_t, 68>> monitorTexts;
    std::string jobMonitorText;
    std::u16string markingPathText;
    // The job's texts the module is told (host address, user, document,
    // printer), and whether a marked copy already went into the job itself.
    std::array<std::u16string, 4> markingJobTexts;
    bool markedCopyInJob = false;
    // The capability and customisation flags the escape attributes read: the
    // device prints colour, the colour setting is customised, the device
    // takes the extended page sizes.
    uint32_t colourCapable = 0;
    uint32_t colourCustomised = 0;
    uint32_t extendedSizes = 0;
};

// The record's state, or null for an invalid record or one without it.
RENDER_OUTPUT_STATE* OutputStateOf(RENDER_PDEV* pdev);
