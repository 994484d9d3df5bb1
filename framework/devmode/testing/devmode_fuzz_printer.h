// The printer of the DEVMODE fuzz targets (the handler's convert and merge,
// the merged-DEVMODE settings, the configuration plug-in's DevMode and job
// attributes) and of the test that makes their seed corpora from real
// DEVMODEs of both cores: one driver package with a description that has
// features of every store kind, keyword maps of both cores and locked
// features of a customized driver, a DEVMODE emulation section, and a small
// GPD and PPD for the core stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/devmode/testing/sync_description.h"
#include "framework/model/core_kind.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"
#include "testing/fuzz_work_dir.h"

namespace qztest {

inline constexpr char16_t kDevmodeFuzzPrinter[] = u"QZ Fuzz";

inline std::string DevmodeFuzzDescription() {
    std::string text =
        "*ModelID: 0x0803\n*CustomizedDriver: True\n*CapSupport_PSNEW_DRIVERCOLLATE: True\n";
    text += SyncFeatures();
    text += PickOneFeature("pfsst_DevicePF", "PRINTERDATA", {"Standard", "Brillen"}, "Brillen", 0);
    text += PickOneFeature("HardDisk", "PRINTERDATA", {"False", "True"}, "False", 0);
    text +=
        PickOneFeature("JobType", "OEMDM_MUST", {"NormalPrint", "SecurePrint"}, "NormalPrint", 16);
    text += PickOneFeature("MetafileSpool", "OEMDM_MUST", {"False", "True"}, "False", 39);
    text +=
        PickOneFeature("TrueTypeFont", "OEMDM_MUST",
                       {"UseTrueTypeFontReplacePrinterFont", "UseTrueTypeFont", "UsePrinterFont"},
                       "UseTrueTypeFontReplacePrinterFont", 30);
    text +=
        PickOneFeature("TTOption", "OEMDM_MUST", {"SubDev", "Bitmap", "Download"}, "SubDev", 29);
    text +=
        // Keyword maps of both cores.
        "*Feature: PaperSize\n{\n *GPDKeywordMap: PaperSize\n *PPDKeywordMap: PageSize\n"
        " *InputType: PickOne\n *DefaultOption: A4\n *DataType: WORD\n *OEMDataType: OEMDM_MUST\n"
        " *DMOrder: 2\n *DdmMap: 1\n"
        " *Option: A4\n {\n  *PPDKeywordMap: A4\n  *GPDKeywordMap: A4\n  *dmPaperSize: 9\n"
        "  *PageDimensions: (2100,2970)\n  *DdmMap: 9\n }\n"
        " *Option: Letter\n {\n  *PPDKeywordMap: Letter\n  *GPDKeywordMap: LETTER\n"
        "  *dmPaperSize: 1\n  *PageDimensions: (2159,2794)\n  *DdmMap: 1\n }\n}\n"
        "*Feature: Collate\n{\n *GPDKeywordMap: Collate\n *PPDKeywordMap: Collate\n"
        " *InputType: PickOne\n *DefaultOption: On\n *DataType: BOOL\n *OEMDataType: OEMDM_MUST\n"
        " *DMOrder: 9\n *Option: Off\n {\n  *Value: 0\n  *GPDKeywordMap: OFF\n"
        "  *PPDKeywordMap: False\n }\n *Option: On\n {\n  *Value: 1\n  *GPDKeywordMap: ON\n"
        "  *PPDKeywordMap: True\n }\n}\n"
        // A customized driver with locked colour, resolution and tray.
        "*Feature: ColorMode\n{\n *InputType: PickOne\n *DefaultOption: Mono\n"
        " *CustomizeFlag: NotChange\n *OEMDataType: PUBDM\n *Option: Mono\n *Option: Color\n}\n"
        "*Feature: DriverResolution\n{\n *InputType: PickOne\n *DefaultOption: dpi600\n"
        " *CustomizeFlag: NotChange\n *DataType: BYTE\n *OEMDataType: OEMDM_MUST\n *DMOrder: 50\n"
        " *Option: dpi300\n {\n  *Value: 0\n }\n *Option: dpi600\n {\n  *Value: 1\n }\n}\n"
        "*Feature: InputBin\n{\n *InputType: PickOne\n *DefaultOption: Tray1\n"
        " *CustomizeFlag: NotChange\n *GPDKeywordMap: InputBin\n *PPDKeywordMap: InputSlot\n"
        " *DataType: BYTE\n *OEMDataType: OEMDM_MUST\n *DMOrder: 51\n"
        " *Option: Auto\n {\n  *Value: 0\n  *DdmMap: 7\n  *GPDKeywordMap: AUTO\n"
        "  *PPDKeywordMap: Auto\n }\n"
        " *Option: Tray1\n {\n  *Value: 1\n  *DdmMap: 257\n  *GPDKeywordMap: TRAY1\n"
        "  *PPDKeywordMap: Tray1\n }\n}\n"
        // Values of the other stores.
        "*Feature: Mode\n{\n *DefaultOption: B\n *DataType: DWORD\n *OEMDataType: OEMDM_MUST\n"
        " *DMOrder: 1\n *Option: A\n {\n  *Value: 1\n }\n *Option: B\n {\n  *Value: 2\n }\n}\n"
        "*Feature: Text\n{\n *DefaultOption: \"t\"\n *DataType: STR(8)\n"
        " *OEMDataType: OEMDM_MUST\n *DMOrder: 3\n}\n"
        "*Feature: DocPropFileName\n{\n *DefaultOption: \"\"\n *DataType: STR(64)\n"
        " *OEMDataType: OEMDM_MUST\n *DMOrder: 4\n}\n"
        "*Feature: DocumentNote\n{\n *DefaultOption: \"\"\n *DataType: STR(16)\n"
        " *OEMDataType: OEMDM\n}\n"
        "*Feature: JobOwnerName\n{\n *DefaultOption: \"\"\n *DataType: STR(16)\n"
        " *OEMDataType: EXTERNAL\n *Featuretype: DOC_PROPERTY\n}\n"
        "*Feature: SettingName\n{\n *DefaultOption: \"\"\n *DataType: STR(32)\n"
        " *OEMDataType: TEMPORARY\n}\n"
        "*Feature: InstalledMemory\n{\n *InputType: PickOne\n *DefaultOption: 512MB\n"
        " *DataType: WORD\n *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_OPTIONS\n"
        " *Option: 256MB\n {\n  *Value: 0\n }\n *Option: 512MB\n {\n  *Value: 1\n }\n}\n"
        "*Feature: SnmpCommunity\n{\n *DefaultOption: \"public\"\n *DataType: STR(16)\n"
        " *OEMDataType: EXTERNAL_PRINTERDATA\n *FeatureProperty: DEVICE_COMMUNICATION\n}\n";
    return text;
}

inline constexpr char kDevmodeFuzzCfg[] =
    "[DME,1]\nfields.ORIENTATION=1\ncollate.merge=2\ncollate.COLLATE_TRUE=2\nbin.merge=1\n"
    "bin.WindowsValue=1\nmedia.merge=1\nmedia.WindowsValue=1\nresolution.mode=1\ncolor.mode=2\n"
    "[QZ_Fuzz]\nDuplex.default=duplex_short\n";

inline constexpr char kDevmodeFuzzGpd[] =
    "*GPDSpecVersion: \"1.0\"\n*GPDFileName: \"fuzz.gpd\"\n*ModelName: \"QZ Fuzz\"\n"
    "*MasterUnits: PAIR(1200, 1200)\n*PrinterType: PAGE\n*MaxCopies: 999\n"
    "*Feature: Orientation\n{\n    *DefaultOption: PORTRAIT\n    *Option: PORTRAIT\n"
    "    {\n        *Name: \"Portrait\"\n    }\n    *Option: LANDSCAPE_CC90\n"
    "    {\n        *Name: \"Landscape\"\n    }\n}\n"
    "*Feature: InputBin\n{\n    *DefaultOption: AUTO\n    *Option: AUTO\n    {\n"
    "        *OptionID: 7\n    }\n    *Option: TRAY1\n    {\n        *OptionID: 257\n    }\n}\n"
    "*Feature: PaperSize\n{\n    *DefaultOption: A4\n    *Option: A4\n    {\n"
    "        *PageDimensions: PAIR(9920, 14032)\n    }\n    *Option: LETTER\n    {\n"
    "        *PageDimensions: PAIR(10200, 13200)\n    }\n}\n"
    "*Feature: Collate\n{\n    *DefaultOption: ON\n    *Option: ON\n    {\n    }\n"
    "    *Option: OFF\n    {\n    }\n}\n";

inline constexpr char kDevmodeFuzzPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*ModelName: \"QZ Fuzz\"\n*NickName: \"QZ Fuzz\"\n"
    "*OpenUI *PageSize/Paper Size: PickOne\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*OpenUI *InputSlot/Paper Source: PickOne\n*DefaultInputSlot: Auto\n"
    "*InputSlot Auto/Auto: \"\"\n*InputSlot Tray1/Tray 1: \"\"\n*CloseUI: *InputSlot\n"
    "*OpenUI *Collate/Collate: Boolean\n*DefaultCollate: True\n*Collate True/On: \"\"\n"
    "*Collate False/Off: \"\"\n*CloseUI: *Collate\n";

// Writes the package to `package` and installs it on the current machine as
// "QZ Fuzz". False when a step fails.
inline bool InstallDevmodeFuzzPackage(const std::filesystem::path& package) {
    std::error_code ec;
    std::filesystem::create_directories(package, ec);
    if (ec) return false;
    std::ofstream(package / "driver.ini") << "[Driver]\nName=QZ Fuzz\n"
                                             "DependentFiles=fuzz.dqd,fuzz.cfg,fuzz.gpd,fuzz.ppd\n"
                                             "[Printer]\nName=QZ Fuzz\n";
    std::ofstream(package / "fuzz.dqd") << DevmodeFuzzDescription();
    std::ofstream(package / "fuzz.cfg") << kDevmodeFuzzCfg;
    std::ofstream(package / "fuzz.gpd") << kDevmodeFuzzGpd;
    std::ofstream(package / "fuzz.ppd") << kDevmodeFuzzPpd;
    qz::InstallDriverPackage(package);
    return true;
}

inline HANDLE OpenDevmodeFuzzPrinter(DWORD access = PRINTER_ALL_ACCESS) {
    std::u16string name = kDevmodeFuzzPrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE printer = nullptr;
    return OpenPrinterW(name.data(), &printer, &defaults) ? printer : nullptr;
}

// An application's DEVMODE as the spooler hands it over: the bytes cut or
// padded to dmSize + dmDriverExtra; empty when they cannot hold those words.
inline std::vector<BYTE> SpoolerDevmode(const uint8_t* data, size_t size) {
    std::vector<BYTE> devmode(data, data + size);
    if (devmode.size() < offsetof(DEVMODEW, dmFields))
        devmode.resize(offsetof(DEVMODEW, dmFields), 0);
    WORD dmSize = 0, extra = 0;
    std::memcpy(&dmSize, devmode.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);
    std::memcpy(&extra, devmode.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    devmode.resize(size_t{dmSize} + extra, 0);
    if (devmode.size() < offsetof(DEVMODEW, dmFields)) devmode.clear();
    return devmode;
}

// The core's own default DEVMODE of the printer (public part and core
// part) and, when asked, the core's helper (one reference for the caller).
inline std::vector<BYTE> FuzzCoreDevmode(int coreKind, IUnknown** helper = nullptr) {
    std::vector<BYTE> devmode;
    IUnknown* made = nullptr;
    if (coreKind == Qzpf::kCoreKindUnidrv) {
        IPrintCoreHelperUni* uni = nullptr;
        if (qz::unidrv::CreateUnidrvCoreHelper(kDevmodeFuzzGpd, &uni) != S_OK) std::abort();
        devmode = qz::unidrv::BuildDefaultDevMode(uni, kDevmodeFuzzPrinter);
        made = uni;
    } else {
        IPrintCoreHelperPS* ps = nullptr;
        if (qz::pscript::CreatePostScriptCoreHelper(kDevmodeFuzzPpd, &ps) != S_OK) std::abort();
        devmode = qz::pscript::BuildDefaultDevMode(ps, kDevmodeFuzzPrinter);
        made = ps;
    }
    if (devmode.size() < sizeof(DEVMODEW)) std::abort();
    if (helper)
        *helper = made;
    else
        made->Release();
    return devmode;
}

// For a fuzz target: a machine root of its own below MakeFuzzWorkDir(tag),
// writes without the disk flush, the package installed and the printer
// opened with full access. Aborts when a step fails (the target cannot run).
inline HANDLE InstallDevmodeFuzzPrinter(const char* tag) {
    const std::filesystem::path dir = MakeFuzzWorkDir(tag);
    if (dir.empty()) std::abort();
    qz::SetMachineRoot(dir / "machine");
    qz::SetDurableWrites(false);
    if (!InstallDevmodeFuzzPackage(dir / "package")) std::abort();
    HANDLE printer = OpenDevmodeFuzzPrinter();
    if (printer == nullptr) std::abort();
    return printer;
}

}  // namespace qztest
