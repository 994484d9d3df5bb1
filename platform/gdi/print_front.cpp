/*
 * Ties a printer DC to its driver: a Session holds the printer handle, DEVMODE, UI plug-in and
 * drawing sink, and is found by HDC in a table guarded by one mutex. CreatePrinterDc opens the
 * printer, binds the driver and registers the session; EndPrinterDc removes it. In between, the
 * document and page calls look the session up, raise the matching event on the plug-in, whose
 * failure stops most steps, and then drive the sink and the spooler. The inDocument and inPage
 * flags decide which calls are accepted and whether drawing reaches the sink.
 */
#include "platform/gdi/print_front.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/com/oem_ui_host.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/document_properties.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/profile.h"
#include "platform/pscript/ps_helper.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qz {
namespace {

// One printer DC: its printer handle, the driver's UI plug-in over the core
// helper, the events the plug-in asked for, the driver part and the job.
struct Session {
    HDC dc = nullptr;
    HANDLE printer = nullptr;
    std::u16string name;
    PrinterCore core = PrinterCore::Unidrv;
    std::vector<BYTE> devmode;
    IUnknown* helper = nullptr;
    std::unique_ptr<OemUIPlugIn> plugin;
    std::array<bool, DOCUMENTEVENT_LAST> wanted{};
    std::unique_ptr<PrinterDcSink> sink;
    DWORD jobId = 0;
    bool inDocument = false;
    bool inPage = false;

    ~Session() {
        // The order matters: the sink was given the printer handle and the plug-in sits on the
        // helper, so each goes before what it stands on, and the printer is closed last.
        sink.reset();
        plugin.reset();
        if (helper) helper->Release();
        if (printer) ClosePrinter(printer);
    }
};

struct FrontState {
    std::mutex lock;
    std::map<HDC, std::shared_ptr<Session>> sessions;
    // The cores set, by machine root, then by printer name: a printer of the
    // same name on another machine runs on the core its own driver gives.
    std::map<std::filesystem::path, std::map<std::u16string, PrinterCore, NoCaseLess>> cores;
    PrinterDcSinkFactory sinkFactory;
    DocumentEventObserver observer;
};

FrontState& State() {
    // Allocated once and not freed, so calls made while static objects are being destroyed still
    // find a live state.
    static auto* state = new FrontState;
    return *state;
}

// Returns a shared owner, so a session stays alive for the caller even if its DC leaves the table
// meanwhile. The lock covers the lookup only, not later use of the session's fields.
std::shared_ptr<Session> FindSession(HDC dc) {
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    auto it = s.sessions.find(dc);
    return it == s.sessions.end() ? nullptr : it->second;
}

void FollowDevmode(Session& session);

// The driver bound as DocumentPropertiesW binds it: the core helper of the
// session's core and the plug-in over it; the DC's DEVMODE is the document's
// (the driver's default, the printer's current DEVMODE for the user, then the
// application's). A driver without a UI plug-in (or one that does not load)
// leaves the DC without events.
void BindDriver(Session& session, const DEVMODEW* given) {
    DriverBinding binding;
    if (!binding.Bind(session.printer, session.name)) {
        // Without a bound driver the core is the one set for this printer, or else PostScript, and
        // the DEVMODE is a copy of the application's with its private driver part; with none given
        // it stays empty.
        session.core = GetPrinterCore(session.name, false);
        if (given) {
            const auto* bytes = reinterpret_cast<const BYTE*>(given);
            session.devmode.assign(bytes, bytes + size_t{given->dmSize} + given->dmDriverExtra);
        }
        return;
    }
    session.core = binding.Core();
    std::span<const BYTE> application;
    if (given)
        application = {reinterpret_cast<const BYTE*>(given),
                       size_t{given->dmSize} + given->dmDriverExtra};
    if (!binding.DocumentDevmode(session.printer, application, session.devmode))
        session.devmode.assign(application.begin(), application.end());
    OemUIPlugIn* plugin = binding.Plugin();
    const bool events = plugin && plugin->Object2();
    session.helper = binding.ReleaseHelper();
    if (!events) return;
    // The plug-in is kept only when it has Object2; Raise depends on this and calls through
    // Object2 without testing it.
    session.plugin = binding.TakePlugin();
    FollowDevmode(session);
    // QUERYFILTER once: the events the plug-in lists, or all when it does not answer.
    struct {
        DOCEVENT_FILTER head;
        DWORD more[DOCUMENTEVENT_LAST];
    } filter{};
    filter.head.cbSize = sizeof filter;
    filter.head.cElementsAllocated = DOCUMENTEVENT_LAST - 1;
    INT result = 0;
    // Called directly and not through Raise, which would drop the event because nothing is marked
    // as wanted yet. The DC argument is null since no DC exists at this point.
    const HRESULT hr = session.plugin->Object2()->DocumentEvent(
        session.printer, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, sizeof filter, &filter,
        &result);
    if (SUCCEEDED(hr) && result == DOCUMENTEVENT_SUCCESS) {
        // The count comes from the plug-in, so it is capped at the slots offered; an event number
        // that would index past wanted is skipped below.
        const UINT count = std::min<UINT>(filter.head.cElementsReturned, DOCUMENTEVENT_LAST - 1);
        for (UINT i = 0; i < count; ++i) {
            const DWORD event = DocEventCalls(&filter.head)[i];
            if (event < DOCUMENTEVENT_LAST) session.wanted[event] = true;
        }
    } else {
        session.wanted.fill(true);
    }
    if (FrontState& s = State(); s.observer) s.observer(nullptr, DOCUMENTEVENT_QUERYFILTER, result);
}

// Raises one event on the session's plug-in: its answer, or 0 when the event
// is not raised.
INT Raise(Session& session, INT event, ULONG inputSize, LPVOID input, ULONG outputSize,
          LPVOID output) {
    // An event that is not raised gives 0, which is not DOCUMENTEVENT_FAILURE, so callers carry on
    // as if the plug-in had agreed. The range test comes before the index into wanted.
    if (!session.plugin || event <= 0 || event >= DOCUMENTEVENT_LAST || !session.wanted[event])
        return 0;
    INT result = 0;
    if (FAILED(session.plugin->Object2()->DocumentEvent(
            session.printer, session.dc, event, inputSize, input, outputSize, output, &result)))
        result = DOCUMENTEVENT_FAILURE;
    DocumentEventObserver observer;
    {
        // The observer is copied under the lock and called after its release: the mutex is not
        // recursive, so an observer that looked up a DC with the lock held would deadlock.
        FrontState& s = State();
        std::lock_guard lock(s.lock);
        observer = s.observer;
    }
    if (observer) observer(session.dc, event, result);
    return result;
}

// The PostScript core's helper answers for the DC's DEVMODE when asked
// without one, as the core does for the DC it prints: its current settings
// take each core option of the DC's DEVMODE (a DEVMODE whose core part the
// helper does not read leaves them as they are).
void FollowDevmode(Session& session) {
    if (session.core != PrinterCore::PostScript || !session.helper ||
        session.devmode.size() < sizeof(DEVMODEW))
        return;
    IPrintCoreHelperPS* ps = nullptr;
    if (FAILED(session.helper->QueryInterface(IID_IPrintCoreHelperPS,
                                              reinterpret_cast<void**>(&ps))) ||
        !ps)
        return;
    auto* dm = reinterpret_cast<DEVMODEW*>(session.devmode.data());
    const DWORD size = static_cast<DWORD>(session.devmode.size());
    const PCSTR* features = nullptr;
    DWORD count = 0;
    std::vector<PRINT_FEATURE_OPTION> pairs;
    if (ps->EnumFeatures(&features, &count) == S_OK && features != nullptr)
        for (DWORD i = 0; i < count; ++i) {
            PCSTR option = nullptr;
            if (features[i] != nullptr && ps->GetOption(dm, size, features[i], &option) == S_OK &&
                option != nullptr)
                pairs.push_back({features[i], option});
        }
    // Copies: the answers stay the helper's only until its next call.
    std::vector<std::pair<std::string, std::string>> kept;
    for (const PRINT_FEATURE_OPTION& p : pairs) kept.emplace_back(p.pszFeature, p.pszOption);
    pairs.clear();
    // These pointers reach into the strings of kept, so kept must stay unchanged until SetOptions
    // returns.
    for (const auto& [feature, option] : kept) pairs.push_back({feature.c_str(), option.c_str()});
    DWORD written = 0, result = 0;
    // The null DEVMODE directs the options to the helper's own current settings. The outcome is
    // not read, so a refused option does not stop the DC.
    if (!pairs.empty())
        ps->SetOptions(nullptr, 0, FALSE, pairs.data(), static_cast<DWORD>(pairs.size()), &written,
                       &result);
    ps->Release();
}

// The pointer leads into the devmode vector, so fetch it again after an assign. Null stands for a
// DEVMODE that is missing or shorter than the structure.
DEVMODEW* DevmodeOf(Session& session) {
    return session.devmode.size() >= sizeof(DEVMODEW)
               ? reinterpret_cast<DEVMODEW*>(session.devmode.data())
               : nullptr;
}

}  // namespace

void SetPrinterCore(std::u16string_view printer, PrinterCore core) {
    std::filesystem::path machine = MachineRoot();
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    s.cores[std::move(machine)][std::u16string(printer)] = core;
}

PrinterCore GetPrinterCore(std::u16string_view printer, bool driverHasGpd) {
    const PrinterCore byFiles = driverHasGpd ? PrinterCore::Unidrv : PrinterCore::PostScript;
    const std::filesystem::path machine = MachineRoot();
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    // Lookups use find, so asking does not create entries. A set core wins over the files: with
    // PostScript set, a driver with a GPD still gives PostScript.
    auto set = s.cores.find(machine);
    if (set == s.cores.end()) return byFiles;
    auto it = set->second.find(std::u16string(printer));
    return it != set->second.end() ? it->second : byFiles;
}

void SetPrinterDcSinkFactory(PrinterDcSinkFactory factory) {
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    s.sinkFactory = std::move(factory);
}

void SetDocumentEventObserver(DocumentEventObserver observer) {
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    s.observer = std::move(observer);
}

std::vector<BYTE> GetPrinterDcDevmode(HDC dc) {
    std::shared_ptr<Session> session = FindSession(dc);
    return session ? session->devmode : std::vector<BYTE>{};
}

namespace detail {

// CreateDCW for a printer: see the header.
HDC CreatePrinterDc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* devmode) {
    // Until the session enters the table, an early return needs no clean-up of its own: dropping
    // the only owner runs the destructor, which closes the printer if it was opened.
    auto session = std::make_shared<Session>();
    session->name = WView(device);
    std::u16string name = session->name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &session->printer, &defaults)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    BindDriver(*session, devmode);
    std::u16string driverName = driver ? std::u16string(WView(driver)) : u"WINSPOOL";
    DOCEVENT_CREATEDCPRE pre{driverName.data(), name.data(), DevmodeOf(*session), FALSE};
    // The plug-in may leave a DEVMODE pointer here. The session does not adopt it; CREATEDCPOST
    // hands the same pointer back.
    DEVMODEW* supplied = nullptr;
    if (Raise(*session, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof supplied, &supplied) ==
        DOCUMENTEVENT_FAILURE)
        return nullptr;
    HDC dc = CreateICW(driver, device, nullptr, nullptr);
    if (!dc) return nullptr;
    session->dc = dc;
    PrinterDcSinkFactory factory;
    {
        // The factory is copied here and runs after the lock is released. The session is
        // registered before that, so the factory can already ask for this DC, for instance with
        // GetPrinterDcDevmode.
        FrontState& s = State();
        std::lock_guard lock(s.lock);
        factory = s.sinkFactory;
        s.sessions[dc] = session;
    }
    if (factory)
        session->sink = factory(
            PrinterDcInfo{dc, session->name, session->core, session->devmode, session->printer});
    Raise(*session, DOCUMENTEVENT_CREATEDCPOST, sizeof supplied, &supplied, 0, nullptr);
    return dc;
}

void EndPrinterDc(HDC dc) {
    std::shared_ptr<Session> session = FindSession(dc);
    if (!session) return;
    // An open job is aborted while the session is still in the table, because AbortDoc finds it
    // there; erase therefore comes last.
    if (session->inDocument) AbortDoc(dc);
    Raise(*session, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    FrontState& s = State();
    std::lock_guard lock(s.lock);
    // The local session pointer was declared before the lock and is destroyed after it, so a final
    // release here, with its calls into the sink and driver, does not run under the mutex.
    s.sessions.erase(dc);
}

bool SendPrinterDrawing(HDC dc, const PrinterDrawing& drawing) {
    std::shared_ptr<Session> session = FindSession(dc);
    // Drawing outside a page, or without a sink, is dropped and still answers true, so true does
    // not prove that anything was drawn.
    if (!session || !session->inDocument || !session->inPage || !session->sink) return true;
    return session->sink->Drawing(drawing);
}

}  // namespace detail
}  // namespace qz

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || !lpdi || session->inDocument) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const DOCINFOW* info = lpdi;
    if (qz::Raise(*session, DOCUMENTEVENT_STARTDOC, sizeof info, &info, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE)
        return SP_ERROR;
    std::u16string document = lpdi->lpszDocName ? std::u16string(qz::WView(lpdi->lpszDocName))
                                                : std::u16string(u"Document");
    DOC_INFO_1W job{document.data(), nullptr, nullptr};
    const DWORD jobId = StartDocPrinterW(session->printer, 1, reinterpret_cast<LPBYTE>(&job));
    if (jobId == 0) return SP_ERROR;
    session->jobId = jobId;
    // Set before the sink and STARTDOCPOST run, because AbortDoc ignores a DC that is not in a
    // document and would leave the spooler job open on their failure.
    session->inDocument = true;
    if (session->sink && !session->sink->StartDoc(jobId, *lpdi)) {
        AbortDoc(hdc);
        return SP_ERROR;
    }
    DWORD id = jobId;
    if (qz::Raise(*session, DOCUMENTEVENT_STARTDOCPOST, sizeof id, &id, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE) {
        AbortDoc(hdc);
        return SP_ERROR;
    }
    return static_cast<int>(jobId);
}

int WINAPI StartPage(HDC hdc) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || !session->inDocument) return SP_ERROR;
    if (qz::Raise(*session, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE)
        return SP_ERROR;
    qz::detail::RecordDcCall(hdc, {"StartPage"});
    if (session->sink && !session->sink->StartPage()) return SP_ERROR;
    if (!StartPagePrinter(session->printer)) return SP_ERROR;
    // Set only after the plug-in, sink and spooler have accepted the page, so drawing is dropped
    // until then.
    session->inPage = true;
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || !session->inDocument) return SP_ERROR;
    if (qz::Raise(*session, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE)
        return SP_ERROR;
    qz::detail::RecordDcCall(hdc, {"EndPage"});
    session->inPage = false;
    if (session->sink && !session->sink->EndPage()) return SP_ERROR;
    return EndPagePrinter(session->printer) ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || !session->inDocument) return SP_ERROR;
    // A failing plug-in does not stop the close: the sink and the spooler are still ended and the
    // flags cleared, so the DC can start another document, and the failure shows only in the
    // return value.
    const INT event = qz::Raise(*session, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr);
    const bool driverDone = !session->sink || session->sink->EndDoc();
    session->inDocument = false;
    session->inPage = false;
    const bool ended = EndDocPrinter(session->printer) != FALSE;
    qz::Raise(*session, DOCUMENTEVENT_ENDDOCPOST, 0, nullptr, 0, nullptr);
    return event != DOCUMENTEVENT_FAILURE && driverDone && ended ? 1 : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || !session->inDocument) return SP_ERROR;
    // The answer is 1 whatever the plug-in or the spooler say; StartDocW and EndPrinterDc use this
    // call as clean-up and do not look at its result.
    qz::Raise(*session, DOCUMENTEVENT_ABORTDOC, 0, nullptr, 0, nullptr);
    if (session->sink) session->sink->AbortDoc();
    session->inDocument = false;
    session->inPage = false;
    AbortPrinter(session->printer);
    return 1;
}

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const DEVMODEW* given = lpdm;
    if (qz::Raise(*session, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE)
        return nullptr;
    // A null lpdm keeps the current DEVMODE, and the sink is still told of a reset. Otherwise
    // dmSize + dmDriverExtra bytes are copied, so the caller must supply that many.
    if (lpdm) {
        const auto* bytes = reinterpret_cast<const BYTE*>(lpdm);
        session->devmode.assign(bytes, bytes + lpdm->dmSize + lpdm->dmDriverExtra);
    }
    if (session->sink && !session->sink->ResetDC(session->devmode)) return nullptr;
    // The helper takes the new settings before RESETDCPOST, so a plug-in that asks it during that
    // event does not get the old ones. The pointer below is fetched after the assign, which may
    // have moved the data.
    qz::FollowDevmode(*session);
    DEVMODEW* current = qz::DevmodeOf(*session);
    if (qz::Raise(*session, DOCUMENTEVENT_RESETDCPOST, sizeof current, &current, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE)
        return nullptr;
    return hdc;
}

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput,
                     LPSTR lpOutData) {
    // Recorded before the checks, so calls refused below appear too; hence the separate test on
    // the input pointer and size.
    if (qz::detail::IsDcRecorded(hdc)) {
        qz::DcCall call{"ExtEscape", {iEscape, cjInput, cjOutput}};
        if (cjInput > 0 && lpInData)
            call.data.assign(reinterpret_cast<const BYTE*>(lpInData),
                             reinterpret_cast<const BYTE*>(lpInData) + cjInput);
        qz::detail::RecordDcCall(hdc, std::move(call));
    }
    std::shared_ptr<qz::Session> session = qz::FindSession(hdc);
    if (!session || cjInput < 0 || cjOutput < 0 || (cjInput > 0 && !lpInData) ||
        (cjOutput > 0 && !lpOutData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DOCEVENT_ESCAPE escape{iEscape, cjInput, const_cast<LPSTR>(lpInData)};
    if (qz::Raise(*session, DOCUMENTEVENT_ESCAPE, sizeof escape, &escape, 0, nullptr) ==
        DOCUMENTEVENT_FAILURE)
        return -1;
    // Without a sink the answer is 0, which from ExtEscape means that the escape is not supported;
    // -1 marks a refused call.
    if (!session->sink) return 0;
    const std::span<const BYTE> input(reinterpret_cast<const BYTE*>(lpInData),
                                      static_cast<size_t>(cjInput));
    const std::span<BYTE> output(reinterpret_cast<BYTE*>(lpOutData), static_cast<size_t>(cjOutput));
    return session->sink->Escape(iEscape, input, output);
}
