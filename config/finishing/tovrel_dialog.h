// The guided dialog for printing on envelopes and postcards: three steps
// (what to print on with its size, type and tray; how to load it; finish)
// over private wizard settings ("Tovrel..."), filled from the job's paper
// when it opens and written into the job's paper settings on Finish. Beside
// the dialog, its step buttons and the texts that follow the step.
#pragma once

#include <string>

#include "config/ui/controls/ctrl_button.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

class IDataMgr;

// Steps of "TovrelStatus".
inline constexpr char kTovrelIdle[] = "page0";
inline constexpr char kTovrelStep1[] = "page1";
inline constexpr char kTovrelStep2[] = "page2";
inline constexpr char kTovrelStep3[] = "page3";

// Strings of the dialog (default string DLL).
inline constexpr UINT kStringTovrelFinish = 31196;
inline constexpr UINT kStringTovrelStatus1 = 31114;
inline constexpr UINT kStringTovrelStep1 = 31117;

// True when `value` is among what the macro yields for `feature`.
bool IsInTovrelList(IDataMgr* data, const char* macro, const char* feature,
                    const std::string& value);

class CDlgTovrel : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog() override;
    INT_PTR OnOK() override;
    INT_PTR OnCancel() override;

  protected:
    // The wizard settings from the job's paper.
    void LoadWizardSettings();
    // The wizard's choice into the job's paper.
    void ApplyWizardSettings();
    std::string Read(const char* feature);
    bool IsSizeJobOfOutputKind();
};

// Next: step 1 to 2, step 2 to 3 with the loading guidance of the size.
class CButton_TovrelNext : public CButton {
  public:
    CButton_TovrelNext(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// Back: step 3 to 2, step 2 to 1.
class CButton_TovrelBack : public CButton {
  public:
    CButton_TovrelBack(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                       std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    INT_PTR OnCommand(CMsgInfo& message) override;
};

// Finish: shown and enabled only on the last step.
class CButton_TovrelOk : public CButton {
  public:
    CButton_TovrelOk(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                     std::string targetName)
        : CButton(owner, data, dialog, std::move(name), std::move(targetName), 0) {}
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;

  protected:
    std::u16string text_;
};

// Moves a static text down by half its spare height and makes it that much
// shorter, so that its word-wrapped text (at most 256 characters) sits in
// the middle of where it was.
void FitStaticTextHeight(HWND text);

// The name of a step: its string, fitted vertically.
class CStaticText_StatusStep : public CStaticText {
  public:
    CStaticText_StatusStep(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;
    UINT StepString() const;

  private:
    bool fitted_ = false;
};

// What the current step is about (the control of resource ID 31109).
class CStaticText_StatusText : public CStaticText {
  public:
    CStaticText_StatusText(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                           std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    ~CStaticText_StatusText() override;
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;

  private:
    bool HasText() const;
    HBRUSH brush_ = nullptr;
};

// The loading guidance, shown on the last step (the control of resource ID
// 31163 names the guidance).
class CStaticText_GuidanceText : public CStaticText {
  public:
    CStaticText_GuidanceText(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                             std::string textKey)
        : CStaticText(owner, data, dialog, std::move(name), std::move(textKey), 0) {}
    void OnShowDisplay(int argument) override;
    int UpdateDisplay() override;
};

}  // namespace Qzpf
