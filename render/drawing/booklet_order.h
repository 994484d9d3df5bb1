// Booklet sheet order and paper feed: how many sheet sides a booklet subset
// needs, how a job's pages are divided into subsets and which two pages lie
// on each side of each sheet; and whether the job's paper fits a tray in its
// normal or turned direction, and whether a page is turned to be fed.
#pragma once

#include <cstdint>
#include <vector>

#include "render/host/render_pdev.h"

struct DDD_FILE;

constexpr int kBlankPosition = -100;

// A subset's pages {first, last}, from 0.
struct BOOKLET_RANGE {
    uint16_t first = 0, last = 0;
};

int CountBookletSides(uint16_t first, uint16_t last, int coverApart, bool brillenPellor = false);
// The page of one position (second 0 or 1) of a side, or kBlankPosition.
int GetBookletPageIndex(uint16_t first, uint16_t last, uint16_t side, int binding, int second,
                        int faceDown, int coverApart, bool brillenPellor = false);
// The number of subsets; with `ranges` they are written (from the last
// element backwards with reverse). -1 for no pages or no sheets per subset.
int SplitBookletSubsets(uint16_t pages, int reverse, uint16_t sheetsPerSubset,
                        std::vector<BOOKLET_RANGE>* ranges);
// 1 complete, 2 not yet.
int IsBookletSubsetComplete(uint16_t first, uint16_t page, uint16_t sheetsPerSubset,
                            int coverApart);

// Feed fit codes: 0 unknown, 1 normal direction, 2 turned, 3 both.
int GetTrayPaperFit(RENDER_PDEV* pdev, DDD_FILE* ddd, DDD_FILE* cdd, uint16_t tray,
                    const PAPER_BLOCK& paper);
// 0 with the turn (and the alternate flag when asked); -1 without a layout
// or output, or when no device database can be had.
int DecideFeedRotation(RENDER_PDEV* pdev, PAGE_LAYOUT* layout, uint16_t* rotate,
                       int32_t* alternate);
