// Job-information items from the job and page state, and the job trailer.
#include "render/jobinfo/job_trailer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/host/render_pdev.h"
#include "render/jobinfo/job_info_comment.h"

// Turns the job and page settings of a render device record into numbered job-information items,
// and writes the text that ends a job. BuildJobInfoJobItems sets the items that hold for the whole
// job, while AddJobInfoPageItems adds a page entry and fills it; both write into pdev->jobInfo and
// set nothing when it is null. WriteJobTrailer reads that same record, so the items must be in
// place before it runs. It hands its pieces to a callback, which WriteJobTrailerToSpooler binds to
// the job's printer.
void BuildJobInfoJobItems(RENDER_PDEV* pdev) {
    if (!pdev || !pdev->jobInfo) return;
    JOB_INFO_COMMENT* r = pdev->jobInfo;
    const RENDER_JOB_STATE& j = pdev->job;

    char version[32];
    // The three low bytes become the three parts, so 0x00020103 gives "2.1.3"; the top byte is
    // dropped.
    std::snprintf(version, sizeof version, "%u.%u.%u", (j.pdlVersion >> 16) & 0xFF,
                  (j.pdlVersion >> 8) & 0xFF, j.pdlVersion & 0xFF);
    SetJobInfoPdl(r, 4, version);

    int jobType = 0;
    if (j.formRegistration)
        jobType = 3;
    else if ((j.faxJob && j.faxKind != 1) || j.storedJobMode == 6)
        jobType = 1;
    SetJobInfoItem(r, kSlotJobType, jobType);

    int stored = 0;
    if (j.faxJob && j.delayedSend) {
        stored = 3;
    } else {
        // Mode 6 ends in the default here and shows up in the job type above instead; mode 7
        // shares the 3 of a delayed fax.
        switch (j.storedJobMode) {
            case 1:
                stored = 1;
                break;
            case 2:
                stored = 2;
                break;
            case 3:
                stored = 5;
                break;
            case 4:
                stored = 6;
                break;
            case 5:
                stored = 7;
                break;
            case 7:
                stored = 3;
                break;
            default:
                stored = 0;
                break;
        }
    }
    SetJobInfoItem(r, kSlotStoredJobType, stored);

    int jobCopies = 1, pageCopies = 1;
    // At most one of the two items takes the copy count and the other stays 1: 3 collated copies
    // give 3 job copies and 1 page copy. When the copies are made outside, both stay 1.
    if (!j.copiesMadeOutside) {
        if (j.collate || j.storedJobMode == 2)
            jobCopies = j.copies;
        else
            pageCopies = j.copies;
    }
    SetJobInfoItem(r, kSlotJobCopies, jobCopies);
    SetJobInfoItem(r, kSlotPageCopies, pageCopies);

    int duplex = 0;
    if (j.booklet || j.duplexMode == 1)
        duplex = 2;
    else if (j.duplexMode == 2)
        duplex = 1;
    SetJobInfoItem(r, kSlotDuplexType, duplex);
    SetJobInfoItem(r, kSlotNup, j.pagesPerSheet);
    SetJobInfoItem(r, kSlotPoster, j.poster ? j.posterAcross * j.posterDown : 1);

    if (!j.booklet)
        SetJobInfoBookletType(r, 0, 0);
    else if (j.bookletSubsetMode == 0)
        SetJobInfoBookletType(r, 1, 0);
    else if (j.bookletSubsetMode == 1)
        SetJobInfoBookletType(r, 2, j.sheetsPerSubset);
    else if (j.bookletSubsetMode == 2)
        SetJobInfoBookletType(r, 3, j.sheetsPerSubset);
    else
        SetJobInfoBookletType(r, 0, 0);

    SetJobInfoItem(r, kSlotPageOrder, j.reverseOrder ? 1 : 0);
    SetJobInfoItem(r, kSlotSlipSheet, j.slipSheetMode == 1 ? 1 : j.slipSheetMode == 2 ? 2 : 0);
    SetJobInfoItem(r, kSlotTonerSave, j.tonerSave ? 1 : 0);
    if (j.logicalPagesValid) SetJobInfoItem(r, kSlotLogicalPages, j.logicalPages);

    uint32_t sheets;
    // The order of the tests matters: a booklet that is also a poster is counted as a booklet.
    // Four booklet pages share a sheet and a started sheet counts whole, so 5 pages give (5 + 3) /
    // 4 = 2 sheets per copy.
    if (j.booklet)
        sheets = j.copies * ((j.bookletPages + 3) / 4);
    else if (j.poster)
        sheets = j.copies * j.posterAcross * j.posterDown * j.physicalPages;
    else if (j.formRegistration)
        sheets = 0;
    else if (j.faxJob && j.faxCoverSheet && j.faxKind != 1)
        sheets = j.physicalPages + 1;
    else
        sheets = j.copies * j.physicalPages;
    SetJobInfoItem(r, kSlotEstimatedSheets, static_cast<int32_t>(sheets));

    // The items below depend on the page settings; while those are not valid, their slots are left
    // as they were.
    if (!j.pageSettingsValid) return;
    const int rotation = j.rotationCode;
    if (j.landscape)
        SetJobInfoItem(r, kSlotOrientation, rotation == 1 || rotation == 3 ? 4 : 3);
    else
        SetJobInfoItem(r, kSlotOrientation, rotation == 2 || rotation == 3 ? 2 : 1);

    // The order is passed on only if it fits the pages per sheet: 1 or 2 with two pages, 3 to 6
    // with four or more. Order 3 with two pages sets nothing.
    if (j.pagesPerSheet == 2 && (j.nupOrder == 1 || j.nupOrder == 2))
        SetJobInfoItem(r, kSlotNupEx, j.nupOrder);
    else if (j.pagesPerSheet >= 4 && j.nupOrder >= 3 && j.nupOrder <= 6)
        SetJobInfoItem(r, kSlotNupEx, j.nupOrder);

    SetJobInfoItem(r, kSlotSaddleStaple, j.saddleStitch ? 1 : 0);

    static constexpr uint16_t kStaples[12] = {0x0103, 0x0101, 0x0104, 0x0404, 0x0204, 0x0202,
                                              0x0203, 0x0303, 0x0909, 0x0C0C, 0x0A0A, 0x0B0B};
    // The item is the code's position in the table counted from 1, so 0x0104 gives 3. An unlisted
    // code sets nothing, and reordering the table would change the values sent.
    for (int i = 0; i < 12; ++i)
        if (j.stapleCode == kStaples[i]) SetJobInfoItem(r, kSlotStapleEx, i + 1);

    if (j.punch) {
        static constexpr int kHoles[4] = {1, 3, 2, 4};  // TWO, FOUR, THREE, COIL
        if (j.holeCode < 4) {
            int location = 0;
            switch (j.punchPosition) {
                case 0x0101:
                    location = 1;
                    break;
                case 0x0404:
                    location = 2;
                    break;
                case 0x0202:
                    location = 3;
                    break;
                case 0x0303:
                    location = 4;
                    break;
                default:
                    location = 0;
                    break;
            }
            SetJobInfoPunch(r, kHoles[j.holeCode], location);
        }
    }
    if (j.mixedSizeMode >= 1 && j.mixedSizeMode <= 3)
        SetJobInfoItem(r, kSlotMixedSizeType, j.mixedSizeMode);
    static constexpr int kBind[5] = {1, 5, 3, 2, 4};  // OFF, LEFT, RIGHT, TOP, BOTTOM
    if (j.bindingSide >= 0 && j.bindingSide <= 4)
        SetJobInfoItem(r, kSlotBindMargin, kBind[j.bindingSide]);
    SetJobInfoItem(r, kSlotCud, j.cud ? 1 : 0);
}

// Searches pairs of code and tray. Several codes can share a tray (273, 274, 275 and 283 all give
// 6), and the low codes are not in tray order: 2 gives 3 and 3 gives 2.
uint32_t MapPaperSourceToTray(int code) {
    static constexpr int kMap[][2] = {
        {7, 0},   {1, 1},   {272, 1}, {3, 2},     {271, 2},   {2, 3},    {261, 3}, {257, 4},
        {262, 4}, {4, 5},   {260, 5}, {277, 5},   {273, 6},   {274, 6},  {275, 6}, {283, 6},
        {268, 7}, {276, 7}, {264, 8}, {265, 201}, {266, 202}, {267, 203}};
    for (const auto& m : kMap)
        if (m[0] == code) return static_cast<uint32_t>(m[1]);
    return 0x8000;
}

int AddJobInfoPageItems(RENDER_PDEV* pdev, int customSize) {
    if (!pdev || !pdev->jobInfo) return -1;
    JOB_INFO_COMMENT* r = pdev->jobInfo;
    const RENDER_JOB_STATE& j = pdev->job;
    // A form registration keeps a single page entry; later calls report success without adding
    // one.
    if (j.formRegistration && GetJobInfoPageCount(r) > 0) return 0;
    if (AddJobInfoPage(r) == 0) return -1;

    const int small = std::min(j.paperWidth, j.paperLength);
    const int large = std::max(j.paperWidth, j.paperLength);
    SetJobInfoPageSizeTenths(r, small, large, customSize != 0);

    int mode;
    // The first match decides. Content kind 0 gives 3 whatever the job's colour, and a job colour
    // other than 0 settles the mode next. Only with job colour 0 does the page's own result count:
    // kind 2 with result 2 gives 1.
    if (j.pageContentKind == 0)
        mode = 3;
    else if (j.jobColour == 2)
        mode = 1;
    else if (j.jobColour == 1)
        mode = 2;
    else if (j.jobColour != 0)
        mode = 0;
    else
        mode = j.pageContentKind == 1 || j.pageColourResult != 2 ? 2 : 1;
    SetJobInfoPageMode(r, mode);
    SetJobInfoPageColors(r, j.countColours && mode == 1 ? j.pageColourCount : 0);
    SetJobInfoPageIntray(r, MapPaperSourceToTray(j.paperSource));

    int duplex;
    // A booklet wins over the page's own code, which wins over the job's mode. The two are
    // numbered differently: page code 3 and job mode 1 both give 2.
    if (j.booklet)
        duplex = 2;
    else if (j.perPageDuplex)
        duplex = j.pageDuplexCode == 2 ? 1 : j.pageDuplexCode == 3 ? 2 : 0;
    else
        duplex = j.duplexMode == 1 ? 2 : j.duplexMode == 2 ? 1 : 0;
    SetJobInfoPageDuplex(r, duplex);
    return 0;
}

namespace {

constexpr char kEoj[] = "@PJL EOJ";

}  // namespace

int GetTrailerWithUELSize() {
    return 23;
}

// Each step writes right behind the one before and returns its length, or a negative code that is
// passed on at once. The result is the total length.
int WriteTrailerWithUEL(RENDER_PDEV*, char* buffer) {
    const int uel = WriteUEL(buffer);
    if (uel < 0) return uel;
    const int eoj = CopyNarrowText(kEoj, buffer + uel);
    if (eoj < 0) return eoj;
    const int lf = WriteLineFeed(buffer + uel + eoj);
    if (lf < 0) return lf;
    return uel + eoj + lf;
}

int GetUELBufferSize() {
    return 14;
}

int WriteUELOnly(char* buffer) {
    return WriteUEL(buffer);
}

int GetEOJTrailerSize() {
    return 14;
}

int WriteTrailerEOJ(RENDER_PDEV*, char* buffer) {
    const int eoj = CopyNarrowText(kEoj, buffer);
    if (eoj < 0) return eoj;
    const int lf = WriteLineFeed(buffer + eoj);
    if (lf < 0) return lf;
    return eoj + lf;
}

uint32_t GetStoreRecordSize(int kind) {
    return kind == 1 ? 1604 : 5880;
}

// Both buffers must hold the full size for the kind and must not overlap, as memcpy requires. A
// null pointer on either side copies nothing.
void CopyStoreRecord(void* destination, const void* source, int kind) {
    if (destination && source) std::memcpy(destination, source, GetStoreRecordSize(kind));
}

uint32_t GetMaxHeaderVersion() {
    return 0x3010000;
}

int WriteJobTrailer(RENDER_PDEV* pdev, const TrailerWrite& write) {
    if (!pdev || !write) return -1;
    if (!pdev->job.jobInfoComment || !pdev->jobInfo) {
        char piece[23];
        const int n = WriteTrailerWithUEL(pdev, piece);
        if (n < 0) return n;
        return write(piece, static_cast<uint32_t>(n)) == 0 ? 0 : -1;
    }
    char uel[14];
    const int n = WriteUELOnly(uel);
    if (n < 0) return n;
    if (write(uel, static_cast<uint32_t>(n)) != 0) return -1;
    char block[513];
    // Starts at 1 so that at least one block is asked for; each call then reports whether more
    // text remains.
    int more = 1;
    while (more) {
        const size_t len = WriteJobInfoComments(pdev->jobInfo, block, sizeof block, &more);
        // A line longer than a piece would never leave; stop rather than loop.
        if (more && len == 0) return -1;
        if (len && write(block, static_cast<uint32_t>(len)) != 0) return -1;
    }
    char eoj[14];
    const int m = WriteTrailerEOJ(pdev, eoj);
    if (m < 0) return m;
    return write(eoj, static_cast<uint32_t>(m)) == 0 ? 0 : -1;
}

int WriteJobTrailerToSpooler(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev) || !pdev->core || !pdev->printer) return -1;
    return WriteJobTrailer(pdev, [pdev](const char* bytes, uint32_t count) {
        DWORD written = 0;
        // A write counts as good only if the printer took the full count; a short one becomes -1
        // and ends the trailer.
        return pdev->core->WritePrinterChunked(pdev->printer, reinterpret_cast<const BYTE*>(bytes),
                                               count, &written) &&
                       written == count
                   ? 0
                   : -1;
    });
}
