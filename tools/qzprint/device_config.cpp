/*
 * Applies feature=option choices to a printer's settings, checks what a print job can carry of
 * them, and runs the retrieval of the device's configuration. The work goes through a
 * SettingsSession opened on the printer's description and, for a document, on its DEVMODE bytes
 * too. MakeDocument builds new bytes from the choices, reopens them in a second session and hands
 * them over once each choice is found there. JobCarriesChoices, PclXlLayoutOf, DocumentOption and
 * CarryCollation open such bytes to look up single options. ReadDeviceConfiguration works on the
 * printer's own settings: choices, retrieval, save, then a fresh session to compare.
 */
#include "tools/qzprint/device_config.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "config/core/bidi_exe.h"
#include "config/core/prop_sheet.h"
#include "config/options/option_services.h"
#include "config/printtime/adc_control.h"
#include "config/printtime/doc_prop_file.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/dqd_singleton.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/model/testing/settings_session.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "tools/common/conventions.h"
#include "tools/common/job_choices.h"
#include "tools/common/printer_document.h"
#include "tools/common/text_out.h"

namespace qzprint {
namespace {

// The storage kind that writes the document's settings file alone.
constexpr int kSaveDocumentFile = 6;

// The retrieval, with the status of its last run kept.
class Reading : public Qzpf::CADCInfomationControl {
  public:
    explicit Reading(Qzpf::IDataMgr* data) : CADCInfomationControl(nullptr, data) {}
    // The base class does the retrieval; the override only notes its status, which
    // ReadDeviceConfiguration needs after RunAndReport has returned.
    DWORD Retrieve(WORD mode, std::string& address) override {
        status = CADCInfomationControl::Retrieve(mode, address);
        return status;
    }
    // Starts as failed, so a run that ends before Retrieve is reached does not pass for a reading.
    DWORD status = Qzpf::kAdcFailed;
};

// A value is quoted and a missing one is not, so an option that really reads (none) shows as
// "(none)" with quotes and stays distinct from a setting that cannot be read.
// ReadDeviceConfiguration also compares these texts with each other, so both sides must come from
// here.
std::string SettingText(Qzpf::IDataMgr& data, const std::string& feature) {
    std::u16string option;
    if (FAILED(data.GetOptionW(feature, option))) return "(none)";
    return "\"" + qztools::Printable(qz::ToUtf8(option)) + "\"";
}

// The raw number follows the words in each case, since every status other than the two named ones
// reads as "failed" and only the number tells them apart.
std::string Outcome(DWORD status) {
    const std::string code = " (" + std::to_string(status) + ")";
    if (status == Qzpf::kAdcOk) return "done" + code;
    if (status == Qzpf::kAdcWarning) return "done with a warning" + code;
    return "failed" + code;
}

// Puts `fake` into the driver folder as `dll` when the folder has none.
bool InstallDevice(const std::string& dll, const std::filesystem::path& fake, std::string& error) {
    const std::filesystem::path target = qz::NativePath(std::u16string(qz::kDriverFolder)) / dll;
    std::error_code ec;
    // A DLL already in the folder wins and the fake is not looked at. The error_code overloads
    // report through ec instead of throwing; if the check itself fails, the code goes on as if the
    // file were absent.
    if (std::filesystem::exists(target, ec)) return true;
    if (fake.empty() || !std::filesystem::is_regular_file(fake, ec)) {
        error = "no " + dll + " in the driver folder" +
                (fake.empty() ? std::string() : " nor a fake device at " + fake.string());
        return false;
    }
    // Its result is not tested here: without the folder the copy below fails and supplies the
    // message.
    std::filesystem::create_directories(target.parent_path(), ec);
    if (!std::filesystem::copy_file(fake, target, ec)) {
        error = dll + " cannot be put into the driver folder: " + ec.message();
        return false;
    }
    return true;
}

// The printer's description, or nullptr with the reason in `error`.
Qzpf::CDeviceDescription_PlugIn_bin* ReadDescription(HANDLE printer, std::string& error) {
    // GetDescription can fail in two ways, by a null result or by an exception. Both end as
    // nullptr with a reason, so callers need a single test.
    try {
        if (auto* description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer))
            return description;
        error = "the printer's description cannot be read";
        return nullptr;
    } catch (const std::exception& e) {
        error = std::string("the printer's description cannot be read: ") + e.what();
        return nullptr;
    }
}

// The sheets across and down of a "PosterMode" the Unidrv core lays for a
// PCL printer (1: none it lays).
int PosterTilesOf(const std::string& mode) {
    static const std::map<std::string, int> kTiles = {{"2x2", 2}, {"3x3", 3}, {"4x4", 4}};
    const auto tiles = kTiles.find(mode);
    // "3x3" gives 3, while "2x1" or an empty mode is not in the table and gives 1.
    // JobCarriesChoices relies on that 1 to refuse a poster.
    return tiles != kTiles.end() ? tiles->second : 1;
}

}  // namespace

// Opens the session on the printer's own settings; no document is handed over. The session is the
// caller's and may be used only after a true result.
bool OpenSession(HANDLE printer, qztest::SettingsSession& session, std::string& error,
                 bool postScript) {
    Qzpf::CDeviceDescription_PlugIn_bin* description = ReadDescription(printer, error);
    if (!description) return false;
    return session.Open(printer, description,
                        postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv,
                        &error);
}

// Makes the choices one by one in the order given, so each is checked against the settings the
// earlier ones left. The first failure stops the loop, and the choices made before it stay in the
// session; there is no rollback. Each choice is read back only right after it is set, so a later
// one may still change it, which is why MakeDocument checks them all again at the end.
bool MakeChoices(qztest::SettingsSession& session, const Choices& choices, std::string& error,
                 int* status) {
    Qzpf::CDataMgr& data = session.Data();
    std::vector<std::string> names;
    data.GetFeatureNames(names);
    auto fail = [&](int code, const std::string& why) {
        // The status pointer is optional: ReadDeviceConfiguration leaves it out and reports each
        // failure here as refused.
        if (status) *status = code;
        error = why;
        return false;
    };
    for (const auto& [feature, option] : choices) {
        if (std::find(names.begin(), names.end(), feature) == names.end())
            return fail(qztools::kExitNotFound, qztools::UnknownName("feature", feature, names));
        const qztools::FeatureShape shape = qztools::ShapeOf(session.Manager(), data, feature);
        // An unknown option counts as not found, any other misfit as refused. For a "Text" feature
        // the message also names the feature and the value before the reason.
        if (const qztools::ChoiceCheck check =
                qztools::CheckChoice(session.Manager(), feature, option, shape);
            check.fit != qztools::ChoiceFit::Taken)
            return fail(check.fit == qztools::ChoiceFit::NotAnOption ? qztools::kExitNotFound
                                                                     : qztools::kExitRefused,
                        shape.inputType == "Text"
                            ? "the printer does not take " + feature + "=" +
                                  qztools::Printable(option) + ": " + check.reason
                            : check.reason);
        std::string current;
        if (!data.ChangeOptionWithCaption(feature, option, session.Constraints(), nullptr))
            return fail(qztools::kExitRefused, "the printer does not take " + feature + "=" +
                                                   option + ": its rules do not allow it");
        // A change that reports success may still have been overridden by the printer's rules. If
        // "A4" was asked for and the setting now reads "Letter", the choice is refused and the
        // message names "Letter".
        if (data.GetOption(feature, current) != S_OK ||
            !qztools::SameChoice(shape, option, current))
            return fail(qztools::kExitRefused, "the printer does not take " + feature + "=" +
                                                   option + ": its rules set " + feature + " to " +
                                                   qztools::Printable(current));
    }
    return true;
}

// Opens the document in a session of its own and looks for settings that the chosen core cannot
// put into a job. The first one found is refused with its feature and value.
bool JobCarriesChoices(HANDLE printer, const std::vector<BYTE>& document, bool postScript,
                       std::string& error, int& status) {
    // Stands for the failures before the settings can be judged; refuse() changes it to refused.
    // The status has a meaning only with a false result.
    status = qztools::kExitBroken;
    if (document.size() < sizeof(DEVMODEW)) {
        error = "the document's DEVMODE is too short";
        return false;
    }
    Qzpf::CDeviceDescription_PlugIn_bin* description = ReadDescription(printer, error);
    if (!description) return false;
    qztest::SettingsSession session([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    if (!session.Open(printer, description,
                      postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv,
                      &error, document))
        return false;
    // A feature that cannot be read gives an empty string, which matches none of the values tested
    // below, so a printer without that feature is not refused for it.
    auto option = [&](const char* feature) {
        std::string value;
        return session.Data().GetOption(feature, value) == S_OK ? value : std::string();
    };
    auto refuse = [&](const std::string& feature, const std::string& why) {
        error = feature + "=" + option(feature.c_str()) + " is not made on " + why;
        status = qztools::kExitRefused;
        return false;
    };
    if (postScript) {
        // The PostScript job header offsets the output per page and per
        // collated copy only.
        const std::string offset = option("OffsetStacking");
        if (offset == "OffsetPerJob" || offset == "OffsetPerSet")
            return refuse("OffsetStacking",
                          "the PostScript core: its job header offsets the output per page and "
                          "per collated copy only");
        return true;
    }
    // The checks below hold for PCL output alone. A printer with no PDLKind reads as empty here
    // and passes as well.
    if (option("PDLKind") != "PCL") return true;
    // A PCL printer's pages go out as the PCL XL stream the Unidrv core
    // writes of the pages the application drew: it lays them on sheets,
    // makes posters of 2 x 2, 3 x 3 and 4 x 4 sheets and names their tray.
    if (option("PageLayout") == "Poster" && PosterTilesOf(option("PosterMode")) == 1)
        return refuse("PosterMode", "a PCL printer: its posters are 2x2, 3x3 or 4x4 sheets");
    // The cast relies on the size check at the top: the buffer holds at least a whole DEVMODEW.
    const auto* dm = reinterpret_cast<const DEVMODEW*>(document.data());
    // The automatic source passes without a lookup, as it asks for no particular tray. For other
    // sources a negative answer means that PCL XL has no number for it.
    if (dm->dmDefaultSource != DMBIN_AUTO && qz::unidrv::PclXlMediaSource(dm->dmDefaultSource) < 0)
        return refuse("InputBin", "a PCL printer: PCL XL names no such paper source");
    return true;
}

// Translates the document's options into the layout for the Unidrv core. It reports no errors: if
// the description, the DEVMODE or the session fails, the caller gets the default layout. An option
// missing from the tables below likewise leaves its field at the default.
qz::unidrv::PclXlLayout PclXlLayoutOf(HANDLE printer, const std::vector<BYTE>& document) {
    qz::unidrv::PclXlLayout layout;
    std::string error;
    Qzpf::CDeviceDescription_PlugIn_bin* description = ReadDescription(printer, error);
    if (!description || document.size() < sizeof(DEVMODEW)) return layout;
    qztest::SettingsSession session([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    if (!session.Open(printer, description, qztest::SessionCore::Unidrv, &error, document))
        return layout;
    auto option = [&](const char* feature) {
        std::string value;
        return session.Data().GetOption(feature, value) == S_OK ? value : std::string();
    };
    static const std::map<std::string, int> kPerSheet = {
        {"2Up", 2}, {"4Up", 4}, {"6Up", 6}, {"9Up", 9}, {"16Up", 16}};
    // The option is first brought to the keyword form the table uses. A result of "4Up" gives 4
    // pages per sheet; a keyword not listed leaves perSheet alone.
    const auto nup = kPerSheet.find(Qzpf::NupKeyword(option("MultipleUp")));
    if (nup != kPerSheet.end()) layout.perSheet = nup->second;
    static const std::map<std::string, std::string> kOrder = {{"Regular_Horz", "RightThenDown"},
                                                              {"Converse_Horz", "LeftThenDown"},
                                                              {"Regular_Vert", "DownThenRight"},
                                                              {"Converse_Vert", "DownThenLeft"}};
    const auto order = kOrder.find(option("ImageOrder"));
    if (order != kOrder.end()) layout.order = order->second;
    layout.booklet = option("PageLayout") == "Booklet";
    layout.reverse = option("ReverseOrder") == "On";
    // Copies are repeated here only if collation is not off and the device does not collate
    // itself. Collate "On" with DeviceCollate "False" gives true, and DeviceCollate "True" gives
    // false. A missing Collate reads as empty, which is not "Off", and so counts as collated.
    layout.repeatCopies = option("Collate") != "Off" && option("DeviceCollate") != "True";
    // PosterMode counts only while PageLayout is "Poster"; a mode left over under another layout
    // must not spread the pages over several sheets.
    if (option("PageLayout") == "Poster") layout.poster = PosterTilesOf(option("PosterMode"));
    return layout;
}

// Reads one option out of a document. An empty result can mean a failure or an option that is
// itself empty; the reason is dropped, so callers cannot tell the two apart.
std::string DocumentOption(HANDLE printer, const std::vector<BYTE>& document, bool postScript,
                           const char* feature) {
    std::string error, value;
    Qzpf::CDeviceDescription_PlugIn_bin* description = ReadDescription(printer, error);
    if (!description || document.size() < sizeof(DEVMODEW)) return {};
    qztest::SettingsSession session([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    // The order of the two tests matters: the option is read only from a session that did open.
    if (!session.Open(printer, description,
                      postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv,
                      &error, document) ||
        session.Data().GetOption(feature, value) != S_OK)
        return {};
    return value;
}

// Copies the document's "Collate" setting into the public dmCollate field of the same DEVMODE,
// changing the caller's bytes in place. False is returned only when the bytes are too short or
// cannot be opened.
bool CarryCollation(HANDLE printer, std::vector<BYTE>& devmode, std::string& error) {
    if (devmode.size() < sizeof(DEVMODEW)) {
        error = "the PostScript DEVMODE is too short";
        return false;
    }
    std::string collate;
    {
        Qzpf::CDeviceDescription_PlugIn_bin* description = ReadDescription(printer, error);
        if (!description) return false;
        qztest::SettingsSession session(
            [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
        if (!session.Open(printer, description, qztest::SessionCore::PostScript, &error, devmode))
            return false;
        // A printer without this feature is no error: the DEVMODE stays as it came. The same holds
        // below for a value other than "On" or "Off".
        if (session.Data().GetOption("Collate", collate) != S_OK) return true;
    }
    if (collate != "On" && collate != "Off") return true;
    // The session has ended with its block, so the bytes are changed only after it is done with
    // them.
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    dm->dmCollate = collate == "On" ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    // The dmFields bit marks dmCollate as set; without it a reader of the DEVMODE may ignore the
    // value.
    dm->dmFields |= DM_COLLATE;
    return true;
}

namespace {

// True when one of `choices` is of a setting the description keeps with the
// document in its settings file (the "OEMDM" store).
bool KeptInDocumentFile(Qzpf::IDeviceModelMgr& manager, const Choices& choices) {
    for (const auto& [feature, option] : choices) {
        // A new list for each feature, so an answer for one cannot be taken for the next. Only the
        // first value names the store.
        std::vector<std::string> store;
        if (manager.GetFeatureAttributeValues(feature, "*OEMDataType:", store) == S_OK &&
            !store.empty() && store[0] == "OEMDM")
            return true;
    }
    return false;
}

// Gives the document of `session` a settings file of its own and writes
// into it what the description keeps there; the file's name, or empty when
// none could be made. Every value is read first: the values the document's
// earlier file held are carried into the new one.
std::u16string WriteRunFile(HANDLE printer, qztest::SettingsSession& session) {
    session.Manager().GetCurrentSettings();
    const std::u16string made = Qzpf::CDocPropFile(printer).CreateTempFile(printer, nullptr);
    if (made.empty()) return {};
    // The document has to name the new file before the settings are saved, and the name itself
    // travels in the session's document.
    if (session.Data().SetOption("DocPropFileName", qz::ToUtf8(made)) != S_OK ||
        !session.Data().SaveSettings(printer, kSaveDocumentFile)) {
        // If either step fails, the file just created is removed, so an empty result leaves none
        // behind. On success the file stays, and its name goes out through MakeDocument's runFile.
        DeleteFileW(made.c_str());
        return {};
    }
    return made;
}

}  // namespace

// Turns the document and the choices into a new document. Three states are kept apart: `document`
// as the caller gave it, `opened` as the session took it before the choices, and `made` with the
// choices in it. The caller's document is replaced only at the very end. runFile can already be
// named when a later step fails, so the caller has to look at it after either result.
bool MakeDocument(HANDLE printer, const Choices& choices, std::vector<BYTE>& document,
                  std::string& error, int& status, std::u16string& runFile, bool postScript) {
    runFile.clear();
    status = qztools::kExitBroken;
    Qzpf::CDeviceDescription_PlugIn_bin* description = nullptr;
    try {
        description = Qzpf::CDQDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception& e) {
        error = std::string("the printer's description cannot be read: ") + e.what();
        return false;
    }
    const qztest::SessionCore kind =
        postScript ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv;
    qztest::SettingsSession session([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    if (!session.Open(printer, description, kind, &error, document)) return false;
    // Open can succeed without using the bytes it was given. Going on would then put the choices
    // on settings other than the caller's.
    if (!session.DocumentUsed()) {
        error = "the document's DEVMODE does not have the printer's shape";
        return false;
    }
    // Has to be copied before the choices are made: it is the state that later shows which core
    // options they changed.
    const std::vector<BYTE> opened = session.Document();
    if (!MakeChoices(session, choices, error, &status)) return false;
    // Comes before `made` is taken, so that the new file's name is part of it. An empty name is
    // not an error yet; the read-back below refuses a choice that was not kept.
    if (KeptInDocumentFile(session.Manager(), choices)) runFile = WriteRunFile(printer, session);
    // The public fields follow the settings, as the property pages leave them.
    Qzpf::CModifyDevmode(&session.Manager(), nullptr).SyncPublicFromPrivate();
    std::vector<BYTE> made = session.Document();
    qztools::CoreDriver core;
    if (!core.Open(printer, postScript, error)) return false;
    // The core's options the choices did not change stay the document's own.
    IPrintCoreHelper* helper = core.Helper();
    const PCSTR* features = nullptr;
    DWORD count = 0;
    auto dm = [](std::vector<BYTE>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); };
    std::vector<BYTE> before = opened;
    // Without a helper or a feature list this step is skipped, and `made` keeps the core options
    // the session gave it.
    if (helper && helper->EnumFeatures(&features, &count) == S_OK) {
        // The helper's answers last only until its next call: each is copied.
        const std::vector<std::string> names(features, features + count);
        auto option = [&](std::vector<BYTE>& bytes, const std::string& feature, std::string& out) {
            PCSTR answer = nullptr;
            if (helper->GetOption(dm(bytes), static_cast<DWORD>(bytes.size()), feature.c_str(),
                                  &answer) != S_OK ||
                !answer)
                return false;
            out = answer;
            return true;
        };
        for (const std::string& feature : names) {
            std::string was, now, own;
            // Only options that are the same before and after the choices are put back. With "A"
            // in `opened`, "A" in `made` and "B" in the caller's document, "B" is written. With
            // "A" and then "C", a choice or its rules made the change, and "C" stays. A feature
            // that one of the three cannot answer is left alone.
            if (!option(before, feature, was) || !option(made, feature, now) ||
                !option(document, feature, own) || was != now)
                continue;
            // The pair only points into `feature` and `own`, so both must live until SetOptions
            // returns.
            const PRINT_FEATURE_OPTION pair{feature.c_str(), own.c_str()};
            DWORD written = 0, result = 0;
            helper->SetOptions(dm(made), static_cast<DWORD>(made.size()), FALSE, &pair, 1, &written,
                               &result);
        }
    }
    // Runs after the options are put back, so that the public fields are matched to the final
    // bytes and not to an earlier state.
    core.SyncPublicFields(made);
    // A choice counts when the DEVMODE holds it: read back as the print
    // path reads the document.
    qztest::SettingsSession again([] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    // A new session on the finished bytes sees only what they really carry; the first one still
    // holds the choices in memory and would confirm them all.
    if (!again.Open(printer, description, kind, &error, made)) return false;
    for (const auto& [feature, option] : choices) {
        std::string kept;
        if (again.Data().GetOption(feature, kept) == S_OK &&
            qztools::SameChoice(qztools::ShapeOf(again.Manager(), again.Data(), feature), option,
                                kept))
            continue;
        std::vector<std::string> store;
        // The result is not tested: if the store is unknown the list stays empty, and the message
        // says "nowhere".
        session.Manager().GetFeatureAttributeValues(feature, "*OEMDataType:", store);
        status = qztools::kExitRefused;
        // Where the printer keeps it instead, in the user's words.
        std::string where = "nowhere";
        if (!store.empty() && store[0] == "OEMDM")
            where = "in the document's settings file (its \"OEMDM\" store), which cannot be made";
        else if (!store.empty() && store[0] == "TEMPORARY")
            where =
                "only while its settings are open (its \"TEMPORARY\" store), never with a "
                "document";
        else if (!store.empty())
            where = "in its \"" + store[0] + "\" store, not in the DEVMODE";
        error = feature + "=" + option + " is not kept in the document: the printer keeps " +
                feature + " " + where;
        return false;
    }
    // The only place where the caller's document changes, reached after each choice has been found
    // again.
    document = std::move(made);
    status = qztools::kExitDone;
    return true;
}

// Makes the choices, has the device read, saves the result and checks in a second session that it
// was kept. The listing grows along the way and is returned on failure too, so it shows how far
// the run came. The exit code is set only by a failure.
DeviceReading ReadDeviceConfiguration(HANDLE printer, const std::u16string& printerName,
                                      const Choices& choices,
                                      const std::filesystem::path& fakeDevice) {
    DeviceReading out;
    auto fail = [&](int code, const std::string& why) {
        out.exitCode = code;
        out.error = why;
        return out;
    };
    std::vector<std::string> features;  // in the order listed
    std::map<std::string, std::string> before, worked;
    {
        // The block ends this session before the settings are opened again below, so that the
        // comparison reads saved values and not this session's own.
        auto session = std::make_unique<qztest::SettingsSession>();
        std::string error;
        if (!OpenSession(printer, *session, error)) return fail(qztools::kExitBroken, error);
        Qzpf::CDataMgr& data = session->Data();
        std::string dll;
        if (FAILED(data.GetGlobalAttributeString("*DriverADCDLL:", dll)) || dll.empty())
            return fail(qztools::kExitNotFound, "the printer names no device-configuration DLL");
        // The name is appended to the driver folder's path in InstallDevice, so one with folders
        // in it could point elsewhere.
        if (!Qzpf::IsPlainFileName(dll))
            return fail(qztools::kExitBroken, "the device-configuration DLL \"" +
                                                  qztools::Printable(dll) +
                                                  "\" is not a file name of the driver folder");
        if (!InstallDevice(dll, fakeDevice, error)) return fail(qztools::kExitNotFound, error);
        // Made before the switch is tested, so a choice can itself turn device communication on
        // for this run.
        if (!MakeChoices(*session, choices, error)) return fail(qztools::kExitRefused, error);

        std::u16string query;
        const bool hasSwitch = SUCCEEDED(Qzpf::GetBidiQueryName(&data, query)) && !query.empty();
        const std::string switchName = hasSwitch ? qz::ToUtf8(query) : std::string();
        out.listing =
            "Device configuration of " + qz::ToUtf8(printerName) + " through " + dll + "\n";
        if (!hasSwitch)
            return fail(qztools::kExitRefused, "the printer has no device-communication switch");
        out.listing += "  " + switchName + ": " + SettingText(data, switchName) + "\n";
        if (!Qzpf::IsDeviceCommunicationEnabled(&data))
            return fail(qztools::kExitRefused,
                        "device communication is off (--set " + switchName + "=On switches it on)");

        std::vector<std::string> rules;
        data.GetOptionNames("InstallableOptionList", rules, 0);
        // The device's address and community name where the printer keeps
        // them, then the installed options of the rules.
        std::string present;
        // The value is not used; the call only finds out whether the printer has the setting, so
        // that absent ones are not listed.
        for (const char* kept : {"NetworkAddress", "CommunityName"})
            if (SUCCEEDED(data.GetOption(kept, present))) features.push_back(kept);
        features.insert(features.end(), rules.begin(), rules.end());
        // Has to be taken before the retrieval runs, which may change these settings.
        for (const std::string& f : features) before[f] = SettingText(data, f);

        Reading reading(&data);
        reading.RunAndReport();
        out.listing += "  reading: " + Outcome(reading.status) + "\n";
        out.listing += "  ADCResult: " + SettingText(data, "ADCResult") + "\n";
        // Adds features the device answered for that are not listed yet. The emplace succeeds only
        // for a new name, so none is listed twice, and such a feature shows an empty text as its
        // earlier value.
        for (const auto& [feature, option] : reading.Results())
            if (before.emplace(feature, "").second) features.push_back(feature);
        for (const std::string& f : features) worked[f] = SettingText(data, f);
        // Tested after the status and ADCResult are in the listing, so a failed reading still
        // shows them. Nothing is saved in that case.
        if (!Qzpf::AdcSucceeded(reading.status))
            return fail(qztools::kExitNoAnswer, "the device does not answer");
        // Without this save the values read would end with the session, and the comparison below
        // would find the old ones.
        if (!data.SaveSettings(printer, Qzpf::kCallerPrinterProperties))
            return fail(qztools::kExitRefused, "the printer's settings do not keep the reading");
    }
    // Read back the way the next session over the printer finds them.
    qztest::SettingsSession again;
    std::string error;
    if (!OpenSession(printer, again, error)) return fail(qztools::kExitBroken, error);
    out.listing += "The device's answers (before -> read; kept)\n";
    for (const std::string& f : features) {
        const std::string kept = SettingText(again.Data(), f);
        out.listing += "  " + f + ": " + before[f] + " -> " + worked[f] + "; kept " + kept + "\n";
        // Both texts come from SettingText, so a setting missing both times compares equal as
        // (none). The line is added to the listing before the test, so the lost setting shows with
        // its three values.
        if (kept != worked[f])
            return fail(qztools::kExitRefused, "the printer's settings lost " + f);
    }
    return out;
}

}  // namespace qzprint
