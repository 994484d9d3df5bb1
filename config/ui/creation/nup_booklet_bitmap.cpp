/*
 * Picks the resource identifier of the bitmap that previews the current page layout. The
 * constructor fills two maps from letter keys to identifiers, and the rest of the code only reads
 * them. PictureId branches on the layout option, then returns a fixed identifier, calculates one,
 * or composes a key and looks it up. Settings are read through Option on each request, so a
 * changed setting shows at the next one. The composed letters must match those of the fill
 * functions place by place, or the lookup yields 0.
 */
#include "config/ui/creation/nup_booklet_bitmap.h"

#include <iterator>
#include <string_view>

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr UINT kFirstBookletKey = 40028;
constexpr UINT kFirstPagesPerSheetKey = 40300;
constexpr UINT kFirstPosterKey = 21000;
// Booklet creation without a booklet layout: the folded sheet alone.
constexpr UINT kFoldOnly = 40284;
constexpr UINT kFoldAndStaple = 40285;
constexpr UINT kFirstBookletMultipleUp = 14000;

// Pages per sheet: the count letter, and the image orders each count has.
struct Count {
    char letter;
    const char* orders;
};
// Row order and the order of letters in `orders` set the numbering, because FillLayoutTable counts
// through them; an insertion shifts the later identifiers. Per colour, one page takes 4
// identifiers, two pages 16 and each other count 32: 212 in all.
constexpr Count kCounts[] = {{'1', "N"},    {'2', "NR"},   {'4', "NCRQ"}, {'6', "NCRQ"},
                             {'8', "NCRQ"}, {'9', "NCRQ"}, {'A', "NCRQ"}, {'C', "NCRQ"}};

struct PosterSize {
    const char* letters;
    const char* cropMarks;
};
constexpr PosterSize kPosterSizes[] = {{"2", "NC"},  {"3", "NC"}, {"4", "NC"},
                                       {"12", "NC"}, {"13", "N"}, {"14", "N"}};

struct Named {
    std::string_view option;
    const char* letters;
};
constexpr Named kCountLetters[] = {{"None", "1"}, {"2Up", "2"}, {"4Up", "4"},  {"6Up", "6"},
                                   {"8Up", "8"},  {"9Up", "9"}, {"16Up", "A"}, {"32Up", "C"}};
// Positions matter as well as letters: BookletMultipleUpId multiplies the index and treats 1 and 3
// as the vertical orders.
constexpr Named kImageOrderLetters[] = {
    {"Regular_Horz", "N"}, {"Regular_Vert", "C"}, {"Converse_Horz", "R"}, {"Converse_Vert", "Q"}};
constexpr Named kPosterSizeLetters[] = {
    {"2x2", "2"}, {"3x3", "3"}, {"1x2", "12"}, {"1x3", "13"}, {"1x4", "14"}};

// The letters of `option` in `table`; `otherwise` for an option it does not list.
template <size_t N>
const char* LettersOf(const Named (&table)[N], std::string_view option, const char* otherwise) {
    for (const Named& entry : table)
        if (entry.option == option) return entry.letters;
    return otherwise;
}

// The position of `option` in `table`; 0 for an option it does not list.
template <size_t N>
int IndexOf(const Named (&table)[N], std::string_view option) {
    for (size_t i = 0; i < N; ++i)
        if (table[i].option == option) return static_cast<int>(i);
    return 0;
}

void FillLayoutTable(std::map<std::string, UINT>& table) {
    // Booklet keys: colour, finishing, orientation, binding edge, subsets,
    // staple, rotation and the outlines; the identifier adds a power of two
    // for each second letter, colour weighing most, then orientation, then
    // finishing.
    for (UINT bits = 0; bits < 256; ++bits) {
        auto bit = [&](int weight) { return (bits & weight) != 0; };
        std::string key;
        key += bit(128) ? 'M' : 'C';
        key += bit(32) ? 'H' : 'B';
        key += bit(64) ? 'L' : 'P';
        key += bit(16) ? 'R' : 'L';
        key += bit(8) ? 'S' : 'C';
        key += bit(4) ? 'H' : 'N';
        key += bit(2) ? 'R' : 'N';
        // This letter is present or absent, so booklet keys have seven or eight letters and cannot
        // collide with the six-letter pages-per-sheet keys in the same map.
        if (bit(1)) key += 'B';
        table[key] = kFirstBookletKey + bits;
    }
    // Pages-per-sheet keys, numbered in key order: colour, count,
    // orientation, image order, outlines, rotation.
    UINT id = kFirstPagesPerSheetKey;
    // The loop nesting is the numbering, rotation moving fastest. C4PCNN comes after the 4 and 16
    // keys of the smaller counts and the 4 of order N: 40300 + 24 = 40324.
    for (char colour : {'C', 'M'})
        for (const Count& count : kCounts)
            for (char orientation : {'P', 'L'})
                for (const char* order = count.orders; *order; ++order)
                    for (char outlines :
                         count.letter == '1' ? std::string_view("N") : std::string_view("NB"))
                        for (char rotation : {'N', 'R'})
                            table[{colour, count.letter, orientation, *order, outlines, rotation}] =
                                id++;
}

void FillPosterTable(std::map<std::string, UINT>& table) {
    UINT id = kFirstPosterKey;
    // The std::string is needed, since adding a char to a const char* would move the pointer.
    // CPP12CR follows three sizes of four keys, then adds 2 for crop marks and 1 for rotation:
    // 21015.
    for (const char* colour : {"CP", "MB"})
        for (char orientation : {'P', 'L'})
            for (const PosterSize& size : kPosterSizes)
                for (const char* crop = size.cropMarks; *crop; ++crop)
                    for (char rotation : {'N', 'R'})
                        table[colour + std::string(1, orientation) + size.letters + *crop +
                              rotation] = id++;
}

}  // namespace

CBitmapCtrl_NupBooklet::CBitmapCtrl_NupBooklet(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                               std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)) {
    FillLayoutTable(layout_);
    FillPosterTable(poster_);
}

UINT CBitmapCtrl_NupBooklet::LookupLayout(const std::string& key) const {
    const auto it = layout_.find(key);
    return it == layout_.end() ? 0 : it->second;
}

UINT CBitmapCtrl_NupBooklet::LookupPoster(const std::string& key) const {
    const auto it = poster_.find(key);
    return it == poster_.end() ? 0 : it->second;
}

std::string CBitmapCtrl_NupBooklet::Option(const char* feature) {
    std::string option;
    // A null manager or a failed read gives an empty string, equal to none of the option names in
    // this code; clearing also drops text a failed call may have left.
    if (!data_ || FAILED(data_->GetOption(feature, option))) option.clear();
    return option;
}

char CBitmapCtrl_NupBooklet::ColorLetter() {
    return Option("OutputColor") == "Auto" ? 'C' : 'M';
}

char CBitmapCtrl_NupBooklet::OrientationLetter() {
    return Option("Orientation") == "Portrait" ? 'P' : 'L';
}

char CBitmapCtrl_NupBooklet::RotationLetter() {
    const std::string rotation = Option("ImageRotation");
    return rotation == Option("Orientation") || rotation == "All" ? 'R' : 'N';
}

bool CBitmapCtrl_NupBooklet::OutlinesOn() {
    return Option("DrawOutlines") == "On";
}

std::string CBitmapCtrl_NupBooklet::PagesPerSheetKey() {
    const std::string count = Option("MultipleUp");
    std::string key{ColorLetter()};
    key += LettersOf(kCountLetters, count, "");
    key += OrientationLetter();
    if (count == "None") {
        // One page has a single order and no outlines in the table, so those settings are ignored;
        // C1PNBN would find nothing.
        key += "NN";
    } else {
        const std::string order = Option("ImageOrder");
        // Two pages have entries for N and R alone, so Converse_Vert falls back to N instead of
        // composing an absent Q.
        key += count == "2Up" ? (order == "Converse_Horz" ? "R" : "N")
                              : LettersOf(kImageOrderLetters, order, "N");
        key += OutlinesOn() ? 'B' : 'N';
    }
    key += RotationLetter();
    return key;
}

// Each letter is one of the two the table has for its place, whatever the settings, so this key is
// always found.
std::string CBitmapCtrl_NupBooklet::BookletKey() {
    const std::string finishing = Option("BookletFinishing");
    std::string key{ColorLetter(),
                    finishing == "Off" ? 'B' : 'H',
                    OrientationLetter(),
                    Option("BindEdge") == "LeftTop" ? 'L' : 'R',
                    Option("Divide") == "NoSubsets" ? 'C' : 'S',
                    finishing == "FoldAndStaple" ? 'H' : 'N',
                    RotationLetter()};
    if (OutlinesOn()) key += 'B';
    return key;
}

std::string CBitmapCtrl_NupBooklet::PosterKey() {
    std::string key = ColorLetter() == 'C' ? "CP" : "MB";
    key += OrientationLetter();
    key += LettersOf(kPosterSizeLetters, Option("PosterMode"), "4");
    key += Option("PosterCropMarks") == "On" ? 'C' : 'N';
    key += RotationLetter();
    return key;
}

UINT CBitmapCtrl_NupBooklet::BookletMultipleUpId(int count) {
    constexpr Named kFinishing[] = {{"Off", ""}, {"FoldAndStaple", ""}, {"Fold", ""}};
    constexpr Named kOrientation[] = {{"Portrait", ""}, {"Landscape", ""}};
    const int order = IndexOf(kImageOrderLetters, Option("ImageOrder"));
    // A mixed-radix number: 2 outline states, 3 finishings, 2 orientations and 4 orders below the
    // count. For 4Up, Regular_Vert, FoldAndStaple, Portrait and outlines on it is 1 + 2 + 0 + 12 +
    // 48 = 63; less the 24 skipped, the picture is 14039.
    const int index = (OutlinesOn() ? 1 : 0) + 2 * IndexOf(kFinishing, Option("BookletFinishing")) +
                      6 * IndexOf(kOrientation, Option("Orientation")) + 12 * order + 48 * count;
    // Two pages per sheet have no pictures of vertical orders: the 24 entries
    // of Regular_Vert and Converse_Vert are 0 and the identifiers skip them.
    if (count == 0 && (order == 1 || order == 3)) return 0;
    // Index 24 to 35 is Converse_Horz of two pages, past one gap of 12. Those from 36 to 47 have
    // already returned 0, so 24 applies to the larger counts.
    const int skipped = index >= 36 ? 24 : index >= 24 ? 12 : 0;
    return kFirstBookletMultipleUp + static_cast<UINT>(index - skipped);
}

int CBitmapCtrl_NupBooklet::GetBitmapId() {
    return static_cast<int>(PictureId());
}

UINT CBitmapCtrl_NupBooklet::PictureId() {
    const std::string layout = Option("PageLayout");
    if (layout == "None") {
        if (Option("IsOpenBookletCreationDialog") == "True" && Option("BookletLayout") == "Off") {
            const std::string finishing = Option("BookletFinishing");
            if (finishing == "Fold") return kFoldOnly;
            if (finishing == "FoldAndStaple") return kFoldAndStaple;
        }
        return LookupLayout(PagesPerSheetKey());
    }
    if (layout == "Booklet") {
        constexpr Named kBookletCounts[] = {{"2Up", ""}, {"4Up", ""}, {"6Up", ""}, {"8Up", ""}};
        const std::string count = Option("MultipleUp");
        // The position in the list is the count passed on: 2Up is 0 and 8Up is 3. Other counts,
        // such as None or 9Up, take the booklet key.
        for (size_t i = 0; i < std::size(kBookletCounts); ++i)
            if (kBookletCounts[i].option == count) return BookletMultipleUpId(static_cast<int>(i));
        return LookupLayout(BookletKey());
    }
    // Any layout but None and Booklet ends here, an unreadable one included.
    return LookupPoster(PosterKey());
}

}  // namespace Qzpf
