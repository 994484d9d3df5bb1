/*
 * Finds the program a printer's description names under "*BidiEXE:" and starts it for that
 * printer. Init has to come first, because it stores the printer name and the program path that
 * Run uses. The path is stored last, so a first Init that fails at any step leaves it empty, and
 * Run then starts nothing.
 */
#include "config/core/bidi_exe.h"

#include <stdexcept>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/dqd_singleton.h"
#include "framework/model/data_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/spooler/winspool.h"
#include "platform/user/shell_execute.h"

namespace Qzpf {
namespace {

constexpr INT kShowNormal = 5;  // SW_SHOW

// The first call only learns the buffer size; a failure at either call gives an empty name, which
// makes Init return false.
std::u16string PrinterNameOf(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    return info->pPrinterName ? reinterpret_cast<const char16_t*>(info->pPrinterName)
                              : std::u16string();
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/:") == std::string_view::npos;
}

std::u16string QuoteCommandLineArgument(std::u16string_view text) {
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Backslashes before a quotation mark are doubled and one more escapes the mark: two
            // backslashes and a mark become five and the mark.
            out.append(backslashes * 2 + 1, u'\\');
        } else {
            out.append(backslashes, u'\\');
        }
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled too, or the last one would escape the closing mark.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

bool CBidiExe::Init(IDataMgr& data) {
    printer_ = data.GetPrinterHandle();
    printerName_ = PrinterNameOf(printer_);
    if (printerName_.empty()) return false;
    CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = CDQDSingleton::GetInstance()->GetDescription(printer_);
    } catch (const std::invalid_argument&) {
        return false;  // a description that cannot be read names no program
    }
    if (!description) return false;
    std::string program;
    if (FAILED(data.GetGlobalAttributeString("*BidiEXE:", program)) || !IsPlainFileName(program))
        return false;
    // The parts are joined without a separator, so the directory has to end in one.
    program_ = description->GetDirectory() + Utf8ToWide(program);
    return true;
}

bool CBidiExe::Run(bool uninstall) {
    if (program_.empty()) return true;
    std::u16string parameters = QuoteCommandLineArgument(printerName_);
    if (uninstall) parameters += u" -u";
    HINSTANCE started =
        ShellExecuteW(nullptr, nullptr, program_.c_str(), parameters.c_str(), nullptr, kShowNormal);
    // ShellExecuteW reports failure by a value of 32 or less.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace Qzpf
