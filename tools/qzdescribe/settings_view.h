// The printer's settings as a user sees them through the data manager, for
// one core driver (Unidrv or PostScript) at a time: each feature with its
// display name, current option and the options offered; changes made under
// the constraint rules, kept where the system keeps each setting, and read
// back by a fresh session (as the next run reads them) before they are
// reported as kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/model/testing/settings_session.h"
#include "tools/qzdescribe/command_line.h"

namespace qzdescribe {

enum class Outcome { Kept, NotKept, Refused, NotFound, NotInCore };

struct ChangeResult {
    SettingChange change;
    bool secret = false;  // the option is a secret: never shown
    Outcome outcome = Outcome::Refused;
    std::string reason;               // why not kept, refused or not found
    std::string notFound;             // not found: the name missing, in one line
    std::vector<std::string> asked;   // the questions, with the answer given
    std::vector<std::string> withIt;  // "Feature=Option (was X)" the rules changed with it
};

struct OptionView {
    std::string name;
    std::string state;  // what the constraint rules make of it; empty: nothing
};

struct FeatureView {
    std::string name;
    std::string display;  // empty when the feature has none
    std::string state;
    bool hasCurrent = false;
    std::string current;
    bool secret = false;    // "*Security:": the value is never shown
    bool internal = false;  // no display name anywhere: a setting of the package's own
    std::string storage;    // "*OEMDataType:" (empty for a core's own feature)
    std::vector<OptionView> options;
};

// One core driver's session on the printer's shared document settings.
class PrinterSession {
  public:
    PrinterSession(HANDLE printer, std::u16string printerName,
                   Qzpf::CDeviceDescription_PlugIn* description, bool postScript, bool administer)
        : printer_(printer),
          printerName_(std::move(printerName)),
          description_(description),
          postScript_(postScript),
          administer_(administer) {}

    // Opens the session on the document every tool shares (see
    // tools/common/printer_document.h); false with `error` set.
    bool Open(std::string& error);

    bool PostScript() const { return postScript_; }
    const char* Title() const { return postScript_ ? "PostScript core" : "Unidrv core"; }
    const char* Key() const { return postScript_ ? "postscript" : "unidrv"; }
    qztest::SettingsSession& Session() { return *session_; }
    HANDLE Printer() const { return printer_; }

    // Makes the changes in order under the constraint rules, keeps the
    // settings and reads them back in a fresh session; false with `error`
    // set when the settings cannot be written at all.
    bool Change(const std::vector<SettingChange>& changes, std::vector<ChangeResult>& results,
                std::string& error);

    // Every feature with its current value and options.
    std::vector<FeatureView> Features();

  private:
    std::unique_ptr<qztest::SettingsSession> NewSession(std::string& error);

    HANDLE printer_;
    std::u16string printerName_;
    Qzpf::CDeviceDescription_PlugIn* description_;
    bool postScript_;
    bool administer_;
    std::unique_ptr<qztest::SettingsSession> session_;
};

// The settings listing of one core: "  Feature "Display" (state): current  [options]".
std::string SettingsText(const std::vector<FeatureView>& features);
// Whether the feature is a choice a user makes and the system keeps, as
// `lpoptions -l` lists them: a name of its own, options to pick from and a
// store (a page's working value, a button or a label is kept nowhere; a text,
// a number or a font is typed, not chosen).
bool IsUserChoice(const FeatureView& feature);
// One line per feature as `lpoptions -l` gives them: "Feature/Display: a *b c",
// the display name cleaned; only the user's choices, or every feature when `all`.
std::string OptionsText(const std::vector<FeatureView>& features, bool all);
std::string SettingsJson(const std::vector<FeatureView>& features);
std::string ChangesText(const std::vector<ChangeResult>& results);
std::string ChangesJson(const std::vector<ChangeResult>& results);

}  // namespace qzdescribe
