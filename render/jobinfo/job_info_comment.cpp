// The job-information comment record, its page list and its block writer.
#include "render/jobinfo/job_info_comment.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/jobheader/pjl_command.h"
#include "platform/base/text.h"

// ---- chunk list ----

bool CHUNK_LIST::AddChunk(size_t elements) {
    // The trailing parentheses zero the buffer, so a new element starts as all zero bytes. The
    // list is unchanged when the allocation fails. Callers hold `elements` to perChunk_.
    Chunk c;
    c.buffer.reset(new (std::nothrow) uint8_t[elements * elementSize_]());
    if (!c.buffer) return false;
    c.capacity = elements;
    chunks_.push_back(std::move(c));
    capacity_ += elements;
    return true;
}

// Builds the starting capacity from chunks of at most perChunk_ elements: if 40 fit in a chunk, a
// capacity of 100 becomes 40, 40 and 20. The size check keeps perChunk_ at 1 or more, without
// which the loop would not advance. A false return can leave some chunks allocated.
bool CHUNK_LIST::Create(size_t capacity, size_t elementSize, size_t growth) {
    Free();
    if (elementSize == 0 || elementSize > kChunkBytes || growth == 0) return false;
    elementSize_ = elementSize;
    growth_ = growth;
    perChunk_ = kChunkBytes / elementSize;
    while (capacity_ < capacity)
        if (!AddChunk(std::min(perChunk_, capacity - capacity_))) return false;
    return true;
}

// Returns the new element's index, counted from 1, and makes it the current one; 0 means failure.
// Growing a chunk moves its elements, so pointers from At or Current must not be kept across this
// call.
size_t CHUNK_LIST::Append() {
    if (elementSize_ == 0) return 0;
    if (count_ == capacity_) {
        Chunk* last = chunks_.empty() ? nullptr : &chunks_.back();
        // With 400 elements per chunk, growth 100 and a last chunk of 100, the capacity goes to
        // 200 and then 400. After that the chunk is whole and a new one of 100 is added.
        if (last && last->capacity < perChunk_) {
            // The last chunk at least doubles (up to a whole chunk): a long
            // job copies its page entries a few times, not once per step.
            const size_t grown =
                std::min(perChunk_, last->capacity + std::max(growth_, last->capacity));
            const size_t held = last->capacity * elementSize_;
            // This buffer is not zeroed on allocation, so the part behind the copied elements is
            // cleared below; new elements must read as zero. The old buffer stays in place until
            // the copy is done.
            std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[grown * elementSize_]);
            if (!bigger) return 0;
            std::memcpy(bigger.get(), last->buffer.get(), held);
            std::memset(bigger.get() + held, 0, grown * elementSize_ - held);
            capacity_ += grown - last->capacity;
            last->buffer = std::move(bigger);
            last->capacity = grown;
        } else if (!AddChunk(std::min(perChunk_, growth_))) {
            return 0;
        }
    }
    current_ = ++count_;
    return count_;
}

// Takes off the chunks' capacities until the index falls inside one. With chunks of 40, 40 and 20,
// index 45 starts as 44 and ends as element 4 of the second chunk. Allocated but unused elements
// give null.
uint8_t* CHUNK_LIST::At(size_t index) const {
    if (index == 0 || index > count_) return nullptr;
    size_t i = index - 1;
    for (const Chunk& c : chunks_) {
        if (i < c.capacity) return c.buffer.get() + i * elementSize_;
        i -= c.capacity;
    }
    return nullptr;
}

// A refused index leaves the current element as it was.
bool CHUNK_LIST::Select(size_t index) {
    if (index == 0 || index > count_) return false;
    current_ = index;
    return true;
}

void* CHUNK_LIST::Current() {
    return At(current_);
}

// `out` must have room for one element of the size given to Create.
bool CHUNK_LIST::CopyCurrent(void* out) const {
    const uint8_t* p = At(current_);
    if (!p) return false;
    std::memcpy(out, p, elementSize_);
    return true;
}

// The element size and growth stay, so Append can start the list again without another Create.
void CHUNK_LIST::Free() {
    chunks_.clear();
    capacity_ = count_ = current_ = 0;
}

// ---- record ----

JOB_INFO_COMMENT* CreateJobInfoComment() {
    auto* r = new (std::nothrow) JOB_INFO_COMMENT;
    if (!r) return nullptr;
    // Space for 100 pages is taken up front; without it there is no record at all. The caller
    // frees the result with FreeJobInfoComment.
    if (!r->pages.Create(100, sizeof(JOB_INFO_PAGE), 100)) {
        delete r;
        return nullptr;
    }
    // These three lines need no setter, so a record with no items still writes its frame.
    r->set[kSlotVersion] = r->set[kSlotBegin] = r->set[kSlotEnd] = true;
    return r;
}

void FreeJobInfoComment(JOB_INFO_COMMENT* r) {
    delete r;
}

// The type is stored unchecked; one outside the name table drops the line when it is formatted.
void SetJobInfoPdl(JOB_INFO_COMMENT* r, int type, std::string_view version) {
    if (!r) return;
    r->pdlType = type;
    // The job header's guard: no text ends its line or adds a command.
    r->pdlVersion = Qzpf::PjlSafeValue(version).substr(0, 64);
    r->set[kSlotPdlType] = true;
}

void SetJobInfoItem(JOB_INFO_COMMENT* r, JobInfoSlot slot, int32_t value) {
    // Slot 0 is not an item: the writer uses 0 in nextSlot to mean that it has not started.
    if (!r || slot <= 0 || slot >= kJobInfoSlots) return;
    r->value[slot] = value;
    r->set[slot] = true;
}

// The threshold is stored for any type but shows up in the line just for types 2 and 3.
void SetJobInfoBookletType(JOB_INFO_COMMENT* r, int type, int threshold) {
    SetJobInfoItem(r, kSlotBookletType, type);
    if (r) r->value2[kSlotBookletType] = threshold;
}

void SetJobInfoPunch(JOB_INFO_COMMENT* r, int holes, int location) {
    SetJobInfoItem(r, kSlotPunchEx, holes);
    if (r) r->value2[kSlotPunchEx] = location;
}

// The page added becomes the current one, and the page setters below fill it. Call this before
// them: without a page they do nothing.
size_t AddJobInfoPage(JOB_INFO_COMMENT* r) {
    return r ? r->pages.Append() : 0;
}

size_t GetJobInfoPageCount(const JOB_INFO_COMMENT* r) {
    return r ? r->pages.Count() : 0;
}

namespace {

// Marks the field for the whole record, not for this page. Once one page has set its tray, the
// lines of the other pages carry INTRAY too, with 0 where it was not set.
JOB_INFO_PAGE* CurrentPage(JOB_INFO_COMMENT* r, uint32_t field) {
    if (!r) return nullptr;
    auto* p = static_cast<JOB_INFO_PAGE*>(r->pages.Current());
    if (!p) return nullptr;
    r->set[kSlotPageInfo] = true;
    r->pageFields |= field;
    return p;
}

}  // namespace

namespace {

// Keeps `size` and its guarded form as the comment's last page size.
void KeepPageSizeText(JOB_INFO_COMMENT* r, std::string_view size) {
    // sizeText keeps the text as given, to be compared with the next call; sizeSafe keeps what
    // goes into the pages. It is cleared first and filled to one byte less than its size, so
    // whole-array copies carry a NUL.
    const std::string safe = Qzpf::PjlSafeValue(size);
    const size_t n = std::min<size_t>(safe.size(), sizeof r->sizeSafe - 1);
    std::memset(r->sizeSafe, 0, sizeof r->sizeSafe);
    std::memcpy(r->sizeSafe, safe.data(), n);
    r->sizeText.assign(size);
}

// Writes `value` in decimal (a "-" first when negative) at `out`; returns
// the end. At most 11 characters.
char* AppendDecimal(char* out, int value) {
    // Negating as unsigned also works for the lowest int: -2147483648 becomes 2147483648, which an
    // int can't hold.
    unsigned magnitude = static_cast<unsigned>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    int n = 0;
    // Digits come out last first, so 297 is stored as 7, 9, 2 and copied backwards. The loop runs
    // at least once, which gives "0" for zero.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

}  // namespace

void SetJobInfoPageSize(JOB_INFO_COMMENT* r, std::string_view size) {
    // The whole array is copied into the page, so both must have the same size.
    static_assert(sizeof r->sizeSafe == sizeof JOB_INFO_PAGE{}.size);
    if (JOB_INFO_PAGE* p = CurrentPage(r, kPageSize)) {
        // Pages of a job often repeat their size, and an equal text skips the guard and reuses
        // sizeSafe.
        if (size != r->sizeText) {
            KeepPageSizeText(r, size);
            // sizeSafe no longer holds the text made from the kept tenths. Without this reset, a
            // later call with those same tenths would copy the wrong size.
            r->sizeTenthsSet = false;
        }
        std::memcpy(p->size, r->sizeSafe, sizeof p->size);
    }
}

// Compares numbers so that pages of an unchanged size need no formatting. 2100 and 2970 give
// "210.0X297.0", or "*210.0X297.0" when custom.
void SetJobInfoPageSizeTenths(JOB_INFO_COMMENT* r, int32_t small, int32_t large, bool custom) {
    JOB_INFO_PAGE* p = CurrentPage(r, kPageSize);
    if (!p) return;
    if (!r->sizeTenthsSet || r->sizeTenths[0] != small || r->sizeTenths[1] != large ||
        r->sizeCustom != custom) {
        // "W.wXL.l" in millimetres, "*" first for a custom size.
        char size[32];
        // Both values at the lowest int, with the star, take 28 characters, so 32 are enough.
        char* end = size;
        if (custom) *end++ = '*';
        end = AppendDecimal(end, small / 10);
        *end++ = '.';
        end = AppendDecimal(end, small % 10);
        *end++ = 'X';
        end = AppendDecimal(end, large / 10);
        *end++ = '.';
        end = AppendDecimal(end, large % 10);
        // Also sets sizeText, so a following SetJobInfoPageSize compares against this text and not
        // an older one.
        KeepPageSizeText(r, std::string_view(size, static_cast<size_t>(end - size)));
        r->sizeTenths[0] = small;
        r->sizeTenths[1] = large;
        r->sizeCustom = custom;
        r->sizeTenthsSet = true;
    }
    std::memcpy(p->size, r->sizeSafe, sizeof p->size);
}
// Mode 1 lets the page's line show its colors, and pages of mode 3 are left out of the physical
// page count.
void SetJobInfoPageMode(JOB_INFO_COMMENT* r, int32_t mode) {
    if (JOB_INFO_PAGE* p = CurrentPage(r, kPageMode)) p->mode = mode;
}
void SetJobInfoPageColors(JOB_INFO_COMMENT* r, int32_t colors) {
    if (JOB_INFO_PAGE* p = CurrentPage(r, kPageColors)) p->colors = colors;
}
void SetJobInfoPageIntray(JOB_INFO_COMMENT* r, uint32_t tray) {
    if (JOB_INFO_PAGE* p = CurrentPage(r, kPageIntray)) p->intray = tray;
}
void SetJobInfoPageDuplex(JOB_INFO_COMMENT* r, int32_t duplex) {
    if (JOB_INFO_PAGE* p = CurrentPage(r, kPageDuplex)) p->duplex = duplex;
}

// ---- lines ----

namespace {

// An index outside the table gives null, which most item lines turn into no line at all.
template <size_t N>
const char* Pick(const char* const (&table)[N], int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : nullptr;
}

// In this and the following tables the position is the stored value, so an entry inserted in the
// middle would change the words written for the values after it.
constexpr const char* kPdl[] = {"UNKNOWN", "ORVEX", "POSTSCRIPT", "PCLXL", "RXPL"};
constexpr const char* kJobType[] = {"PRINT", "DIRECTFAX", "INTERNETFAX", "FORMREGISTRATION"};
constexpr const char* kStored[] = {"IMMEDIATE", "SECURITY",    "PROOF",          "DELAY",
                                   "QUICKCOPY", "PERSONALBOX", "PRIVATEMAILBOX", "PUBLICMAILBOX"};
constexpr const char* kDuplex[] = {"SIMPLEX", "DUPLEX", "TUMBLE"};
constexpr const char* kNupEx[] = {"UNKNOWN",       "RIGHTTODOWN",  "LEFTTOUP",    "RIGHTTHENDOWN",
                                  "DOWNTHENRIGHT", "LEFTTHENDOWN", "DOWNTHENLEFT"};
constexpr const char* kBooklet[] = {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"};
constexpr const char* kOrder[] = {"1TON", "NTO1"};
constexpr const char* kStaple[] = {
    "UNKNOWN",    "TOPLEFT",  "TOPDUAL", "TOPRIGHT",  "RIGHTDUAL",  "BOTTOMRIGHT", "BOTTOMDUAL",
    "BOTTOMLEFT", "LEFTDUAL", "TOPQUAD", "RIGHTQUAD", "BOTTOMQUAD", "LEFTQUAD"};
constexpr const char* kOnOff[] = {"OFF", "ON"};
constexpr const char* kHoles[] = {"UNKNOWN", "TWO", "THREE", "FOUR", "COIL"};
constexpr const char* kLocation[] = {"UNKNOWN", "TOP", "RIGHT", "BOTTOM", "LEFT"};
constexpr const char* kSlip[] = {"NOSLIPSHEET", "EMPTY", "COPY"};
constexpr const char* kOrientation[] = {"UNKNOWN", "PORTRAIT", "ROTATEDPORTRAIT", "LANDSCAPE",
                                        "ROTATEDLANDSCAPE"};
constexpr const char* kMixed[] = {"UNKNOWN", "NONE", "TYPE1", "TYPE2"};
constexpr const char* kBind[] = {"UNKNOWN", "OFF", "TOP", "RIGHT", "BOTTOM", "LEFT"};
constexpr const char* kMode[] = {"UNKNOWN", "COLOR", "MONOCHROME", "EMPTY"};

// An empty result makes FormatJobInfoItem leave the line out.
std::string Named(const char* key, const char* value) {
    return value ? std::string(key) + "=" + value : std::string();
}

std::string AtLeastOne(const char* key, int32_t v) {
    return v >= 1 ? std::string(key) + "=" + std::to_string(v) : std::string();
}

std::string PageInfoLine(JOB_INFO_COMMENT* r, uint32_t page) {
    // Reading a page moves the list's current element. It is put back, because the page setters
    // write to whichever page is current.
    const size_t previous = r->pages.CurrentIndex();
    JOB_INFO_PAGE p{};
    const bool found = r->pages.Select(page) && r->pages.CopyCurrent(&p);
    r->pages.Select(previous);
    if (!found) return {};
    std::string line = "PAGEINFO=";
    bool written = false;
    auto add = [&](const std::string& field) {
        if (written) line += ":";
        line += field;
        written = true;
    };
    const uint32_t f = r->pageFields;
    // A page with all fields set reads, for example,
    // "PAGEINFO=SIZE[A4]:MODE[COLOR]:COLORS[4]:INTRAY[2]:DUPLEX[SIMPLEX]". A page without a size
    // skips that part.
    if ((f & kPageSize) && p.size[0]) add("SIZE[" + std::string(p.size) + "]");
    if (f & kPageMode) {
        const char* mode = Pick(kMode, p.mode);
        add(mode ? "MODE[" + std::string(mode) + "]" : std::string());
        // Colors are written for mode 1 alone and right behind the mode, so the colon can be added
        // without asking `written`.
        if (p.mode == 1 && (f & kPageColors) && p.colors >= 0)
            line += ":COLORS[" + std::to_string(p.colors) + "]";
    }
    if (f & kPageIntray) add("INTRAY[" + std::to_string(p.intray) + "]");
    if (f & kPageDuplex)
        if (const char* d = Pick(kDuplex, p.duplex)) add("DUPLEX[" + std::string(d) + "]");
    return line;
}

// Gives the text of one slot without prefix or line end, or an empty text when its value has no
// valid form. Whether the slot was set is left to the caller.
std::string ItemText(int slot, JOB_INFO_COMMENT* r, uint32_t page) {
    const int32_t v = r->value[slot];
    switch (slot) {
        case kSlotVersion:
            return "VERSION=1.2.0";
        case kSlotBegin:
            return "BEGIN";
        case kSlotPdlType: {
            const char* pdl = Pick(kPdl, r->pdlType);
            return pdl ? "PDLTYPE=PDL[" + std::string(pdl) + "]:VERSION[" + r->pdlVersion + "]"
                       : std::string();
        }
        case kSlotJobType:
            return Named("JOBTYPE", Pick(kJobType, v));
        case kSlotStoredJobType:
            return Named("STOREDJOBTYPE", Pick(kStored, v));
        case kSlotJobCopies:
            return AtLeastOne("JOBCOPIES", v);
        case kSlotPageCopies:
            return AtLeastOne("PAGECOPIES", v);
        case kSlotDuplexType:
            return Named("DUPLEXTYPE", Pick(kDuplex, v));
        case kSlotNup:
            return AtLeastOne("NUP", v);
        case kSlotNupEx:
            return Named("NUPEX", Pick(kNupEx, v));
        case kSlotPoster:
            return AtLeastOne("POSTER", v);
        case kSlotBookletType: {
            const char* type = Pick(kBooklet, v);
            if (!type) return {};
            // Types 0 and 1 have no threshold. Type 2 with 5 gives
            // "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]", and with a threshold below 1 the whole
            // line is dropped.
            if (v < 2) return "BOOKLETTYPE=TYPE[" + std::string(type) + "]";
            const int32_t threshold = r->value2[slot];
            if (threshold < 1) return {};
            return "BOOKLETTYPE=TYPE[" + std::string(type) + "]:THRESHOLD[" +
                   std::to_string(threshold) + "]";
        }
        case kSlotPageOrder:
            return Named("PAGEORDER", Pick(kOrder, v));
        case kSlotStapleEx:
            return Named("STAPLEEX", Pick(kStaple, v));
        case kSlotSaddleStaple:
            return Named("SADDLESTAPLE", Pick(kOnOff, v));
        case kSlotPunchEx: {
            const char* holes = Pick(kHoles, v);
            const int32_t location = r->value2[slot];
            if (!holes) return {};
            // Location 0 writes the holes alone, so the table's first word is not used here. A
            // location outside the table drops the whole line.
            if (location == 0) return "PUNCHEX=HOLES[" + std::string(holes) + "]";
            const char* where = Pick(kLocation, location);
            if (!where) return {};
            return "PUNCHEX=HOLES[" + std::string(holes) + "]:LOCATION[" + where + "]";
        }
        case kSlotSlipSheet:
            return Named("SLIPSHEET", Pick(kSlip, v));
        case kSlotTonerSave:
            return Named("TONERSAVE", Pick(kOnOff, v));
        case kSlotOrientation:
            return Named("ORIENTATION", Pick(kOrientation, v));
        case kSlotMixedSizeType:
            return Named("MIXEDSIZETYPE", Pick(kMixed, v));
        case kSlotBindMargin:
            return Named("BINDMARGIN", Pick(kBind, v));
        case kSlotCud:
            return Named("CUD", Pick(kOnOff, v));
        case kSlotPhysicalPages:
            // Counts are written as unsigned, so a stored -1 reads 4294967295.
            return "PHYSICALPAGES=" + std::to_string(static_cast<uint32_t>(v));
        case kSlotLogicalPages:
            return "LOGICALPAGES=" + std::to_string(static_cast<uint32_t>(v));
        case kSlotEstimatedSheets:
            return "ESTIMATEDSHEETS=" + std::to_string(static_cast<uint32_t>(v));
        case kSlotPageInfoBegin:
            return "PAGEINFOBEGIN";
        case kSlotPageInfo:
            return PageInfoLine(r, page);
        case kSlotPageInfoEnd:
            return "PAGEINFOEND";
        case kSlotEnd:
            return "END";
        default:
            return {};
    }
}

constexpr std::string_view kPrefix = "@PJL COMMENT QZJOBINFO ";

}  // namespace

// The length returned covers the line end but not the prefix, which the block writer adds. `line`
// is cleared first, so 0 goes with an empty text.
size_t FormatJobInfoItem(int slot, JOB_INFO_COMMENT* r, std::string& line, uint32_t page) {
    line.clear();
    if (!r || slot <= 0 || slot >= kJobInfoSlots) return 0;
    line = ItemText(slot, r, page);
    if (line.empty()) return 0;
    line += r->lineEnd;
    return line.size();
}

// Fills the buffer with whole lines and returns their bytes, with no NUL. When a line does not
// fit, *more is 1 and the position stays in the record, so the caller empties the buffer and calls
// again. A capacity below the length of one line makes no progress.
size_t WriteJobInfoComments(JOB_INFO_COMMENT* r, char* buffer, size_t capacity, int* more) {
    if (more) *more = 0;
    if (!r || !buffer) return 0;
    if (r->nextSlot == 0) {
        // The page count is fixed when writing starts, so a block continued in later calls keeps
        // the same number of page lines.
        r->pageCount = static_cast<uint32_t>(r->pages.Count());
        uint32_t empty = 0;
        const size_t previous = r->pages.CurrentIndex();
        for (uint32_t i = 1; i <= r->pageCount; ++i) {
            JOB_INFO_PAGE p{};
            // Mode 3 marks an empty page: five pages with two of them empty give PHYSICALPAGES=3.
            if (r->pages.Select(i) && r->pages.CopyCurrent(&p) && p.mode == 3) ++empty;
        }
        r->pages.Select(previous);
        // With pages in the list, the count replaces a value set through SetJobInfoItem; without
        // pages such a value stands.
        if (r->pageCount > 0) {
            r->value[kSlotPhysicalPages] = static_cast<int32_t>(r->pageCount - empty);
            r->set[kSlotPhysicalPages] = r->set[kSlotPageInfoBegin] = r->set[kSlotPageInfoEnd] =
                true;
        }
        r->nextSlot = 1;
        r->currentPage = 1;
    }
    size_t total = 0;
    std::string line;
    while (r->nextSlot < kJobInfoSlots) {
        const int slot = r->nextSlot;
        const bool pageLine = slot == kSlotPageInfo;
        if (r->set[slot] && (!pageLine || r->pageCount > 0)) {
            const size_t n = FormatJobInfoItem(slot, r, line, r->currentPage);
            if (n > 0) {
                const size_t length = kPrefix.size() + n;
                // Tested before anything is copied, so no line is split. Slot and page are not
                // advanced, and the next call formats this same line again.
                if (total + length > capacity) {
                    if (more) *more = 1;
                    return total;
                }
                std::memcpy(buffer + total, kPrefix.data(), kPrefix.size());
                std::memcpy(buffer + total + kPrefix.size(), line.data(), n);
                total += length;
            }
        }
        // The page slot repeats until the last page: with three pages it is handled for pages 1, 2
        // and 3 before the slot moves on.
        if (pageLine && r->currentPage < r->pageCount) {
            ++r->currentPage;
            continue;
        }
        ++r->nextSlot;
    }
    // Back to 1 and not 0, so a further call writes the lines again with the page count already
    // taken.
    r->nextSlot = 1;
    r->currentPage = 1;
    return total;
}

// ---- text utilities ----

int CopyNarrowText(const char* source, char* destination) {
    if (!source || !destination) return -310;
    const size_t n = std::strlen(source);
    // The length is returned as an int, so a longer text could not be reported.
    if (n > 0x7FFFFFFF) return -320;
    std::memcpy(destination, source, n + 1);
    return static_cast<int>(n);
}

int CopyWideAsNarrow(const char16_t* source, char* destination, size_t capacity) {
    if (!source || !destination || capacity == 0) return -310;
    bool ok = true;
    const std::string narrow = qz::ToCodePage(std::u16string_view(source), GetACP(), &ok);
    // A failed conversion and a buffer too small for the text and its NUL share one code, and the
    // destination is left untouched.
    if (!ok || narrow.size() + 1 > capacity) return -340;
    std::memcpy(destination, narrow.c_str(), narrow.size() + 1);
    return static_cast<int>(narrow.size());
}

int WriteUEL(char* buffer) {
    if (!buffer) return -310;
    // The escape character and "%-12345X" make nine bytes. The literal's NUL is not copied, so the
    // caller must go by the returned length.
    std::memcpy(buffer, "\x1b%-12345X", 9);
    return 9;
}

// Writes one byte and no NUL, so calls can be chained by adding up the results.
int WriteLineFeed(char* buffer) {
    if (!buffer) return -310;
    buffer[0] = '\n';
    return 1;
}
