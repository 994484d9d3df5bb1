// The about dialog: the model's name, the configuration plug-in's version,
// a comment line and legal notices, composed from the version information
// of the plug-in's own module and of the core driver's file, global
// attributes of the description and strings of the resource DLL; and a
// logo the dialog grows to fit, with the comment drawn on it.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/ui/controls/ctrl_picture.h"
#include "config/ui/controls/ctrl_static.h"
#include "config/ui/display/dsp_dlg.h"
#include "platform/gdi/gdi.h"

namespace Qzpf {

class IDataMgr;

// Strings of the about dialog (default string DLL).
inline constexpr UINT kAboutVersionFormat = 8303;
inline constexpr UINT kAboutVersionSuffix = 8304;
inline constexpr UINT kAboutVersionTitle = 8307;
inline constexpr UINT kAboutVersionDetail = 8308;
inline constexpr UINT kAboutCoreVersionTitle = 8309;
inline constexpr UINT kAboutProductIdNote = 26305;
inline constexpr UINT kAboutCommentTitle = 26306;
// The dialog item that marks the bottom of the texts (hidden with "pfsst_NewCI").
inline constexpr int kAboutBottomItem = 30081;

// What a format's placeholders are filled with, in order.
using FormatArgument = std::variant<long long, std::u16string>;
// `format` filled as the C library's wide printf fills it, after checking
// that its placeholders ask for the arguments' kinds in order (%d, %i, %u,
// %x, %X with optional flags and width for numbers; %s, %ls for texts; %%
// anywhere), for no more values than are given (fewer leave the last ones
// out). False (and `out` empty) for a format that asks for anything else: a
// resource text never reads past or beside what is given.
bool FormatWithCheckedPlaceholders(std::u16string_view format,
                                   const std::vector<FormatArgument>& arguments,
                                   std::u16string& out);

// "*ModelName:" cut at the first " PCL" on a "PCL" model, at the first " PS"
// on a "PS" model (the whole name without the word), from UTF-8.
std::u16string CutModelName(std::string_view modelName, std::string_view pdl);
// Every '&' doubled, so that a static text shows it instead of underlining.
std::u16string DoubleAmpersands(std::u16string_view text);

// The product version and legal notice of the module file's version
// information (the first translation); false when either is missing.
bool ReadModuleVersionInfo(std::u16string_view modulePath, DWORD& productMS, DWORD& productLS,
                           std::u16string& legalCopyright);
// String 8309, the core driver file's product version, "\n" and its legal
// notice; empty when the file has no version information.
std::u16string BuildCoreDriverVersionText(IDataMgr* data, HANDLE printer);
// String 8303 filled with the four halves of the version, string 8308 and
// the caller detail (at most 127 characters); the bare "a.b.c.d" when the
// string is no format for these values.
std::u16string FormatVersionLine(IDataMgr* data, DWORD productMS, DWORD productLS, int detail);
// Empty unless "*PDCTID:" is given: string 26306 and, when given,
// "*AdditionalVersionComment:" with its ampersands doubled.
std::u16string BuildAdditionalVersionComment(IDataMgr* data);
// The text of the about dialog's static `name` (empty for another name).
std::u16string BuildAboutText(IDataMgr* data, CSystemUIInfo* owner, HWND dialog,
                              const std::string& name, std::u16string_view pluginModule);
// The path of the module this code is linked into.
std::u16string OwnModulePath();

class CDlgAbout : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR SetInitialFocus(int argument) override;
};

class CStaticText_VersionInfo : public CStaticText {
  public:
    CStaticText_VersionInfo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name,
                            std::string textKey);
    ~CStaticText_VersionInfo() override;
    int UpdateDisplay() override;
    INT_PTR OnCtlColorStatic(CMsgInfo& message) override;
    int GetState() override;
    const std::u16string& GetText() const { return text_; }
    const LOGFONTW& GetLogFont() const { return logFont_; }

  protected:
    std::u16string text_;
    LOGFONTW logFont_{};
    HFONT font_ = nullptr;
    bool shown_ = false;
};

class CBitmapCtrl_CorporationLogo : public CBitmapCtrl {
  public:
    CBitmapCtrl_CorporationLogo(CSystemUIInfo* owner, IDataMgr* data, HWND dialog,
                                std::string name);
    void OnShowDisplay(int argument) override;
    bool OnPaint() override;
    RECT GetRectInParent() override;
    virtual RECT GetItemRectInParent(HWND window);
    virtual void OffsetControl(int item, int dx, int dy);
    virtual void ScaleControl(int item, double sx, double sy);
    virtual void PaintBitmap(HDC dc);
    const std::u16string& GetComment() const { return comment_; }

  protected:
    std::u16string comment_;
    HBITMAP logo_ = nullptr;
};

}  // namespace Qzpf
