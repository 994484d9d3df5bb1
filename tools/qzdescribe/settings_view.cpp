/*
 * Reads and changes a printer's settings for one driver core and turns the results into text or
 * JSON. A session is built on the document as the configuration plug-in hands it over; Open must
 * succeed before Change or Features, since both use the session without testing for it. Change
 * tries the requested settings in memory, saves once if at least one took hold, then opens a
 * second session to see what was really stored and corrects the outcomes by it. Features takes a
 * snapshot of the session, and the formatters work only on such snapshots and on change results,
 * so they never touch the printer.
 */
#include "tools/qzdescribe/settings_view.h"

#include "config/printtime/doc_prop_file.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/devmode/modify_devmode.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/file_helpers.h"
#include "platform/base/text.h"
#include "platform/user/message_box_seams.h"
#include "tools/common/conventions.h"
#include "tools/common/job_choices.h"
#include "tools/common/printer_document.h"
#include "tools/common/text_out.h"

namespace qzdescribe {
namespace {

using qztools::JsonString;
using qztools::Printable;

// Storage kinds of a save, as the settings pages use them.
constexpr int kSavePrinterProperties = 0;
constexpr int kSaveDocument = 3;
constexpr int kSavePopup = 4;

// What a constraint state means for the user of the settings pages.
const char* StateText(LONG state) {
    switch (state) {
        case Qzpf::kCstSilentChange:
            return "changes others silently";
        case Qzpf::kCstChange:
            return "changes others";
        case Qzpf::kCstSelectionChange:
            return "asks first, can be silenced";
        case Qzpf::kCstSelection:
            return "asks first";
        case Qzpf::kCstMarked:
            return "marked";
        case Qzpf::kCstNotAllow:
            return "not allowed";
        case Qzpf::kCstShow:
            return "shown only";
        case Qzpf::kCstChecked:
            return "checked";
        case Qzpf::kCstDimOut:
            return "dimmed";
        case Qzpf::kCstHide:
            return "hidden";
        // A state not listed here gives an empty text, which SettingsText leaves out as if the
        // feature or option had no state.
        default:
            return "";
    }
}

// Gives only the first value of an attribute. A failed query, an attribute that is not there and
// an empty first value all come back as an empty string, so callers that test for emptiness cannot
// tell these apart.
std::string Attribute(Qzpf::IDeviceModelMgr& manager, const std::string& feature,
                      const char* keyword) {
    std::vector<std::string> values;
    if (manager.GetFeatureAttributeValues(feature, keyword, values) != S_OK || values.empty())
        return {};
    return values[0];
}

// Decides whether a change also needs the printer's own store and the rights to administer it. The
// two PRINTERDATA kinds are enough alone; "EXTERNAL" counts only together with the feature type
// "PRINTER_PROPERTY", so an "EXTERNAL" feature of another type is not a printer property.
bool IsPrinterProperty(Qzpf::IDeviceModelMgr& manager, const std::string& feature) {
    const std::string kind = Attribute(manager, feature, "*OEMDataType:");
    return kind == "PRINTERDATA" || kind == "EXTERNAL_PRINTERDATA" ||
           (kind == "EXTERNAL" &&
            Attribute(manager, feature, "*Featuretype:") == "PRINTER_PROPERTY");
}

// The document's own settings file ("DocPropFileName"), which keeps what the
// description keeps with each document (its "OEMDM" store): the file the
// document names when it is there, else a new one, as the settings pages'
// OK gives an application's document one. False when the document has none.
bool KeepDocumentFile(Qzpf::CDataMgr& data, HANDLE printer) {
    // A name already set is reused only if it passes the path check and the file exists; failing
    // either, a new file is made and its name replaces the old one in the settings.
    std::u16string name;
    if (data.GetOptionW("DocPropFileName", name) == S_OK && !name.empty() &&
        Qzpf::IsAllowedDocumentSettingsPath(name) && Qzpf::PathExists(name.c_str()))
        return true;
    const std::u16string made = Qzpf::CDocPropFile(printer).CreateTempFile(printer, nullptr);
    return !made.empty() && data.SetOption("DocPropFileName", qz::ToUtf8(made)) == S_OK;
}

}  // namespace

// Replaces the session held so far. On failure the session is null and error says why, so no other
// method may be called then.
bool PrinterSession::Open(std::string& error) {
    session_ = NewSession(error);
    return session_ != nullptr;
}

// Builds a session from the printer's stored document without touching session_. Open uses it for
// the working session and Change for its read-back, which must not see values that exist only in
// the working session's memory.
std::unique_ptr<qztest::SettingsSession> PrinterSession::NewSession(std::string& error) {
    // The document as the core hands it to the configuration plug-in.
    qztools::CoreDriver core;
    // Declared outside the block because the session takes it after the plug-in is gone. The core
    // object is outside too, and so outlives the plug-in that was loaded with it.
    std::vector<BYTE> document;
    {
        qz::OemUIPlugIn plugin(postScript_ ? qz::core::kPostScriptCorePart
                                           : qz::core::kUnidrvCorePart);
        if (!core.Open(printer_, postScript_, error) ||
            !qztools::LoadConfigPlugIn(plugin, core, {}, error) ||
            !qztools::OpenDocument(plugin, printer_, printerName_, core, document, error))
            return nullptr;
    }
    auto session = std::make_unique<qztest::SettingsSession>(
        [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
    std::string why;
    if (!session->Open(printer_, description_,
                       postScript_ ? qztest::SessionCore::PostScript : qztest::SessionCore::Unidrv,
                       &why, document)) {
        error = std::string(Title()) + ": " + why;
        return nullptr;
    }
    // Opening can succeed without the document having been taken up. Such a session is turned down
    // here, as its values would not be those of the printer's document.
    if (!session->DocumentUsed()) {
        error = std::string(Title()) +
                ": the configuration plug-in's DEVMODE does not have the size of the settings' "
                "layout";
        return nullptr;
    }
    return session;
}

// Appends one result for each requested change and returns false only when saving fails; refused
// or unknown settings still return true, so the caller must look at the outcomes. The error string
// must be empty on entry, because any text in it counts as a failed save. Changes are applied in
// order, and one that is turned down does not stop the later ones.
bool PrinterSession::Change(const std::vector<SettingChange>& changes,
                            std::vector<ChangeResult>& results, std::string& error) {
    Qzpf::CDataMgr& data = session_->Data();
    std::vector<std::string> names;
    data.GetFeatureNames(names);
    bool printerProperty = false;
    for (const SettingChange& change : changes) {
        ChangeResult r;
        r.change = change;
        const bool known = std::find(names.begin(), names.end(), change.feature) != names.end();
        if (!known) {
            r.outcome = Outcome::NotFound;
            r.reason = qztools::UnknownName("feature", change.feature, names);
            r.notFound = "the printer has no setting \"" + Printable(change.feature) + "\"";
            if (const std::string close = qztools::ClosestName(change.feature, names);
                !close.empty())
                r.notFound += "; did you mean \"" + close + "\"?";
            results.push_back(std::move(r));
            continue;
        }
        r.secret = !Attribute(session_->Manager(), change.feature, "*Security:").empty();
        const qztools::FeatureShape shape =
            qztools::ShapeOf(session_->Manager(), data, change.feature);
        // The value is checked against the feature's shape before anything is changed. A value
        // that is not an option becomes NotFound and gets the extra notFound text; any other
        // misfit becomes Refused with just the checker's reason.
        if (const qztools::ChoiceCheck check =
                qztools::CheckChoice(session_->Manager(), change.feature, change.option, shape);
            check.fit != qztools::ChoiceFit::Taken) {
            r.outcome =
                check.fit == qztools::ChoiceFit::NotAnOption ? Outcome::NotFound : Outcome::Refused;
            r.reason = check.reason;
            if (r.outcome == Outcome::NotFound)
                r.notFound = "\"" + Printable(change.option) + "\" is not one of " +
                             change.feature + "'s options (" + qztools::NameList(shape.options) +
                             ")";
            results.push_back(std::move(r));
            continue;
        }
        // Taken before the change so that side effects on other features can be found by comparing
        // with the settings afterwards.
        const auto before = session_->Manager().GetCurrentSettings();
        // Empties the message box log, so that the questions read below belong to this change and
        // not to an earlier one.
        qz::ResetMessageBoxes();
        const bool made = data.ChangeOptionWithCaption(change.feature, change.option,
                                                       session_->Constraints(), nullptr);
        // A successful call is not proof enough: the constraint rules may have settled on another
        // value. The setting counts as set only if reading it back gives the same choice, compared
        // by the feature's shape and not as plain text.
        std::string current;
        const bool set = made && data.GetOption(change.feature, current) == S_OK &&
                         qztools::SameChoice(shape, change.option, current);
        for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) {
            const std::string question = qztools::OneLine(qz::ToUtf8(box.text));
            // Gives lines such as "Caption": question -> Yes. The numbers are the Windows message
            // box results IDOK (1), IDYES (6) and IDNO (7); anything else is shown as Cancel.
            r.asked.push_back("\"" + qz::ToUtf8(box.caption) + "\": " + question + " -> " +
                              (box.suppressed ? "not shown again, " : "") +
                              (box.result == 1   ? "OK"
                               : box.result == 6 ? "Yes"
                               : box.result == 7 ? "No"
                                                 : "Cancel"));
        }
        const auto after = session_->Manager().GetCurrentSettings();
        // Lists the other features that moved along with this one. If Duplex went from
        // DuplexLongEdge to None, the entry is "Duplex=None (was DuplexLongEdge)"; a feature that
        // had no value before is listed without the "was" part. One that is gone afterwards is not
        // listed.
        if (before && after) {
            for (const auto& [feature, option] : *after) {
                if (feature == change.feature) continue;
                const auto was = before->find(feature);
                if (was == before->end() || was->second != option)
                    r.withIt.push_back(feature + "=" + option +
                                       (was == before->end() ? "" : " (was " + was->second + ")"));
            }
        }
        if (set) {
            r.outcome = Outcome::Kept;  // until the read-back says otherwise
            printerProperty =
                printerProperty || IsPrinterProperty(session_->Manager(), change.feature);
        } else {
            r.outcome = Outcome::Refused;
            r.reason = made ? "the constraint rules set " + change.feature + " to " + current
                            : "the constraint rules do not allow it";
        }
        results.push_back(std::move(r));
    }
    bool anySet = false;
    for (const ChangeResult& r : results) anySet = anySet || r.outcome == Outcome::Kept;
    // With nothing set, no store is written and the document stays as it was; the reasons are
    // already in the results.
    if (!anySet) return true;

    // Kept as the settings pages keep them: the public DEVMODE follows the
    // settings, the document's stores and, for a printer property, the
    // printer's (with the rights to administer it); then the document itself.
    Qzpf::CModifyDevmode(&session_->Manager(), nullptr).SyncPublicFromPrivate();
    // Must come before the saves, since it may put a new file name into the settings that are
    // about to be saved. A failure does not stop the save; it is remembered to explain a lost
    // "OEMDM" setting further down.
    const bool documentFile = KeepDocumentFile(data, printer_);
    bool saved =
        data.SaveSettings(printer_, kSaveDocument) && data.SaveSettings(printer_, kSavePopup);
    // The call stands before "&& saved" so that the printer's store is written even when a
    // document save failed, while the earlier failure still counts. Without the rights the store
    // is left alone, and the read-back gives the reason.
    if (printerProperty && administer_)
        saved = data.SaveSettings(printer_, kSavePrinterProperties) && saved;
    std::vector<BYTE> document = session_->Document();
    qztools::CoreDriver core;
    // If the core cannot be opened, this shows only through the error text, which the next
    // condition tests; the document is then not written.
    if (saved && core.Open(printer_, postScript_, error)) core.SyncPublicFields(document);
    if (!saved || !error.empty() ||
        !qztools::KeepDocument(printer_, printerName_, postScript_, document, error)) {
        if (error.empty()) error = std::string(Title()) + ": the settings cannot be saved";
        return false;
    }

    // What the next run will read.
    std::string why;
    // A session opened afresh from the printer. If it cannot be opened, the kept values below read
    // as "(none)" and the changes are reported as not kept.
    auto next = NewSession(why);
    for (ChangeResult& r : results) {
        if (r.outcome != Outcome::Kept) continue;
        std::string final, kept;
        data.GetOption(r.change.feature, final);
        const qztools::FeatureShape shape =
            qztools::ShapeOf(session_->Manager(), data, r.change.feature);
        // Catches changes overridden within the same run. With PaperSize=A3 followed by
        // PaperSize=Legal, both were marked kept in the first loop; the final value is Legal, so
        // the first becomes NotKept here and the second goes on to the read-back.
        if (!qztools::SameChoice(shape, r.change.option, final)) {
            r.outcome = Outcome::NotKept;
            r.reason = "a later change of this run set it to " + Printable(final);
            continue;
        }
        if (!next || next->Data().GetOption(r.change.feature, kept) != S_OK) kept = "(none)";
        if (kept == final) continue;
        r.outcome = Outcome::NotKept;
        Qzpf::IDeviceModelMgr& manager = session_->Manager();
        const std::string storage = Attribute(manager, r.change.feature, "*OEMDataType:");
        // The causes are tried from the most specific to the general one. Only when the storage
        // kind, the document's file and the rights do not explain the loss does the reason fall
        // back to the value the new session read.
        if (storage == "TEMPORARY")
            r.reason = "the description keeps " + r.change.feature +
                       " nowhere (TEMPORARY): it holds for this run only";
        else if (storage == "OEMDM" && !documentFile)
            r.reason = "the description keeps " + r.change.feature +
                       " in the document's settings file, which cannot be made";
        else if (IsPrinterProperty(manager, r.change.feature) && !administer_)
            r.reason = "changing a printer property needs the rights to administer the printer";
        else
            r.reason = "the next run reads " + Printable(kept);
    }
    return true;
}

// Returns an empty list when the feature names cannot be read. Nothing is changed or saved, so
// after Change it shows the values of the working session, which may differ from what was stored.
std::vector<FeatureView> PrinterSession::Features() {
    std::vector<FeatureView> views;
    Qzpf::CDataMgr& data = session_->Data();
    std::vector<std::string> names;
    if (FAILED(data.GetFeatureNames(names))) return views;
    Qzpf::CCstFeaturesInfo featureStates;
    // Fetched once for all features and searched by name below, whereas the option states have to
    // be asked for feature by feature.
    data.GetConstrainedFeatures(0, 0, featureStates);
    for (const std::string& feature : names) {
        FeatureView view;
        view.name = feature;
        std::u16string display;
        if (data.GetFeatureDisplayName(feature, display)) view.display = qz::ToUtf8(display);
        // A feature without a name of its own in the description or the core's
        // file is one of the package's internal settings, which the data
        // manager calls "unknown".
        view.internal = view.display == "unknown" &&
                        Attribute(session_->Manager(), feature, "*rcNameID:").empty();
        if (view.internal) view.display.clear();
        view.hasCurrent = data.GetOption(feature, view.current) == S_OK;
        view.secret = !Attribute(session_->Manager(), feature, "*Security:").empty();
        view.storage = Attribute(session_->Manager(), feature, "*OEMDataType:");
        std::vector<std::string> offered;
        data.GetOptionNames(feature, offered, 0);
        Qzpf::CCstOptionsInfo optionStates;
        data.GetConstrainedOptions(0, 0, feature.c_str(), optionStates);
        for (const std::string& option : offered) {
            OptionView o{option, ""};
            // The search does not stop at the first match, so if an option is listed more than
            // once the last state wins. The feature states below work the same way.
            for (const Qzpf::CstOptionState& s : optionStates.GetList())
                if (s.option == option) o.state = StateText(s.state);
            view.options.push_back(o);
        }
        for (const Qzpf::CstFeatureState& s : featureStates.GetList())
            if (s.feature == feature) view.state = StateText(s.state);
        views.push_back(std::move(view));
    }
    return views;
}

namespace {

// A missing value is tested first, so a secret that is not set shows as "(none)" and not as a
// mask.
std::string ShownValue(const FeatureView& f) {
    if (!f.hasCurrent) return "(none)";
    if (f.secret) return qztools::MaskedSecret(f.current);
    return Printable(f.current);
}

// These words go into the text and the JSON output alike, so rewording one changes what programs
// reading the JSON see.
const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Kept:
            return "kept";
        case Outcome::NotKept:
            return "not kept";
        case Outcome::Refused:
            return "refused";
        case Outcome::NotFound:
            return "not found";
        case Outcome::NotInCore:
            return "not of this core";
    }
    return "";
}

}  // namespace

// Writes one line per feature, internal ones included, for example: PaperSize "Paper Size"
// (changes others): A3  [A3, Legal (not allowed)]. Parts that are empty are left out together with
// their brackets or quotes.
std::string SettingsText(const std::vector<FeatureView>& features) {
    std::string out;
    for (const FeatureView& f : features) {
        out += "  " + f.name;
        if (f.internal) out += " (internal)";
        if (!f.display.empty()) out += " \"" + Printable(f.display) + "\"";
        if (!f.state.empty()) out += " (" + f.state + ")";
        out += ": " + ShownValue(f);
        if (!f.options.empty()) {
            out += "  [";
            for (size_t i = 0; i < f.options.size(); ++i) {
                out += (i ? ", " : "") + Printable(f.options[i].name);
                if (!f.options[i].state.empty()) out += " (" + f.options[i].state + ")";
            }
            out += "]";
        }
        out += "\n";
    }
    return out;
}

// The filter OptionsText applies unless all features are asked for. It demands a list of options
// and a display name that is still not empty after cleaning, and drops the kinds "TEMPORARY" and
// "NODATA".
bool IsUserChoice(const FeatureView& f) {
    // A core's own feature (no "*OEMDataType:") is kept by the core.
    return !f.internal && !f.secret && !f.options.empty() &&
           !qztools::CleanDisplayName(f.display).empty() && f.storage != "TEMPORARY" &&
           f.storage != "NODATA";
}

// Writes lines such as "PaperSize/Paper Size: *A3 Legal", where the asterisk marks the current
// option. If the current value is not among the options, no asterisk appears. A feature without a
// usable display name repeats its own name after the slash, and one without options shows its
// value instead.
std::string OptionsText(const std::vector<FeatureView>& features, bool all) {
    std::string out;
    for (const FeatureView& f : features) {
        if (!all && !IsUserChoice(f)) continue;
        const std::string display = qztools::CleanDisplayName(f.display);
        out += f.name + "/" + Printable(display.empty() ? f.name : display) + ":";
        if (f.options.empty()) {
            out += " " + ShownValue(f);
        } else {
            for (const OptionView& o : f.options)
                out += " " + std::string(f.hasCurrent && o.name == f.current ? "*" : "") +
                       Printable(o.name);
        }
        out += "\n";
    }
    return out;
}

// A feature without a value gives null for "current", which keeps it apart from one whose value is
// an empty string.
std::string SettingsJson(const std::vector<FeatureView>& features) {
    std::string out = "[";
    for (size_t k = 0; k < features.size(); ++k) {
        const FeatureView& f = features[k];
        out += std::string(k ? ", " : "") + "{\"feature\": " + JsonString(f.name) +
               ", \"display\": " + JsonString(f.display) + ", \"state\": " + JsonString(f.state) +
               ", \"current\": " +
               (f.hasCurrent ? JsonString(f.secret ? qztools::MaskedSecret(f.current) : f.current)
                             : std::string("null")) +
               ", \"secret\": " + (f.secret ? "true" : "false") +
               ", \"internal\": " + (f.internal ? "true" : "false") +
               ", \"storage\": " + JsonString(f.storage) + ", \"options\": [";
        // The separator is wrapped in a string because two character literals cannot be joined
        // with a plus sign; it is empty for the first entry, so no comma leads the list.
        for (size_t i = 0; i < f.options.size(); ++i)
            out += std::string(i ? ", " : "") + "{\"name\": " + JsonString(f.options[i].name) +
                   ", \"state\": " + JsonString(f.options[i].state) + "}";
        out += "]}";
    }
    return out + "]";
}

// Writes a line such as "set PaperSize=A3: kept", with the reason after a second colon if there is
// one. Questions asked and settings changed along with it follow on deeper indented lines.
std::string ChangesText(const std::vector<ChangeResult>& results) {
    std::string out;
    for (const ChangeResult& r : results) {
        const std::string option =
            r.secret ? qztools::MaskedSecret(r.change.option) : Printable(r.change.option);
        out += "  set " + Printable(r.change.feature) + "=" + option + ": " +
               OutcomeText(r.outcome) + (r.reason.empty() ? "" : ": " + r.reason) + "\n";
        for (const std::string& asked : r.asked) out += "    asked " + Printable(asked) + "\n";
        for (const std::string& with : r.withIt) out += "    with it: " + Printable(with) + "\n";
    }
    return out;
}

// Holds the same facts as ChangesText, but the reason and both lists are present even when empty,
// so a reader need not test for them. The notFound text is in neither form.
std::string ChangesJson(const std::vector<ChangeResult>& results) {
    std::string out = "[";
    for (size_t k = 0; k < results.size(); ++k) {
        const ChangeResult& r = results[k];
        out += std::string(k ? ", " : "") + "{\"feature\": " + JsonString(r.change.feature) +
               ", \"option\": " +
               JsonString(r.secret ? qztools::MaskedSecret(r.change.option) : r.change.option) +
               ", \"outcome\": " + JsonString(OutcomeText(r.outcome)) +
               ", \"reason\": " + JsonString(r.reason) + ", \"asked\": [";
        for (size_t i = 0; i < r.asked.size(); ++i) out += (i ? ", " : "") + JsonString(r.asked[i]);
        out += "], \"withIt\": [";
        for (size_t i = 0; i < r.withIt.size(); ++i)
            out += (i ? ", " : "") + JsonString(r.withIt[i]);
        out += "]}";
    }
    return out + "]";
}

}  // namespace qzdescribe
