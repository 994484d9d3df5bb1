/*
 * Holds one opaque byte block in memory and moves it between there and three stores: printer data,
 * a per-user printer key and a document's profile file. Each store keeps a size next to the bytes;
 * loading reads the size first, checks it against the limit and takes the bytes only if they fit
 * it. Load falls back from the more specific stores to printer data, whereas Save writes a single
 * store, and only once SetBlock has marked the block changed.
 */
#include "framework/devmode/vtg_info.h"

#include "framework/model/device_model_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/number_parse.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"
#include "platform/kernel/profile.h"

namespace Qzpf {

namespace {

constexpr char16_t kSection[] = u"VTGInfo";
constexpr char16_t kBlockValue[] = u"VTGInfo";
constexpr char16_t kSizeValue[] = u"VTGInfoSize";
constexpr char16_t kNoData[] = u"NoData";

}  // namespace

CVtgInfo::CVtgInfo(IDeviceModelMgr* manager) : manager_(manager) {}

CVtgInfo::~CVtgInfo() = default;

// Clearing first means a failed load leaves an empty, unchanged block instead of the previous one.
// The chains stop at the first store that answers true, and a stored size of 0 is such an answer,
// so an empty user block hides the one in printer data.
bool CVtgInfo::Load(HANDLE printer, int storageKind) {
    printer_ = printer;
    block_.clear();
    changed_ = false;
    switch (storageKind) {
        case 1:
            return LoadPrinterData();
        case 2:
            return LoadUserKey() || LoadPrinterData();
        case 3:
        case 4:
            return LoadDocumentFile() || LoadUserKey() || LoadPrinterData();
        default:
            return true;
    }
}

// Kind 4 reports success without writing, although Load reads the document's file for it. Only
// Load clears changed_, so a second Save writes again.
bool CVtgInfo::Save(HANDLE printer, int storageKind) {
    printer_ = printer;
    if (!changed_) return true;
    switch (storageKind) {
        case 1:
            return SavePrinterData();
        case 2:
            return SaveUserKey();
        case 3:
            return SaveDocumentFile();
        default:
            return true;
    }
}

const std::vector<BYTE>& CVtgInfo::GetBlock() const {
    return block_;
}

void CVtgInfo::SetBlock(std::vector<BYTE> block) {
    block_ = std::move(block);
    changed_ = true;
}

bool CVtgInfo::LoadPrinterData() {
    DWORD size = 0;
    if (!GetPrinterDataDword(printer_, kSection, kSizeValue, size) || size > kMaxBlockBytes)
        return false;
    std::vector<BYTE> block(size);
    // Goes in as the buffer's size and is compared afterwards: a claimed size of 7 over 5 stored
    // bytes is refused.
    DWORD read = size;
    if (size != 0 && (!GetPrinterDataBinary(printer_, kSection, kBlockValue, &read, block.data()) ||
                      read != size))
        return false;
    block_ = std::move(block);
    return true;
}

bool CVtgInfo::LoadUserKey() {
    DWORD size = 0;
    if (!ReadPrinterUserRegDword(printer_, kSection, kSizeValue, size) || size > kMaxBlockBytes)
        return false;
    std::vector<BYTE> block;
    if (size != 0 &&
        (!ReadPrinterUserRegBinary(printer_, kSection, kBlockValue, block) || block.size() != size))
        return false;
    block_ = std::move(block);
    return true;
}

bool CVtgInfo::DocumentFile(std::u16string& path) {
    return manager_ != nullptr && manager_->GetOptionW("DocPropFileName", path) == S_OK &&
           !path.empty() && IsAllowedDocumentSettingsPath(path);
}

bool CVtgInfo::LoadDocumentFile() {
    std::u16string path;
    if (!DocumentFile(path)) return false;
    char16_t text[32] = {};
    // The default text makes a missing key recognizable, and 32 characters are ample for a limit
    // of five digits.
    GetPrivateProfileStringW(kSection, kSizeValue, kNoData, text, 32, path.c_str());
    DWORD size = 0;
    if (std::u16string_view(text) == kNoData || text[0] == 0 ||
        !ParseUnsignedDecimal(WideToUtf8(text).c_str(), &size) || size > kMaxBlockBytes)
        return false;
    std::vector<BYTE> block(size);
    // A structure that cannot be read leaves the block empty.
    if (size != 0 &&
        GetPrivateProfileStructW(kSection, kBlockValue, block.data(), size, path.c_str()))
        block_ = std::move(block);
    // True even for an unreadable structure, so Load does not go on to the user's key: size 4 over
    // a 5-byte structure gives an empty block.
    return true;
}

bool CVtgInfo::SavePrinterData() {
    return SetPrinterDataDword(printer_, kSection, kSizeValue, static_cast<DWORD>(block_.size())) &&
           SetPrinterDataBinary(printer_, kSection, kBlockValue, block_);
}

bool CVtgInfo::SaveUserKey() {
    return WritePrinterUserRegDword(printer_, kSection, kSizeValue,
                                    static_cast<DWORD>(block_.size())) &&
           WritePrinterUserRegBinaryBytes(printer_, kSection, kBlockValue, block_);
}

// Unlike loading, saving has no fallback: without an allowed path it fails.
bool CVtgInfo::SaveDocumentFile() {
    std::u16string path;
    if (!DocumentFile(path)) return false;
    const std::u16string size = Utf8ToWide(std::to_string(block_.size()));
    return WritePrivateProfileStringW(kSection, kSizeValue, size.c_str(), path.c_str()) &&
           WritePrivateProfileStructW(kSection, kBlockValue, block_.data(),
                                      static_cast<UINT>(block_.size()), path.c_str());
}

}  // namespace Qzpf
