/*
 * Drives a core driver's user-interface plug-in from the host's side, in two halves. OemUIPlugIn
 * loads the module, holds the plug-in object and passes it DEVMODE buffers, with PrivateOffset
 * finding the plug-in's bytes and Param building the block for each DevMode call. OemUISheetHost
 * runs the property-sheet protocol: Open starts it, the plug-in adds pages through Callback,
 * ShowSheet displays them and Close ends it. One PROPSHEETUI_INFO is kept across these calls, so
 * what the plug-in stores in it during INIT is still there at DESTROY.
 */
#include "platform/com/oem_ui_host.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/devmode.h"
#include "platform/user/compstui.h"

namespace qz {
namespace {

// Copies the bytes because the offset may be unaligned for a WORD. A word that would reach past
// the end reads as 0, so a truncated buffer is not overrun.
WORD WordAt(std::span<const BYTE> bytes, size_t offset) {
    WORD value = 0;
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

}  // namespace

HRESULT OemUIPlugIn::Load(std::u16string_view moduleName) {
    Unload();
    HRESULT hr = server_.Load(moduleName);
    if (FAILED(hr)) return hr;
    void* object = nullptr;
    hr = server_.CreateInstance(CLSID_OEMUI, IID_IPrintOemUI2, &object);
    if (SUCCEEDED(hr)) {
        // Both pointers share the single reference from CreateInstance, so Unload releases only
        // object_.
        object2_ = static_cast<IPrintOemUI2*>(object);
        object_ = object2_;
    } else {
        hr = server_.CreateInstance(CLSID_OEMUI, IID_IPrintOemUI, &object);
        if (FAILED(hr)) return hr;
        object_ = static_cast<IPrintOemUI*>(object);
    }
    DWORD needed = 0;
    hr = object_->GetInfo(OEMGI_GETSIGNATURE, &signature_, sizeof signature_, &needed);
    if (FAILED(hr)) Unload();
    return hr;
}

HRESULT OemUIPlugIn::Publish(IUnknown* coreHelper, IUnknown* coreUI) {
    if (!object_) return E_FAIL;
    DWORD wanted = 0, needed = 0;
    // A plug-in that fails this query simply gets no core helper; the UI helper below does not
    // depend on the answer.
    if (SUCCEEDED(object_->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &wanted, sizeof wanted,
                                   &needed)) &&
        (wanted & OEMPUBLISH_IPRINTCOREHELPER) && coreHelper) {
        const HRESULT hr = object_->PublishDriverInterface(coreHelper);
        if (FAILED(hr)) return hr;
    }
    if (coreUI) return object_->PublishDriverInterface(coreUI);
    return S_OK;
}

void OemUIPlugIn::Unload() {
    // The object has to go before server_.Release(), since a module with a live object can refuse
    // to unload.
    if (object_) object_->Release();
    object_ = nullptr;
    object2_ = nullptr;
    signature_ = 0;
    server_.Release();
}

size_t OemUIPlugIn::PrivateOffset(std::span<const BYTE> devmode) const {
    const size_t dmSize = WordAt(devmode, offsetof(DEVMODEW, dmSize));
    const size_t extra = WordAt(devmode, offsetof(DEVMODEW, dmDriverExtra));
    size_t core = 0;
    // The core part records its own length in a WORD at sizeOffset inside the driver-extra area,
    // read only if that area is long enough to hold it.
    if (extra >= layout_.sizeOffset + 2) core = WordAt(devmode, dmSize + layout_.sizeOffset);
    // With dmSize 220, extra 100, a core part of 60 and a 320-byte buffer, the result is min(280,
    // 320, 320) = 280. A core length of 500 would be held to 320, leaving an empty private part.
    return std::min({dmSize + core, dmSize + extra, devmode.size()});
}

// The block points into the callers' vectors and owns nothing, so resizing either vector before
// the DevMode call would leave it dangling.
OEMDMPARAM OemUIPlugIn::Param(HANDLE printer, std::vector<BYTE>* in, std::vector<BYTE>* out) const {
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer;
    if (in) {
        param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(in->data());
        param.pOEMDMIn = in->data() + PrivateOffset(*in);
    }
    if (out) {
        const size_t at = PrivateOffset(*out);
        param.pPublicDMOut = reinterpret_cast<DEVMODEW*>(out->data());
        param.pOEMDMOut = out->data() + at;
        // Everything from the private part to the end of the buffer counts as room: 320 - 280 = 40
        // bytes in the example above.
        param.cbBufSize = static_cast<DWORD>(out->size() - at);
    }
    return param;
}

HRESULT OemUIPlugIn::PrivateSize(HANDLE printer, DWORD* size) {
    if (!object_ || !size) return E_FAIL;
    OEMDMPARAM param = Param(printer, nullptr, nullptr);
    // Both DEVMODEs are null here; the plug-in answers by writing cbBufSize, which starts at 0.
    const HRESULT hr = object_->DevMode(OEMDM_SIZE, &param);
    *size = SUCCEEDED(hr) ? param.cbBufSize : 0;
    return hr;
}

HRESULT OemUIPlugIn::Default(HANDLE printer, const std::vector<BYTE>& coreDevmode,
                             std::vector<BYTE>& devmode) {
    if (coreDevmode.size() < sizeof(DEVMODEW)) return E_INVALIDARG;
    DWORD size = 0;
    HRESULT hr = PrivateSize(printer, &size);
    if (FAILED(hr)) return hr;
    devmode = coreDevmode;
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    // dmDriverExtra is a WORD: 100 + 65500 = 65600 does not fit and fails. Testing `size` alone
    // first keeps the DWORD sum from wrapping round to a small value.
    if (size > 0xFFFF || dm->dmDriverExtra + size > 0xFFFF) return E_FAIL;
    dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size);
    // May move the buffer, so `dm` must not be used after this. The added private bytes start as
    // zeros.
    devmode.resize(devmode.size() + size, 0);
    // One buffer serves as input and output, so pOEMDMIn and pOEMDMOut are the same address.
    OEMDMPARAM param = Param(printer, &devmode, &devmode);
    return object_->DevMode(OEMDM_DEFAULT, &param);
}

// Neither buffer is resized, here or in Merge: `out` must arrive with room for the private part,
// as Default builds it.
HRESULT OemUIPlugIn::Convert(HANDLE printer, std::vector<BYTE>& in, std::vector<BYTE>& out) {
    if (!object_) return E_FAIL;
    OEMDMPARAM param = Param(printer, &in, &out);
    return object_->DevMode(OEMDM_CONVERT, &param);
}

HRESULT OemUIPlugIn::Merge(HANDLE printer, std::vector<BYTE>& in, std::vector<BYTE>& out) {
    if (!object_) return E_FAIL;
    OEMDMPARAM param = Param(printer, &in, &out);
    return object_->DevMode(OEMDM_MERGE, &param);
}

OemUISheetHost::~OemUISheetHost() {
    // Only pages that were never shown are left here, because ShowSheet empties the list once the
    // sheet has taken them.
    for (HPROPSHEETPAGE page : pages_) DestroyPropertySheetPage(page);
}

INT_PTR OemUISheetHost::ShowSheet(HWND parent, std::u16string_view caption) {
    // A string_view need not end in a null character, which pszCaption requires.
    const std::u16string title(caption);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = parent;
    header.pszCaption = title.c_str();
    header.nPages = static_cast<UINT>(pages_.size());
    header.phpage = pages_.data();
    const INT_PTR shown = PropertySheetW(&header);
    pages_.clear();  // the sheet took them
    if (resultReports_ > 0) SetResult(CPSUI_OK);
    return shown;
}

LONG_PTR OemUISheetHost::Open(IPrintOemUI* plugin, bool document, OEMUIPSPARAM* param) {
    plugin_ = plugin;
    document_ = document;
    info_ = {};
    info_.cbSize = sizeof info_;
    // The host passes itself as the sheet handle, which is how the static Callback finds it again.
    info_.hComPropSheet = static_cast<HANDLE>(this);
    info_.pfnComPropSheet = &OemUISheetHost::Callback;
    // info_ keeps this pointer for the later calls too, so `param` should outlive the sheet, not
    // just Open.
    info_.lParamInit = reinterpret_cast<LPARAM>(param);
    const LONG_PTR init = Call(PROPSHEETUI_REASON_INIT, 0);
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    Call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
    title_ = header.pTitle ? std::u16string(reinterpret_cast<const char16_t*>(header.pTitle))
                           : std::u16string();
    return init;
}

LONG_PTR OemUISheetHost::SetResult(LRESULT result) {
    SETRESULT_INFO set{};
    set.cbSize = sizeof set;
    set.hSetResult = static_cast<HANDLE>(this);
    set.Result = result;
    return Call(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set));
}

// The destructor does not send DESTROY, so the caller has to call this while the plug-in object is
// still alive.
LONG_PTR OemUISheetHost::Close() {
    return Call(PROPSHEETUI_REASON_DESTROY, 0);
}

LONG_PTR OemUISheetHost::Call(WORD reason, LPARAM lParam, WORD version) {
    // Without a plug-in the answer is 0, the same value as S_OK.
    if (!plugin_) return 0;
    info_.Version = version;
    info_.Reason = reason;
    HRESULT hr = document_ ? plugin_->DocumentPropertySheets(&info_, lParam)
                           : plugin_->DevicePropertySheets(&info_, lParam);
    return static_cast<LONG_PTR>(hr);
}

// Returns 0 for a refused or unsupported function, otherwise a page handle, a tree-page number or
// 1.
LONG_PTR OemUISheetHost::Callback(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    auto* self = static_cast<OemUISheetHost*>(sheet);
    if (!self) return 0;
    switch (function) {
        case CPSFUNC_ADD_PROPSHEETPAGEW: {
            HPROPSHEETPAGE page =
                CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
            if (!page) return 0;
            self->pages_.push_back(page);
            return reinterpret_cast<LONG_PTR>(page);
        }
        case CPSFUNC_ADD_PCOMPROPSHEETUIW: {
            // The tree pages of the common property-sheet UI are shown with
            // the others; the description stays the plug-in's.
            if (!lParam1) return 0;
            for (HPROPSHEETPAGE page :
                 CreateCompPropSheetPages(reinterpret_cast<const COMPROPSHEETUI*>(lParam1)))
                self->pages_.push_back(page);
            // Counts descriptions, not pages: two descriptions giving three pages each add 6 to
            // pages_ but 2 here.
            ++self->comPages_;
            if (lParam2) *reinterpret_cast<LONG_PTR*>(lParam2) = 1;
            // Numbering starts at 1, so a valid number is not mistaken for the failure answer 0.
            return self->nextComPage_++;
        }
        case CPSFUNC_SET_RESULT:
            // ShowSheet reads this count after the sheet closes to decide whether to send
            // SET_RESULT.
            ++self->resultReports_;
            return 1;
        default:
            return 0;
    }
}

}  // namespace qz
