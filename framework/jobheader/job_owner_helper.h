// The outside job-owner helper: a DLL named by the description's "*DHDLL:"
// and installed beside the plug-in, which turns the owner settings (or the
// logged-on user and host) into ready-made job-control texts. Bound on first
// use and freed with the object.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

class CJobOwnerHelper {
  public:
    explicit CJobOwnerHelper(IDeviceModelMgr* manager);
    CJobOwnerHelper(const CJobOwnerHelper&) = delete;
    CJobOwnerHelper& operator=(const CJobOwnerHelper&) = delete;
    virtual ~CJobOwnerHelper();

    // Loads the DLL once; true when it is loaded (missing entry points do
    // not count). A failed load is tried again on the next call.
    bool Bind();

    // The helper's entries with their arguments unchanged; 0 when the DLL or
    // the entry is missing.
    int GetOwnerStringFromUserHost(int mode, int a, int b, char* out, uint32_t* size,
                                   uint32_t* extra);
    int GetOwnerStringFromInput(int mode, const WCHAR* owner, int a, int b, char* out,
                                uint32_t* size, uint32_t* extra);
    int GetHostAddressString(char* out, uint32_t* size, uint32_t* extra);

    // The owner text the settings choose ("LoginName" or "EnterName").
    bool GetJobOwnerString(char* out, WORD size);
    bool GetHostAddress(char* out, WORD size);

  private:
    using FromUserHostFn = int (*)(int, int, int, char*, uint32_t*, uint32_t*);
    using FromInputFn = int (*)(int, const WCHAR*, int, int, char*, uint32_t*, uint32_t*);
    using HostAddressFn = int (*)(char*, uint32_t*, uint32_t*);
    using OtherFn = int (*)();

    IDeviceModelMgr* manager_;
    HMODULE module_ = nullptr;
    OtherFn isValidOwner_ = nullptr;  // bound, never called
    FromInputFn ownerFromInput_ = nullptr;
    FromUserHostFn ownerFromUserHost_ = nullptr;
    HostAddressFn hostAddress_ = nullptr;
    OtherFn nup_ = nullptr;  // bound, never called
};

}  // namespace Qzpf
