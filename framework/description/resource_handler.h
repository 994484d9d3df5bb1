// Display texts and resources of the plug-in from its resource DLLs. The
// description names the DLLs: each option of the feature "RESDLL" has a
// "*Name:" with a comma-separated list of DLL file names, tried in order (a
// customised DLL before the standard one, for example).
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "framework/description/description_plugin.h"
#include "framework/description/resource_access.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IResourceHandler {
  public:
    virtual ~IResourceHandler();
    // The first module of `dllList` that loads and, when `id` is not 0,
    // holds resource `id` of `type`; null when none does.
    virtual HMODULE GetModule(std::u16string_view dllList, UINT id, LPCWSTR type,
                              DWORD reserved) = 0;
    // Sets the folder this handler loads its DLLs from (and the module
    // cache's current folder).
    virtual void SetDirectory(std::u16string_view folder) = 0;
    // String `id` from the description's default string DLLs.
    virtual bool LoadDefaultString(CDeviceDescription_PlugIn* description, UINT id,
                                   std::u16string& text) = 0;
    // String `id` from the first DLL of `dllList` that has it.
    virtual bool LoadString(std::u16string_view dllList, UINT id, std::u16string& text) = 0;
};

class CResourceHandler : public IResourceHandler {
  public:
    // `folder` is the description's folder: DLL names resolve against it,
    // whatever folder other handlers of the process use.
    explicit CResourceHandler(std::u16string_view folder);
    ~CResourceHandler() override;

    HMODULE GetModule(std::u16string_view dllList, UINT id, LPCWSTR type, DWORD reserved) override;
    void SetDirectory(std::u16string_view folder) override;
    bool LoadDefaultString(CDeviceDescription_PlugIn* description, UINT id,
                           std::u16string& text) override;
    bool LoadString(std::u16string_view dllList, UINT id, std::u16string& text) override;

    // The most units a string may have (LoadStringW's buffer less its NUL).
    static constexpr int kStringBufferUnits = 8192;

  private:
    std::u16string Folder();

    CResourceAccess& access_;
    std::mutex lock_;                   // a handler may be shared by threads
    std::u16string folder_;             // the driver folder of this handler
    std::u16string defaultStringDlls_;  // resolved on first need
};

// The DLL list of the description's default DLLs of `kind`: "String" (from
// "*DefaultStringDLL:") or "Layout" ("*DefaultLayoutDLL:"). The keyword names
// an option of "RESDLL" whose first "*Name:" is the list. Resolved once per
// description folder and kind for the process; a failure (any other kind, a
// missing keyword, feature, option or name) answers false and is not kept.
bool GetDefaultResourceDllName(CDeviceDescription_PlugIn* description, std::string_view kind,
                               std::u16string& dllList);

// Calls `visit` with each name of a DLL list: the pieces between ',' with
// their leading and trailing blanks (U+0020) removed; empty pieces included.
// Stops early when `visit` answers true, and answers that.
template <typename Visit>
bool ForEachDllName(std::u16string_view list, Visit&& visit) {
    for (;;) {
        const size_t comma = list.find(u',');
        std::u16string_view piece = list.substr(0, comma);
        while (!piece.empty() && piece.front() == u' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == u' ') piece.remove_suffix(1);
        if (visit(piece)) return true;
        if (comma == std::u16string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

// Forgets the default-DLL texts; call with ResourceLock() held
// (CResourceAccess::Reset does).
void ForgetDefaultResourceDllNamesLocked();

}  // namespace Qzpf
