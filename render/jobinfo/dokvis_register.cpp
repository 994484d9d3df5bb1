/*
 * Describes a render job to the document-monitor client in two zeroed, fixed-layout byte records.
 * BuildDokvisJobRequest turns device settings, resource strings and spooler names into ANSI texts
 * and a job kind; RegisterDokvisJob checks their lengths, opens a client session, writes the
 * records and hands them over. On success the session stays open and belongs to the caller, who
 * ends it with StartDokvisAndRelease or ReleaseDokvis. They share the client pointer in g_client,
 * so it must not change while a session is open.
 */
#include "render/jobinfo/dokvis_register.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "framework/jobheader/dokvis_client.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_pdev.h"
#include "render/host/resource_text.h"
#include "render/jobinfo/dokvis_loader_client.h"

namespace {

// The monitor library through the shared job services, unless a host sets another.
std::atomic<DokvisClient*> g_client{DefaultDokvisClient()};

// A wide text in the ANSI code page, at most `limit` bytes (never splitting
// a double-byte character).
std::string Ansi(std::u16string_view text, size_t limit) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()),
                                      static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()),
                        static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    // `cut` moves over whole characters. With a limit of 31 and a double-byte character at byte
    // 30, i + width is 32, so the text ends at 30 bytes instead of keeping half a character.
    size_t cut = 0;
    for (size_t i = 0; i < out.size();) {
        // A lead byte at the very end of the text counts as one byte, so the walk stays inside it.
        const size_t width =
            IsDBCSLeadByte(static_cast<BYTE>(out[i])) && i + 1 < out.size() ? 2 : 1;
        if (i + width > limit) break;
        i += width;
        cut = i;
    }
    out.resize(cut);
    return out;
}

// A missing device, a missing core and a failed read all give 0, so callers can't tell these from
// a stored 0.
int32_t Item(RENDER_PDEV* pdev, uint32_t item) {
    int32_t v = 0;
    return pdev && pdev->core && pdev->core->GetSettingItem(item, &v) == 0 ? v : 0;
}

std::u16string TextItem(RENDER_PDEV* pdev, uint32_t item) {
    std::u16string text;
    if (pdev && pdev->core) pdev->core->GetSettingItemText(item, text);
    return text;
}

// Copies at most width - 1 bytes and no NUL. The terminator is the zero already in the record, so
// the record must be zeroed first and the width be at least 1.
void PutText(uint8_t* record, size_t offset, size_t width, const std::string& text) {
    std::memcpy(record + offset, text.data(), std::min(text.size(), width - 1));
}
void PutU32(uint8_t* record, size_t offset, uint32_t v) {
    std::memcpy(record + offset, &v, 4);
}

int64_t NowUnixSeconds() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // FILETIME counts 100-nanosecond steps from 1601; taking off the steps up to 1970 and dividing
    // by ten million leaves Unix seconds.
    const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10000000;
}

// Seconds from now (local time) to the hour and minute, a day later when
// that moment is not later than now.
uint32_t DelaySeconds(uint8_t hour, uint8_t minute) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    // Milliseconds are dropped. At 07:59:30 `now` is 28770, so 08:00 (28800) is 30 seconds away;
    // at 08:00:00 the difference is 0 and becomes 86400.
    const int32_t now = local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
    int32_t delay = hour * 3600 + minute * 60 - now;
    if (delay <= 0) delay += 86400;
    return static_cast<uint32_t>(delay);
}

// The format of string 0 for the count of further destinations: used only
// when its one conversion is "%d".
std::string CountText(HMODULE resources, uint32_t count) {
    // When FillSingleConversion refuses the string, the text is a plain plus sign and the number,
    // such as "+2".
    std::u16string text;
    if (!FillSingleConversion(LoadResourceText(resources, 0), u'd',
                              qz::ToUtf16(std::to_string(count)), &text))
        text = u"+" + qz::ToUtf16(std::to_string(count));
    return Ansi(text, 31);
}

// False when the separator string or the feature's display name is missing, which makes
// BuildDokvisJobRequest give up the job. An empty item 435 is accepted and leaves name and
// separator.
bool BuildMailboxText(RENDER_PDEV* pdev, HMODULE resources, std::string* out) {
    const std::u16string separator = LoadResourceText(resources, 26100);
    std::u16string name;
    if (separator.empty() || !pdev->core ||
        !pdev->core->GetFeatureDisplayName("MailboxNumber", name) || name.empty())
        return false;
    if (name.size() > 512) name.resize(512);
    *out = Ansi(name + separator + TextItem(pdev, 435), 80);
    return true;
}

std::string OutputBinText(RENDER_PDEV* pdev) {
    std::u16string name;
    if (!pdev->core || !pdev->core->GetCurrentOptionDisplayName("OutputBin", name)) return {};
    // Keeps what stands before the first carriage return: "Tray 1\r\nupper" becomes "Tray 1".
    const size_t cr = name.find(u'\r');
    if (cr != std::u16string::npos) name.resize(cr);
    return Ansi(name, 80);
}

std::string UserName(const DOKVIS_JOB_REQUEST& request, RENDER_PDEV* pdev) {
    std::u16string name;
    // The low 16 bits of item 5127 choose the source. A name taken from item 5121 or 5150 is used
    // even when empty; the logon name stands in just for an empty request name.
    switch (Item(pdev, 5127) & 0xFFFF) {
        case 1:
        case 4:
            name = TextItem(pdev, 5121);
            break;
        case 5:
        case 6:
            name = TextItem(pdev, 5150);
            break;
        default:
            name = request.userName;
            if (name.empty()) {
                WCHAR buffer[130] = {};
                DWORD size = 130;
                if (GetUserNameW(buffer, &size)) name = std::u16string(qz::WView(buffer));
            }
    }
    return Ansi(name, 63);
}

}  // namespace

// The pointer is not owned here and must outlive its use. Functions that talk to the client load
// it once into a local, so one call can't mix two clients.
void SetDokvisClient(DokvisClient* client) {
    g_client = client;
}

DokvisClient* GetDokvisClient() {
    return g_client;
}

// The tokens are the shared job services', so that the monitor's library
// resolves the records of both plug-ins' registrations the same way.
uint32_t RegisterDokvisJobRecord(const uint8_t* record) {
    return Qzpf::RegisterDokvisRecord(record);
}

const uint8_t* ResolveDokvisJobRecord(uint32_t token) {
    return Qzpf::ResolveDokvisRecord(token);
}

void ReleaseDokvisJobRecord(uint32_t token) {
    Qzpf::ReleaseDokvisRecord(token);
}

// Opens a session and closes it again. The answer is that of UnInitialize, so a client that opens
// but can't close counts as unavailable.
int IsDokvisAvailable() {
    DokvisClient* client = g_client;
    if (!client) return 0;
    const uintptr_t handle = client->Initialize(0);
    if (!handle) {
        client->UnInitialize(0);
        return 0;
    }
    return client->UnInitialize(handle);
}

// The session is released whether or not Exec succeeds, so the handle must not be used again after
// this call. A failed Exec gives DOKVIS_FAILED even when the release works.
int StartDokvisAndRelease(uintptr_t handle) {
    DokvisClient* client = g_client;
    if (!handle || !client) return DOKVIS_MISSING;
    if (client->Exec(handle)) return client->UnInitialize(handle) ? DOKVIS_OK : DOKVIS_FAILED;
    client->UnInitialize(handle);
    return DOKVIS_FAILED;
}

// Ends a registered session without starting the monitor program.
int ReleaseDokvis(uintptr_t handle) {
    DokvisClient* client = g_client;
    if (!handle || !client) return DOKVIS_MISSING;
    return client->UnInitialize(handle) ? DOKVIS_OK : DOKVIS_FAILED;
}

int BuildFaxDestinationTexts(const DOKVIS_JOB_REQUEST& request, std::string* first,
                             std::string* second) {
    FAX_DESTINATION entry;
    // The entry is looked up before anything is written, so both texts keep their old contents
    // when this answers 0.
    if (!request.destinations || !first || !second ||
        !request.destinations->GetEntry(request.destinationIndex, &entry))
        return 0;
    std::string name = Ansi(entry.name, 30);
    if (request.destinationCount > 1) {
        // The count of the further destinations over the name's end.
        size_t at = 20;
        // A name under 19 bytes stays whole and the count follows it directly: "Head office" with
        // two further destinations gives "Head office(+2)" for the format "(+%d)".
        if (name.size() < 19) {
            at = name.size();
        } else {
            size_t i = 0;
            while (i < 19) i += IsDBCSLeadByte(static_cast<BYTE>(name[i])) ? 2 : 1;
            if (i == 21) at = 19;  // a double-byte character starts at 19
        }
        // A name of exactly 19 bytes arrives here with `at` at 20, hence the std::min. The result
        // is held to 31 bytes, which with the NUL fills the 32-byte field.
        name = (name.substr(0, std::min(at, name.size())) +
                CountText(request.resources, request.destinationCount - 1))
                   .substr(0, 31);
    }
    *first = name;
    // String 0 goes before the number as it is loaded, with no count filled in.
    std::u16string number = entry.kind == 1 ? LoadResourceText(request.resources, 0) : u"";
    number += entry.number;
    std::string text = Ansi(number, 31);
    if (request.destinationCount > 1) {
        // Converts the wide number again instead of shortening `text`, so that Ansi picks the cut
        // and no double-byte character is split.
        if (text.size() > 28) text = Ansi(number, 25);
        text = (text + Ansi(LoadResourceText(request.resources, 0), 31)).substr(0, 31);
    }
    *second = text;
    return 1;
}

// Arguments are checked before a session is opened, and later failures close the session first.
// `id` and *handle are written on success alone.
int RegisterDokvisJob(uintptr_t* handle, char* id, int kind, int printOption, int jobKind,
                      const DOKVIS_TEXTS& t) {
    DokvisClient* client = g_client;
    if (!handle || !id) return DOKVIS_MISSING;
    if (kind != 0 && kind != 1) return DOKVIS_BAD_KIND;
    // Limits are the field widths, so the longest accepted text leaves a byte for the NUL: 255
    // bytes for a printer name pass, 256 do not. Output and fax texts are checked just for the
    // kind that writes them.
    if (t.portName.size() >= 260 || t.documentName.size() >= 260 || t.printerName.size() >= 256 ||
        t.userName.size() >= 64 || (kind == 0 && t.output.size() >= 80) ||
        (kind == 1 && (t.fax1.size() >= 32 || t.fax2.size() >= 32)))
        return DOKVIS_TOO_LONG;
    if (!client) return DOKVIS_FAILED;
    const uintptr_t session = client->Initialize(0);
    if (!session) return DOKVIS_FAILED;
    char clientId[64] = {}, jobId[64] = {};
    // An ID without a NUL in its 64 bytes is refused here, before std::string reads up to the
    // terminator.
    if (!client->CreateClientId(session, clientId) || !client->CreateJobId(session, jobId) ||
        strnlen(clientId, 64) >= 64 || strnlen(jobId, 64) >= 64) {
        client->UnInitialize(session);
        return DOKVIS_FAILED;
    }
    const std::string text = std::string(clientId) + "." + jobId;
    // The joined ID may have 47 characters, so the caller's buffer needs 48 bytes with the NUL.
    if (text.size() >= 48) {
        client->UnInitialize(session);
        return DOKVIS_TOO_LONG;
    }
    std::vector<uint8_t> job(kDokvisJobRecordSize, 0), requestRecord(kDokvisRequestSize, 0);
    PutU32(job.data(), 0, kDokvisJobRecordSize);
    PutU32(job.data(), 4, static_cast<uint32_t>(jobKind));
    PutU32(job.data(), 8, static_cast<uint32_t>(NowUnixSeconds()));
    PutText(job.data(), 12, 260, t.portName);
    PutText(job.data(), 272, 64, jobId);
    PutText(job.data(), 336, 260, t.documentName);
    // Fax texts and print fields have separate places in the record; those of the other kind stay
    // zero.
    if (kind == 1) {
        PutText(job.data(), 596, 32, t.fax1);
        PutText(job.data(), 628, 32, t.fax2);
    } else {
        PutU32(job.data(), 660, static_cast<uint32_t>(printOption));
        PutText(job.data(), 732, 80, t.output);
    }
    if (jobKind == 5) PutU32(job.data(), 664, DelaySeconds(t.delay[0], t.delay[1]));
    PutU32(requestRecord.data(), 0, kDokvisRequestSize);
    PutU32(requestRecord.data(), 4, 1);
    PutU32(requestRecord.data(), 8, 3);
    PutU32(requestRecord.data(), 12, 11);
    PutText(requestRecord.data(), 16, 260, t.portName);
    PutText(requestRecord.data(), 276, 256, t.printerName);
    PutText(requestRecord.data(), 532, 64, t.userName);
    // The client must read the job record during SetVdmData: the token is released as soon as that
    // call returns, whatever it answers, and `job` lives no longer than this function.
    const uint32_t token = RegisterDokvisJobRecord(job.data());
    PutU32(requestRecord.data(), 596, token);
    const int accepted = client->SetVdmData(session, requestRecord.data());
    ReleaseDokvisJobRecord(token);
    if (!accepted) {
        client->UnInitialize(session);
        return DOKVIS_FAILED;
    }
    std::memcpy(id, text.c_str(), text.size() + 1);
    *handle = session;
    return DOKVIS_OK;
}

int BuildDokvisJobRequest(const DOKVIS_JOB_REQUEST& request, RENDER_PDEV* pdev, char* id,
                          uintptr_t* handle) {
    if (!IsValidRenderPdev(pdev) || !id || !handle) return 0;
    DOKVIS_TEXTS t;
    std::u16string printer = request.printerName, port = request.portName;
    // The spooler is asked just when both names are empty; one given name leaves the other as it
    // is. The first GetPrinterW call yields the size, and a failure leaves both names empty
    // without ending the job.
    if (printer.empty() && port.empty() && request.printer) {
        DWORD needed = 0;
        GetPrinterW(request.printer, 5, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        if (needed && GetPrinterW(request.printer, 5, info.data(), needed, &needed)) {
            const auto* p5 = reinterpret_cast<const PRINTER_INFO_5W*>(info.data());
            // The names point into `info`, so they are copied while that buffer lives.
            if (p5->pPrinterName) printer = std::u16string(qz::WView(p5->pPrinterName));
            if (p5->pPortName) port = std::u16string(qz::WView(p5->pPortName));
        }
    }
    // Printer, port and document are cut at the full field width, so a text cut to exactly that
    // size is refused by RegisterDokvisJob. The user name is cut to 63 bytes and fits.
    t.printerName = Ansi(printer, 256);
    t.portName = Ansi(port, 260);
    t.userName = UserName(request, pdev);
    t.documentName = Ansi(request.documentName, 260);
    int kind = 0, jobKind = 0, printOption = 0;
    // Item 381 at 1 sends a fax job down the print path, with no fax texts.
    if (request.fax && Item(pdev, 381) != 1) {
        kind = 1;
        jobKind = Item(pdev, 1800) == 1 ? 6 : 1;
        if (!BuildFaxDestinationTexts(request, &t.fax1, &t.fax2)) return 0;
    } else if (Item(pdev, 336) == 1) {
        // Item 336 wins over item 334, and the print option stays 0 on this path.
        jobKind = 8;
        t.output = Ansi(TextItem(pdev, 338), 80);
    } else {
        switch (Item(pdev, 334)) {
            case 1:
                jobKind = 3;
                break;
            case 2:
                jobKind = 4;
                break;
            case 4:
                jobKind = 5;
                t.delay[0] = static_cast<uint8_t>(Item(pdev, 451));
                t.delay[1] = static_cast<uint8_t>(Item(pdev, 452));
                break;
            case 3:
                jobKind = 9;
                break;
            default:
                break;
        }
        // A mailbox job can't be registered without its text, while an output bin without a name
        // just leaves the field empty.
        if (jobKind == 9) {
            if (!BuildMailboxText(pdev, request.resources, &t.output)) return 0;
        } else {
            t.output = OutputBinText(pdev);
        }
        printOption = Item(pdev, 326) != 0 ? 1 : 0;
    }
    return RegisterDokvisJob(handle, id, kind, printOption, jobKind, t) == DOKVIS_OK ? 1 : 0;
}
