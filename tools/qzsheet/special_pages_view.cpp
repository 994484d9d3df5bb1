/*
 * Turns text into actions on a dialog, and stored printer settings into text. A script is first
 * parsed into DialogStep values, which hold a control id and UTF-16 text; those steps are then
 * played in order against an open dialog window, giving a report line for each step that ran.
 * Separately, the special-pages listing fetches one binary feature value from the device model,
 * lets the summary reader split it into records, and looks up each numeric code among the model's
 * options. The two halves share no state.
 */
#include "tools/qzsheet/special_pages_view.h"

#include <cstdlib>
#include <initializer_list>
#include <map>

#include "framework/devmode/sp_summary_reader.h"
#include "framework/model/device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/user/dialog.h"
#include "platform/user/messages.h"
#include "platform/user/user_driver.h"
#include "platform/user/user_seams.h"
#include "platform/user/window.h"
#include "tools/qzsheet/control_actions.h"

namespace qzsheet {
namespace {

// Strips spaces only, so tabs and line breaks stay. Text of nothing but spaces becomes empty,
// which the script parser skips as a blank step.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The option a code of the summary stands for, as the special-pages list
// decodes it: the table of the code is built from its features in order, each
// option under its "*Value:" cut to the code's width, a later option with the
// same code replacing an earlier one (so a code the front-cover feature
// repeats is decoded by its "2nd" twin). "#code" when no option has it.
std::string OptionOf(Qzpf::IDeviceModelMgr& manager, std::initializer_list<const char*> features,
                     int code, unsigned width = 0xFF) {
    std::string found;
    for (const char* feature : features) {
        std::vector<std::string> options;
        // A feature whose options cannot be read is passed over, so callers may list a twin that a
        // model does not have.
        if (FAILED(manager.GetOptionNames(feature, options, 0))) continue;
        for (const std::string& option : options) {
            std::vector<std::string> value;
            if (FAILED(manager.GetOptionAttributeValues(feature, option, "*Value:", value)) ||
                value.empty())
                continue;
            const long long number = std::strtoll(value.front().c_str(), nullptr, 10);
            // The option's value is masked but the code is not, so a code wider than the mask
            // matches nothing. With 0xFF a value of -1 is compared as 255, and 256 as 0.
            if ((static_cast<unsigned long long>(number) & width) == static_cast<unsigned>(code))
                found = option;
        }
    }
    return found.empty() ? "#" + std::to_string(code) : found;
}

// Size is looked up with 16 bits because 256 would be cut to 0 by the default 8-bit mask. The
// length parameter comes before the width, while the text prints width first.
std::string Paper(Qzpf::IDeviceModelMgr& m, int size, int length, int width, int type, int color,
                  int units) {
    std::string text = "size " + OptionOf(m, {"SPPaperSize", "SPPaperSize2nd"}, size, 0xFFFF);
    if (size == 256) text += " (" + std::to_string(width) + " x " + std::to_string(length) + ")";
    return text + ", colour " + OptionOf(m, {"SPPaperColor", "SPPaperColor2nd"}, color) +
           ", type " + OptionOf(m, {"SPPaperType", "SPPaperType2nd"}, type) + ", units " +
           OptionOf(m, {"Units"}, units);
}

}  // namespace

// New steps are appended to what the caller passes in. On failure the steps before the bad one
// stay in the list; error is written only then.
bool ParseDialogScript(const std::string& script, std::vector<DialogStep>& steps,
                       std::string& error) {
    size_t start = 0;
    // The test is <= so that an empty last piece is still a normal pass; after the last piece
    // start becomes size + 1, which ends the loop.
    while (start <= script.size()) {
        size_t end = script.find(';', start);
        if (end == std::string::npos) end = script.size();
        const std::string step = Trim(script.substr(start, end - start));
        start = end + 1;
        if (step.empty()) continue;
        if (step == "ok" || step == "cancel") {
            steps.push_back({step == "ok" ? DialogStep::Ok : DialogStep::Cancel, 0, {}});
            continue;
        }
        const size_t blank = step.find(' ');
        const std::string verb = step.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : Trim(step.substr(blank + 1));
        // The first '=' splits the id from the text, so the text may hold further '=' signs:
        // "5441=a=b" gives id 5441 and text "a=b". A ';' always ends the step and cannot be part
        // of the text.
        const size_t equals = rest.find('=');
        const std::string idText = rest.substr(0, equals);
        // Click is the starting kind, so the chain below only has to let that verb through.
        DialogStep parsed{DialogStep::Click, 0, {}};
        if (verb == "type")
            parsed.kind = DialogStep::Type;
        else if (verb == "pick")
            parsed.kind = DialogStep::Pick;
        else if (verb == "menu")
            parsed.kind = DialogStep::Menu;
        else if (verb != "click") {
            error = "a dialog step is type, pick, click, menu, ok or cancel: \"" + step + "\"";
            return false;
        }
        const bool needsText = parsed.kind != DialogStep::Click;
        // Nine digits at most keeps the id within int (up to 999999999), so std::stoi below cannot
        // throw. The id is not trimmed, so a space before '=' is refused.
        if (idText.empty() || idText.size() > 9 ||
            idText.find_first_not_of("0123456789") != std::string::npos ||
            (needsText && equals == std::string::npos)) {
            error = "the dialog step \"" + step + "\" needs " + (needsText ? "ID=TEXT" : "an ID");
            return false;
        }
        parsed.id = std::stoi(idText);
        if (needsText) parsed.text = qz::ToUtf16(rest.substr(equals + 1));
        steps.push_back(parsed);
    }
    return true;
}

std::vector<std::string> RunDialogScript(HWND dialog, const std::vector<DialogStep>& steps) {
    std::vector<std::string> lines;
    for (const DialogStep& step : steps) {
        // An earlier step may have closed the dialog; the steps left over are then dropped without
        // a line.
        if (!IsWindow(dialog)) break;
        const std::string id = std::to_string(step.id);
        const std::string text = qz::ToUtf8(step.text);
        std::string what, why;
        HWND control = step.id ? qz::ui::FindControl(dialog, step.id) : nullptr;
        // Tested before the missing-control case because these steps carry id 0 and have no
        // control. Their "done" means the button was pressed, not that the dialog closed.
        if (step.kind == DialogStep::Ok || step.kind == DialogStep::Cancel) {
            what = step.kind == DialogStep::Ok ? "ok" : "cancel";
            if (step.kind == DialogStep::Ok)
                qz::ui::PressDialogOk(dialog);
            else
                qz::ui::PressDialogCancel(dialog);
        } else if (!control) {
            what = "step on " + id;
            why = "the dialog has no control " + id;
        } else if (step.kind == DialogStep::Type) {
            what = "type \"" + text + "\" into " + id;
            why = TypeInto(dialog, control, step.text);
        } else if (step.kind == DialogStep::Pick) {
            what = "pick \"" + text + "\" of " + id;
            why = Pick(control, step.text);
        } else if (step.kind == DialogStep::Menu) {
            what = "menu of " + id + " \"" + text + "\"";
            why = ChooseFromMenu(control, step.text, nullptr);
        } else {
            what = "click " + id;
            if (!qz::ui::IsEnabled(control) || !qz::ui::IsVisible(control))
                why = "the control is disabled or hidden";
            else if (!qz::ui::Click(control))
                why = "the control does not take a click";
        }
        // Lets queued messages be handled before the next step checks whether the dialog still
        // exists.
        qz::PumpMessages();
        lines.push_back("  in the dialog: " + what + ": " +
                        (why.empty() ? "done" : "not done: " + why));
    }
    // Reached with a visible dialog when the script had no closing step or the dialog refused its
    // OK. A dialog that is hidden but not destroyed counts as closed.
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        lines.push_back("  in the dialog: left open, cancelled");
        qz::ui::PressDialogCancel(dialog);
    }
    return lines;
}

std::string SpecialPagesText(Qzpf::IDeviceModelMgr& m) {
    std::vector<BYTE> value(Qzpf::kSPSummaryBufferSize);
    // Passed in as the buffer's capacity and used afterwards as the length of the value, both for
    // decoding and in the heading.
    DWORD size = static_cast<DWORD>(value.size());
    if (FAILED(m.GetFeatureValue("SpecialPagesSummary", value.data(), &size)))
        return "special pages: the settings have no special-pages summary\n";
    Qzpf::CSPSummaryReader reader;
    reader.Decode(value.data(), size);
    std::string out = "special pages: " + std::to_string(reader.GetRecordCount()) +
                      " record(s) in a value of " + std::to_string(size) + " bytes\n";
    if (reader.GetRecordCount() == 0) return out + "  no special pages\n";
    Qzpf::SPSummaryItem item{};
    // A record of a kind not handled below adds no line, though the heading has counted it.
    while (reader.Next(item)) {
        // Both cover kinds share one layout; the word front or back is taken from the cover's own
        // kind field.
        if (item.kind == 1 || item.kind == 2) {
            const auto& c = item.cover;
            out += std::string("  ") + (c.kind == 1 ? "front" : "back") + " cover: covers " +
                   OptionOf(m, {"CoverOptions"}, c.coverOption) + ", printing " +
                   OptionOf(m, {"CoverPrintingOptions", "BackCoverPrintingOptions"},
                            c.printingOption) +
                   ", " +
                   Paper(m, c.paperSize, c.customLength, c.customWidth, c.paperType, c.paperColor,
                         c.units) +
                   (c.inserterTray ? ", inserter tray" : "") + "\n";
        } else if (item.kind == 3) {
            const auto& i = item.insert;
            // Page 0 stands for an insert ahead of the whole document; other values name the page
            // it follows.
            out += "  insert " +
                   (i.pageAfter ? "after page " + std::to_string(i.pageAfter)
                                : std::string("before the first page")) +
                   ": " + std::to_string(i.sheetCount) + " sheet(s), " +
                   Paper(m, i.paperSize, i.customLength, i.customWidth, i.paperType, i.paperColor,
                         i.units) +
                   (i.inserterTray ? ", inserter tray" : "") + "\n";
        } else if (item.kind == 4) {
            const auto& e = item.exception;
            out += "  exception pages " + std::to_string(e.firstPage) + "-" +
                   std::to_string(e.lastPage) + ": printing " +
                   OptionOf(m, {"ExceptionDuplex"}, e.duplexOption) + ", " +
                   Paper(m, e.paperSize, e.customLength, e.customWidth, e.paperType, e.paperColor,
                         e.units) +
                   "\n";
        }
    }
    return out;
}

}  // namespace qzsheet
