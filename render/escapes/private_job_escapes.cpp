/*
 * Answers private escape calls that switch a gate, stream an image in chunks, and set page colour,
 * layout and marking data on the device record. HandlePrivateJobEscape checks the record, answers
 * queries and picks the handler by number. The gate has to be opened first through 0x1071, because
 * the image, colour and layout handlers answer 0 while it is closed. Colour and layout requests
 * are only noted in pdev->pesc; ApplyPescLayoutOverrides later writes them into the settings,
 * where -1 in a layout field leaves the setting alone.
 */
#include "render/escapes/private_job_escapes.h"

#include <cstring>
#include <string>

#include "platform/base/sysinfo.h"
#include "render/devicedb/device_utils.h"
#include "render/escapes/escape_fields.h"
#include "render/job/page_sequence.h"
#include "render/pagedraw/escape_pictures.h"
#include "render/settings/setting_items.h"

namespace {

constexpr uint32_t kSrcCopy = 0xCC0020;
constexpr uint32_t kQzpeTag = 0x515A5045;
constexpr uint32_t kLargestVtgInput = 65536;
// The direct-image input up to the transfer ID, and the image block up to
// its raster operation.
constexpr uint32_t kDirectHeaderSize = 26;
constexpr uint32_t kImageBlockSize = 32;

bool AttributeOpen(RENDER_PDEV* pdev, uint16_t attribute) {
    return pdev->pesc.gate && GetPageHeaderAttribute(pdev, attribute, nullptr) == 0;
}

int32_t Item(RENDER_PDEV* pdev, uint16_t item) {
    return static_cast<int32_t>(GetEffectiveItemValue(pdev, item, 2, 2));
}

bool DocumentStarted(const RENDER_PDEV* pdev) {
    return (pdev->optionWord & kPdevDocumentStarted) != 0;
}

// "*CustomizeFlag:" of the feature reads "NotChange".
bool FeatureLocked(RENDER_PDEV* pdev, const char* feature) {
    std::string value;
    return pdev->core && pdev->core->GetFeatureKeyword(feature, "*CustomizeFlag:", value) &&
           value == "NotChange";
}

// Sub-codes 1 and 2 open and close the gate that AttributeOpen and the support query test.
// Sub-code 3 reads one attribute row and works with the gate closed as well.
int PrivateGate(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (!in || inSize < 8) return -1;
    if (escfield::U32(in) != 8) return -4;
    const uint16_t sub = escfield::U16(in, 4), id = escfield::U16(in, 6);
    switch (sub) {
        case 1:
            pdev->pesc.gate = 1;
            return 1;
        case 2:
            pdev->pesc.gate = 0;
            return 1;
        case 3: {
            if (!out) return -1;
            // The row needs 18 bytes, whatever the first word says.
            if (outSize < 18 || (outSize != 18 && escfield::U32(out) != 18)) return -4;
            ESCAPE_ATTRIBUTE row{};
            if (GetPageHeaderAttribute(pdev, id, &row) != 0) return -3;
            BYTE* o = static_cast<BYTE*>(out);
            // The answer is packed, a 4-byte size word and then 2 + 4 + 4 + 4 bytes, so the fields
            // are copied one by one to unaligned places. The size word stays as the caller set it.
            std::memcpy(o + 4, &row.escape, 2);
            std::memcpy(o + 6, &row.value1, 4);
            std::memcpy(o + 10, &row.value2, 4);
            std::memcpy(o + 14, &row.value3, 4);
            return 1;
        }
        case 0x6585:
            if (!out || outSize < 4) return -1;
            std::memcpy(out, &kQzpeTag, 4);
            return 1;
        default:
            return -2;
    }
}

// Takes one chunk of an image and hands it on for drawing straight away. The sender starts with ID
// 0 and offset 0, gets a positive ID back and repeats it with each further chunk. For 1000 bytes
// sent as 600 and 400, the first call leaves transferReceived at 600; the second must give offset
// 600 and closes the transfer.
int DirectImage(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    if (!in || inSize < kDirectHeaderSize) return -1;
    const uint32_t declared = escfield::U32(in, 0);
    const uint32_t O = escfield::U32(in, 8);
    // The image block and the declared size lie inside the input.
    if ((declared != 0 && declared > inSize) || uint64_t{O} + kImageBlockSize > inSize) return -1;
    if (!AttributeOpen(pdev, 0x1102)) return 0;
    if (escfield::U32(in, O + 28) != kSrcCopy) return 0;
    PAGE_STATE& s = pdev->pageEmission;
    if (s.colourClass != 1 && pdev->jobSettings.colourMode != 0) return 0;
    if (EnsurePageContent(pdev) == -1) return -1;
    const uint32_t total = escfield::U32(in, 12), offset = escfield::U32(in, 16),
                   length = escfield::U32(in, 20);
    const uint16_t id = escfield::U16(in, 24);
    PESC_RECORD& p = pdev->pesc;
    if (p.currentTransfer == 0) {
        if (offset != 0 || id != 0) return -4;
        // IDs run from 1 to 0x3FFF and then start again at 1, since 0 marks that no transfer is
        // open.
        p.transferCounter = p.transferCounter >= 0x3FFF ? 1 : p.transferCounter + 1;
        p.currentTransfer = p.transferCounter;
        p.transferTotal = total;
        p.transferReceived = 0;
    } else if (id != p.currentTransfer) {
        // A foreign ID drops the open transfer, so the sender has to begin again with ID 0 and
        // offset 0.
        p.currentTransfer = 0;
        return -4;
    }
    // Chunks must follow each other without gaps or repeats; a wrong offset is refused but leaves
    // the transfer open where it was.
    if (offset != p.transferReceived) return -4;
    const uint64_t received = uint64_t{p.transferReceived} + length;
    if (received > p.transferTotal) return -4;
    // Kept aside because the last chunk clears currentTransfer, yet its answer is still the ID.
    const uint16_t transfer = p.currentTransfer;
    if (received == p.transferTotal) {
        p.currentTransfer = 0;
        p.transferTotal = 0;
        p.transferReceived = 0;
    } else {
        p.transferReceived = static_cast<uint32_t>(received);
    }
    if (const int status = DrawEscapePicture(pdev, static_cast<const uint8_t*>(in), 4, inSize))
        return status;
    if ((s.emissionFlags & kPageSheetSideOpen) && s.colourClass == 0) s.colourClass = 2;
    s.colourTable.count = 0;
    return transfer;
}

// 0x1201 and 0x1202 switch page colour on and off and are refused with -6 once the document has
// started. The other codes choose a mode at any time, but need the switch to be on.
int PageColourMode(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    if (!in || inSize < 2) return -1;
    if (!AttributeOpen(pdev, 0x1103)) return 0;
    PESC_RECORD& p = pdev->pesc;
    switch (escfield::U16(in)) {
        case 0x1201:
            if (DocumentStarted(pdev)) return -6;
            p.colourModeEnabled = 1;
            p.pageColourMode = MapPageColourMode(pdev->jobSettings.colourMode);
            return 1;
        case 0x1202:
            if (DocumentStarted(pdev)) return -6;
            p.colourModeEnabled = 0;
            return 1;
        case 0x1203:
        case 0x1204:
            if (!p.colourModeEnabled) return -6;
            p.pageColourMode = escfield::U16(in) == 0x1203 ? 1 : 2;
            return 1;
        case 0x1205:
            if (!p.colourModeEnabled) return -6;
            p.pageColourMode = MapPageColourMode(pdev->jobSettings.colourMode);
            return 1;
        default:
            return -3;
    }
}

// The second input word holds the request in its low half and the argument in its high half:
// 0x13121302 is request 0x1302 with argument 0x1312, which sets orientation 2.
int Layout(RENDER_PDEV* pdev, ULONG inSize, const void* in, ULONG outSize, void* out) {
    if (!in) return -1;
    if (inSize < 8 || escfield::U32(in) != 8) return -4;
    if (!AttributeOpen(pdev, 0x1104)) return 0;
    const uint32_t value = escfield::U32(in, 4);
    const uint16_t code = static_cast<uint16_t>(value),
                   argument = static_cast<uint16_t>(value >> 16);
    PESC_RECORD& p = pdev->pesc;
    auto answer16 = [&](int16_t v) {
        std::memcpy(out, &v, 2);
        return 1;
    };
    switch (code) {
        case 0x1301: {
            if (!out || outSize < 2) return -4;
            const int32_t o = Item(pdev, 16);
            if (o < 1 || o > 3) return -1;
            // The answer uses the codes that request 0x1302 accepts, so a setting of 2 is reported
            // as 0x1312.
            return answer16(static_cast<int16_t>(0x1310 + o));
        }
        case 0x1302:
            if (argument == 0x1311) {
                p.orientation = 1;
            } else if (argument == 0x1312 || argument == 0x1313) {
                if (!(GetEffectiveItemValue(pdev, 6, 1, 4) & 0x1000)) return -6;
                p.orientation = argument == 0x1312 ? 2 : 3;
            } else if (argument == 0x1314) {
                p.orientation = -1;
            } else {
                return -5;
            }
            return 1;
        case 0x1303: {
            if (!out || outSize < 2) return -4;
            // With item 321 set, the answer is 0 whatever item 295 holds.
            if (Item(pdev, 321) != 0) return answer16(0);
            const int32_t n = Item(pdev, 295);
            for (int32_t allowed : {1, 2, 4, 8, 9, 16, 32})
                if (n == allowed) return answer16(static_cast<int16_t>(n));
            return -1;
        }
        case 0x1304: {
            if (FeatureLocked(pdev, "MultipleUp")) return -5;
            if (argument == 0) {
                p.pagesPerSheet = p.imageOrder = p.nupOrientation = p.layoutKind = p.item296 = -1;
                return 1;
            }
            int16_t order;
            // A count outside this list, such as 6, is refused before any field changes, so
            // earlier overrides stay.
            switch (argument) {
                case 1:
                    order = 0;
                    break;
                case 2:
                    order = 1;
                    break;
                case 4:
                case 8:
                case 9:
                case 16:
                case 32:
                    order = 3;
                    break;
                default:
                    return -5;
            }
            p.pagesPerSheet = static_cast<int16_t>(argument);
            p.imageOrder = order;
            p.nupOrientation = 1;
            p.layoutKind = -1;
            // 0 is a real value here and gets written to item 296, unlike the -1 in layoutKind.
            p.item296 = 0;
            return 1;
        }
        default:
            return -3;
    }
}

// Replaces the stored block with the bytes after the length word; size and data change together,
// so it holds either n allocated bytes or nothing. A length over the limit is refused before the
// old block is touched, whereas a truncated input or a length of 1 to 3 discards it.
int MarkingData(RENDER_PDEV* pdev, ULONG inSize, const void* in) {
    if (!in || inSize < 4) return -1;
    const uint32_t n = escfield::U32(in);
    if (uint64_t{n} + 4 > kLargestVtgInput) return -4;
    auto& block = pdev->markingBlocks[1];
    auto clear = [&] {
        if (block.data) GlobalFree(block.data);
        block = {0, nullptr};
    };
    // The data must be in the input, and 1 to 3 bytes are no data.
    if (uint64_t{n} + 4 > inSize || (n >= 1 && n <= 3)) {
        clear();
        return -1;
    }
    if (n == 0) {
        clear();
        return 1;
    }
    if (!block.data || block.size != n) {
        clear();
        block.data = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, n));
        if (!block.data) return -1;
        block.size = n;
    }
    std::memcpy(block.data, static_cast<const BYTE*>(in) + 4, n);
    return 1;
}

}  // namespace

// Values outside 1 to 6 give 0, which also keeps the index inside the table; 3 gives 5, for
// example.
int16_t MapPageColourMode(int32_t colour) {
    static constexpr int16_t kMap[] = {0, 4, 6, 5, 7, 8, 9};
    return colour >= 1 && colour <= 6 ? kMap[colour] : 0;
}

int HandlePrivateJobEscape(RENDER_PDEV* pdev, uint16_t number, ULONG inSize, const void* in,
                           ULONG outSize, void* out, bool query) {
    if (!IsValidRenderPdev(pdev)) return -1;
    // 0x1071 is reported even with the gate closed, since it is the call that opens the gate.
    if (query) return number == 0x1071 || pdev->pesc.gate ? 1 : 0;
    switch (number) {
        case 0x1071:
            return PrivateGate(pdev, inSize, in, outSize, out);
        case 0x1072:
            return DirectImage(pdev, inSize, in);
        case 0x1073:
            return PageColourMode(pdev, inSize, in);
        case 0x1074:
            return Layout(pdev, inSize, in, outSize, out);
        case 0x1078:
            return MarkingData(pdev, inSize, in);
        default:
            if (number >= 0x1080 && number <= 0x1086) return in ? 0 : -1;
            return 0;
    }
}

// Reads each setting into saved before writing its override, also for settings that are not
// overridden. Slots 0 to 6 belong to items 16, 295, 264, 294, 321, 296 and 270, in that order.
// overridesApplied is set last, so 1 means that the slots are filled.
int ApplyPescLayoutOverrides(RENDER_PDEV* pdev) {
    if (!IsValidRenderPdev(pdev)) return -1;
    PESC_RECORD& p = pdev->pesc;
    RenderDeviceBridge* bridge = pdev->core ? pdev->core->GetDeviceBridge() : nullptr;
    p.overridesApplied = 0;
    auto write = [&](uint16_t item, int16_t value) {
        // Going through uint16_t stops sign extension: -2 would be passed as 0xFFFE, not
        // 0xFFFFFFFE.
        SetItemValueChecked(bridge, item, static_cast<uint32_t>(static_cast<uint16_t>(value)));
    };
    p.saved[0] = static_cast<int16_t>(Item(pdev, 16));
    if (p.orientation != -1) write(16, p.orientation);
    struct Row {
        uint16_t item;
        const char* feature;
        int16_t override;
    };
    const Row rows[] = {{295, "MultipleUp", p.pagesPerSheet},
                        {264, "ImageOrder", p.imageOrder},
                        {294, "NupOrientation", p.nupOrientation}};
    for (int i = 0; i < 3; ++i) {
        p.saved[1 + i] = static_cast<int16_t>(Item(pdev, rows[i].item));
        // The description is read only while the gate is open.
        const bool locked = p.gate && FeatureLocked(pdev, rows[i].feature);
        if (rows[i].override != -1 && !locked) write(rows[i].item, rows[i].override);
    }
    p.saved[4] = static_cast<int16_t>(Item(pdev, 321));
    if (p.layoutKind != -1) write(321, p.layoutKind);
    p.saved[5] = static_cast<int16_t>(Item(pdev, 296));
    if (p.item296 != -1) write(296, p.item296);
    p.saved[6] = static_cast<int16_t>(Item(pdev, 270));
    // The gate is tested again at this moment, so closing it after a mode was chosen keeps that
    // mode out of the settings.
    if (p.colourModeEnabled && AttributeOpen(pdev, 0x1103)) write(270, p.pageColourMode);
    p.overridesApplied = 1;
    return 0;
}
