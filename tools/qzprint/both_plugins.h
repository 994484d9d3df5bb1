// Printing as an application prints, through both plug-ins: a printer DC of
// the GDI front, whose document events go to the configuration plug-in, and
// whose driver part is the Unidrv core with the render plug-in (or, for a
// PostScript printer, the scripted render side that stands in for the
// PostScript core's render plug-in, which lies outside the system). What the
// configuration plug-in said to the render side is kept: the document events
// with their answers, every escape with its bytes and answer, and the render
// data packet.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/print_front.h"

namespace qzprint {

struct EscapeSeen {
    std::string name;  // "QZDl", "QZDm 2", "0x5028", ...
    std::vector<BYTE> input;
    size_t outputSize = 0;
    int answer = 0;
    std::vector<BYTE> output;  // what the render side wrote (the output's bytes after the call)
};

struct BothPluginsRun {
    int jobId = 0;                    // StartDocW's answer
    bool ended = false;               // EndDoc succeeded
    bool reset = true;                // the ResetDC asked for succeeded
    std::vector<std::string> events;  // "STARTDOC 1": each event raised, with the plug-in's answer
    std::vector<EscapeSeen> escapes;
    std::vector<BYTE> packet;  // the last QZDj input
    // The calls made on the application's DC (with Printing::recordDrawing):
    // what the configuration plug-in drew there itself, its escapes, the pages.
    std::vector<qz::DcCall> drawing;
    std::string error;  // why the DC has no driver part, or what failed
};

// The driver part of the DC (null with `why` set when it cannot be made).
using DriverPartFactory =
    std::function<std::unique_ptr<qz::PrinterDcSink>(const qz::PrinterDcInfo&, std::string& why)>;
// Draws page `page` (from 0) on the driver part between StartPage and EndPage.
using PageDrawer = std::function<void(qz::PrinterDcSink& driverPart, int page)>;

struct Printing {
    std::u16string printer;
    bool postScript = false;
    std::vector<BYTE> devmode;  // empty: the driver's default
    std::u16string document = u"Document";
    int pages = 1;
    bool abort = false;          // AbortDoc after the pages instead of EndDoc
    int resetAt = 0;             // ResetDC with the DC's DEVMODE before this page (from 1; 0: none)
    bool recordDrawing = false;  // keep the DC's calls in BothPluginsRun::drawing
};

// Prints as above; the driver part from `factory`, each page drawn by `draw`.
BothPluginsRun PrintThroughBothPlugins(const Printing& printing, const DriverPartFactory& factory,
                                       const PageDrawer& draw);

// The events and escapes, one line each: "  STARTDOC -> 1",
// "  QZDm 2: in 8, out 8 -> 1".
std::string ListTranscript(const BothPluginsRun& run);

// The packet's items: id, name and size, then what each holds (the job
// information's entries, the external printer data's settings, the bytes of
// the others); a packet that cannot be read says where it stops.
std::string ListPacket(std::span<const BYTE> packet);

}  // namespace qzprint
