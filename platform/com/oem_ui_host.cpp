#include "platform/com/oem_ui_host.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/devmode.h"

namespace qz {
namespace {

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
    if (extra >= layout_.sizeOffset + 2) core = WordAt(devmode, dmSize + layout_.sizeOffset);
    return std::min({dmSize + core, dmSize + extra, devmode.size()});
}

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
        param.cbBufSize = static_cast<DWORD>(out->size() - at);
    }
    return param;
}

HRESULT OemUIPlugIn::PrivateSize(HANDLE printer, DWORD* size) {
    if (!object_ || !size) return E_FAIL;
    OEMDMPARAM param = Param(printer, nullptr, nullptr);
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
    if (size > 0xFFFF || dm->dmDriverExtra + size > 0xFFFF) return E_FAIL;
    dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + size);
    devmode.resize(devmode.size() + size, 0);
    OEMDMPARAM param = Param(printer, &devmode, &devmode);
    return object_->DevMode(OEMDM_DEFAULT, &param);
}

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

}  // namespace qz
