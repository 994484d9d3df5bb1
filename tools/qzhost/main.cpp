// qzhost: plays the print system around the render plug-in for one printer of
// a machine root: the Unidrv core stand-in loads the plug-in its driver names,
// asks for its information, DEVMODE part and hook table, enables a device
// context (PDEV) and a second one it is reset to, asks for the surface
// adjustments, disables both and the driver, and reports what the plug-in
// answered at each step.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_core.h"
#include "tools/common/conventions.h"
#include "tools/common/package_install.h"
#include "tools/common/plugin_module.h"
#include "tools/common/text_out.h"

namespace {

using namespace qztools;

constexpr const char* kTool = "qzhost";

// The options listed here are matched by hand in main's argument loop, and the exit statuses are
// those main returns, so a change to either needs this text changed too.
const char kUsage[] =
    "usage: qzhost [--machine DIR] [--install PACKAGE_FOLDER] [--printer NAME]\n"
    "              [--plugin FILE] [--host COMMAND_LINE]\n"
    "Loads the printer's rendering plug-in into the Unidrv core stand-in, runs it\n"
    "through GetInfo, DevMode, EnableDriver, DriverDMS, EnablePDEV, GetPDEVAdjustment,\n"
    "ResetPDEV, DisablePDEV and DisableDriver, and reports each answer.\n"
    "  --machine DIR      the machine root (default: $QZ_MACHINE or\n"
    "                     ~/.local/share/qzdriver/machine); it must exist unless\n"
    "                     --install makes it\n"
    "  --install FOLDER   install the driver package in FOLDER first\n"
    "  --printer NAME     the printer (default: the installed package's)\n"
    "  --plugin FILE      the plug-in's shared library to put into the driver folder as\n"
    "                     qzrender.so (default: the build's render/qzrender.so, put\n"
    "                     there when none is there or it is newer); a file that does\n"
    "                     not load as a plug-in is refused\n"
    "  --host LINE        the command line of the host process the plug-in sees\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "Exit status: 0 done, 1 broken package or plug-in module, 2 bad usage, 3 machine,\n"
    "printer or plug-in module file not found, 5 a call the plug-in refused.\n";

int Usage(const std::string& problem) {
    return UsageError(kTool, problem, kUsage);
}

// Always eight digits, so 1 gives 0x00000001; with the prefix and the terminator that takes 11 of
// the 16 bytes.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Codes without a name here are shown in hexadecimal. The cast keeps the bit pattern of a negative
// HRESULT, so E_INVALIDARG prints as 0x80070057.
std::string Result(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case E_FAIL:
            return "E_FAIL";
        case E_NOTIMPL:
            return "E_NOTIMPL";
        default:
            return Hex(static_cast<DWORD>(hr));
    }
}

// Turns an index of the plug-in's hook table into the name without its Drv prefix. An index not
// listed gives "?", never null, so the result can go straight to printf.
const char* HookName(ULONG index) {
    switch (index) {
        case INDEX_DrvRealizeBrush:
            return "RealizeBrush";
        case INDEX_DrvDitherColor:
            return "DitherColor";
        case INDEX_DrvStrokePath:
            return "StrokePath";
        case INDEX_DrvFillPath:
            return "FillPath";
        case INDEX_DrvStrokeAndFillPath:
            return "StrokeAndFillPath";
        case INDEX_DrvBitBlt:
            return "BitBlt";
        case INDEX_DrvCopyBits:
            return "CopyBits";
        case INDEX_DrvStretchBlt:
            return "StretchBlt";
        case INDEX_DrvTextOut:
            return "TextOut";
        case INDEX_DrvEscape:
            return "Escape";
        case INDEX_DrvQueryFont:
            return "QueryFont";
        case INDEX_DrvQueryFontTree:
            return "QueryFontTree";
        case INDEX_DrvQueryFontData:
            return "QueryFontData";
        case INDEX_DrvLineTo:
            return "LineTo";
        case INDEX_DrvSendPage:
            return "SendPage";
        case INDEX_DrvStartPage:
            return "StartPage";
        case INDEX_DrvEndDoc:
            return "EndDoc";
        case INDEX_DrvStartDoc:
            return "StartDoc";
        case INDEX_DrvGetGlyphMode:
            return "GetGlyphMode";
        case INDEX_DrvQueryAdvanceWidths:
            return "QueryAdvanceWidths";
        case INDEX_DrvGradientFill:
            return "GradientFill";
        case INDEX_DrvStretchBltROP:
            return "StretchBltROP";
        case INDEX_DrvPlgBlt:
            return "PlgBlt";
        case INDEX_DrvAlphaBlend:
            return "AlphaBlend";
        case INDEX_DrvTransparentBlt:
            return "TransparentBlt";
        default:
            return "?";
    }
}

// Reads what an earlier EnablePDEV left in the device, and makes no plug-in call itself.
void PrintDevice(const char* name, qz::unidrv::CoreDevice& device) {
    const GDIINFO& g = device.gdiInfo;
    const DEVINFO& d = device.devInfo;
    std::printf("%s: %s\n", name, Result(device.enableResult).c_str());
    // Without S_OK the two structures are not taken as filled in, so only the result line is
    // printed; S_FALSE stops here too.
    if (device.enableResult != S_OK) return;
    std::printf(
        "  GDIINFO: version 0x%X, technology %u, %u x %u pixels (%u x %u mm) at %u dpi, "
        "paper %d x %d, offset %d, %d\n",
        g.ulVersion, g.ulTechnology, g.ulHorzRes, g.ulVertRes, g.ulHorzSize, g.ulVertSize,
        g.ulLogPixelsX, g.szlPhysSize.cx, g.szlPhysSize.cy, g.ptlPhysOffset.x, g.ptlPhysOffset.y);
    std::printf(
        "           %u bit(s) per pixel, %u colours, text caps 0x%X, aspect %u/%u/%u, "
        "style step %d, halftone pattern %u, format %u\n",
        g.cBitsPixel, g.ulNumColors, g.flTextCaps, g.ulAspectX, g.ulAspectY, g.ulAspectXY,
        g.denStyleStep, g.ulHTPatternSize, g.ulHTOutputFormat);
    // The face names are UTF-16 and are converted for printf; the temporary strings last until the
    // call ends. A palette in any mode but PAL_BGR is shown as "none".
    std::printf(
        "  DEVINFO: graphics caps 0x%X, default font height %d, \"%s\" and \"%s\", "
        "dither format %u, palette %s\n",
        d.flGraphicsCaps, d.lfDefaultFont.lfHeight, qz::ToUtf8(d.lfAnsiVarFont.lfFaceName).c_str(),
        qz::ToUtf8(d.lfAnsiFixFont.lfFaceName).c_str(), d.iDitherFormat,
        EngGetPaletteMode(d.hpalDefault) == PAL_BGR ? "BGR" : "none");
}

}  // namespace

// Works in three stages: read the options, prepare the machine, printer and plug-in file, then
// drive the plug-in through its life cycle. The first two stop at the first problem; in the last,
// most answers are only printed.
int main(int argc, char** argv) {
    std::string machine, install, printerText, plugin, host;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i on, so the loop does not read
        // it as an option. It gives false when the option comes last. A value may itself begin
        // with dashes: "--printer --host" names a printer "--host".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        // The options common to the tools are tried first; when one matches, its status ends the
        // program at once.
        if (auto code = StandardOption(kTool, arg, kUsage)) {
            return *code;
        } else if (arg == "--machine") {
            if (!value(machine)) return Usage("--machine needs a folder");
        } else if (arg == "--install") {
            if (!value(install)) return Usage("--install needs a package folder");
        } else if (arg == "--printer") {
            if (!value(printerText)) return Usage("--printer needs a name");
        } else if (arg == "--plugin") {
            if (!value(plugin)) return Usage("--plugin needs a file");
        } else if (arg == "--host") {
            if (!value(host)) return Usage("--host needs a command line");
        } else {
            return Usage("unknown option " + Printable(arg));
        }
    }
    // An option given an empty value counts as not given, here and in the tests below.
    if (install.empty() && printerText.empty())
        return Usage("name a package (--install) or a printer (--printer)");

    // Empty when only --install was given; the name InstallPackage returns then takes its place.
    std::u16string printer = qz::ToUtf16(printerText);
    try {
        std::string error;
        // Checked before a machine is chosen or a package installed, so a plug-in file that is
        // refused ends the run before either step.
        if (!plugin.empty() && NamedModuleStatus(plugin, error) != kExitDone)
            return Fail(kTool, kExitNotFound, error);
        if (!install.empty())
            if (const int code = CheckPath(install, "package folder", PathUse::InputFolder, error))
                return Fail(kTool, code, error);
        // The second argument tells whether a package is to be installed, the one case in which
        // the machine root need not exist yet.
        if (!ChooseMachine(machine, !install.empty(), error))
            return Fail(kTool, kExitNotFound, error);
        if (!install.empty())
            printer = InstallPackage(install, printer, {ConfigPlugIn(), RenderPlugIn(plugin)})
                          .printerName;
        // Asked only after the installation, since that may be what adds the printer.
        if (!qz::PrinterExists(printer))
            return Fail(kTool, kExitNotFound,
                        "printer \"" + qz::ToUtf8(printer) +
                            "\" is not installed on the machine at " + qz::MachineRoot().string());
        // The driver folder is a path of the emulated machine and is mapped to a real one here.
        // The target name stays qzrender.so whatever the file named by --plugin is called.
        const std::filesystem::path target = qz::NativePath(qz::kDriverFolder) / "qzrender.so";
        const std::filesystem::path source =
            plugin.empty() ? BuiltModule("render/qzrender.so") : std::filesystem::path(plugin);
        if (!InstallPlugInModule(source, !plugin.empty(), target, error))
            return Fail(kTool, kExitBroken, error);
        // Stored before the core loads the plug-in, so that the plug-in finds this command line
        // from its first look. Without --host the setting is left as it is.
        if (!host.empty())
            qz::UpdateMachineSettings(
                [&](qz::MachineSettings& s) { s.commandLine = qz::ToUtf16(host); });
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }

    qz::unidrv::UnidrvCore core;
    std::string error;
    // The core is opened on the printer first, because the printer's driver determines which
    // plug-in LoadPlugin loads.
    if (core.Open(printer, &error) != S_OK) return Fail(kTool, kExitBroken, error);
    if (core.LoadPlugin(&error) != S_OK) {
        // The loader's own message is added only when there is one and the core's error does not
        // already contain it, so the same reason is not printed twice.
        const std::string why = qz::LastModuleLoadError();
        return Fail(
            kTool, kExitBroken,
            error + (why.empty() || error.find(why) != std::string::npos ? "" : ": " + why));
    }
    std::printf("Printer: %s\n", qz::ToUtf8(printer).c_str());
    std::printf("Rendering plug-in: %s\n", qz::ToUtf8(core.PluginModule()).c_str());

    // Starting from zero gives a defined value to print for a query the plug-in does not answer;
    // the results of the first three queries are not looked at. For the publisher query only the
    // result is reported.
    DWORD signature = 0, version = 0, helpers = 0, needed = 0;
    core.GetInfo(OEMGI_GETSIGNATURE, &signature);
    core.GetInfo(OEMGI_GETVERSION, &version);
    core.GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &helpers);
    const HRESULT publisher = core.GetInfo(OEMGI_GETPUBLISHERINFO, &needed, &needed);
    std::printf("GetInfo: signature %s, version %s, helper interfaces %u, publisher %s\n",
                Hex(signature).c_str(), Hex(version).c_str(), helpers, Result(publisher).c_str());

    qz::unidrv::CoreDevice first, second;
    const HRESULT devmode = core.BuildDevmode(first.devmode);
    std::printf("DevMode: SIZE %u bytes, DEFAULT and MERGE %s\n", core.PrivateSize(),
                Result(devmode).c_str());
    // Both devices need this DEVMODE, so a refusal ends the run with status 5 before the driver is
    // enabled.
    if (devmode != S_OK) return kExitRefused;
    // The second device starts from the same settings, so the later reset goes between two devices
    // set up alike.
    second.devmode = first.devmode;

    const HRESULT enabled = core.EnableDriver();
    std::printf("EnableDriver: %s, %u hooks:", Result(enabled).c_str(), core.HookCount());
    // The hook table is read after EnableDriver, which is the call that fills it. The line is
    // finished even when the call was refused, and only then does the run end.
    for (const auto& [index, function] : core.Hooks()) std::printf(" %s", HookName(index));
    std::printf("\n");
    if (enabled != S_OK) return kExitRefused;

    // The result is kept in first.enableResult, which PrintDevice shows and the exit status at the
    // end depends on.
    core.EnablePDEV(first);
    PrintDevice("EnablePDEV", first);
    DWORD hooks = 0;
    const HRESULT dms = core.DriverDMS(&first, &hooks);
    std::printf("DriverDMS: %s, surface hooks %s\n", Result(dms).c_str(), Hex(hooks).c_str());
    // Zeroed so that a query that writes nothing prints as 0 x 0. Of the four margin values only
    // the last two, the printable width and height, are shown.
    LONG margins[4] = {}, paper[2] = {};
    BOOL done = FALSE, paperDone = FALSE;
    const HRESULT m = core.GetPDEVAdjustment(first, PDEV_ADJUST_PAPER_MARGIN_TYPE, margins,
                                             sizeof margins, &done);
    const HRESULT p = core.GetPDEVAdjustment(first, PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE, paper,
                                             sizeof paper, &paperDone);
    std::printf("GetPDEVAdjustment: printable %d x %d (%s), paper %d x %d (%s)\n", margins[2],
                margins[3], Result(m).c_str(), paper[0], paper[1], Result(p).c_str());
    // A reset hands state from an old device to a new one, so the second must be enabled while the
    // first is still alive.
    core.EnablePDEV(second);
    std::printf("ResetPDEV: %s\n", Result(core.ResetPDEV(first, second)).c_str());
    // Both devices are disabled before the driver, since a PDEV must not outlive the driver that
    // made it.
    const HRESULT d1 = core.DisablePDEV(first);
    const HRESULT d2 = core.DisablePDEV(second);
    std::printf("DisablePDEV: %s, %s\n", Result(d1).c_str(), Result(d2).c_str());
    std::printf("DisableDriver: %s\n", Result(core.DisableDriver()).c_str());
    // Comes last, when nothing more is called in the plug-in. S_OK means the module agrees to be
    // unloaded, S_FALSE that it still counts references or locks.
    std::printf("DllCanUnloadNow after the last release: %s\n",
                Result(core.ReleasePlugin()).c_str());
    // Of the calls after EnableDriver only the first device's enabling decides the status; the
    // answers of the others appear in the printed lines alone.
    return first.enableResult == S_OK ? kExitDone : kExitRefused;
}
