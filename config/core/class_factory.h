// The class factory of the configuration plug-in: one class serves both class
// identifiers the module answers. CreateInstance makes the plug-in object
// IOemUI, or, for an interface IOemUI does not have and a core that is not
// the PostScript core, the PrintTicket provider. Releasing a factory on
// Windows versions before 6.1 keeps the module loaded for two more seconds
// (the delayed unload), so that calls still returning into it find its code.
#pragma once

#include <atomic>

#include "platform/base/wintypes.h"
#include "platform/com/print_oem_ui.h"
#include "platform/com/unknwn.h"

namespace Qzpf {

// The two classes the module answers: the configuration plug-in and its
// PrintTicket provider.
inline constexpr CLSID CLSID_QzConfigPlugIn = CLSID_OEMUI;
inline constexpr CLSID CLSID_QzPrintTicketProvider = CLSID_OEMPTPROVIDER;

// How long the delayed unload keeps the module, in milliseconds.
inline constexpr DWORD kDelayedUnloadMilliseconds = 2000;

class CClassFactory final : public IClassFactory {
  public:
    CClassFactory() = default;
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

  private:
    ~CClassFactory() = default;
    std::atomic<LONG> refs_{1};
};

// The delayed-unload rule, run at the start of every factory Release.
void ApplyDelayedUnload();

}  // namespace Qzpf
