// Keeps the settings that exist twice consistent: once as a field of the
// public DEVMODE (seen by applications and the core driver) and once as a
// feature of the plug-in's description. Made on the stack for one
// reconciliation, over a device model manager or a light DEVMODE access;
// every read and write goes by feature name through whichever it was given.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf {

class CDeviceDescription_PlugIn;
class CDeviceModelMgr;
class CDMLiteAccess;

// Sets `feature` to `option` through the light access; a pick-one feature
// the private block keeps (which the access writes only as a number) is
// written by the "*Value:" of that option in `description`. 0 on success,
// 1 when the customize lock refuses the change.
HRESULT SetLiteOption(CDMLiteAccess& access, CDeviceDescription_PlugIn* description,
                      const char* feature, const char* option);

class CModifyDevmode {
  public:
    // Nothing is owned. With a manager the manager is used, else the access
    // (with `description`, the description it reads); with neither every
    // read and write fails.
    CModifyDevmode(CDeviceModelMgr* manager, CDMLiteAccess* liteAccess,
                   CDeviceDescription_PlugIn* description = nullptr)
        : manager_(manager), liteAccess_(liteAccess), description_(description) {}
    CModifyDevmode(const CModifyDevmode&) = delete;
    CModifyDevmode& operator=(const CModifyDevmode&) = delete;
    virtual ~CModifyDevmode() = default;

    // After a merge (over the light access): ICM and zoom fields on the
    // Unidrv core, zoom and collation on the PostScript core.
    bool ReconcileAfterMerge(IPrintCoreHelper* coreHelper);
    // When the settings are accepted: the public fields follow the private
    // features.
    bool SyncPublicFromPrivate();
    // When the settings are first shown: the private features follow the
    // public fields.
    bool SyncPrivateFromPublic();
    // `target` "TTOption" (the public TrueType field follows "TrueTypeFont")
    // or "TrueTypeFont" (the reverse); false for any other target.
    bool SyncTrueTypeSettings(const char* target);

    // The manager's operations of those names, else the access's; 0 on success.
    HRESULT GetOption(const char* feature, std::string& option);
    HRESULT GetOptionInt(const char* feature, LONG* value);
    HRESULT SetOption(const char* feature, const char* option);
    HRESULT SetOptionInt(const char* feature, LONG value);

    // The steps, each true when it succeeded.
    bool RefreshPaperSize();
    bool RefreshPaperSizeWithFields();
    // `target` "InputBin" or "DefaultSource".
    bool SyncPaperSource(const char* target);
    bool SyncIcmMethod();
    bool SyncColorMode();
    bool SyncColorFromPublic();
    bool IsSetByPrintTicket();
    bool SyncZoomField();
    // `coreHelper` null: the spooling setting is the plug-in's "MetafileSpool".
    bool SyncCollateField(IPrintCoreHelper* coreHelper);
    // The public dmCollate says what "Collate" says (On or Off), and dmFields
    // names it; true when "Collate" has neither option (nothing to say).
    bool SyncPublicCollate();
    bool SyncCustomPageSize();
    // Needs the manager (its remembered paper of the last merge).
    bool SyncPaperSizeFromPublic();
    // The "PaperSize" option of form number `index` with today's public
    // paper length and width.
    bool FindPaperOptionByFormId(WORD index, std::string& option);

  private:
    // True when `feature` reads exactly `value`.
    bool Reads(const char* feature, const char* value);
    // What `feature` reads, or `fallback` when it cannot be read.
    std::string ReadOr(const char* feature, const char* fallback);
    bool IsBrillen();
    // Sets or clears `bits` in "DMFields".
    bool ChangeFields(DWORD bits, bool set);

    CDeviceModelMgr* manager_;
    CDMLiteAccess* liteAccess_;
    CDeviceDescription_PlugIn* description_;
};

}  // namespace Qzpf
