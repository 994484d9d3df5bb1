/*
 * Turns the current finishing options into a stack of preview pictures with positions, and into
 * the texts and rectangles of the tool tips beside them. ReadFinishingPreviewState first reduces
 * option strings to small numbers in a state record. BuildFinishingLayers then hands that record
 * to a Composer, which turns groups of fields into digits, packs the digits into an Index and
 * looks the index up in a constant Table. A value outside its range fails the index, so that
 * picture is left out. ComposeFinishingToolTips works from the options directly, not from the
 * state record, and its regions line up with the icons placed by the icon tables.
 */
#include "config/finishing/finishing_preview.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "config/ui/controls/ctrl_base.h"
#include "framework/model/data_mgr.h"
#include "framework/util/display_text.h"
#include "framework/util/settings_queries.h"

namespace Qzpf {
namespace {

// ---- layer tables ----------------------------------------------------------------------------

// A table of `size` records. Given rows stand as written; the others are the
// pictures `base` + index at one place.
struct Table {
    // The number of valid indexes, which must equal the product of the radixes used to build the
    // index. Adding a choice to a digit means growing this and shifting the picture numbers behind
    // it.
    int size;
    int base;
    int x;
    int y;
    // When set, it must hold at least `size` entries, because Record checks an index against
    // `size` alone.
    const PreviewLayer* rows = nullptr;
    // Index 0 stands for nothing to show.
    bool firstEmpty = false;

    // Returns false for an index outside the table and leaves `layer` untouched. True does not
    // promise a picture, since a record may carry id 0.
    bool Record(int index, PreviewLayer& layer) const {
        if (index < 0 || index >= size) return false;
        if (firstEmpty && index == 0)
            layer = PreviewLayer{0, x, y};
        else
            layer = rows ? rows[index] : PreviewLayer{base + index, x, y};
        return true;
    }
};

constexpr PreviewLayer kSheetRows[] = {{23301, 95, 15}, {23302, 87, 27}};
constexpr Table kSheet{2, 0, 0, 0, kSheetRows};

// Page images and their colour, by N-up.
constexpr Table kPages1{4, 30000, 99, 19};
// 2 page orientations x 2 image orders x 2 N-up orientations x 2 rotations make 16 pictures.
constexpr Table kPages2{16, 30010, 99, 19};
// Three blocks of 32 for 4-, 8- and 16-up. For 8-up with every other digit 0, the index runs 1, 2,
// 8, 16, 32, which gives picture 30132.
constexpr Table kPagesN{96, 30100, 99, 19};
constexpr Table kPages9{32, 30200, 99, 19};
constexpr Table kPages32{8, 30240, 99, 19};
constexpr Table kColourPages1{4, 30250, 99, 19};
// Six blocks of 8. Image order is not a digit here, so all orders of one N-up share their colour
// pictures.
constexpr Table kColourPagesN{48, 30300, 99, 19};
constexpr Table kPages32Order{32, 30350, 99, 19};
// Duplex pages, their colour and the back sheet.
constexpr Table kDuplex1{16, 30400, 91, 11};
// Two duplex modes x five N-up groups x 16 pictures, where the 16 come from orientation, binding,
// N-up orientation and rotation.
constexpr Table kDuplexN{160, 30500, 91, 11};
// Indexed exactly like the table for the other N-ups. 9-up takes the group digit of 16-up, so only
// indexes 48 to 63 and 128 to 143 are reached.
constexpr Table kDuplex9{160, 30700, 91, 11};
constexpr Table kColourDuplex1{16, 30900, 91, 11};
constexpr Table kColourDuplexN{160, 31000, 91, 11};
constexpr Table kColourDuplex9{160, 31200, 91, 11};
constexpr Table kDuplexSheet{8, 31400, 91, 11};

// Staples: two pictures (portrait, landscape) per start digit; 0 where a
// kind has no picture for that orientation.
constexpr PreviewLayer kStapleRows[] = {
    {23804, 97, 35},  {23805, 89, 43},  {23806, 97, 17}, {23807, 89, 29},  {23808, 129, 17},
    {23809, 151, 29}, {23810, 97, 17},  {23811, 89, 29}, {23812, 155, 17}, {23813, 171, 29},
    {23814, 129, 97}, {23815, 151, 93}, {23816, 97, 97}, {23817, 89, 93},  {23818, 97, 95},
    {23819, 89, 101}, {0, 0, 0},        {0, 0, 0},       {23820, 97, 35},  {0, 0, 0},
    {0, 0, 0},        {23821, 89, 29},  {0, 0, 0},       {0, 0, 0},        {0, 0, 0},
    {0, 0, 0}};
// 13 start digits x 2 sheet orientations. Staples() folds the staple kinds into these digits.
constexpr Table kStaples{26, 0, 0, 0, kStapleRows};

// Punch holes: side, hole count, sheet orientation.
constexpr PreviewLayer kPunchRows[] = {
    {23822, 97, 30},   {23822, 89, 38},  {23823, 97, 30},   {23823, 89, 38},   {23824, 97, 30},
    {23824, 89, 38},   {23825, 110, 17}, {23825, 110, 29},  {23826, 110, 17},  {23826, 110, 29},
    {23827, 110, 17},  {23827, 110, 29}, {23828, 150, 30},  {23828, 168, 38},  {23829, 150, 30},
    {23829, 168, 38},  {23830, 150, 30}, {23830, 168, 38},  {23831, 110, 108}, {23831, 110, 92},
    {23832, 110, 108}, {23832, 110, 92}, {23833, 110, 108}, {23833, 110, 92}};
// 4 sides x 3 hole counts x 2 orientations. The hole digit follows the state's coding, where 1 is
// four holes and 2 is three.
constexpr Table kPunch{24, 0, 0, 0, kPunchRows};

// Posters.
constexpr Table kPosterPages{32, 31500, 95, 15};
constexpr Table kCropMarks{8, 31550, 93, 13};
constexpr Table kStripPosters{4, 31560, 95, 15};

// Booklets.
constexpr Table kZltSubsets{4, 31600, 89, 13};
constexpr Table kFoldStapleSubsets{4, 31610, 89, 13};
constexpr Table kBookletSheet{8, 31620, 95, 21};
constexpr Table kBookletPages{32, 31640, 99, 25};
constexpr Table kColourBookletPages{32, 31680, 99, 25};
constexpr Table kZltBooklet2{16, 31720, 99, 25};
constexpr Table kZltBooklet4{32, 31740, 99, 25};
constexpr Table kZltBooklet8{32, 31780, 99, 25};
constexpr Table kFoldStapleMark{4, 31820, 95, 21};
// The shift of ZLT subsets of N-up booklets, by sheet orientation and binding.
constexpr int kSubsetDx[4] = {-6, -6, 6, 6};
// Read in pairs with the x shifts: index 0 moves a layer by (-6, -4) and index 3 by (6, 4). The
// index is the one SheetBind() builds.
constexpr int kSubsetDy[4] = {-4, 4, -4, 4};

// Perfect binding, by binding position.
constexpr PreviewLayer kPerfectBindingRows[] = {{28415, 96, 36}, {28417, 96, 36}, {28416, 96, 36}};
// The picture numbers do not rise with the binding position (position 1 uses 28417, position 2
// uses 28416), so the rows are written out instead of counted from a base.
constexpr Table kPerfectBinding{3, 0, 0, 0, kPerfectBindingRows};

// The icon column.
constexpr Table kRotationIcon{8, 24157, 2, 0};
constexpr Table kCollateIcon{2, 24165, 2, 32};
// Index 0 has no picture: no inserted sheets, no overlays.
constexpr Table kInsertIcon{72, 24173, 2, 64, nullptr, true};
constexpr Table kOverlayIcon{8, 24166, 2, 96, nullptr, true};
constexpr Table kMixedIcon{2, 24245, 36, 0};
// Indexes 0 and 1 serve folding kinds 1 and 6, 2 to 7 serve kinds 2 to 4 in pairs, and 8 serves
// kind 5, as worked out in Marks().
constexpr Table kFoldingIcon{9, 24247, 36, 32};

// ---- index digits ----------------------------------------------------------------------------

// An index built most significant digit first; a digit outside its radix
// fails the index.
class Index {
  public:
    // The start value acts as the leading digit and has no upper check here; Table::Record catches
    // one that is too large. A negative start marks the index as failed from the beginning, which
    // is how callers pass on "no such case".
    explicit Index(int start = 0) : value_(start), ok_(start >= 0) {}
    Index& Step(int radix, int digit) {
        // Failure sticks: later good digits cannot repair the index, so callers may chain steps
        // and test once at the end.
        if (digit < 0 || digit >= radix) ok_ = false;
        // Index(1).Step(2, 1).Step(2, 0) goes 1, 3, 6. The order of the steps is therefore part of
        // each table's layout.
        value_ = value_ * radix + digit;
        return *this;
    }
    bool Ok() const { return ok_; }
    int Value() const { return value_; }

  private:
    int value_;
    bool ok_;
};

// Builds the layer list for one state. The small const methods translate fields into digits, the
// group methods combine the digits and add layers to `layers_`, and Build() picks the group.
class Composer {
  public:
    Composer(const FinishingPreviewState& s, const std::string& pdl) : s_(s), zlt_(pdl == "ZLT") {}

    // Perfect binding takes precedence over the page layout and shows a single picture plus the
    // icons. For the other layouts the icons follow only when the group reports success. The list
    // is moved out at the end, so a Composer is good for one call.
    std::vector<PreviewLayer> Build() {
        if (s_.perfectBinding == 1) {
            Add(kPerfectBinding, Index(s_.bindingPosition <= 2 ? s_.bindingPosition : -1));
            Marks();
        } else if (s_.pageLayout == 0) {
            if (Normal()) Marks();
        } else if (s_.pageLayout == 1) {
            if (Poster()) Marks();
        } else if (Booklet()) {
            Marks();
        }
        return std::move(layers_);
    }

  private:
    bool NUp() const { return s_.nup != 1; }
    // Digits; -1 for a value outside the step's range.
    int Ori() const { return s_.orientation == 1 ? 0 : s_.orientation == 2 ? 1 : -1; }
    int Sheet() const { return s_.sheetOrientation == 1 ? 0 : s_.sheetOrientation == 2 ? 1 : -1; }
    // Derives the sheet digit from the page orientation and N-up, not from `sheetOrientation`.
    // With automatic N-up orientation, 2-, 8- and 32-up turn the sheet against the page while 4-,
    // 9- and 16-up keep it: portrait pages give 1 for 2-up and 0 for 4-up. An explicit N-up
    // orientation decides regardless of the page orientation.
    int NupSheet() const {
        const int o = s_.orientation, no = s_.nupOrientation;
        switch (s_.nup) {
            case 1:
                return o == 2;
            case 2:
            case 8:
            case 32:
                return (o == 1 && no != 2) || (o == 2 && no == 1);
            case 4:
            case 9:
            case 16:
                return (o == 2 && no != 1) || (o == 1 && no == 2);
            default:
                return -1;
        }
    }
    // The page pictures of booklets count the sheet digit the other way round for 2- and 8-up
    // unless the kind is ZLT. The sheet picture itself keeps using NupSheet().
    int NupSheetZ() const {
        const int digit = NupSheet();
        if (digit >= 0 && (s_.nup == 2 || s_.nup == 8) && !zlt_) return 1 - digit;
        return digit;
    }
    // 0 when the N-up orientation is automatic or agrees with the page orientation, 1 when it is
    // the opposite one.
    int NupOri() const {
        switch (s_.nupOrientation) {
            case 0:
                return 0;
            case 1:
                return s_.orientation == 2;
            case 2:
                return s_.orientation == 1;
            default:
                return -1;
        }
    }
    // The image order step: none for 1-up, two orders for 2-up, four else.
    void Order(Index& index) const {
        // Leaving the digit out, rather than adding a 0, keeps the index within the smaller 1-up
        // tables.
        if (s_.nup == 1) return;
        if (s_.nup == 2) {
            index.Step(2, s_.imageOrder == 1 ? 0 : s_.imageOrder == 2 ? 1 : -1);
            return;
        }
        // Orders 3 to 6 become digits 0 to 3. The 2-up orders 1 and 2 are not valid here, and 3 to
        // 6 are not valid for 2-up, so `imageOrder` must be coded to match `nup`, as
        // ReadFinishingPreviewState does.
        index.Step(4, s_.imageOrder >= 3 && s_.imageOrder <= 6 ? s_.imageOrder - 3 : -1);
    }
    // 1 when the image is to be turned. Modes 1 and 2 turn just one of the two orientations, so
    // the answer depends on the pages.
    int Rot() const {
        const bool nup = NUp();
        switch (s_.imageRotation) {
            case 0:
                return 0;
            case 3:
                return 1;
            case 1:
                // For N-up an explicit N-up orientation outranks the page orientation. With mode
                // 1, page orientation 1 and N-up orientation 2, the result is 1, though the page
                // orientation alone would give 0.
                if (nup && s_.nupOrientation == 2) return 1;
                if (nup && s_.nupOrientation == 1) return 0;
                return s_.orientation == 2;
            case 2:
                if (nup && s_.nupOrientation == 1) return 1;
                if (nup && s_.nupOrientation == 2) return 0;
                return s_.orientation == 1;
            default:
                return -1;
        }
    }
    int Bind() const { return s_.bindEdge <= 1 ? s_.bindEdge : -1; }
    // Combines duplex mode and sheet orientation into two cases, each with its own list of staple
    // kinds and punch side that yield 1; anything else in that case yields 0. Staple kind 6 is on
    // both lists. A duplex mode other than 2 or 3 gives -1 and fails the index.
    int DupBind() const {
        const int d = s_.duplex, sheet = s_.sheetOrientation;
        const int staple = s_.stapleKind, punch = s_.punchKind;
        if ((d == 2 && sheet == 1) || (d == 3 && sheet == 2))
            return staple == 4 || staple == 5 || staple == 6 || staple == 14 || punch == 3;
        if ((d == 2 && sheet == 2) || (d == 3 && sheet == 1))
            return staple == 6 || staple == 7 || staple == 8 || staple == 15 || punch == 4;
        return -1;
    }
    // The modes ReadFinishingPreviewState writes for 1x2, 2x2, 3x3 and its fallback. The strip
    // modes 259 and 260 give -1 here and go through Poster13() instead.
    int Poster4() const {
        switch (s_.posterMode) {
            case 258:
                return 0;
            case 514:
                return 1;
            case 771:
                return 2;
            case 1028:
                return 3;
            default:
                return -1;
        }
    }
    int Poster13() const { return s_.posterMode == 259 ? 0 : s_.posterMode == 260 ? 1 : -1; }
    bool StripPoster() const { return s_.posterMode == 259 || s_.posterMode == 260; }
    bool NupBooklet() const { return s_.nup == 2 || s_.nup == 4 || s_.nup == 8; }

    // Adds the record of a built index; false when the index failed. A
    // record without a picture (id 0) adds nothing but does not fail.
    bool Add(const Table& table, const Index& index, PreviewLayer* added = nullptr) {
        PreviewLayer layer;
        // Ok() has to be tested as well as the range, because a failed index can still hold a
        // value inside the table: Step(2, 1).Step(4, -1) leaves 3.
        if (!index.Ok() || !table.Record(index.Value(), layer)) return false;
        if (layer.id != 0) {
            layers_.push_back(layer);
            if (added) *added = layer;
        }
        return true;
    }

    // ---- normal group ----
    bool Normal() {
        // Each step overwrites the result, so the return value is that of the last step that ran.
        // An earlier step that fails just leaves its layer out. For a one-sided colour 1-up job
        // without staples or holes, the colour page picture decides whether the icons follow.
        bool last = true;
        last = Add(kSheet, Index().Step(2, Sheet()));
        last = PageImages();
        if (!s_.mono) last = ColourPageImages();
        if (s_.nup == 32) {
            // The 32-up page picture has no order digit, so the image order is added as a layer of
            // its own.
            Index index;
            index.Step(2, Ori());
            Order(index);
            index.Step(2, NupOri()).Step(2, Rot());
            last = Add(kPages32Order, index);
        }
        if (s_.duplex != 1) {
            // One index serves both the plain and the colour table, which works because the two
            // are laid out alike.
            const Index index = DuplexIndex();
            last = Add(DuplexTable(false), index);
            if (!s_.mono) last = Add(DuplexTable(true), index);
            last = Add(kDuplexSheet, Index(DuplexStart()).Step(2, Sheet()).Step(2, DupBind()));
        }
        if (s_.stapleKind != 0) last = Staples();
        if (s_.punchKind != 0) last = Punch();
        return last;
    }
    // For the N-ups that share this path the digits are orientation, order, N-up orientation and
    // rotation. An unknown N-up returns false before any lookup.
    bool PageImages() {
        Index index;
        const Table* table = nullptr;
        switch (s_.nup) {
            case 1:
                index.Step(2, Ori()).Step(2, Rot());
                return Add(kPages1, index);
            case 2:
                table = &kPages2;
                break;
            case 4:
            case 8:
            case 16:
                index = Index(s_.nup == 4 ? 0 : s_.nup == 8 ? 1 : 2);
                table = &kPagesN;
                break;
            case 9:
                table = &kPages9;
                break;
            case 32:
                index.Step(2, Ori()).Step(2, NupOri()).Step(2, Rot());
                return Add(kPages32, index);
            default:
                return false;
        }
        index.Step(2, Ori());
        Order(index);
        index.Step(2, NupOri()).Step(2, Rot());
        return Add(*table, index);
    }
    // The start digits follow the blocks of the colour table, not the size of the N-up: 9-up is
    // block 5, after 16-up at 3 and 32-up at 4. An N-up not listed keeps -1 and adds nothing.
    bool ColourPageImages() {
        if (s_.nup == 1) return Add(kColourPages1, Index().Step(2, Ori()).Step(2, Rot()));
        int start = -1;
        switch (s_.nup) {
            case 2:
                start = 0;
                break;
            case 4:
                start = 1;
                break;
            case 8:
                start = 2;
                break;
            case 9:
                start = 5;
                break;
            case 16:
                start = 3;
                break;
            case 32:
                start = 4;
                break;
        }
        return Add(kColourPagesN, Index(start).Step(2, Ori()).Step(2, NupOri()).Step(2, Rot()));
    }
    int DuplexStart() const { return s_.duplex == 2 ? 0 : s_.duplex == 3 ? 1 : -1; }
    // For N-up the duplex digit and the N-up group are merged into one start digit of 0 to 9. Mode
    // 3 with 8-up gives 1 * 5 + 2 = 7, so its pictures begin at index 112. For 1-up the start is
    // the duplex digit alone and the N-up orientation digit is skipped, which fits the 16-entry
    // tables.
    Index DuplexIndex() const {
        int start = DuplexStart();
        if (NUp() && start >= 0) {
            int add = -1;
            switch (s_.nup) {
                case 2:
                    add = 0;
                    break;
                case 4:
                    add = 1;
                    break;
                case 8:
                    add = 2;
                    break;
                case 9:
                case 16:
                    add = 3;
                    break;
                case 32:
                    add = 4;
                    break;
            }
            start = add < 0 ? -1 : start * 5 + add;
        }
        Index index(start);
        index.Step(2, Ori()).Step(2, DupBind());
        if (NUp()) index.Step(2, NupOri());
        index.Step(2, Rot());
        return index;
    }
    // Must choose by the same 1-up test as DuplexIndex(), since the 1-up tables are ten times
    // smaller than the N-up ones.
    const Table& DuplexTable(bool colour) const {
        if (!NUp()) return colour ? kColourDuplex1 : kDuplex1;
        if (s_.nup == 9) return colour ? kColourDuplex9 : kDuplex9;
        return colour ? kColourDuplexN : kDuplexN;
    }
    // Kinds 10 and 9 share the pictures of 1 and 2, so the later kinds move down by three: kind 12
    // gives start 9, rows 18 and 19. Only row 18 has a picture, so on a landscape sheet kind 12
    // succeeds without adding a layer.
    bool Staples() {
        const int kind = s_.stapleKind;
        int start = -1;
        if (kind == 1 || kind == 10)
            start = 0;
        else if (kind == 2 || kind == 9)
            start = 1;
        else if (kind >= 3 && kind <= 8)
            start = kind - 1;
        else if (kind >= 11 && kind <= 15)
            start = kind - 3;
        return Add(kStaples, Index(start).Step(2, Sheet()));
    }
    bool Punch() {
        const int kind = s_.punchKind;
        // Kind 5 shares the pictures of kind 1.
        const int start = kind == 1 || kind == 5 ? 0 : kind >= 2 && kind <= 4 ? kind - 1 : -1;
        return Add(kPunch, Index(start).Step(3, s_.punchHoles).Step(2, Sheet()));
    }

    // ---- poster group ----
    bool Poster() {
        // The call stands before `&& all` throughout, so that it still runs after an earlier
        // failure. Swapping the operands would drop the remaining layers.
        bool all = true;
        if (StripPoster()) {
            // Strip posters are built on the normal page group and get their strip picture on the
            // end of the list.
            all = Normal() && all;
        } else {
            // Mono pictures fill the first 16 entries and colour pictures the last 16.
            Index index(s_.mono ? 0 : 1);
            index.Step(2, Ori()).Step(4, Poster4()).Step(2, Rot());
            all = Add(kPosterPages, index) && all;
            if (s_.posterCropMarks == 1)
                all = Add(kCropMarks, Index().Step(2, Ori()).Step(4, Poster4())) && all;
        }
        if (StripPoster()) {
            const int ori = Ori();
            // Orientation is the upper digit: mode 260 on landscape gives 1 + 2 * 1 = 3.
            all = Add(kStripPosters, Index(ori < 0 ? -1 : Poster13() + 2 * ori)) && all;
        }
        return all;
    }

    // ---- booklet group ----
    Index SheetBind() const { return Index().Step(2, NupSheet()).Step(2, Bind()); }
    // ZLT booklets have a block of 8 for each of 2-, 4- and 8-up; all other booklets share block
    // 0. ZLT 4-up in portrait with automatic N-up orientation, binding digit 1 and no rotation
    // runs 2, 4, 9, 18, which is picture 31658.
    Index BookletPagesIndex() const {
        int start = 0;
        if (zlt_) start = s_.nup == 2 ? 1 : s_.nup == 4 ? 2 : s_.nup == 8 ? 3 : 0;
        return Index(start).Step(2, NupSheetZ()).Step(2, Bind()).Step(2, Rot());
    }
    Index BookletSheetIndex() const {
        return Index(zlt_ && NupBooklet() ? 1 : 0).Step(2, NupSheet()).Step(2, Bind());
    }
    // Adds `table` at `index`, moved by the subset shift.
    bool AddMoved(const Table& table, const Index& index) {
        PreviewLayer layer;
        // Add() also succeeds for a record without a picture. Comparing the sizes keeps the shift
        // from landing on an earlier layer.
        const size_t before = layers_.size();
        if (!Add(table, index, &layer)) return false;
        const Index shift = SheetBind();
        if (!shift.Ok()) return false;
        if (layers_.size() > before) {
            // The table itself stays constant; only the copy in the list moves. With shift index 1
            // the booklet sheet goes from (95, 21) to (89, 25).
            layers_.back().x += kSubsetDx[shift.Value()];
            layers_.back().y += kSubsetDy[shift.Value()];
        }
        return true;
    }
    bool Booklet() {
        bool all = true;
        const bool subsets = s_.divide != 0;
        // For ZLT subsets of 2-, 4- or 8-up, shifted copies of sheet and pages go in first and the
        // unshifted ones follow below, so the shifted set comes earlier in the list. Other ZLT
        // booklets use one ready-made subset picture.
        if (subsets && zlt_) {
            if (NupBooklet())
                all = AddMoved(kBookletSheet, BookletSheetIndex()) && all;
            else
                all = Add(kZltSubsets, SheetBind()) && all;
            if (NupBooklet()) {
                all = AddMoved(kBookletPages, BookletPagesIndex()) && all;
                if (!s_.mono) all = AddMoved(kColourBookletPages, BookletPagesIndex()) && all;
            }
        }
        if (subsets && s_.foldAndStaple == 1) all = Add(kFoldStapleSubsets, SheetBind()) && all;
        all = Add(kBookletSheet, BookletSheetIndex()) && all;
        all = Add(kBookletPages, BookletPagesIndex()) && all;
        if (!s_.mono) all = Add(kColourBookletPages, BookletPagesIndex()) && all;
        // The one place where a booklet depends on the image order, by way of Order(). The
        // condition also limits the table choice below: whatever is neither 2- nor 4-up must be
        // 8-up.
        if (zlt_ && NupBooklet()) {
            Index index;
            index.Step(2, NupSheetZ()).Step(2, Bind());
            Order(index);
            index.Step(2, Rot());
            const Table& table = s_.nup == 2   ? kZltBooklet2
                                 : s_.nup == 4 ? kZltBooklet4
                                               : kZltBooklet8;
            all = Add(table, index) && all;
        }
        if (s_.foldAndStaple == 1) all = Add(kFoldStapleMark, SheetBind()) && all;
        return all;
    }

    // ---- marks group ----
    void Marks() {
        // Results of Add() are ignored from here on, so an icon whose index fails does not hold
        // back the others.
        const int ori = Ori();
        Add(kRotationIcon,
            Index(ori < 0 || s_.imageRotation > 3 ? -1 : ori * 4 + s_.imageRotation));
        Add(kCollateIcon, Index(s_.collate <= 1 ? static_cast<int>(s_.collate) : -1));
        Add(kInsertIcon, InsertIndex());
        // Header/footer, watermark and form overlay count as 4, 2 and 1. The first two together
        // give 6, picture 24172; none gives 0, which shows nothing.
        Add(kOverlayIcon,
            Index(static_cast<int>(std::min<uint32_t>(s_.headerFooter, 2)) * 4 +
                  std::min<int>(s_.watermark, 2) * 2 + std::min<int>(s_.formOverlay, 2)));
        // Staple kinds 9 and 10, punch kind 5 and folding kind 6 reuse the pictures of other
        // kinds, and they bring up this icon even when `mixedSize` is off.
        if (s_.mixedSize == 1 || s_.stapleKind == 9 || s_.stapleKind == 10 || s_.punchKind == 5 ||
            s_.foldingKind == 6)
            Add(kMixedIcon, Index().Step(2, ori));
        // Kinds 2 to 4 take two pictures each, inside before outside: kind 3 folded outside gives
        // 2 * 2 + 1 = 5. An unknown kind keeps -1 and shows no icon.
        if (s_.foldingKind != 0) {
            const int kind = s_.foldingKind;
            int index = -1;
            if (kind == 1 || kind == 6)
                index = s_.zFoldRightBind;
            else if (kind >= 2 && kind <= 4)
                index = (kind - 1) * 2 + s_.foldOutside;
            else if (kind == 5)
                index = 8;
            Add(kFoldingIcon, Index(index));
        }
    }
    // The digits have radixes 3, 2, 2, 3 and 2, which makes the 72 entries. Blank inserts after
    // transparencies (1), no separators, a back cover and a printed front cover run 1, 2, 5, 16,
    // 32, which is picture 24205.
    Index InsertIndex() const {
        const int ohp = s_.ohpInsert == 0 ? 0 : s_.ohpInsertPrint == 0 ? 1 : 2;
        // `coverSidesCount` tells which of the two fields holds the cover setting; the reader
        // fills only that one.
        const bool blank = s_.coverSidesCount ? s_.frontCoverSides == 0 : s_.printOnFrontCover == 0;
        const int front = s_.frontCover == 0 ? 0 : blank ? 2 : 1;
        // 0 and 2 both mean no start page banner; a value above 2 fails the whole index, not just
        // this digit.
        const int banner = s_.bannerSheet == 1                          ? 1
                           : s_.bannerSheet == 0 || s_.bannerSheet == 2 ? 0
                                                                        : -1;
        return Index(ohp)
            .Step(2, s_.separators)
            .Step(2, s_.backCover)
            .Step(3, front)
            .Step(2, banner);
    }

    // Held by reference, so the state must outlive the composer.
    const FinishingPreviewState& s_;
    const bool zlt_;
    std::vector<PreviewLayer> layers_;
};

// ---- reading ---------------------------------------------------------------------------------

class Reader {
  public:
    explicit Reader(IDataMgr* data) : data_(data) {}
    // A failed read looks the same as an empty value, so in the chains of comparisons below it
    // ends up in the final else case.
    std::string Get(const char* feature) const {
        std::string value;
        if (FAILED(data_->GetOption(feature, value))) value.clear();
        return value;
    }
    // False when the read fails. IsNot() is false then too, so the two are not opposites, and
    // swapping one for the negation of the other changes what an unreadable feature yields.
    bool Is(const char* feature, std::string_view option) const {
        std::string value;
        return SUCCEEDED(data_->GetOption(feature, value)) && value == option;
    }
    // The feature can be read and has another value than `option`.
    bool IsNot(const char* feature, std::string_view option) const {
        std::string value;
        return SUCCEEDED(data_->GetOption(feature, value)) && value != option;
    }

  private:
    IDataMgr* data_;
};

}  // namespace

// Fills `s` from the current options. `data` must not be null. The numbers written here are the
// coding that Composer's digit methods expect, so both sides have to change together.
void ReadFinishingPreviewState(IDataMgr* data, const std::string& pdlKind,
                               FinishingPreviewState& s) {
    // Clears the values of an earlier call. Fields that are filled only under a condition, such as
    // the staple kind or the binding position, rely on this.
    s = FinishingPreviewState();
    const Reader r(data);
    const std::string nupOrientation = r.Get("NupOrientation");
    s.nupOrientation = nupOrientation == "Auto" ? 0 : nupOrientation == "Portrait" ? 1 : 2;
    s.orientation = r.Is("Orientation", "Portrait") ? 1 : 2;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    // Without a model manager the sheet counts as landscape.
    s.sheetOrientation = manager && GetFinishingOrientation(manager) == "Portrait" ? 1 : 2;
    s.collate = r.Is("Collate", "On");
    const std::string duplex = r.Get("Duplex");
    s.duplex = duplex == "None" ? 1 : duplex == "DuplexLongEdge" ? 2 : 3;
    // Gray output counts as mono only while the colour mode is Color; mode Mono is enough by
    // itself.
    s.mono =
        (r.Is("OutputColor", "Gray") && r.Is("ColorMode", "Color")) || r.Is("ColorMode", "Mono");
    s.ohpInsert = r.IsNot("OHPInsertEnabled", "Off");
    const std::string nup = NupKeyword(r.Get("MultipleUp"));
    // Any keyword not listed here is taken as 32-up.
    s.nup = nup == "None"   ? 1
            : nup == "2Up"  ? 2
            : nup == "4Up"  ? 4
            : nup == "8Up"  ? 8
            : nup == "9Up"  ? 9
            : nup == "16Up" ? 16
                            : 32;
    const std::string order = r.Get("ImageOrder");
    // 2-up has its own codes. An order it does not know becomes 0, which fails the index in
    // Order(), whereas the other N-ups fall back to 6.
    if (nup == "2Up")
        s.imageOrder = order == "Regular_Horz" ? 1 : order == "Converse_Horz" ? 2 : 0;
    else
        s.imageOrder = order == "Regular_Horz"    ? 3
                       : order == "Regular_Vert"  ? 4
                       : order == "Converse_Horz" ? 5
                                                  : 6;
    s.drawOutlines = r.Is("DrawOutlines", "On");
    const std::string layout = r.Get("PageLayout");
    s.pageLayout = layout == "None" ? 0 : layout == "Poster" ? 1 : 2;
    const std::string poster = r.Get("PosterMode");
    // The code is the first number times 256 plus the second: 2x2 gives 2 * 256 + 2 = 514. Any
    // other text is stored as 1028.
    s.posterMode = poster == "1x2"   ? 258
                   : poster == "1x3" ? 259
                   : poster == "1x4" ? 260
                   : poster == "2x2" ? 514
                   : poster == "3x3" ? 771
                                     : 1028;
    s.posterCropMarks = r.IsNot("PosterCropMarks", "Off");
    std::u16string watermark;
    s.watermark = SUCCEEDED(data->GetOptionW("wmName", watermark)) && !watermark.empty();
    // Staple, punch and folding kinds come from the model manager, not from single options.
    // Without one they keep their reset values.
    if (manager) {
        s.stapleKind = GetStapleKind(manager);
        s.punchKind = GetPunchKind(manager);
        s.foldingKind = static_cast<uint8_t>(GetFoldingKind(manager));
    }
    s.bindEdge = r.IsNot("BindEdge", "LeftTop");
    const std::string divide = r.Get("Divide");
    s.divide = divide == "NoSubsets" ? 0 : divide == "AutoSubsets" ? 1 : 2;
    const std::string rotation = r.Get("ImageRotation");
    s.imageRotation = rotation == "Off"         ? 0
                      : rotation == "Landscape" ? 1
                      : rotation == "Portrait"  ? 2
                                                : 3;
    s.ohpInsertPrint = r.IsNot("OHPInsertPrint", "Blank");
    const std::string holes = r.Get("PunchHoleInMenu");
    s.punchHoles = holes == "3Hole" ? 2 : holes == "4Hole" ? 1 : 0;
    s.foldAndStaple = r.Is("BookletFinishing", "FoldAndStaple");
    const std::string banner = r.Get("BannerSheet");
    s.bannerSheet = banner == "None" ? 2 : banner == "StartPage" ? 1 : 0;
    s.frontCover = r.Is("AddFrontCover", "On");
    // Some device and language kinds tell the cover by printed sides, others by a plain On. Both
    // use the same feature name but other option values, so this flag must be set before the
    // feature is read.
    s.coverSidesCount = r.Is("pfsst_DevicePF", "Brillen") && pdlKind != "PS";
    if (s.coverSidesCount) {
        const std::string sides = r.Get("PrintOnFrontCover");
        // InsertIndex() only asks whether this is 0, which stands for an unprinted cover here.
        s.frontCoverSides = sides == "1Sided" ? 3 : sides == "2Sided" ? 1 : 0;
    } else {
        s.printOnFrontCover = r.Is("PrintOnFrontCover", "On");
    }
    s.backCover = r.Is("AddBackCover", "On");
    s.separators = r.IsNot("InsertSeparators", "Off");
    s.formOverlay = r.Is("FormOverlay", "On");
    s.mixedSize = r.IsNot("EnableMixSizePrint", "False");
    s.zFoldRightBind = r.IsNot("ZFoldHalfSheetOrientation", "LeftBind");
    const std::string folding = r.Get("FoldingType");
    // Used only for folding kinds 2 to 4, where it selects the second picture of a pair.
    s.foldOutside = folding == "CTriFoldSingleOutside" || folding == "ZTriFoldSingleOutside" ||
                    folding == "BiFoldSingleOutside";
    s.headerFooter = false;
    // One printed item is enough; the preview does not tell the items apart.
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        if (r.Is(item, "On")) s.headerFooter = true;
    s.perfectBinding = r.Is("EnablePerfectBinding", "True");
    if (s.perfectBinding) {
        const std::string position = r.Get("BindingPosition");
        s.bindingPosition = position == "TopBind" ? 1 : position == "RightBind" ? 2 : 0;
    }
}

// Works from the state alone and reads no options, so a caller can also pass a state it filled
// itself. Each call makes a new Composer because Build() gives its list away.
std::vector<PreviewLayer> BuildFinishingLayers(const FinishingPreviewState& state,
                                               const std::string& pdlKind) {
    return Composer(state, pdlKind).Build();
}

// ---- tool tips -------------------------------------------------------------------------------

namespace {

// Loads the shared text pieces once and assembles tool tip lines from them. Raw texts are kept in
// the members and go through Piece() on use, which picks the variant for the control.
class ToolTipText {
  public:
    ToolTipText(IDataMgr* data, const std::string& control) : data_(data), control_(control) {
        const std::u16string dlls = StringDlls(data);
        // A text that cannot be loaded becomes empty, so the lines are still built, only without
        // that piece.
        for (auto [id, text] : {std::pair{26300u, &separator_}, std::pair{26301u, &joiner_},
                                std::pair{20510u, &headerFooter_}, std::pair{26302u, &on_}})
            if (!data->LoadResourceString(dlls, id, *text)) text->clear();
    }
    // A display text reduced to this control's variant, without accelerators.
    std::u16string Piece(const std::u16string& text) const {
        return RemoveMnemonics(SelectTextVariant(text, control_));
    }
    std::u16string FeatureName(const char* feature) const {
        std::u16string name;
        if (!data_->GetFeatureDisplayName(feature, name)) name.clear();
        return Piece(name);
    }
    // "feature: option" of the current option.
    std::u16string Line(const char* feature) const {
        std::string option;
        std::u16string optionName;
        // The option name is looked up only after the option was read. If either fails, the line
        // still shows the feature name and the separator.
        if (FAILED(data_->GetOption(feature, option)) ||
            !data_->GetOptionDisplayName(feature, option, optionName))
            optionName.clear();
        return FeatureName(feature) + Piece(separator_) + Piece(optionName);
    }
    std::u16string Pair(const std::u16string& name, const std::u16string& value) const {
        return name + Piece(separator_) + value;
    }
    // The joiner goes in only between lines, never before the first, so a region starts with its
    // own text.
    void Append(std::u16string& region, const std::u16string& line) const {
        if (!region.empty()) region += Piece(joiner_);
        region += line;
    }
    const std::u16string& HeaderFooterText() const { return headerFooter_; }
    const std::u16string& OnText() const { return on_; }

  private:
    IDataMgr* data_;
    std::string control_;
    std::u16string separator_, joiner_, headerFooter_, on_;
};

}  // namespace

// Gathers the lines for each icon region, in the order the regions are numbered by
// FinishingToolRegion(). Regions without an active feature stay empty.
std::array<std::u16string, kFinishingToolRegions> ComposeFinishingToolTips(
    IDataMgr* data, const std::string& control) {
    std::array<std::u16string, kFinishingToolRegions> regions;
    const Reader r(data);
    const ToolTipText t(data, control);
    t.Append(regions[0], t.Line("Orientation"));
    if (r.IsNot("ImageRotation", "Off")) t.Append(regions[0], t.Line("ImageRotation"));
    t.Append(regions[1], t.Line("Collate"));
    // Each feature is listed only at the option that adds an inserted sheet, so the tip names just
    // the active ones.
    for (auto [feature, option] :
         {std::pair{"OHPInsertEnabled", "On"}, std::pair{"AddFrontCover", "On"},
          std::pair{"AddBackCover", "On"}, std::pair{"InsertSeparators", "On"},
          std::pair{"BannerSheet", "StartPage"}})
        if (r.Is(feature, option)) t.Append(regions[2], t.Line(feature));
    std::u16string watermark;
    if (SUCCEEDED(data->GetOptionW("wmName", watermark)) && !watermark.empty())
        t.Append(regions[3], t.Pair(t.FeatureName("Watermark"), t.Piece(watermark)));
    // The item names come from the option list here, and each is widened to its feature: an item
    // "X" is checked as "HFXToPrint".
    std::vector<std::string> items;
    if (SUCCEEDED(data->GetOptionNames("HFPrintedItems", items, 0)))
        for (const std::string& item : items)
            if (r.Is(("HF" + item + "ToPrint").c_str(), "On")) {
                t.Append(regions[3], t.Pair(t.Piece(t.HeaderFooterText()), t.Piece(t.OnText())));
                // One line covers header and footer, however many items are on.
                break;
            }
    if (r.Is("FormOverlay", "On")) t.Append(regions[3], t.Line("FormOverlay"));
    if (r.IsNot("StapleInMenu", "Off")) t.Append(regions[4], t.Line("StapleInMenu"));
    if (r.IsNot("PunchHoleInMenu", "None")) t.Append(regions[4], t.Line("PunchHoleInMenu"));
    if (r.Is("EnableMixSizePrint", "True"))
        t.Append(regions[4], t.Pair(t.FeatureName("EnableMixSizePrint"), t.Piece(t.OnText())));
    else
        regions[4].clear();
    // The Z-fold of half sheets is mentioned only when no folding type is set or the folding type
    // cannot be read.
    if (r.IsNot("FoldingType", "Off"))
        t.Append(regions[5], t.Line("FoldingType"));
    else if (r.Is("ZFoldHalfSheet", "On"))
        t.Append(regions[5], t.Line("ZFoldHalfSheet"));
    // Cuts each text to 255 UTF-16 units, after all lines are joined.
    for (std::u16string& region : regions)
        if (region.size() > 255) region.resize(255);
    return regions;
}

// Regions run down a column of four before moving right, each 32 x 32, with columns 34 apart.
// Region 5 starts at (36, 32) from the origin, where the folding icon is placed; moving an icon
// table means changing this too.
RECT FinishingToolRegion(POINT origin, int region) {
    const LONG left = origin.x + 2 + 34 * (region / 4);
    const LONG top = origin.y + 32 * (region % 4);
    return {left, top, left + 32, top + 32};
}

}  // namespace Qzpf
