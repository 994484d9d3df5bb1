// The dialogs that take a custom paper size: the job's own paper, and the
// paper of the front cover, inserts and exceptions and of the back cover.
// Their spin boxes edit the width and length settings; OK puts a width
// greater than the length the right way round (after a message), and in
// "Both" mode gives the other cover the same size.
#pragma once

#include "config/ui/display/dsp_dlg.h"

namespace Qzpf {

class CDlgCustomSize : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnOK() override;

  protected:
    virtual const char* WidthSetting() const = 0;
    virtual const char* LengthSetting() const = 0;
    // The settings that mirror the size in "Both" mode; null: none.
    virtual const char* MirrorWidth() const { return nullptr; }
    virtual const char* MirrorLength() const { return nullptr; }
    // What OK does besides (the job's paper becomes the custom size).
    virtual void AfterSize() {}
    // The dialog is one of the custom-size dialogs.
    virtual bool TakesSize() const { return true; }
};

class CDlgSpecifyPaperSize : public CDlgCustomSize {
  public:
    using CDlgCustomSize::CDlgCustomSize;

  protected:
    const char* WidthSetting() const override { return "CustomPageWidth"; }
    const char* LengthSetting() const override { return "CustomPageLength"; }
    void AfterSize() override;
    bool TakesSize() const override;
};

class CDlgSPSpecifyPaperSize : public CDlgCustomSize {
  public:
    using CDlgCustomSize::CDlgCustomSize;

  protected:
    const char* WidthSetting() const override { return "SPCustomPageWidth"; }
    const char* LengthSetting() const override { return "SPCustomPageLength"; }
    const char* MirrorWidth() const override { return "SPCustomPageWidth2nd"; }
    const char* MirrorLength() const override { return "SPCustomPageLength2nd"; }
};

class CDlgSPSpecifyPaperSize2nd : public CDlgCustomSize {
  public:
    using CDlgCustomSize::CDlgCustomSize;

  protected:
    const char* WidthSetting() const override { return "SPCustomPageWidth2nd"; }
    const char* LengthSetting() const override { return "SPCustomPageLength2nd"; }
    const char* MirrorWidth() const override { return "SPCustomPageWidth"; }
    const char* MirrorLength() const override { return "SPCustomPageLength"; }
};

}  // namespace Qzpf
