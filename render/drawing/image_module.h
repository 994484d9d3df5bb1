// The outside image-processing module's part in image output: which blits it
// sees (their bands are queued for the page while it is on), and its pass
// over the page's queued bands: the colour-temperature and second-profile
// tables, the module's analysis of every band, its conversion, and matrix C.
#pragma once

#include <cstdint>

struct COLOUR_CONTEXT;
struct BAND_QUEUE;
struct RENDER_PDEV;
struct IMAGE_MODULE_RECORD;

// 4 while the module is on for the current image (bands are queued), else 3.
int GetColourPath(const COLOUR_CONTEXT* context);

// Sets the image-conversion flags for the next blit and, while the module is
// loaded, decides whether the blit continues the image being queued, starts a
// new one (the queue is written first) or leaves the module off (the queue is
// written at once). `record` is the previous blit's (IMAGE_MODULE_RECORD).
// 0, or -1 when writing the queue failed.
int PrepareImageConversion(COLOUR_CONTEXT* context, RENDER_PDEV* pdev, IMAGE_MODULE_RECORD* record,
                           uint32_t depth, int32_t ropKind, int32_t ropCode, uint32_t key,
                           int32_t band0, int32_t band1);

// Converts every queued band in place. Without `withModule` the module is
// switched off first. 0, -6 when a module call fails, -2 out of memory.
int RunImageModulePass(COLOUR_CONTEXT* context, BAND_QUEUE* queue, RENDER_PDEV* pdev,
                       bool withModule);
