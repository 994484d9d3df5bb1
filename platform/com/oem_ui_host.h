// How the Unidrv and PostScript cores bind their user-interface plug-in and
// run DevMode through it: load the module by name, create the plug-in object
// (IPrintOemUI2) through its DllGetClassObject, publish the core's helper and
// UI helper to it, and hand it whole DEVMODEs in OEMDMPARAM blocks, its
// private part placed after the core's own part in the driver-extra area.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/core_helper_base.h"
#include "platform/com/inproc_server.h"
#include "platform/com/print_oem_ui.h"
#include "platform/user/prsht.h"

namespace qz {

class OemUIPlugIn {
  public:
    // `layout`: the core part of the core that binds the plug-in.
    explicit OemUIPlugIn(const core::CorePartLayout& layout) : layout_(layout) {}
    OemUIPlugIn(const OemUIPlugIn&) = delete;
    OemUIPlugIn& operator=(const OemUIPlugIn&) = delete;
    ~OemUIPlugIn() { Unload(); }

    // Loads the module and creates the plug-in object (IPrintOemUI2, else
    // IPrintOemUI); then GetInfo(OEMGI_GETSIGNATURE) must answer.
    HRESULT Load(std::u16string_view moduleName);
    // PublishDriverInterface with the core helper, then with the UI helper
    // when there is one: the first failure.
    HRESULT Publish(IUnknown* coreHelper, IUnknown* coreUI);
    // The plug-in's signature from GetInfo.
    DWORD Signature() const { return signature_; }
    IPrintOemUI* Object() const { return object_; }
    // The object as IPrintOemUI2; null when it offers only IPrintOemUI.
    IPrintOemUI2* Object2() const { return object2_; }
    // Releases the object and frees the module when it agrees.
    void Unload();
    InprocServer& Server() { return server_; }

    // ---- DevMode over whole DEVMODEs (public part, core part, private part) ----
    // Where the private part of `devmode` starts: after the core part, never
    // past the buffer.
    size_t PrivateOffset(std::span<const BYTE> devmode) const;
    // The block the core hands over for `in` and `out` (either may be null).
    OEMDMPARAM Param(HANDLE printer, std::vector<BYTE>* in, std::vector<BYTE>* out) const;
    // OEMDM_SIZE.
    HRESULT PrivateSize(HANDLE printer, DWORD* size);
    // `coreDevmode` (public and core part) with a private part of the size the
    // plug-in asks for, filled by OEMDM_DEFAULT, in `devmode`.
    HRESULT Default(HANDLE printer, const std::vector<BYTE>& coreDevmode,
                    std::vector<BYTE>& devmode);
    // OEMDM_CONVERT and OEMDM_MERGE of `in` into `out`.
    HRESULT Convert(HANDLE printer, std::vector<BYTE>& in, std::vector<BYTE>& out);
    HRESULT Merge(HANDLE printer, std::vector<BYTE>& in, std::vector<BYTE>& out);

  private:
    core::CorePartLayout layout_;
    InprocServer server_;
    IPrintOemUI* object_ = nullptr;
    IPrintOemUI2* object2_ = nullptr;
    DWORD signature_ = 0;
};

// The cores' side of the property-sheet protocol with a UI plug-in: the
// PROPSHEETUI_INFO calls of one sheet (INIT, GET_INFO_HEADER, SET_RESULT,
// DESTROY) and the callback through which the plug-in adds its pages and
// reports its result. The pages are kept as the plug-in described them; the
// host that shows them (a property sheet of the window system) takes them
// from Pages().
class OemUISheetHost {
  public:
    OemUISheetHost() = default;
    OemUISheetHost(const OemUISheetHost&) = delete;
    OemUISheetHost& operator=(const OemUISheetHost&) = delete;
    ~OemUISheetHost();

    // Runs INIT and GET_INFO_HEADER of a document (true) or printer sheet;
    // the result of INIT.
    LONG_PTR Open(IPrintOemUI* plugin, bool document, OEMUIPSPARAM* param);
    // What the core does after OK or Apply once a page reported its result:
    // SET_RESULT with `result`; the call's answer.
    LONG_PTR SetResult(LRESULT result = CPSUI_OK);
    // DESTROY.
    LONG_PTR Close();
    // Any reason, with the version the caller chooses (for bad calls).
    LONG_PTR Call(WORD reason, LPARAM lParam, WORD version = PROPSHEETUI_INFO_VERSION);

    // Shows the pages added so far in a modal property sheet (the window
    // system's PropertySheetW, answered by its sheet script) and, when a page
    // reported its result, sends SET_RESULT with CPSUI_OK; PropertySheetW's result.
    INT_PTR ShowSheet(HWND parent, std::u16string_view caption);

    const std::u16string& Title() const { return title_; }
    // Pages added and not yet shown.
    size_t PageCount() const { return pages_.size(); }
    size_t ComPages() const { return comPages_; }
    // How many times the plug-in reported a page result (CPSFUNC_SET_RESULT).
    int ResultReports() const { return resultReports_; }
    ULONG_PTR LastResult() const { return info_.Result; }

  private:
    static LONG_PTR Callback(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

    IPrintOemUI* plugin_ = nullptr;
    bool document_ = true;
    PROPSHEETUI_INFO info_{};
    std::u16string title_;
    std::vector<HPROPSHEETPAGE> pages_;
    size_t comPages_ = 0;
    int resultReports_ = 0;
    int nextComPage_ = 1;
};

}  // namespace qz
