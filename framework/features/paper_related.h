// Settings that choose a paper size from the list of "PaperSize" instead of
// options of their own: the output paper size, the paper sizes of the margins
// entries, the watermark preview and guided envelope paper, the perfect
// binding sizes; and the bounds of the custom width and length. Each builds
// its list from "PaperSize" options of a selection mask, answers most
// attributes from the "PaperSize" option and keeps its own value through the
// plug-in routing.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/features/paper_size.h"

namespace Qzpf {

// Helpers shared by the kinds below.
class CFeature_PaperSizeRelated : public CFeature_PaperSize_Common {
  public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    // Rebuilt on every call: the forms follow the forms store.
    HRESULT EnumOptions(const PCSTR** options, DWORD* count, DWORD filter = 0) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;

  protected:
    // The option list, built by each kind.
    virtual std::vector<std::string> ListOptions() = 0;
    HRESULT BuildOptionList(const PCSTR** options, DWORD* count) override;

    std::vector<std::string> PaperOptions(DWORD mask);
    // The "PaperSize" options of `mask` whose size lies within the custom-size
    // bounds (none when the bounds cannot be read).
    std::vector<std::string> PaperOptionsWithinBounds(DWORD mask);
    // Removes the options that the macro lists (nothing when it cannot be evaluated).
    void RemoveListed(const char* macro, const char* feature, std::vector<std::string>& options);
    void RemoveByOwnMacro(const char* name, std::vector<std::string>& options);
    // The "PaperSize" option's attribute, "DisplayName" asked as "DisplayNameBase".
    HRESULT PaperAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                           DWORD* size);
    HRESULT Answer(DWORD type, const void* bytes, DWORD size, DWORD* outType, const BYTE** data,
                   DWORD* outSize);
    HRESULT AnswerWide(const std::u16string& text, DWORD* type, const BYTE** data, DWORD* size);
    bool LoadString(UINT id, std::u16string& text);
    PCSTR Keep(const std::string& text);
    std::optional<std::array<LONG, 2>> PaperDimension(const std::string& option);

    std::set<std::string, std::less<>> kept_;
    std::vector<PCSTR> list_;
    std::vector<BYTE> answer_;
};

class CFeature_OutputPaperSize : public CFeature_PaperSizeRelated {
  public:
    using CFeature_PaperSizeRelated::CFeature_PaperSizeRelated;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    // The check value of an option's form name; nullopt without one.
    std::optional<WORD> FormNameCheck(PCSTR option);

  protected:
    std::vector<std::string> ListOptions() override;
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;

  private:
    void Inherit();
    HRESULT Current(DEVMODEW* devmode, DWORD size, PCSTR* option);
    void AfterSet(PCSTR option);
    bool StoredIsLocalForm();

    std::u16string displayText_;
};

class CFeature_MarginsPaperSize : public CFeature_PaperSizeRelated {
  public:
    using CFeature_PaperSizeRelated::CFeature_PaperSizeRelated;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    // The number an option is stored as (0 for "NotDefined" and unknown ones).
    LONG OptionCode(const std::string& option);
    // The form code of a display name "Name (size)"; 0 without "(" after its start.
    static LONG FormCode(std::u16string_view displayName);

  protected:
    std::vector<std::string> ListOptions() override;
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;
    HRESULT GetOptionImpl(PCSTR* option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, PCSTR* option) override;
    HRESULT SetOptionImpl(PCSTR option, DWORD* result) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                           DWORD* result) override;

  private:
    PCSTR FromCode(PCSTR stored);
    std::string notDefined_ = "NotDefined";
    std::u16string displayText_;
};

// "wmPreviewPaperSize" and "TovrelPaperSize".
class CFeature_wmPreviewPaperSize : public CFeature_PaperSizeRelated {
  public:
    using CFeature_PaperSizeRelated::CFeature_PaperSizeRelated;

  protected:
    std::vector<std::string> ListOptions() override;
};

class CFeature_TovrelPaperSize : public CFeature_wmPreviewPaperSize {
  public:
    using CFeature_wmPreviewPaperSize::CFeature_wmPreviewPaperSize;
};

class CFeature_PaperSize_PerfectBinding : public CFeature_PaperSizeRelated {
  public:
    using CFeature_PaperSizeRelated::CFeature_PaperSizeRelated;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;

  protected:
    std::vector<std::string> ListOptions() override;

  private:
    void BuildDimensions();
    bool dimensionsBuilt_ = false;
    std::map<std::string, std::array<LONG, 2>> dimensions_;
};

class CFeature_PaperSize_PerfectBinding_CoverPaperSize : public CFeature_PaperSize_PerfectBinding {
  public:
    using CFeature_PaperSize_PerfectBinding::CFeature_PaperSize_PerfectBinding;
    // "Tabloid" where Letter is the default paper, else "A3".
    PCSTR GetRegionalDefaultPaper() override;
};

class CFeature_PaperSize_PerfectBinding_FinishingSize : public CFeature_PaperSize_PerfectBinding {
  public:
    using CFeature_PaperSize_PerfectBinding::CFeature_PaperSize_PerfectBinding;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    // The finished size in tenths of a millimetre.
    std::array<LONG, 2> ComputeFinishingSize();

  private:
    void ReadBounds();
    bool boundsRead_ = false;
    bool haveBounds_ = false;
    LONG computedWidth_ = 0, computedLength_ = 0;
    LONG minLength_ = 0, maxLength_ = 0, minWidth_ = 0, maxWidth_ = 0;
};

// "CustomPageWidth" and "CustomPageLength": their bounds.
class CFeature_CustomSize : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

  protected:
    HRESULT GetAttributeImpl(PCSTR keyword, DWORD* type, const BYTE** data, DWORD* size) override;

  private:
    bool Build();
    bool built_ = false;
    bool ok_ = false;
    std::string min_, max_;
};

}  // namespace Qzpf
