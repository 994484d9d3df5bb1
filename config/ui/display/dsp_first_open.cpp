// The first opening of a sheet run: the stored settings for the caller kind
// and the opening rules that correct them before the first page shows.
#include <algorithm>
#include <vector>

#include "config/core/prop_sheet.h"
#include "config/ui/display/dsp_base.h"
#include "framework/constraints/cst_info.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/spooler/winspool.h"
#include "platform/user/messages.h"

namespace Qzpf {
namespace {

// The job-type message of the first opening: shown once the page is up,
// then the change it announces is made.
class CJobTypeMessage final : public CDeferredMessage {
  public:
    CJobTypeMessage(CDataMgr* data, std::u16string dlls, HWND owner, std::vector<CstRecord> changes)
        : data_(data),
          message_(data, std::move(dlls), owner, changes),
          changes_(std::move(changes)) {}
    void Show() override {
        message_.Show();
        for (const CstRecord& change : changes_) data_->SetOption(change.feature, change.option);
    }

  private:
    CDataMgr* data_;
    CCstMessage_16 message_;
    std::vector<CstRecord> changes_;
};

// LOCALE_SDECIMAL: the user's decimal separator (a machine that does not
// answer it leaves "DecimalComma" alone).
constexpr LCTYPE kLocaleDecimal = 0x000E;

}  // namespace

void CDspBase::LoadDisplaySettings(bool firstOpen, HWND window) {
    if (firstOpen && data_->IsSettingsLoaded()) return;
    owner_->SetOwnerWindow(window);
    const int caller = owner_->GetCallerKind(window);
    data_->LoadSettings(owner_->Printer(), caller, true, false);
    if (caller == kCallerDocument) RevertInvalidDocumentSettings();
    ApplyOpenConstraints();
    CheckHeaderFooterLimit();
    ApplyDecimalSeparator();
}

void CDspBase::ApplyOpenConstraints() {
    auto applyAll = [this](const char* group) {
        CFinalSolutionsInfo solutions;
        const bool solved = data_->SolveConstraintFor(0, 0, group, "OPEN", solutions);
        for (const CstSolution& pair : solutions.GetSolutionList())
            data_->SetOption(pair.feature, pair.option);
        return solved;
    };
    applyAll("AllProp");
    if (owner_->UIKind() != kUIKindDocument) return;
    QueueJobTypeMessage();
    // The queued messages are shown once the page is up.
    if (HWND owner = owner_->OwnerWindow()) PostMessageW(owner, kMsgShowDeferred, 0, 0);
    applyAll("DocProp");
}

bool CDspBase::GetPrinterDefault(const std::string& feature, std::string& value) {
    HANDLE printer = owner_->Printer();
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_2W)) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (DEVMODEW* devmode = info->pDevMode) {
                // The DEVMODE lies in the buffer: its sizes are bounded by it.
                const BYTE* start = reinterpret_cast<const BYTE*>(devmode);
                const BYTE* end = buffer.data() + buffer.size();
                if (start < buffer.data() || start + offsetof(DEVMODEW, dmFields) > end)
                    return false;
                size_t size = size_t{devmode->dmSize} + devmode->dmDriverExtra;
                size = std::min(size, static_cast<size_t>(end - start));
                PCSTR option = nullptr;
                if (FAILED(data_->GetOptionFromDevmode(devmode, static_cast<DWORD>(size),
                                                       feature.c_str(), &option)) ||
                    !option)
                    return false;
                value = option;
                return true;
            }
        }
    }
    std::vector<std::string> defaults;
    if (data_->GetFeatureAttributeValues(feature, "DefaultOption", defaults) != S_OK ||
        defaults.empty())
        return false;
    value = defaults.front();
    return true;
}

void CDspBase::RevertInvalidDocumentSettings() {
    static constexpr const char* kFeatures[] = {
        "PaperSize", "PaperType", "Resolution",   "Duplex",   "Collate",   "Orientation",
        "ColorMode", "InputBin",  "AppZoomValue", "TTOption", "ICMMethod", "ICMIntent"};
    for (const char* feature : kFeatures) {
        std::string current, fallback;
        if (FAILED(data_->GetOption(feature, current)) || !GetPrinterDefault(feature, fallback) ||
            current == fallback)
            continue;
        CWhyCstInfo why;
        data_->CheckConstraintDefault(0, 0, feature, current.c_str(), why);
        if (why.GetConflictList().empty()) continue;
        data_->SetOption(feature, fallback);
        CFinalSolutionsInfo solutions;
        if (data_->SolveConstraintFor(0, 0, feature, fallback.c_str(), solutions))
            for (const CstSolution& pair : solutions.GetSolutionList())
                data_->SetOption(pair.feature, pair.option);
    }
}

bool CDspBase::IsOption(const char* feature, const char* option) {
    std::string value;
    return SUCCEEDED(data_->GetOption(feature, value)) && value == option;
}

bool CDspBase::IsOneCopySamplePrint() {
    return IsOption("PDLKind", "ZLT") && IsOption("JobType", "SamplePrint") &&
           IsOption("Copies", "1");
}

bool CDspBase::NeedsUserIdForHeldJob() {
    if (!IsOption("PDLKind", "ZLT")) return false;
    if (!IsOption("JobType", "SamplePrint") && !IsOption("JobType", "SecurePrint")) return false;
    std::string user;
    return SUCCEEDED(data_->GetOption("SecurePrintUserID", user)) && user.empty();
}

void CDspBase::QueueJobTypeMessage() {
    // A customized driver decides the job type itself.
    if (IDeviceModelMgr* manager = data_->GetDeviceModelMgr())
        if (manager->IsCustomizedDriver()) return;
    if (!IsOneCopySamplePrint() && !NeedsUserIdForHeldJob()) return;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    AddDeferredMessage(
        std::make_unique<CJobTypeMessage>(data_, dlls, parent_ ? parent_ : owner_->OwnerWindow(),
                                          std::vector<CstRecord>{{"JobType", "NormalPrint", 0}}));
}

void CDspBase::CheckHeaderFooterLimit() {
    std::string pdl;
    if (FAILED(data_->GetOption("PDLKind", pdl)) || pdl == "PS") return;
    // Opening the printer to administer it tells whether the user may.
    bool administers = false;
    HANDLE printer = owner_->Printer();
    DWORD needed = 0;
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_1W)) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 1, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            HANDLE admin = nullptr;
            if (info->pName && OpenPrinterW(info->pName, &admin, &defaults)) {
                administers = true;
                ClosePrinter(admin);
            }
        }
    }
    IDeviceModelMgr* manager = data_->GetDeviceModelMgr();
    const bool limited = !administers || (manager && manager->GetMode() == 3);
    if (limited && IsOption("HeaderFooterLimit", "On"))
        data_->SetOption("IsEnableChangeHF", "True");
}

void CDspBase::ApplyDecimalSeparator() {
    WCHAR separator[8] = {};
    const int units = GetLocaleInfoW(LOCALE_USER_DEFAULT, kLocaleDecimal, separator, 8);
    // Exactly one character (with its terminator), and not a double-byte lead.
    if (units != 2) return;
    const std::string utf8 = WideToUtf8(std::u16string(1, separator[0]));
    if (utf8.empty() || static_cast<unsigned char>(utf8[0]) >= 0x80) return;
    data_->SetOptionW("DecimalComma", std::u16string(1, separator[0]));
}

}  // namespace Qzpf
