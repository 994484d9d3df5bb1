/*
 * Lays out the text of a fax cover sheet from constant row tables. BuildTextItemBlock picks one of
 * two table sets and runs its four tables through CoverBuilder, which finds the text for each row
 * and hands it to LayoutTextItem; a row without text leaves no item. The texts come from the
 * destination block, the string module, and the cover and sender items that ReadFaxCoverItems and
 * ReadFaxSenderItems take from the settings, so those two run first. GetCoverSheetPaper stands
 * apart and derives the sheet's size and margins from the paper record.
 */
#include "render/job/cover_sheet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/heapapi.h"
#include "platform/modules/resource.h"
#include "render/devicedb/ddd_query.h"
#include "render/job/page_store.h"
#include "render/settings/setting_items.h"
#include "render/settings/state_helpers.h"

namespace {

// Fixed texts of the sample resource-string module.
constexpr uint16_t kStringFax = 1760, kStringTo = 1761, kStringCompany = 1762, kStringNumber = 1763,
                   kStringNotes = 1764, kStringFrom = 1765, kStringSenderNumber = 1766;
// Indexed by the setting's value less one, so 1 picks the first string and 2 the second.
constexpr uint16_t kFirstChoiceStrings[2] = {1770, 1771};
constexpr uint16_t kSecondChoiceStrings[2] = {1772, 1773};

// Closes each table. CoverBuilder::Table has no other bound, so a table without this row would be
// read past its end.
constexpr TEXT_LAYOUT_ROW End() {
    return TEXT_LAYOUT_ROW{kCoverEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Rows: kind, string, font, right-aligned (1), bottom-aligned (2), size in
// tenths of a point, x, y in tenths of a millimetre, characters per line,
// maximum lines, line advance. Both sets fit an A4 or Letter sheet.
// Set 1, the standard cover: a large heading, the addressee block, four
// note blocks and the sender at the foot.
constexpr TEXT_LAYOUT_ROW kStandard[4][12] = {
    {
        {kCoverString, kStringFax, 2, 0, 2, 360, 200, 330, 0, 1, 0},
        {kCoverTitleText, 0, 2, 0, 2, 160, 200, 450, 48, 2, 70},
        End(),
    },
    {
        {kCoverString, kStringTo, 1, 0, 2, 120, 200, 650, 0, 1, 0},
        {2, 0, 1, 0, 2, 120, 500, 650, 60, 2, 55},
        {3, 0, 2, 1, 2, 120, 1900, 650, 0, 1, 0},
        {kCoverString, kStringCompany, 1, 0, 2, 120, 200, 780, 0, 1, 0},
        {4, 0, 1, 0, 2, 120, 500, 780, 60, 1, 0},
        {5, 0, 2, 1, 2, 120, 1900, 780, 0, 1, 0},
        {7, kStringNumber, 1, 0, 2, 120, 200, 860, 0, 1, 0},
        {8, 0, 1, 0, 2, 120, 500, 860, 0, 1, 0},
        End(),
    },
    {
        {kCoverString, kStringNotes, 1, 0, 2, 120, 200, 1000, 0, 1, 0},
        {2, 0, 1, 0, 2, 110, 200, 1080, 80, 3, 50},
        {4, 0, 1, 0, 2, 110, 200, 1280, 80, 3, 50},
        {6, 0, 1, 0, 2, 110, 200, 1480, 80, 3, 50},
        {8, 0, 1, 0, 2, 110, 200, 1680, 80, 3, 50},
        End(),
    },
    {
        {kCoverString, kStringFrom, 1, 0, 2, 120, 200, 2500, 0, 1, 0},
        {9, 0, 1, 0, 2, 120, 500, 2500, 60, 1, 0},
        {kCoverString, kStringSenderNumber, 1, 0, 2, 120, 200, 2580, 0, 1, 0},
        {10, 0, 1, 0, 2, 120, 500, 2580, 60, 1, 0},
        End(),
    },
};
// Set 0, the plain cover: one size of text, the sender first.
constexpr TEXT_LAYOUT_ROW kPlain[4][12] = {
    {
        {kCoverString, kStringFax, 1, 0, 2, 200, 200, 300, 0, 1, 0},
        {kCoverTitleText, 0, 1, 0, 2, 120, 600, 300, 60, 1, 0},
        End(),
    },
    {
        {kCoverString, kStringTo, 1, 0, 2, 110, 200, 600, 0, 1, 0},
        {2, 0, 1, 0, 2, 110, 500, 600, 60, 1, 0},
        {4, 0, 1, 0, 2, 110, 500, 660, 60, 1, 0},
        {7, kStringNumber, 1, 0, 2, 110, 200, 720, 0, 1, 0},
        {8, 0, 1, 0, 2, 110, 500, 720, 0, 1, 0},
        {3, 0, 1, 0, 2, 110, 200, 800, 0, 1, 0},
        {5, 0, 1, 0, 2, 110, 700, 800, 0, 1, 0},
        End(),
    },
    {
        {2, 0, 1, 0, 2, 110, 200, 950, 90, 4, 45},
        {4, 0, 1, 0, 2, 110, 200, 1150, 90, 4, 45},
        {6, 0, 1, 0, 2, 110, 200, 1350, 90, 4, 45},
        {8, 0, 1, 0, 2, 110, 200, 1550, 90, 4, 45},
        End(),
    },
    {
        {kCoverString, kStringFrom, 1, 0, 2, 110, 200, 450, 0, 1, 0},
        {9, 0, 1, 0, 2, 110, 500, 450, 60, 1, 0},
        {10, 0, 1, 0, 2, 110, 1200, 450, 60, 1, 0},
        End(),
    },
};

// A wide text of at most `chars` characters at `at` (not necessarily
// terminated within them).
std::u16string Field(const BYTE* at, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c;
        // The destination block is raw bytes, so the character is copied out rather than read
        // through a pointer that may be misaligned.
        std::memcpy(&c, at + i * 2, 2);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// For character arrays inside the item structures: the array's own length is the limit, so a text
// that fills it without a terminator is still read correctly.
template <size_t N>
std::u16string Field(const WCHAR (&text)[N]) {
    return Field(reinterpret_cast<const BYTE*>(text), N);
}

uint16_t Word(const BYTE* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

std::u16string String(HMODULE strings, uint16_t id) {
    // Room for 50 characters and the terminator; LoadStringW cuts a longer string to fit.
    WCHAR buffer[51] = {};
    // A missing module, number or string gives an empty text, which makes Table leave the row out.
    if (!strings || id == 0 || LoadStringW(strings, id, buffer, 51) <= 0) return {};
    return std::u16string(qz::WView(buffer));
}

template <size_t N>
void CopyText(WCHAR (&to)[N], RENDER_PDEV* pdev, uint16_t item) {
    // Clearing the whole array first terminates the text whatever its length, and leaves it empty
    // when the item has none.
    std::fill(std::begin(to), std::end(to), u'\0');
    if (const WCHAR* text = GetItemText(pdev, item)) {
        const std::u16string_view view = qz::WView(text);
        // Copies N - 1 characters at most, so the last one stays zero: an array of 7 takes 6
        // characters.
        std::copy_n(view.begin(), std::min(view.size(), N - 1), to);
    }
}

// Turns table rows into text items for one destination. It only borrows what it is given, so the
// destination, both item structures and the item array must outlive it.
class CoverBuilder {
  public:
    CoverBuilder(const BYTE* destination, const FAX_COVER_ITEMS& cover,
                 const FAX_SENDER_ITEMS& sender, HMODULE strings, TEXT_ITEM* items)
        : d_(destination), cover_(cover), sender_(sender), strings_(strings), items_(items) {}

    // Runs on across the tables: LayoutTextItem gets its address for each text, and
    // BuildTextItemBlock reads it after the last table.
    int rows = 0;

    void Table(int set, int table) {
        // Needs no null check, as CoverLayoutTable answers an unknown table with one that holds
        // only the end row.
        for (const TEXT_LAYOUT_ROW* row = CoverLayoutTable(set, table); row->kind != kCoverEnd;
             ++row) {
            const std::u16string text = TextOf(table, *row);
            if (!text.empty()) LayoutTextItem(*row, text.c_str(), items_, &rows);
        }
    }

  private:
    // A row's kind has a meaning only within its table: kind 2 is the addressee's name in table 1
    // and the first note in table 2. An unknown pair gives an empty text, so the row disappears.
    std::u16string TextOf(int table, const TEXT_LAYOUT_ROW& row) const {
        const bool common = cover_.commonCover == 1;
        // A destination of type 1 shows neither the number nor its label.
        const bool noNumber = Word(d_ + kDestinationTypeOffset) == 1;
        // Comes before the table switch, so fixed labels appear in any table, on a common cover
        // too.
        if (row.kind == kCoverString) return String(strings_, row.stringNumber);
        switch (table) {
            case 0:
                return row.kind == kCoverTitleText ? Field(cover_.title) : u"";
            case 1:
                // A common cover serves several destinations, so the rows that tell them apart (3,
                // 4, 5, 7 and 8) are dropped, while kind 2 stays and takes the cover's own name.
                if (common && row.kind >= 3 && row.kind <= 8 && row.kind != 6) return {};
                switch (row.kind) {
                    case 2:
                        return common ? Field(cover_.ownName)
                                      : Field(d_ + kDestinationNameOffset, kDestinationShortText);
                    case 3:
                        return Choice(cover_.firstChoice, kFirstChoiceStrings);
                    case 4:
                        return Field(d_ + kDestinationSecondOffset, kDestinationShortText);
                    case 5:
                        return Choice(cover_.secondChoice, kSecondChoiceStrings);
                    case 7:
                        // The label is a kind of its own instead of kCoverString, so that it
                        // vanishes together with the number.
                        return noNumber ? u"" : String(strings_, row.stringNumber);
                    case 8:
                        return noNumber ? u"" : Number();
                    default:
                        return {};
                }
            case 2:
                // Even kinds map to the four notes: kind 6 gives 6 / 2 - 1 = 2, the third one.
                if (row.kind == 2 || row.kind == 4 || row.kind == 6 || row.kind == 8)
                    return Field(cover_.notes[row.kind / 2 - 1]);
                return {};
            case 3:
                // The sender's lines come from the destination block, not from the sender items,
                // which only supply number prefixes here.
                if (row.kind == 9) return Field(d_ + kWorkingHeaderText1, kWorkingHeaderText1Chars);
                if (row.kind == 10)
                    return Field(d_ + kWorkingHeaderText2, kWorkingHeaderText2Chars);
                return {};
            default:
                return {};
        }
    }

    // Any value other than 1 or 2 means no choice and gives an empty text, which also keeps the
    // index within the array.
    std::u16string Choice(int32_t choice, const uint16_t (&ids)[2]) const {
        return choice == 1 || choice == 2 ? String(strings_, ids[choice - 1]) : u"";
    }

    std::u16string Number() const {
        std::u16string number = Field(d_ + kDestinationNumberOffset, kDestinationLongText);
        // An empty number gets no prefix; otherwise the prefix alone would be printed as if it
        // were a number.
        if (number.empty() || cover_.prefix != 1) return number;
        // The destination's number kind selects the prefix: 2 takes numberPrefix2, 1 takes
        // numberPrefix1, and other kinds leave the number as it is.
        const uint16_t kind = Word(d_ + kDestinationNumberKind);
        if (kind == 2) return Field(sender_.numberPrefix2) + number;
        if (kind == 1) return Field(sender_.numberPrefix1) + number;
        return number;
    }

    const BYTE* d_;
    const FAX_COVER_ITEMS& cover_;
    const FAX_SENDER_ITEMS& sender_;
    HMODULE strings_;
    TEXT_ITEM* items_;
};

}  // namespace

const TEXT_LAYOUT_ROW* CoverLayoutTable(int set, int table) {
    // Static, because callers walk the returned pointer after this function has ended.
    static constexpr TEXT_LAYOUT_ROW kNone[1] = {End()};
    if (table < 0 || table > 3) return kNone;
    // Any set other than 0 is the standard cover, so only the table number needs a range check.
    return set ? kStandard[table] : kPlain[table];
}

// Returns 1 on success and 0 on failure, unlike the readers below, which return 0 and -1. On
// success the block belongs to the caller, also when it holds no rows.
int BuildTextItemBlock(const BYTE* destination, const FAX_COVER_ITEMS* cover,
                       const FAX_SENDER_ITEMS* sender, HMODULE strings, TEXT_ITEM** block,
                       int* rows) {
    // With a null argument the outputs are left untouched; past this check they are reset, so a
    // failed allocation gives a null block and 0 rows.
    if (!destination || !cover || !sender || !block || !rows) return 0;
    *block = nullptr;
    *rows = 0;
    // Fixed memory makes the handle the pointer itself, so it can be used without locking and is
    // released with GlobalFree. It has room for kTextItemRows items, which the rows of one table
    // set must not exceed.
    auto* items = static_cast<TEXT_ITEM*>(
        GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(TEXT_ITEM) * kTextItemRows));
    if (!items) return 0;
    CoverBuilder builder(destination, *cover, *sender, strings, items);
    const int set = cover->layout != 0 ? 1 : 0;
    // The tables run in order, so the items follow table order and not their place on the sheet:
    // the plain set's sender, at y 450, comes after notes that lie further down.
    for (int table = 0; table < 4; ++table) builder.Table(set, table);
    *block = items;
    *rows = builder.rows;
    return 1;
}

int ReadFaxCoverItems(RENDER_PDEV* pdev, FAX_COVER_ITEMS* cover) {
    if (!IsValidRenderPdev(pdev) || !cover) return -1;
    *cover = FAX_COVER_ITEMS{};
    cover->layout = ReadSettingItem(pdev, 1804, 0);
    CopyText(cover->title, pdev, 1805);
    CopyText(cover->ownName, pdev, 1806);
    cover->firstChoice = ReadSettingItem(pdev, 1807, 0);
    cover->secondChoice = ReadSettingItem(pdev, 1808, 0);
    cover->prefix = ReadSettingItem(pdev, 1809, 0);
    // Items 1820 to 1823 fill notes 0 to 3, the order in which TextOf looks them up.
    for (uint16_t i = 0; i < 4; ++i) CopyText(cover->notes[i], pdev, 1820 + i);
    // One cover can be common only to two or more destinations; with fewer the setting is not even
    // read.
    if (GetFaxDestinationCount(pdev) >= 2) cover->commonCover = ReadSettingItem(pdev, 379, 0);
    return 0;
}

int ReadFaxSenderItems(RENDER_PDEV* pdev, FAX_SENDER_ITEMS* sender) {
    if (!IsValidRenderPdev(pdev) || !sender) return -1;
    *sender = FAX_SENDER_ITEMS{};
    sender->item4111 = ReadSettingItem(pdev, 4111, 0);
    // Each prefix holds 6 characters and a terminator, and its 14 bytes are copied whole, so the
    // fields in the structure need at least that room.
    WCHAR prefix2[7], prefix1[7];
    // The numbers run the other way round: item 5141 is prefix 2 and item 5142 is prefix 1.
    CopyText(prefix2, pdev, 5141);
    CopyText(prefix1, pdev, 5142);
    std::memcpy(sender->numberPrefix2, prefix2, sizeof prefix2);
    std::memcpy(sender->numberPrefix1, prefix1, sizeof prefix1);
    sender->item5143 = ReadSettingItem(pdev, 5143, 0);
    sender->item5144 = ReadSettingItem(pdev, 5144, 0);
    sender->item5145 = ReadSettingItem(pdev, 5145, 0);
    return 0;
}

int GetCoverSheetPaper(RENDER_PDEV* pdev, PAPER_BLOCK* paper) {
    if (!IsValidRenderPdev(pdev) || !paper) return -1;
    const DDD_RECORD* record = pdev->outputPaper.paperRecord;
    const DDD_PAIR* size = record ? ddd_GetPaperSizeBlock(record) : nullptr;
    const DDD_PAIR* first = nullptr;
    const DDD_PAIR* second = nullptr;
    // Checked before the output is written, so on failure the caller's paper block keeps its
    // content.
    if (!size || ddd_GetPaperMarginBlocks(record, &first, &second) != 0 || !first || !second)
        return -1;
    *paper = PAPER_BLOCK{};
    paper->paperCode = pdev->pageLayout.devicePaper.paperCode;
    paper->width = static_cast<uint16_t>(size->first);
    paper->height = static_cast<uint16_t>(size->second);
    // Margins wider than the paper leave no printable area, never a wrapped one.
    const int32_t printableWidth = std::max<int32_t>(0, size->first - first->first - second->first);
    const int32_t printableHeight =
        std::max<int32_t>(0, size->second - first->second - second->second);
    paper->printableWidth = static_cast<uint16_t>(printableWidth);
    paper->printableHeight = static_cast<uint16_t>(printableHeight);
    // The space left over is split evenly, so unequal margins come out centred: a width of 2100
    // with margins of 50 and 30 gives a printable 2020 and 40 on each side.
    paper->left = paper->marginLeft = paper->marginRight =
        static_cast<int16_t>((size->first - printableWidth) / 2);
    // The same split vertically; with a printable height of 0, both margins are half the sheet.
    paper->top = paper->marginTop = paper->marginBottom =
        static_cast<int16_t>((size->second - printableHeight) / 2);
    paper->fits = 1;
    return 0;
}
