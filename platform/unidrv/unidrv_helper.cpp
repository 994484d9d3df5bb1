#include "platform/unidrv/unidrv_helper.h"

#include "platform/com/core_helper_base.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"

namespace qz::unidrv {
namespace {

class UnidrvHelper final : public core::CoreHelperObject<IPrintCoreHelperUni> {
  public:
    UnidrvHelper(GpdFile gpd, std::vector<core::CoreFeature> features)
        : CoreHelperObject(IID_IPrintCoreHelperUni, core::kUnidrvCorePart, std::move(features)),
          gpd_(std::move(gpd)) {}
    const GpdFile& Gpd() const { return gpd_; }

    // As the Unidrv core does when a sheet closes with OK: the print quality
    // and y resolution follow the "*DPI:" of the chosen "Resolution", the
    // default source the "*OptionID:" of the chosen "InputBin" (the DMBIN
    // value an application and the plug-in's tray mapping read).
    void SyncOwnPublicFields(DEVMODEW* devmode, DWORD size) override {
        if (devmode == nullptr) return;
        auto chosen = [&](const char* feature) -> const GpdOption* {
            PCSTR option = nullptr;
            const GpdFeature* f = gpd_.FindFeature(feature);
            if (f == nullptr || DoGetOption(devmode, size, feature, &option) != S_OK ||
                option == nullptr)
                return nullptr;
            for (const GpdOption& o : f->options)
                if (o.name == option) return &o;
            return nullptr;
        };
        const size_t publicSize = devmode->dmSize;
        auto holds = [&](size_t offset, size_t bytes) { return offset + bytes <= publicSize; };
        const GpdOption* resolution = chosen("Resolution");
        if (resolution && resolution->dpi && resolution->dpi->first <= 0x7FFF &&
            resolution->dpi->second <= 0x7FFF &&
            holds(offsetof(DEVMODEW, dmYResolution), sizeof devmode->dmYResolution)) {
            devmode->dmPrintQuality = static_cast<SHORT>(resolution->dpi->first);
            devmode->dmYResolution = static_cast<SHORT>(resolution->dpi->second);
            devmode->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
        }
        const GpdOption* bin = chosen("InputBin");
        if (bin && bin->optionId && *bin->optionId <= 0x7FFF &&
            holds(offsetof(DEVMODEW, dmDefaultSource), sizeof devmode->dmDefaultSource)) {
            devmode->dmDefaultSource = static_cast<SHORT>(*bin->optionId);
            devmode->dmFields |= DM_DEFAULTSOURCE;
        }
    }

  private:
    ~UnidrvHelper() override = default;
    GpdFile gpd_;
};

std::vector<core::CoreFeature> FeatureTable(const GpdFile& gpd) {
    std::vector<core::CoreFeature> table;
    for (const GpdFeature& f : gpd.features) {
        core::CoreFeature& c = table.emplace_back();
        c.name = f.name;
        for (size_t i = 0; i < f.options.size(); ++i) {
            c.options.push_back(f.options[i].name);
            if (f.options[i].name == f.defaultOption) c.defaultOption = i;
        }
    }
    table.push_back({kMetafileSpooling, {"True", "False"}, 0, nullptr, {}});
    return table;
}

// What the reader accepts always makes a usable table: names are unique and not
// empty, every feature has options and a default among them, and the bounds fit.
static_assert(kMaxGpdFeatures + 1 <= core::kMaxCoreFeatures);
static_assert(kMaxGpdOptions <= core::kMaxCoreOptions);

UnidrvHelper* Ours(IPrintCoreHelperUni* helper) {
    return dynamic_cast<UnidrvHelper*>(helper);
}

}  // namespace

HRESULT CreateUnidrvCoreHelper(std::string_view gpdText, IPrintCoreHelperUni** helper,
                               std::string* error) {
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    auto read = ReadGpd(gpdText);
    if (auto* e = std::get_if<GpdError>(&read)) {
        if (error != nullptr) *error = "line " + std::to_string(e->line) + ": " + e->message;
        return E_INVALIDARG;
    }
    GpdFile& gpd = std::get<GpdFile>(read);
    std::vector<core::CoreFeature> table = FeatureTable(gpd);
    *helper = new UnidrvHelper(std::move(gpd), std::move(table));
    return S_OK;
}

HRESULT CreateUnidrvCoreHelperFromFile(std::u16string_view gpdPath, IPrintCoreHelperUni** helper,
                                       std::string* error) {
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    std::optional<std::string> text = ReadWholeFile(NativePath(gpdPath), kMaxGpdBytes);
    if (!text) {
        if (error != nullptr) *error = "the GPD file cannot be read or is larger than 4 MiB";
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return CreateUnidrvCoreHelper(*text, helper, error);
}

const GpdFile* GetGpdFile(IPrintCoreHelperUni* helper) {
    UnidrvHelper* ours = Ours(helper);
    return ours == nullptr ? nullptr : &ours->Gpd();
}

std::vector<BYTE> BuildDefaultDevMode(IPrintCoreHelperUni* helper,
                                      std::u16string_view printerName) {
    UnidrvHelper* ours = Ours(helper);
    if (ours == nullptr) return {};
    std::vector<BYTE> devmode = ours->BuildDefaultDevMode(printerName);
    // As the core's own defaults: the print quality and y resolution of the
    // default "Resolution", the default source of the default "InputBin".
    ours->SyncOwnPublicFields(reinterpret_cast<DEVMODEW*>(devmode.data()),
                              static_cast<DWORD>(devmode.size()));
    return devmode;
}

}  // namespace qz::unidrv
