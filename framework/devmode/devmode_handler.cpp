/*
 * Looks after the plug-in's private block inside a DEVMODE: finds or builds a default, and
 * converts or merges a caller's block into an output block. A default is sought in the handler's
 * cache, then in the printer's data, then in the driver's ".dqdm" file, and whichever is found or
 * built fills the cache that later size queries use. Conversion writes over a block that must
 * already hold valid settings, and merging is a conversion followed by a fresh header and, on the
 * Unidrv core, repair of the public paper fields. Sizes in blocks and DEVMODEs are checked against
 * each other before they bound a copy.
 */
#include "framework/devmode/devmode_handler.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/model/core_kind.h"
#include "framework/model/device_model_mgr.h"
#include "framework/model/dm_lite_access.h"
#include "framework/storage/preservation_kinds.h"
#include "framework/util/devmode_emulation.h"
#include "framework/util/number_parse.h"
#include "framework/util/spooler_info.h"
#include "framework/util/trace_log.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {
namespace {

constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";
constexpr char16_t kDefaultValueName[] = u"Default OEM Devmode";
// The PostScript core's default block: a printer run on both cores keeps one
// default for each, for the block's layout follows the core (the settings
// the core keeps in its own part leave the block).
constexpr char16_t kPostScriptDefaultValueName[] = u"Default OEM Devmode PostScript";

// The name is chosen at each call from the process's core kind, so that kind must be set before a
// default is read or saved, or the other core's value is used.
const char16_t* DefaultValueName() {
    return GetProcessCoreKind() == kCoreKindPostScript ? kPostScriptDefaultValueName
                                                       : kDefaultValueName;
}
// A stored default must hold more than a bare header.
constexpr DWORD kMinDefaultBytes = kPrivateDevmodeHeaderSize + 1;
// Public fields the paper rules read and write end before this offset.
constexpr WORD kPaperFieldsEnd = offsetof(DEVMODEW, dmScale);
// The emulation definition of the driver's ".cfg" file.
constexpr int kEmulationDefinition = 1;
// Forms of the same size within this many tenths of a millimetre.
constexpr LONG kFormTolerance = 10;

DWORD ReadDword(const BYTE* bytes) {
    DWORD value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Copying into a zeroed header lets a block shorter than the header be read: the fields it lacks
// come out as 0. It also avoids reading through a misaligned pointer.
QzPrivateDevmode ReadHeader(std::span<const BYTE> block) {
    QzPrivateDevmode header{};
    std::memcpy(&header, block.data(), std::min(block.size(), sizeof header));
    return header;
}

// The bytes of a public DEVMODE as its own sizes give them, or nothing when
// they cannot describe a DEVMODE.
std::span<BYTE> DevmodeExtent(DEVMODEW* devmode) {
    if (devmode == nullptr) return {};
    const size_t size = devmode->dmSize;
    // A dmSize that ends before dmFields cannot hold the size words themselves, so nothing is
    // derived from it. Otherwise dmSize 220 with dmDriverExtra 1000 gives 1220 bytes, which the
    // caller's memory must really have.
    if (size < offsetof(DEVMODEW, dmFields)) return {};
    return {reinterpret_cast<BYTE*>(devmode), size + devmode->dmDriverExtra};
}

// The part of `extent`'s driver-extra area from `at` on, or nothing when `at`
// does not lie inside it.
std::span<BYTE> TailFrom(std::span<BYTE> extent, const void* at) {
    if (extent.empty() || at == nullptr) return {};
    const auto* p = static_cast<const BYTE*>(at);
    const BYTE* extra = extent.data() + reinterpret_cast<const DEVMODEW*>(extent.data())->dmSize;
    const BYTE* end = extent.data() + extent.size();
    // A pointer into the public part, or exactly at the end, gives nothing. With dmSize 220 and
    // 1220 bytes in all, a pointer at offset 700 gives the last 520 bytes.
    if (p < extra || p >= end) return {};
    return extent.subspan(static_cast<size_t>(p - extent.data()));
}

bool CoversPaperFields(const DEVMODEW* devmode) {
    return devmode != nullptr && devmode->dmSize >= kPaperFieldsEnd;
}

// Clamps instead of cutting off high bits, so a form too large for a SHORT becomes 32767 and not a
// negative size.
SHORT ToShort(LONG value) {
    return static_cast<SHORT>(std::clamp<LONG>(value, SHRT_MIN, SHRT_MAX));
}

// The limit is inclusive: 2100 and 2110 match, 2100 and 2111 do not.
bool Within(LONG a, LONG b) {
    return a - b <= kFormTolerance && b - a <= kFormTolerance;
}

}  // namespace

// A caller kind other than render is taken as config, so callerKind_ holds one of two values. The
// emulation object is made even when the driver has no ".cfg" file, then from an empty path.
CDevmodeHandler::CDevmodeHandler(HANDLE printer, int callerKind, CDQDSingleton* descriptions)
    : printer_(printer),
      descriptions_(descriptions),
      callerKind_(callerKind == kDevmodeCallerRender ? kDevmodeCallerRender
                                                     : kDevmodeCallerConfig) {
    const std::u16string cfg = FindDependentFileByExtension(printer_, u".cfg");
    if (!cfg.empty()) SetLogSwitchFile(cfg);
    emulation_ = std::make_unique<CDevmodeEmulation>(cfg.c_str(), kEmulationDefinition);
}

// The printer handle is not closed here; it stays with whoever opened it and must outlive the
// handler.
CDevmodeHandler::~CDevmodeHandler() {
    emulation_.reset();
    liteAccess_.reset();
    store_.reset();
}

// ---- description and store --------------------------------------------------------------

CDeviceDescription_PlugIn* CDevmodeHandler::Description() {
    // Looked up on first need and then kept. A null result is not remembered as final, so callers
    // must check for null each time.
    if (description_ == nullptr && printer_ != nullptr) {
        CDQDSingleton* cache = descriptions_ ? descriptions_ : CDQDSingleton::GetInstance();
        try {
            description_ = cache->GetDescription(printer_);
        } catch (const std::exception&) {
            description_ = nullptr;  // a broken package: tried again on the next need
        }
    }
    return description_;
}

CPreservation* CDevmodeHandler::Store() {
    // The store becomes a member only after Initialize succeeds. A failed one is dropped, and the
    // next call starts again from the description.
    if (!store_) {
        CDeviceDescription_PlugIn* description = Description();
        if (description == nullptr) return nullptr;
        auto store = std::make_unique<CPreservation_Devmode>();
        if (!store->Initialize(description, printer_, "OEMDM_MUST", nullptr, nullptr, false))
            return nullptr;
        store_ = std::move(store);
    }
    return store_.get();
}

// ---- the default block ------------------------------------------------------------------

DWORD CDevmodeHandler::CachedSize() const {
    // The first DWORD of a block is its size word. It means something only once cached_ is set, so
    // callers make sure of a default first.
    return ReadDword(cache_.data());
}

const BYTE* CDevmodeHandler::CachedDefault() {
    return cached_ ? cache_.data() : nullptr;
}

bool CDevmodeHandler::IsUsableDefault(std::span<const BYTE> bytes) {
    if (bytes.size() < kMinDefaultBytes || bytes.size() > kDefaultBlockCacheSize) return false;
    // Bytes cut short are caught here: 600 bytes whose size word says 700 are refused, since a
    // later copy of 700 would run past what was read.
    const QzPrivateDevmode header = ReadHeader(bytes);
    // The size word decides how much is handed out later: it must cover the
    // header and stay within what was read.
    return header.size >= kPrivateDevmodeHeaderSize && header.size <= bytes.size() &&
           IsCompatibleDefaultVersion(header);
}

// Stored bytes from either source enter the cache through this check. Refused bytes leave the
// cache and cached_ as they were, so an earlier good default survives.
const BYTE* CDevmodeHandler::TakeDefault(std::span<const BYTE> bytes) {
    if (!IsUsableDefault(bytes)) return nullptr;
    std::copy(bytes.begin(), bytes.end(), cache_.begin());
    cached_ = 1;
    return cache_.data();
}

const BYTE* CDevmodeHandler::ReadDefaultFromPrinterData() {
    if (printer_ == nullptr) return nullptr;
    std::vector<BYTE> bytes(kDefaultBlockCacheSize);
    DWORD type = 0;
    DWORD needed = 0;
    // The value must fit the cache whole: a longer one makes the call fail, and it then counts as
    // no default.
    if (GetPrinterDataExW(printer_, kDriverDataKey, DefaultValueName(), &type, bytes.data(),
                          kDefaultBlockCacheSize, &needed) != ERROR_SUCCESS ||
        needed > kDefaultBlockCacheSize)
        return nullptr;
    // The buffer is cut to the length the spooler reported, so that the size word is checked
    // against real data and not against the zero padding.
    bytes.resize(needed);
    return TakeDefault(bytes);
}

bool CDevmodeHandler::ReadDqdmFile(const std::u16string& path, std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.assign(kDefaultBlockCacheSize, 0);
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), kDefaultBlockCacheSize, &read, nullptr);
    CloseHandle(file);
    // A file longer than the cache is read only up to the cache's size. That is no failure here;
    // the size word decides later whether the part read is a whole block.
    bytes.resize(ok ? std::min<DWORD>(read, kDefaultBlockCacheSize) : 0);
    return ok;
}

const BYTE* CDevmodeHandler::ReadDefaultFromDqdmFile() {
    const std::u16string path = FindDependentFileByExtension(printer_, u".dqdm");
    std::vector<BYTE> bytes;
    if (path.empty() || !ReadDqdmFile(path, bytes)) return nullptr;
    return TakeDefault(bytes);
}

DWORD CDevmodeHandler::GetPrivateDevmodeSize() {
    // Asking for the size may load a default into the cache as a side effect. Once one is cached
    // its own size word is the answer, without another look at the printer or the file.
    if (cached_ || ReadDefaultFromPrinterData() || ReadDefaultFromDqdmFile()) return CachedSize();
    const CPreservation* store = Store();
    // With no stored default the size comes from the data the description asks for. Without a
    // description that is 0, and the result is the block size for no data.
    const DWORD data = store ? store->GetDataSize() : 0;
    return PrivateDevmodeBlockSize(data);
}

bool CDevmodeHandler::HasValidDefault() {
    if (ReadDefaultFromPrinterData()) return true;
    const BYTE* block = ReadDefaultFromDqdmFile();
    if (block == nullptr) return false;
    // A default found only in the file counts as valid only if it can also be copied to the
    // printer's data, so a caller without the right to write there gets false although the cache
    // is now filled.
    return SaveDefaultPrivateDevmode({block, CachedSize()});
}

// The handler's own handle may lack the right to write, so the printer is opened again by name
// with full access. The caller closes the new handle; null means no name or no such right.
HANDLE CDevmodeHandler::OpenPrinterWithFullAccess() {
    CPrinterInfoBuffer info(printer_, 4);
    if (printer_ == nullptr || !info.Refresh() || info.GetInfo4() == nullptr ||
        info.GetInfo4()->pPrinterName == nullptr)
        return nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(info.GetInfo4()->pPrinterName, &printer, &defaults)) return nullptr;
    return printer;
}

bool CDevmodeHandler::NeedsDefaultRebuild(const QzPrivateDevmode& block) {
    if ((block.letterFlag != 0) == IsLetterLocale()) return false;
    // The handle is opened only to learn whether a rebuilt default could be stored. Without that
    // right the default for the other paper locale stays in use, rather than being rebuilt in
    // vain.
    HANDLE printer = OpenPrinterWithFullAccess();
    if (printer == nullptr) return false;
    ClosePrinter(printer);
    return true;
}

bool CDevmodeHandler::SaveDefaultPrivateDevmode(std::span<const BYTE> block) {
    if (block.size() < kPrivateDevmodeHeaderSize) return false;
    const DWORD size = ReadHeader(block).size;
    // Only the bytes the size word covers are stored, so the span may be longer than the block but
    // never shorter.
    if (size < kPrivateDevmodeHeaderSize || size > block.size()) return false;
    HANDLE printer = OpenPrinterWithFullAccess();
    if (printer == nullptr) return false;
    const DWORD rc = SetPrinterDataExW(printer, kDriverDataKey, DefaultValueName(), REG_BINARY,
                                       const_cast<BYTE*>(block.data()), size);
    ClosePrinter(printer);
    return rc == ERROR_SUCCESS;
}

// False is also the answer when the file already holds a usable default and is left alone, so it
// does not always mean that writing failed.
bool CDevmodeHandler::SaveDefaultToDqdmFile(std::span<const BYTE> block) {
    if (block.size() < kPrivateDevmodeHeaderSize) return false;
    const DWORD size = ReadHeader(block).size;
    if (size < kPrivateDevmodeHeaderSize || size > block.size()) return false;
    const std::u16string path = FindDependentFileByExtension(printer_, u".dqdm");
    if (path.empty()) return false;
    // Every printer of the driver falls back to this file: a usable default
    // in it stays, one printer's own default goes to that printer's data.
    std::vector<BYTE> present;
    if (ReadDqdmFile(path, present) && IsUsableDefault(present)) return false;
    // The file is written with its own new time: readers of the shared
    // package must see that it changed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, block.data(), size, &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure even when WriteFile itself reports success.
    return ok && written == size;
}

HRESULT CDevmodeHandler::GetDefaultPrivateDevmode(OEMDMPARAM* param, bool checkRebuild) {
    if (param == nullptr) return E_FAIL;
    const BYTE* block = CachedDefault();
    if (block == nullptr) block = ReadDefaultFromPrinterData();
    if (block == nullptr) block = ReadDefaultFromDqdmFile();
    if (block == nullptr) return E_FAIL;
    const QzPrivateDevmode header = ReadHeader({block, kPrivateDevmodeHeaderSize});
    // Only a default whose first use is still to come is given up for a changed locale. E_FAIL
    // then looks to the caller just like having no default at all.
    if (checkRebuild && header.firstUse == 1 && NeedsDefaultRebuild(header)) return E_FAIL;
    // The size is checked before the output pointer, so a buffer that is too small gives
    // E_OUTOFMEMORY even when the pointer is null.
    if (param->cbBufSize < header.size) return E_OUTOFMEMORY;
    if (param->pOEMDMOut == nullptr) return E_FAIL;
    std::memcpy(param->pOEMDMOut, block, header.size);
    return S_OK;
}

// ---- headers ----------------------------------------------------------------------------

void CDevmodeHandler::InitPrivateHeader(std::span<BYTE> block) {
    if (block.size() < offsetof(QzPrivateDevmode, modelNumber)) return;
    QzPrivateDevmode header = ReadHeader(block);
    InitPrivateDevmodeHeader(header, GetPrivateDevmodeSize());
    // Only the bytes before the model number are written back. The model number and everything
    // after it keep their values, which lets a merge renew the header without losing settings.
    std::memcpy(block.data(), &header, offsetof(QzPrivateDevmode, modelNumber));
}

void CDevmodeHandler::FillPrivateHeaderModel(std::span<BYTE> block, IDeviceModelMgr* manager) {
    if (block.size() < offsetof(QzPrivateDevmode, reserved)) return;
    block[offsetof(QzPrivateDevmode, firstUse)] = 1;
    block[offsetof(QzPrivateDevmode, letterFlag)] = IsLetterLocale() ? 1 : 0;
    std::string text;
    DWORD model = 0;
    // The model number changes only when the description has one that parses as a number. With a
    // null manager, as in a conversion, the block keeps the number it had.
    if (manager != nullptr && manager->GetGlobalAttributeString("*ModelID:", text) == S_OK &&
        ParseUnsignedNumber(text.c_str(), &model))
        std::memcpy(block.data() + offsetof(QzPrivateDevmode, modelNumber), &model, sizeof model);
}

bool CDevmodeHandler::IsValidPrivateHeader(std::span<const BYTE> block) {
    if (block.size() < kPrivateDevmodeHeaderSize) return false;
    // The expected size comes from the stored default or the description, so the same header can
    // be valid for one printer and not for another.
    return IsCurrentPrivateHeader(ReadHeader(block), GetPrivateDevmodeSize());
}

// ---- building a default -----------------------------------------------------------------

bool CDevmodeHandler::SetDescribedDefaults(IDeviceModelMgr* manager, DEVMODEW* devmode,
                                           DWORD size) {
    // Sets each feature to its described default, one at a time. Only a failure to list the
    // features fails the whole step; a feature without a text default is passed over.
    const PCSTR* names = nullptr;
    DWORD count = 0;
    if (manager == nullptr || FAILED(manager->EnumFeatures(&names, &count)) ||
        (names == nullptr && count != 0))
        return false;
    CDeviceDescription_PlugIn* description = manager->GetPlugInDescription();
    if (description == nullptr) description = Description();
    for (DWORD i = 0; i < count; ++i) {
        const PCSTR feature = names[i];
        if (feature == nullptr) continue;
        DWORD type = 0;
        DWORD length = 0;
        const BYTE* data = nullptr;
        // Byte arrays keep their default as bytes, not as an option name.
        if (SUCCEEDED(manager->GetFeatureAttribute(feature, "*DataType:", &type, &data, &length)) &&
            data != nullptr && description != nullptr) {
            // The attribute comes with a length, so the text is taken up to its first zero or that
            // length, whichever is first, and does not depend on a terminator.
            const std::string declared(reinterpret_cast<const char*>(data),
                                       strnlen(reinterpret_cast<const char*>(data), length));
            std::list<std::string> parts;
            if (description->SplitList(declared.c_str(), parts) && parts.size() >= 2 &&
                parts.front() == "BYTE")
                continue;
        }
        // Cleared so that the data type read above cannot be taken for the default option when the
        // next query sets nothing.
        data = nullptr;
        length = 0;
        if (FAILED(manager->GetFeatureAttribute(feature, "DefaultOption", &type, &data, &length)) ||
            type != kADT_ASCII || data == nullptr)
            continue;
        const std::string option(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), length));
        const PRINT_FEATURE_OPTION pair{feature, option.c_str()};
        DWORD written = 0;
        DWORD result = 0;
        // The result is not looked at: an option that is refused leaves that feature as it was,
        // and the loop goes on to the next.
        manager->SetOptions(devmode, size, FALSE, &pair, 1, &written, &result);
    }
    return true;
}

HRESULT CDevmodeHandler::BuildDefaultPrivateDevmode(OEMDMPARAM* param, IDeviceModelMgr* manager) {
    if (param == nullptr) return E_FAIL;
    const DWORD size = GetPrivateDevmodeSize();
    if (param->cbBufSize < size) return E_OUTOFMEMORY;
    if (param->pOEMDMOut == nullptr || size > kDefaultBlockCacheSize) return E_FAIL;
    std::span<BYTE> out(static_cast<BYTE*>(param->pOEMDMOut), size);
    // The header has to be complete before the block is copied into the combined DEVMODE below,
    // because the settings code works on that copy.
    InitPrivateHeader(out);
    FillPrivateHeaderModel(out, manager);

    // The block goes right after the core driver's part, where the settings
    // code looks for it.
    std::span<BYTE> in = DevmodeExtent(param->pPublicDMIn);
    if (in.empty()) return E_FAIL;
    const std::optional<size_t> corePart = GetCorePartSize(in, GetProcessCoreKind());
    const size_t publicSize = param->pPublicDMIn->dmSize;
    // Example: dmSize 220, dmDriverExtra 1000 and a core part of 600 keep 820 bytes, dropping an
    // old private block behind them. When the core part cannot be told, all 1220 bytes are kept
    // and the block goes after them.
    const size_t keep = publicSize + (corePart ? std::min<size_t>(*corePart, in.size() - publicSize)
                                               : in.size() - publicSize);
    // dmDriverExtra is a WORD, so a larger sum would wrap and describe a DEVMODE shorter than the
    // real one.
    if (keep - publicSize + size > 0xFFFF) return E_FAIL;
    std::vector<BYTE> combined;
    try {
        combined.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(keep));
        combined.insert(combined.end(), out.begin(), out.end());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(combined.data());
    dm->dmDriverExtra = static_cast<WORD>(keep - publicSize + size);

    if (!SetDescribedDefaults(manager, dm, static_cast<DWORD>(combined.size()))) return E_FAIL;
    // The block starts at offset keep in the combined copy. Only the block goes back to the
    // caller; changes made to the public fields of the copy are dropped.
    std::memcpy(out.data(), combined.data() + keep, size);
    // The cache is filled only after the settings succeeded, and before saving, so this handler
    // uses the new default even if it may not store it. A failed save does not change the result.
    std::memcpy(cache_.data(), out.data(), size);
    cached_ = 1;
    // The package's file only with the right to store the printer's default.
    if (SaveDefaultPrivateDevmode(out)) SaveDefaultToDqdmFile(out);
    return S_OK;
}

// ---- convert and merge --------------------------------------------------------------------

std::span<BYTE> CDevmodeHandler::InputBlock(const OEMDMPARAM& param) {
    std::span<BYTE> tail = TailFrom(DevmodeExtent(param.pPublicDMIn), param.pOEMDMIn);
    if (tail.size() < kPrivateDevmodeHeaderSize) return {};
    // The block's own size word bounds it too, when it is a sensible one.
    const DWORD size = ReadDword(tail.data());
    // The word can only shorten the block: in a tail of 1000 bytes, a size word of 2000 leaves all
    // 1000.
    if (size >= kPrivateDevmodeOldHeaderSize && size < tail.size()) tail = tail.first(size);
    return tail;
}

std::span<BYTE> CDevmodeHandler::OutputBlock(const OEMDMPARAM& param) {
    if (param.pOEMDMOut == nullptr) return {};
    std::span<BYTE> out(static_cast<BYTE*>(param.pOEMDMOut), param.cbBufSize);
    std::span<BYTE> tail = TailFrom(DevmodeExtent(param.pPublicDMOut), param.pOEMDMOut);
    // When the output block lies inside the public output DEVMODE, the smaller bound wins:
    // cbBufSize 1000 with 700 bytes left in the DEVMODE gives 700. A separate buffer is bounded by
    // cbBufSize alone.
    if (!tail.empty() && tail.size() < out.size()) out = out.first(tail.size());
    return out;
}

HRESULT CDevmodeHandler::ConvertPrivateDevmode(OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    std::span<BYTE> out = OutputBlock(*param);
    if (out.size() < GetPrivateDevmodeSize()) return out.empty() ? E_FAIL : E_OUTOFMEMORY;
    std::span<const BYTE> in = InputBlock(*param);
    // The output is read before it is written: its signature, model number and size decide what
    // may be copied. The caller must therefore have put a default block there first.
    const QzPrivateDevmode outHeader = ReadHeader(out);

    if (in.empty() || ReadHeader(in).signature != outHeader.signature) {
        // Another driver's block, or none: out keeps its own settings.
        InitPrivateHeader(out);
        FillPrivateHeaderModel(out, nullptr);
    } else {
        const QzPrivateDevmode inHeader = ReadHeader(in);
        const DWORD version = GetPrivateDevmodeVersion(inHeader);
        // From this version on, the settings are copied as one run of bytes. Below it only the two
        // flag bytes are carried over, and the output keeps its default settings.
        if (version >= 0x10000000) {
            const bool old = !HasPrivateDevmodeModelNumber(inHeader);
            // A block of another model or an unsupported version is skipped without an error, and
            // the output keeps its own settings.
            if (IsPrivateDevmodeSupported(&inHeader) &&
                (old || inHeader.modelNumber == outHeader.modelNumber)) {
                // From byte 24 to the end the input really has, wherever its
                // size words point.
                const size_t from = offsetof(QzPrivateDevmode, modelNumber);
                const size_t end = std::min<size_t>({inHeader.sizeCopy, inHeader.size, in.size()});
                // Example: an old block with end 400 has 376 bytes from byte 24 on. They go to
                // bytes 28 to 403, so the output must hold at least 404.
                const size_t to = old ? from + 4 : from;  // old blocks lack the model number
                const size_t outSize = std::min<size_t>(outHeader.size, out.size());
                // The copy is all or nothing: settings that do not fit are not cut off, the output
                // then stays as it was. memmove allows the two blocks to overlap.
                if (end > from && to + (end - from) <= outSize)
                    std::memmove(out.data() + to, in.data() + from, end - from);
            }
        } else if (in.size() > offsetof(QzPrivateDevmode, letterFlag)) {
            out[offsetof(QzPrivateDevmode, firstUse)] = in[offsetof(QzPrivateDevmode, firstUse)];
            out[offsetof(QzPrivateDevmode, letterFlag)] =
                in[offsetof(QzPrivateDevmode, letterFlag)];
        }
    }

    DEVMODEW* publicOut = param->pPublicDMOut;
    // Negative print qualities are symbolic levels such as DMRES_HIGH (-4), not dots per inch.
    // With dmYResolution 600, -4 becomes 600; without a positive dmYResolution the level stays.
    if (publicOut != nullptr &&
        publicOut->dmSize >= offsetof(DEVMODEW, dmYResolution) + sizeof(SHORT) &&
        publicOut->dmPrintQuality < 0 && publicOut->dmYResolution > 0)
        publicOut->dmPrintQuality = publicOut->dmYResolution;
    return S_OK;
}

HRESULT CDevmodeHandler::MergePrivateDevmode(OEMDMPARAM* param) {
    if (param == nullptr || FAILED(ConvertPrivateDevmode(param))) return E_FAIL;
    // The header is renewed after the conversion, which needed the output's old signature and size
    // for its checks.
    InitPrivateHeader(OutputBlock(*param));
    if (GetProcessCoreKind() != kCoreKindUnidrv) return S_OK;
    FixUnidrvPaperFields(*param, InputBlock(*param));
    // The size test makes sure that dmFields lies wholly inside the structure before the N-up bit
    // is cleared.
    if (param->pPublicDMOut != nullptr &&
        param->pPublicDMOut->dmSize >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
        param->pPublicDMOut->dmFields &= ~DM_NUP;
    return S_OK;
}

void CDevmodeHandler::FixUnidrvPaperFields(OEMDMPARAM& param, std::span<BYTE> inBlock) {
    DEVMODEW* in = param.pPublicDMIn;
    DEVMODEW* out = param.pPublicDMOut;
    if (printer_ == nullptr || inBlock.empty() || !CoversPaperFields(in) || !CoversPaperFields(out))
        return;

    bool copied = false;
    // The copy is made only when the input's private settings have this option "On". Should the
    // option be off or unreadable, or the input name no paper, the output's own dimensions are
    // matched instead.
    if (CDMLiteAccess* access = PointLiteAccess(in, inBlock, liteHelper_)) {
        std::string handling;
        copied = access->GetOption("ChangePaperInfoHandling", handling) == S_OK &&
                 handling == "On" && CopyPaperSizeToOutput(*in, *out);
    }
    if (!copied) MatchPaperSizeByDimensions(*in, *out);

    // For the render caller, custom paper ends up with its length not less than its width: 2970
    // wide by 2100 long in portrait becomes 2100 by 2970 in landscape, the same sheet described
    // the other way.
    if (callerKind_ == kDevmodeCallerRender && out->dmPaperSize == DMPAPER_USER &&
        out->dmPaperLength < out->dmPaperWidth) {
        std::swap(out->dmPaperLength, out->dmPaperWidth);
        out->dmOrientation =
            out->dmOrientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    }
}

bool CDevmodeHandler::GetFormSizeByIndex(SHORT index, LONG* width, LONG* length) {
    // The paper number is used as a position in the spooler's form list, counted from 1, so 0 and
    // negative numbers have no form.
    if (index < 1) return false;
    DWORD needed = 0;
    DWORD count = 0;
    // This first call has no buffer and serves only to learn the size needed, so its return value
    // is not used.
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &count)) return false;
    // The position is checked against both the count and the buffer, because the list is fetched
    // by a second call and may differ from the first.
    if (static_cast<DWORD>(index) > count ||
        static_cast<size_t>(index) * sizeof(FORM_INFO_1W) > buffer.size())
        return false;
    FORM_INFO_1W form;
    std::memcpy(&form, buffer.data() + (index - 1) * sizeof(FORM_INFO_1W), sizeof form);
    *width = form.Size.cx;
    *length = form.Size.cy;
    return true;
}

// True means that the output now names the input's paper, not that its dimensions are known: when
// no form is found, the number is copied and the old width and length stay.
bool CDevmodeHandler::CopyPaperSizeToOutput(const DEVMODEW& in, DEVMODEW& out) {
    if (!(in.dmFields & DM_PAPERSIZE) || in.dmPaperSize == 0) return false;
    out.dmFields |= DM_PAPERSIZE;
    out.dmPaperSize = in.dmPaperSize;
    if (in.dmPaperSize == DMPAPER_USER) {
        // Custom dimensions are taken only as a pair. If one is 0, the output keeps its own, so
        // the two never mix.
        if (in.dmPaperWidth != 0 && in.dmPaperLength != 0) {
            out.dmPaperWidth = in.dmPaperWidth;
            out.dmPaperLength = in.dmPaperLength;
            out.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        }
        return true;
    }
    LONG width = 0;
    LONG length = 0;
    if (GetFormSizeByIndex(in.dmPaperSize, &width, &length)) {
        out.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // Forms are in thousandths of a millimetre and DEVMODE fields in tenths, so 210000 becomes
        // 2100. The shorter side is stored as the width, whichever way the form is listed.
        out.dmPaperWidth = ToShort(std::min(width, length) / 100);
        out.dmPaperLength = ToShort(std::max(width, length) / 100);
    }
    return true;
}

void CDevmodeHandler::MatchPaperSizeByDimensions(const DEVMODEW& in, DEVMODEW& out) {
    // Acts only on an output that gives both dimensions but no paper number; a number already
    // there is never replaced.
    if ((out.dmFields & DM_PAPERSIZE) || !(out.dmFields & DM_PAPERLENGTH) ||
        !(out.dmFields & DM_PAPERWIDTH))
        return;
    LONG width = 0;
    LONG length = 0;
    if ((in.dmFields & DM_PAPERSIZE) && GetFormSizeByIndex(in.dmPaperSize, &width, &length)) {
        width /= 100;
        length /= 100;
        const bool direct = Within(width, out.dmPaperWidth) && Within(length, out.dmPaperLength);
        // The output may give the sheet turned: width 2975 and length 2105 match a form of 2100 by
        // 2970. The form's own width and length are then stored, and dmOrientation is not changed
        // here.
        const bool turned = Within(width, out.dmPaperLength) && Within(length, out.dmPaperWidth);
        if (direct || turned) {
            out.dmFields |= DM_PAPERSIZE;
            out.dmPaperSize = in.dmPaperSize;
            out.dmPaperWidth = ToShort(width);
            out.dmPaperLength = ToShort(length);
            // For a listed paper the number alone is to count, so the dimension bits are cleared
            // although the values stay filled in. Custom paper keeps the bits, having no other
            // description of its size.
            if (in.dmPaperSize != DMPAPER_USER) out.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
            return;
        }
    }
    // No form fits, or the input names none, so the dimensions already in the output stand as
    // custom paper.
    out.dmFields |= DM_PAPERSIZE;
    out.dmPaperSize = DMPAPER_USER;
}

}  // namespace Qzpf
