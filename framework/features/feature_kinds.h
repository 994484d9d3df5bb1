// Kinds of single plug-in features that need more than the plain routing: a
// default computed from the user's locale, the pre-configuration or other
// settings; a current option derived from other settings or kept per user in
// the registry; a value that is never empty; a feature kept in step with the
// core driver's. Each kind replaces one or a few routing steps.
#pragma once

#include <string>
#include <vector>

#include "framework/features/feature.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

// Shared helpers of the kinds.
class CFeature_Kind : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

  protected:
    // The current option of another setting (of `devmode` when given).
    bool Read(const char* feature, std::string& option, DEVMODEW* devmode = nullptr,
              DWORD size = 0);
    bool IsSetting(const char* feature, const char* value, DEVMODEW* devmode = nullptr,
                   DWORD size = 0);
    // An ASCII attribute answer of `text` (size = length + 1).
    static HRESULT AnswerText(const std::string& text, DWORD* type, const BYTE** data, DWORD* size);
    static bool IsDefaultOption(PCSTR keyword);
};

class CFeature_AccountingSystem : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    std::string standard_ = "Standard";
};

// Whether the user-identification component can be created in-process.
bool CanCreateAccountingComponent();

class CFeature_WarningDisplaying : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;

  private:
    std::string current_;
};

class CFeature_FunctionSettings : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;

  private:
    PCSTR Derive(DEVMODEW* devmode, DWORD size);
};

class CFeature_TrueTypeFont : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;
    // By the user's country: "Bitmap" / "UseTrueTypeFont" for Russia, Greece
    // and Bulgaria, else "SubDev" / "UseTrueTypeFontReplacePrinterFont".
    virtual PCSTR GetRegionalDefault();

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    std::string default_;
};

class CFeature_SpecifyZoomValue : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;

  private:
    HRESULT Compute(DEVMODEW* devmode, DWORD size, PCSTR* option);
    char zoom_[16] = {};
};

class CFeature_IndependentScaling : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;

  private:
    bool Shown();
};

class CFeature_PreviewInColor : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
};

class CFeature_Units : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    std::string default_;
};

// Regional paper setting and switch paper size of a country code; false for
// a code not in the table.
bool LookupRegionalPaper(DWORD country, PCSTR& regional, PCSTR& switchPaper);

class CFeature_RegionalPaperSetting : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    // The table's column of this feature.
    virtual PCSTR FromTable(PCSTR regional, PCSTR switchPaper) {
        return (void)switchPaper, regional;
    }

  private:
    std::string default_;
};

class CFeature_SwitchPaperSize : public CFeature_RegionalPaperSetting {
  public:
    using CFeature_RegionalPaperSetting::CFeature_RegionalPaperSetting;

  protected:
    PCSTR FromTable(PCSTR regional, PCSTR switchPaper) override {
        return (void)regional, switchPaper;
    }
};

// Current option and changes bypass the customize lock.
class CFeature_MarginShiftPosition : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;
    HRESULT GetOption(PCSTR* option) override;
    HRESULT SetOption(PCSTR option, DWORD* result) override;
};

// On the PostScript core the bin is kept in step with the core's "InputSlot".
class CFeature_InputBin : public CFeature_Kind {
  public:
    CFeature_InputBin(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                      const DqdNodeRef& node);

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;

  private:
    bool OnPostScript() const;
    void Reconcile(DEVMODEW* devmode, DWORD size, PCSTR* option);
};

class CFeature_DefaultSource : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;

  protected:
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;

  private:
    std::string formSource_ = "FormSource";
};

class CFeature_LogFont : public CFeature_Kind {
  public:
    CFeature_LogFont(IDeviceModelMgr* manager, CDeviceModelContainer* container, PCSTR name,
                     const DqdNodeRef& node);
    ~CFeature_LogFont() override;

    const LOGFONTW& DefaultFont();
    const std::string& DefaultHex();

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    // A buffer below 92 bytes cannot take the default: the answer is then
    // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the size needed.
    HRESULT GetValueImpl(BYTE* buffer, DWORD* size) override;
    HRESULT SetValueImpl(const BYTE* data, DWORD length) override;
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;

  private:
    void Build();
    PCSTR Fill(PCSTR option);

    bool built_ = false;
    LOGFONTW default_{};
    std::string hex_;
};

class CFeature_FormFolder : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;
    static constexpr UINT kFolderSegmentId = 26105;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    bool built_ = false;
    std::string folder_;
};

class CFeature_SpecialPageSummary : public CFeature_Kind {
  public:
    using CFeature_Kind::CFeature_Kind;
    static constexpr DWORD kDefaultBlockSize = 8283;
    // A declared size beyond this is not believed.
    static constexpr DWORD kMaxBlockSize = 65536;

    DWORD BlockSize();

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    DWORD blockSize_ = 0;
    std::vector<BYTE> block_;
};

}  // namespace Qzpf
