// The job-information comment of the render side: the record that collects
// the job's items and one entry per page during the job, and the writer that
// emits the "@PJL COMMENT QZJOBINFO" block in whole lines into a caller's
// buffer, piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A list of fixed-size elements by 1-based index, in chunks of at most
// 64000 bytes, with a current element.
class CHUNK_LIST {
  public:
    static constexpr size_t kChunkBytes = 64000;

    bool Create(size_t capacity, size_t elementSize, size_t growth);
    // The new element's index (it becomes current), or 0 when memory runs out.
    size_t Append();
    // Makes an element current; false when the index is beyond the count.
    bool Select(size_t index);
    void* Current();
    bool CopyCurrent(void* out) const;
    size_t Count() const { return count_; }
    size_t CurrentIndex() const { return current_; }
    size_t ChunkCount() const { return chunks_.size(); }
    size_t PerChunk() const { return perChunk_; }
    void Free();

  private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> buffer;
        size_t capacity = 0;
    };
    uint8_t* At(size_t index) const;
    bool AddChunk(size_t elements);

    std::vector<Chunk> chunks_;
    size_t capacity_ = 0;
    size_t count_ = 0;
    size_t current_ = 0;
    size_t elementSize_ = 0;
    size_t growth_ = 0;
    size_t perChunk_ = 0;
};

struct JOB_INFO_PAGE {
    int32_t mode;
    int32_t colors;
    uint32_t intray;
    int32_t duplex;
    char size[16];
    uint8_t reserved[8];
};
static_assert(sizeof(JOB_INFO_PAGE) == 40);

constexpr int kJobInfoSlots = 39;

// Sub-field flags of the PAGEINFO line.
enum : uint32_t {
    kPageSize = 1,
    kPageMode = 2,
    kPageColors = 4,
    kPageIntray = 8,
    kPageDuplex = 16,
};

struct JOB_INFO_COMMENT {
    CHUNK_LIST pages;
    bool set[kJobInfoSlots] = {};
    int32_t value[kJobInfoSlots] = {};
    int32_t value2[kJobInfoSlots] = {};  // booklet threshold, punch location
    uint32_t pageFields = 0;
    int pdlType = 0;
    std::string pdlVersion;
    std::string lineEnd = "\n";
    int nextSlot = 0;
    uint32_t currentPage = 1;
    uint32_t pageCount = 0;
    // The last page size text given and its guarded form: the pages of a
    // job mostly share one.
    std::string sizeText;
    char sizeSafe[16] = {};
    // The paper that text was made from, when SetJobInfoPageSizeTenths made it.
    bool sizeTenthsSet = false;
    bool sizeCustom = false;
    int32_t sizeTenths[2] = {};
};

// Item slots (their order is the order of the lines).
enum JobInfoSlot : int {
    kSlotVersion = 1,
    kSlotBegin = 2,
    kSlotPdlType = 3,
    kSlotJobType = 4,
    kSlotStoredJobType = 5,
    kSlotJobCopies = 6,
    kSlotPageCopies = 7,
    kSlotDuplexType = 8,
    kSlotNup = 10,
    kSlotNupEx = 11,
    kSlotPoster = 12,
    kSlotBookletType = 13,
    kSlotPageOrder = 15,
    kSlotStapleEx = 18,
    kSlotSaddleStaple = 19,
    kSlotPunchEx = 22,
    kSlotSlipSheet = 24,
    kSlotTonerSave = 25,
    kSlotOrientation = 26,
    kSlotMixedSizeType = 27,
    kSlotBindMargin = 28,
    kSlotCud = 29,
    kSlotPhysicalPages = 30,
    kSlotLogicalPages = 31,
    kSlotEstimatedSheets = 32,
    kSlotPageInfoBegin = 34,
    kSlotPageInfo = 35,
    kSlotPageInfoEnd = 36,
    kSlotEnd = 37,
};

JOB_INFO_COMMENT* CreateJobInfoComment();
void FreeJobInfoComment(JOB_INFO_COMMENT* record);

// Item setters: store the value and set the item's flag. The texts (the PDL
// version, a page's size or form name) pass the job header's guard first, so
// that none can end its line or close a quote.
void SetJobInfoPdl(JOB_INFO_COMMENT* r, int type, std::string_view version);
void SetJobInfoItem(JOB_INFO_COMMENT* r, JobInfoSlot slot, int32_t value);
void SetJobInfoBookletType(JOB_INFO_COMMENT* r, int type, int threshold);
void SetJobInfoPunch(JOB_INFO_COMMENT* r, int holes, int location);

// Pages
size_t AddJobInfoPage(JOB_INFO_COMMENT* r);
size_t GetJobInfoPageCount(const JOB_INFO_COMMENT* r);
void SetJobInfoPageSize(JOB_INFO_COMMENT* r, std::string_view size);
// The size as "W.wXL.l" in millimetres from tenths of a millimetre (the
// shorter side first), "*" first for a custom size.
void SetJobInfoPageSizeTenths(JOB_INFO_COMMENT* r, int32_t small, int32_t large, bool custom);
void SetJobInfoPageMode(JOB_INFO_COMMENT* r, int32_t mode);
void SetJobInfoPageColors(JOB_INFO_COMMENT* r, int32_t colors);
void SetJobInfoPageIntray(JOB_INFO_COMMENT* r, uint32_t tray);
void SetJobInfoPageDuplex(JOB_INFO_COMMENT* r, int32_t duplex);

// Writes whole lines into the buffer; *more = 1 while lines remain.
size_t WriteJobInfoComments(JOB_INFO_COMMENT* r, char* buffer, size_t capacity, int* more);
// One line's text after the prefix, with the line end; 0 when the slot writes nothing.
size_t FormatJobInfoItem(int slot, JOB_INFO_COMMENT* r, std::string& line, uint32_t page);

// Text utilities of the trailer pieces.
int CopyNarrowText(const char* source, char* destination);
int CopyWideAsNarrow(const char16_t* source, char* destination, size_t capacity);
int WriteUEL(char* buffer);
int WriteLineFeed(char* buffer);
