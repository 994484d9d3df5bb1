// The driver package's fax DLL ("*DFaxDLL:", beside the plug-in's own
// module): its destination dialogs at the start of a fax job, its phone book
// from the property pages, and the callback through which it asks for the
// device's network address.
#pragma once

#include <string>

#include "config/printtime/fax_cover_sheet_data.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;
class CSystemUIInfo;

// The DLL's entry points (each may be missing); windows and the cover sheet
// record cross as plain pointers.
using FaxAddressCallback = BOOL (*)(WORD* flag, WCHAR* buffer);
struct FaxDllBinding {
    using SetHelpFaxFn = int (*)(const WCHAR* helpFile);
    using PhonebookFn = int (*)(void* owner, const WCHAR* path);
    using StartDocFaxFn = int (*)(DWORD reserved, void* owner, void* buffer, DWORD flags);
    using StartDocFaxExFn = int (*)(DWORD reserved, void* owner, void* buffer, DWORD flags,
                                    void* plugIn, void* record);
    using StartDocFaxAioFn = int (*)(DWORD reserved, void* owner, void* buffer);
    using FreeMemoryFn = int (*)(void* record);
    using SetupCallbackFn = int (*)(FaxAddressCallback callback);

    HMODULE module = nullptr;
    bool bound = false;
    SetHelpFaxFn setHelpFax = nullptr;
    PhonebookFn uiPhonebook = nullptr;
    StartDocFaxFn startDocFax = nullptr;
    StartDocFaxExFn startDocFaxEx = nullptr;
    StartDocFaxAioFn startDocFaxAio = nullptr;
    FreeMemoryFn freeAllocatedMemory = nullptr;
    SetupCallbackFn setupCallback = nullptr;

    FaxDllBinding() = default;
    FaxDllBinding(const FaxDllBinding&) = delete;
    FaxDllBinding& operator=(const FaxDllBinding&) = delete;
    ~FaxDllBinding();
};

// The bytes of the destination buffer the dialogs write into.
inline constexpr size_t kFaxDestinationBufferSize = 25712;

// Flag bits of the destination dialogs.
inline constexpr DWORD kFaxFlagBase = 0x20;
inline constexpr DWORD kFaxFlagPostScript = 0x10;
inline constexpr DWORD kFaxFlagPhonebookExpansion = 0x2;
inline constexpr DWORD kFaxFlagCoverSheet = 0x4;
inline constexpr DWORD kFaxFlagLetter = 0x8;
inline constexpr DWORD kFaxFlagReentry = 0x10000;
inline constexpr DWORD kFaxFlagRestrictMultiaddress = 0x20000;
inline constexpr DWORD kFaxFlagSpeeddial = 0x40000;
inline constexpr DWORD kFaxFlagAddressbook = 0x80000;
inline constexpr DWORD kFaxFlagAlways = 0x100000;

// Resource strings of the description's string DLL.
inline constexpr UINT kFaxPhonebookKeyString = 20835;
inline constexpr UINT kFaxAddressBookString = 20845;
inline constexpr UINT kFaxDataFolderString = 26107;

class CDFaxHandlerProxy {
  public:
    // Binds the DLL; `info` gives the help file and the plug-in object.
    CDFaxHandlerProxy(CSystemUIInfo* info, IDataMgr* data);
    CDFaxHandlerProxy(const CDFaxHandlerProxy&) = delete;
    CDFaxHandlerProxy& operator=(const CDFaxHandlerProxy&) = delete;
    virtual ~CDFaxHandlerProxy();

    bool IsBound() const { return binding_.bound; }

    // Each answers the DLL's result, 0 when it cannot be asked. The dialogs
    // answer 1 for confirmed destinations; 0 sets `cancelled`.
    int RegisterAddressCallback();
    int SetHelp();
    int StartDocFax(HWND owner, std::string& destinations, bool& cancelled);
    int StartDocFaxAio(HWND owner, std::string& destinations, bool& cancelled);
    int StartDocFaxEx(HWND owner, std::string& destinations, FaxCoverSheetData& coverSheet,
                      bool& cancelled);
    int ShowPhonebook(HWND owner);

    DWORD GetFaxFlags();
    DWORD GetFaxFlagsEx();
    // The phone book's registry key below HKEY_CURRENT_USER (written with the
    // fax data folder), and the address book's path; empty when unknown.
    std::u16string GetPhonebookKey();
    std::u16string GetAddressBookPath();

  private:
    bool Is(const char* feature, const char* option);
    std::u16string GetFaxDataFolder();

    CSystemUIInfo* info_;
    IDataMgr* data_;
    FaxDllBinding binding_;
};

}  // namespace Qzpf
