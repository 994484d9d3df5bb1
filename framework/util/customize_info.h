// Customized drivers: whether the driver package is customized (and how it
// says so), the per-feature customize flag turned into state bits, the
// questions about locked features and their customized defaults, and the
// check that a change disturbs no locked setting.
#pragma once

#include <string>

#include "framework/util/customize_sources.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// Customized kind: how the package marks itself (stored in printer data
// "CustomizedDriver" for processes without a description at hand).
inline constexpr DWORD kNotCustomized = 0;
inline constexpr DWORD kCustomizedByProductId = 1;  // non-empty "*PDCTID:"
inline constexpr DWORD kCustomizedByKeyword = 2;    // "*CustomizedDriver: True"

class CCustomizeState {
  public:
    static constexpr WORD kFlagNone = 0x1;
    static constexpr WORD kCustomizedDefault = 0x2;
    static constexpr WORD kLocked = 0x4;

    virtual ~CCustomizeState() = default;

    // "None" sets exactly kFlagNone; "DefaultOption" adds a customized default;
    // "NotChange" adds the lock and the customized default; other texts change nothing.
    void SetFromText(const std::string& text);
    bool IsSet() const { return bits_ != 0; }
    bool HasCustomizedDefault() const { return (bits_ & kCustomizedDefault) != 0; }
    bool IsLocked() const { return (bits_ & kLocked) != 0; }
    WORD GetBits() const { return bits_; }

  private:
    WORD bits_ = 0;
};

// Answers about one feature's customization, read through the device model
// manager when there is one, else through the light DEVMODE access.
class CCustomizeInfo {
  public:
    CCustomizeInfo(ICustomizeModelMgr* modelMgr, ICustomizeLiteAccess* liteAccess)
        : modelMgr_(modelMgr), liteAccess_(liteAccess) {}
    virtual ~CCustomizeInfo() = default;

    // Values of a description attribute of the feature; E_FAIL without a source.
    HRESULT GetFeatureAttribute(const char* feature, const char* attribute,
                                std::vector<std::string>& values);
    bool ReadCustomizeFlagText(const char* feature, std::string& text);
    bool GetCustomizedDefault(const char* feature, std::string& text);
    bool ReadCustomizeFlag(const char* feature, CCustomizeState& state);
    bool IsLocked(const char* feature);
    bool HasCustomizedDefault(const char* feature);
    // Locked, and locked to exactly `option`.
    bool IsLockedTo(const char* feature, const char* option);
    // `option` is the customized default and the feature's current option
    // (needs the device model manager).
    bool IsCurrentCustomDefault(const char* feature, const char* option);

  private:
    bool ReadFirstValue(const char* feature, const char* attribute, std::string& text);

    ICustomizeModelMgr* modelMgr_;
    ICustomizeLiteAccess* liteAccess_;
};

// Whether the driver is customized, detected once per object from the
// description (through the manager or the light access) or, without either,
// from the printer data value "CustomizedDriver".
class CDriverCustomizeInfo {
  public:
    CDriverCustomizeInfo(ICustomizeModelMgr* modelMgr, ICustomizeLiteAccess* liteAccess,
                         HANDLE printer)
        : modelMgr_(modelMgr), liteAccess_(liteAccess), printer_(printer) {}
    virtual ~CDriverCustomizeInfo() = default;

    // True when the customized kind is not 0. `detected` (optional) receives
    // whether the detection has succeeded; a failed one is retried next time.
    bool IsCustomizedDriver(bool* detected = nullptr);
    // Writes the customized kind as the printer data value "CustomizedDriver";
    // false when detection fails or the write fails.
    bool StoreCustomizedKind();
    // The detected kind (0 until detection has succeeded).
    DWORD GetCustomizedKind() const { return kind_; }

  private:
    bool Detect();
    bool ReadGlobal(const char* keyword, std::string& text);

    ICustomizeModelMgr* modelMgr_;
    ICustomizeLiteAccess* liteAccess_;
    HANDLE printer_;
    BYTE detected_ = 0;
    DWORD kind_ = kNotCustomized;
};

// True when the data manager may set `feature` to `option` without changing,
// directly or through the constraints, a feature locked to its customized default.
bool CanChangeFeatureUnderCustomization(ICustomizeDataMgr* dataMgr, const char* feature,
                                        const char* option);

}  // namespace Qzpf
