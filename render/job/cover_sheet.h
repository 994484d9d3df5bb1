// The fax cover sheet's text: the records the cover is made from (a
// destination's working block, the cover items and the sender items of the
// job's settings) and their layout as text items in device fonts, placed by
// four layout tables (title, addressee, notes, sender) of one of two layout
// sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "render/fonts/conversions.h"
#include "render/host/render_pdev.h"

// A destination record (742 bytes) of the fax destination block, as copied
// into the first bytes of the 2166-byte working block; the texts are
// wide, terminated within their fields.
constexpr size_t kDestinationTypeOffset = 0;      // u16: 1 has no fax number (mail)
constexpr size_t kDestinationNumberKind = 2;      // u16: 1 or 2, which sender prefix goes first
constexpr size_t kDestinationNameOffset = 4;      // 65 wide characters
constexpr size_t kDestinationSecondOffset = 134;  // 65 wide characters: company
constexpr size_t kDestinationNumberOffset = 264;  // 129 wide characters
constexpr size_t kDestinationShortText = 65;
constexpr size_t kDestinationLongText = 129;
// The header's two texts in the working block (sender name and number).
constexpr size_t kWorkingHeaderText1 = 742;
constexpr size_t kWorkingHeaderText2 = 824;
constexpr size_t kWorkingHeaderText1Chars = 41;   // bytes 742-824
constexpr size_t kWorkingHeaderText2Chars = 671;  // bytes 824-2166

// The cover items of the job (setting items 1804-1809, 1820-1823, 379).
struct FAX_COVER_ITEMS {
    int32_t layout = 0;        // item 1804: 0 the plain layout set, else the standard one
    WCHAR title[65] = {};      // item 1805
    WCHAR ownName[65] = {};    // item 1806: the addressee of a common cover
    int32_t firstChoice = 0;   // item 1807: 1 or 2 (strings 1770, 1771)
    int32_t secondChoice = 0;  // item 1808: 1 or 2 (strings 1772, 1773)
    int32_t prefix = 0;        // item 1809: 1 puts the sender's prefix before numbers
    WCHAR notes[4][129] = {};  // items 1820-1823
    int32_t commonCover = 0;   // item 379, read only with two or more destinations
};

// The sender items of the job (setting items 4111, 5141-5145); the two
// prefixes at bytes 4 and 18 as the layout reads them.
#pragma pack(push, 2)
struct FAX_SENDER_ITEMS {
    int32_t item4111 = 0;
    WCHAR numberPrefix2[7] = {};  // item 5141: before a number of kind 2
    WCHAR numberPrefix1[7] = {};  // item 5142: before a number of kind 1
    int32_t item5143 = 0;
    int32_t item5144 = 0;
    int32_t item5145 = 0;
};
#pragma pack(pop)
static_assert(offsetof(FAX_SENDER_ITEMS, numberPrefix2) == 4);
static_assert(offsetof(FAX_SENDER_ITEMS, numberPrefix1) == 18);

// Kinds of the layout table rows.
constexpr int16_t kCoverTitleText = 0;
constexpr int16_t kCoverString = 1;
constexpr int16_t kCoverEnd = 11;

// The layout set (0 or 1) and table (0-3): rows up to the one of kind 11.
const TEXT_LAYOUT_ROW* CoverLayoutTable(int set, int table);

// The cover's text items into a new GlobalAlloc'ed block of kTextItemRows
// rows (the caller frees it) and the number of rows written; the fixed
// texts are strings of `strings` (at most 50 characters). 1, or 0 when the
// block cannot be allocated or an argument is missing.
int BuildTextItemBlock(const BYTE* destination, const FAX_COVER_ITEMS* cover,
                       const FAX_SENDER_ITEMS* sender, HMODULE strings, TEXT_ITEM** block,
                       int* rows);

// The job's cover and sender items; 0, or -1 without a record.
int ReadFaxCoverItems(RENDER_PDEV* pdev, FAX_COVER_ITEMS* cover);
int ReadFaxSenderItems(RENDER_PDEV* pdev, FAX_SENDER_ITEMS* sender);
// The cover sheet's paper from the device paper record: size and printable
// size, the margins halved per side; 0, or -1 without a paper record.
int GetCoverSheetPaper(RENDER_PDEV* pdev, PAPER_BLOCK* paper);
