// A settings session on an installed printer, set up the way the
// configuration plug-in sets one up: the core driver's helper over the
// printer's GPD or PPD, a whole DEVMODE (public part, core part, private
// block), the device model manager bound to them and to the printer's
// description, and the data manager facade wired to the manager, a layout
// handler, a constraint handler and a resource handler. Used by tests,
// benchmarks and the tools that show settings.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/cst_engine.h"
#include "framework/description/layout_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/printer_driver_settings.h"
#include "framework/util/spooler_info.h"
#include "platform/gdi/devmode.h"
#include "platform/pscript/ps_helper.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qztest {

enum class SessionCore { Unidrv, PostScript };

class SettingsSession {
  public:
    SettingsSession() = default;
    // Makes the session's manager (a plain device model manager when unset),
    // for sessions over a derived manager.
    explicit SettingsSession(std::function<std::unique_ptr<Qzpf::CDeviceModelMgr>()> makeManager)
        : makeManager_(std::move(makeManager)) {}
    // The manager of a PostScript session is handed what `through` answers
    // for the core driver's helper (a stand-in over it that answers some
    // questions its own way; it must outlive the session). Set before Open.
    void HandPostScriptCoreThrough(
        std::function<IPrintCoreHelperPS*(IPrintCoreHelperPS*)> through) {
        psThrough_ = std::move(through);
    }
    SettingsSession(const SettingsSession&) = delete;
    SettingsSession& operator=(const SettingsSession&) = delete;
    ~SettingsSession() {
        data_.reset();
        constraints_.reset();
        resources_.reset();
        layout_.reset();
        manager_.reset();
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
    }

    // Binds a new session to the printer; false with `error` set when a step
    // fails. `document`: a DEVMODE kept from an earlier session (taken when it
    // has the shape of this core's DEVMODE, else the defaults are used).
    bool Open(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description, SessionCore core,
              std::string* error = nullptr, const std::vector<BYTE>& document = {}) {
        auto fail = [&](const std::string& text) {
            if (error) *error = text;
            return false;
        };
        if (printer == nullptr || description == nullptr) return fail("no printer or description");
        const std::u16string name = Qzpf::GetPrinterDriverName(printer);
        std::string why;
        if (core == SessionCore::Unidrv) {
            const std::u16string gpd = Qzpf::FindDependentFileByExtension(printer, u".gpd");
            if (gpd.empty()) return fail("the driver has no GPD file");
            if (qz::unidrv::CreateUnidrvCoreHelperFromFile(gpd, &uni_, &why) != S_OK)
                return fail("the GPD cannot be read: " + why);
            devmode_ = qz::unidrv::BuildDefaultDevMode(uni_, name);
            Qzpf::SetProcessCoreKind(Qzpf::kCoreKindUnidrv);
        } else {
            const std::u16string ppd = Qzpf::FindDependentFileByExtension(printer, u".ppd");
            if (ppd.empty()) return fail("the driver has no PPD file");
            if (qz::pscript::CreatePostScriptCoreHelperFromFile(ppd, &ps_, &why) != S_OK)
                return fail("the PPD cannot be read: " + why);
            devmode_ = qz::pscript::BuildDefaultDevMode(ps_, name);
            Qzpf::SetProcessCoreKind(Qzpf::kCoreKindPostScript);
        }
        if (devmode_.empty()) return fail("no default DEVMODE");
        AppendPrivateBlock(description, printer);
        documentUsed_ = SameShape(document);
        if (documentUsed_) {
            devmode_ = document;
            CoreFromDevmode();
        }

        manager_ = makeManager_ ? makeManager_() : std::make_unique<Qzpf::CDeviceModelMgr>();
        if (uni_) manager_->SetCoreHelperUni(uni_);
        if (ps_) manager_->SetCoreHelperPS(psThrough_ ? psThrough_(ps_) : ps_);
        manager_->SetPublicDevmode(Devmode());
        manager_->SetPrinterHandle(printer);
        manager_->SetPrivateDevmode(PrivateBlock());
        manager_->SetPlugInDescription(description);
        if (FAILED(manager_->Initialize(1)))
            return fail("the device model manager cannot be set up");
        if (!documentUsed_) DefaultPrivateBlock();

        layout_ = std::make_unique<Qzpf::CLayoutHandler>();
        try {
            layout_->Init(description, manager_.get());
        } catch (const std::exception& e) {
            return fail(std::string("the layout cannot be read: ") + e.what());
        }
        data_ = std::make_unique<Qzpf::CDataMgr>();
        data_->SetDeviceModelMgr(manager_.get());
        data_->SetLayoutHandler(layout_.get());
        constraints_ = Qzpf::CreateCstHandler(description, manager_.get());
        if (constraints_) {
            constraints_->RefreshConstraintState();
            data_->SetCstHandler(constraints_.get());
        }
        resources_ = std::make_unique<Qzpf::CResourceHandler>(description->GetDirectory());
        data_->SetResourceHandler(resources_.get());
        if (!data_->IsSettingsLoaded()) data_->LoadSettings(printer, 4, true, false);
        return true;
    }

    Qzpf::CDeviceModelMgr& Manager() { return *manager_; }
    Qzpf::CDataMgr& Data() { return *data_; }
    // The constraint handler the data manager uses (null when none could be made).
    Qzpf::CCstHandler* Constraints() { return constraints_.get(); }
    DEVMODEW* Devmode() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
    DWORD DevmodeSize() const { return static_cast<DWORD>(devmode_.size()); }
    std::span<BYTE> PrivateBlock() {
        const int kind = ps_ ? Qzpf::kCoreKindPostScript : Qzpf::kCoreKindUnidrv;
        return Qzpf::FindPrivateDevmodeBytes(std::span<BYTE>(devmode_), kind);
    }

    // The DEVMODE to keep as the document's settings: the core driver's
    // current options written into its core part first.
    const std::vector<BYTE>& Document() {
        IPrintCoreHelper* helper = Helper();
        const PCSTR* names = nullptr;
        DWORD count = 0;
        if (helper && helper->EnumFeatures(&names, &count) == S_OK) {
            for (DWORD i = 0; i < count; ++i) {
                PCSTR option = nullptr;
                if (helper->GetOption(nullptr, 0, names[i], &option) != S_OK) continue;
                const PRINT_FEATURE_OPTION pair{names[i], option};
                DWORD written = 0, result = 0;
                helper->SetOptions(Devmode(), DevmodeSize(), FALSE, &pair, 1, &written, &result);
            }
        }
        return devmode_;
    }
    // True when Open took the kept document.
    bool DocumentUsed() const { return documentUsed_; }

  private:
    IPrintCoreHelper* Helper() const {
        if (uni_) return uni_;
        return ps_;
    }
    // A kept DEVMODE is taken only when its sizes are those of a fresh one.
    bool SameShape(const std::vector<BYTE>& document) const {
        if (document.size() != devmode_.size() || document.size() < sizeof(DEVMODEW)) return false;
        DEVMODEW kept, fresh;
        std::memcpy(&kept, document.data(), sizeof kept);
        std::memcpy(&fresh, devmode_.data(), sizeof fresh);
        return kept.dmSize == fresh.dmSize && kept.dmDriverExtra == fresh.dmDriverExtra;
    }
    // The core driver's own options are those of the DEVMODE it works on.
    void CoreFromDevmode() {
        IPrintCoreHelper* helper = Helper();
        const PCSTR* names = nullptr;
        DWORD count = 0;
        if (!helper || helper->EnumFeatures(&names, &count) != S_OK) return;
        for (DWORD i = 0; i < count; ++i) {
            PCSTR option = nullptr;
            if (helper->GetOption(Devmode(), DevmodeSize(), names[i], &option) != S_OK) continue;
            const PRINT_FEATURE_OPTION pair{names[i], option};
            DWORD written = 0, result = 0;
            helper->SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result);
        }
    }
    // A fresh DEVMODE holds the description's default of every setting its
    // private block keeps.
    void DefaultPrivateBlock() {
        std::vector<std::string> names;
        if (FAILED(manager_->GetFeatureNames(names))) return;
        for (const std::string& feature : names) {
            std::vector<std::string> kind, defaults;
            if (manager_->GetFeatureAttributeValues(feature, "*OEMDataType:", kind) != S_OK ||
                kind.empty() || kind[0] != "OEMDM_MUST")
                continue;
            if (manager_->GetFeatureAttributeValues(feature, "DefaultOption", defaults) == S_OK &&
                !defaults.empty())
                manager_->SetOption(feature, defaults[0]);
        }
    }
    // The private block after the core part, sized for the description's
    // DEVMODE-kept settings and rounded up to whole 32-bit words, as the
    // DEVMODE handler sizes it.
    void AppendPrivateBlock(Qzpf::CDeviceDescription_PlugIn* description, HANDLE printer) {
        Qzpf::CPrinterDriverSettings probe(description, printer, {});
        const DWORD blockSize =
            Qzpf::PrivateDevmodeBlockSize(probe.Store(Qzpf::kStoreDevmode).GetDataSize());
        const size_t at = devmode_.size();
        devmode_.resize(at + blockSize, 0);
        auto* pub = reinterpret_cast<DEVMODEW*>(devmode_.data());
        pub->dmDriverExtra = static_cast<WORD>(pub->dmDriverExtra + blockSize);
        Qzpf::InitPrivateDevmodeHeader(
            *reinterpret_cast<Qzpf::QzPrivateDevmode*>(devmode_.data() + at), blockSize);
    }

    std::function<std::unique_ptr<Qzpf::CDeviceModelMgr>()> makeManager_;
    std::function<IPrintCoreHelperPS*(IPrintCoreHelperPS*)> psThrough_;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
    std::vector<BYTE> devmode_;
    bool documentUsed_ = false;
    std::unique_ptr<Qzpf::CDeviceModelMgr> manager_;
    std::unique_ptr<Qzpf::CLayoutHandler> layout_;
    std::unique_ptr<Qzpf::CCstHandler> constraints_;
    std::unique_ptr<Qzpf::CResourceHandler> resources_;
    std::unique_ptr<Qzpf::CDataMgr> data_;
};

}  // namespace qztest
