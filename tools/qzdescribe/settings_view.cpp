#include "tools/qzdescribe/settings_view.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/model/testing/settings_session.h"
#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/user/message_box_seams.h"

namespace qzdescribe {
namespace {

namespace fs = std::filesystem;

struct Variant {
    qztest::SessionCore core;
    const char* title;
    const char* file;
};

constexpr Variant kVariants[] = {
    {qztest::SessionCore::Unidrv, "Unidrv core", "unidrv"},
    {qztest::SessionCore::PostScript, "PostScript core", "postscript"},
};

// Where a variant's document settings (its whole DEVMODE) are kept between
// runs: below the machine root, as an application keeps a document's settings.
fs::path DocumentPath(HANDLE printer, const Variant& variant) {
    std::string name = qz::ToUtf8(Qzpf::GetPrinterDriverName(printer));
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return qz::MachineRoot() / "documents" / "qzdescribe" /
           (name + "." + variant.file + ".devmode");
}

std::vector<BYTE> ReadDocument(const fs::path& path) {
    // A DEVMODE is at most 64 KiB of public part plus 64 KiB of driver extra;
    // anything larger is not one (the session then starts from the defaults).
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > 0x20000) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return {};
    return bytes;
}

bool WriteDocument(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    fs::rename(temp, path, ec);
    return !ec;
}

std::string Quoted(const std::u16string& text) {
    return "\"" + qz::ToUtf8(text) + "\"";
}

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
        default:
            return nullptr;
    }
}

std::string Annotated(const std::string& name, LONG state) {
    const char* text = StateText(state);
    return text ? name + " (" + text + ")" : name;
}

// A change made under the constraint rules: what the rules changed with it
// and what the user was asked (every question answered with its default
// button, as a user who accepts).
bool MakeChange(qztest::SettingsSession& session, const SettingChange& change, std::string& out) {
    Qzpf::CDataMgr& data = session.Data();
    const auto before = session.Manager().GetCurrentSettings();
    qz::ResetMessageBoxes();
    const bool made =
        data.ChangeOptionWithCaption(change.feature, change.option, session.Constraints(), nullptr);
    std::string current;
    const bool set =
        made && data.GetOption(change.feature, current) == S_OK && current == change.option;
    out += "  set " + change.feature + "=" + change.option + ": " +
           (set    ? "done"
            : made ? "changed otherwise"
                   : "refused") +
           "\n";
    for (const qz::MessageBoxRecord& box : qz::TakeMessageBoxLog()) {
        std::string text = qz::ToUtf8(box.text);
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        out += "    asked \"" + qz::ToUtf8(box.caption) + "\": " + text + " -> " +
               (box.suppressed ? "not shown again, " : "") +
               (box.result == 1   ? "OK"
                : box.result == 6 ? "Yes"
                : box.result == 7 ? "No"
                                  : "Cancel") +
               "\n";
    }
    const auto after = session.Manager().GetCurrentSettings();
    if (before && after) {
        for (const auto& [feature, option] : *after) {
            if (feature == change.feature) continue;
            const auto was = before->find(feature);
            if (was == before->end() || was->second != option)
                out += "    with it: " + feature + "=" + option +
                       (was == before->end() ? "" : " (was " + was->second + ")") + "\n";
        }
    }
    return set;
}

void AppendFeatures(Qzpf::CDataMgr& data, std::string& out) {
    std::vector<std::string> names;
    if (FAILED(data.GetFeatureNames(names))) {
        out += "  (the features cannot be listed)\n";
        return;
    }
    Qzpf::CCstFeaturesInfo featureStates;
    data.GetConstrainedFeatures(0, 0, featureStates);
    for (const std::string& feature : names) {
        std::u16string display;
        std::string current;
        std::vector<std::string> offered;
        const bool hasName = data.GetFeatureDisplayName(feature, display);
        const bool hasCurrent = data.GetOption(feature, current) == S_OK;
        data.GetOptionNames(feature, offered, 0);
        Qzpf::CCstOptionsInfo optionStates;
        data.GetConstrainedOptions(0, 0, feature.c_str(), optionStates);
        auto stateOf = [&](const std::string& option) {
            for (const Qzpf::CstOptionState& s : optionStates.GetList())
                if (s.option == option) return s.state;
            return LONG{0};
        };
        LONG featureState = 0;
        for (const Qzpf::CstFeatureState& s : featureStates.GetList())
            if (s.feature == feature) featureState = s.state;
        out += "  " + feature;
        if (hasName && !display.empty()) out += " " + Quoted(display);
        if (const char* text = StateText(featureState)) out += std::string(" (") + text + ")";
        out += ": " + (hasCurrent ? current : std::string("(none)"));
        if (!offered.empty()) {
            out += "  [";
            for (size_t i = 0; i < offered.size(); ++i)
                out += (i ? ", " : "") + Annotated(offered[i], stateOf(offered[i]));
            out += "]";
        }
        out += "\n";
    }
}

}  // namespace

bool ShowSettings(HANDLE printer, Qzpf::CDeviceDescription_PlugIn* description,
                  const std::vector<SettingChange>& changes, std::string& out, std::string& error,
                  bool& refused) {
    // A change counts as refused when no variant takes it (a feature of one
    // core only is refused by the other).
    std::vector<bool> taken(changes.size(), false);
    for (const Variant& variant : kVariants) {
        const fs::path document = DocumentPath(printer, variant);
        qztest::SettingsSession session;
        std::string why;
        if (!session.Open(printer, description, variant.core, &why, ReadDocument(document))) {
            error = std::string(variant.title) + ": " + why;
            return false;
        }
        out += std::string("Settings (") + variant.title + ")\n";
        Qzpf::CDataMgr& data = session.Data();
        if (!changes.empty()) {
            for (size_t i = 0; i < changes.size(); ++i)
                taken[i] = MakeChange(session, changes[i], out) || taken[i];
            // Settings kept per user, then the document's own settings.
            const bool saved = data.SaveSettings(printer, 4);
            const bool kept = WriteDocument(document, session.Document());
            if (!saved || !kept) {
                error = std::string(variant.title) + ": the settings cannot be saved";
                return false;
            }
        }
        AppendFeatures(data, out);
    }
    refused = false;
    for (bool t : taken) refused = refused || !t;
    return true;
}

std::vector<BYTE> KeptDocument(HANDLE printer, bool postScript) {
    return ReadDocument(DocumentPath(printer, kVariants[postScript ? 1 : 0]));
}

}  // namespace qzdescribe
