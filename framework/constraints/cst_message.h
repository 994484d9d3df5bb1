// The base of the constraint messages: a message box built from numbered
// strings of the resource DLL, with the shared texts of a conflict (the
// feature's and option's display texts, the length limits). The numbered
// message classes derive from it.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/cst_info.h"
#include "framework/constraints/message.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Message-box styles of the constraint messages.
inline constexpr UINT kCstStyleWarning = 48;   // MB_OK | MB_ICONEXCLAMATION
inline constexpr UINT kCstStyleOkCancel = 65;  // MB_OKCANCEL | MB_ICONINFORMATION
inline constexpr UINT kCstStyleYesNo = 68;     // MB_YESNO | MB_ICONINFORMATION
// The paragraph for one further setting: %1 its text, %2 its value's text.
inline constexpr UINT kCstFurtherSettingId = 4106;

class CCstMessage {
  public:
    // The data manager is not owned.
    CCstMessage(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner)
        : dataMgr_(dataMgr), resourceKey_(std::move(resourceKey)), owner_(owner) {}
    virtual ~CCstMessage() = default;

    // The message box result (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7); 0 when
    // the message has nothing to show.
    virtual int Show();
    virtual bool ConfirmFeature(const std::vector<CstRecord>& records);
    // True when the user consents (or the message only informs).
    virtual bool ConfirmChange(const std::string& feature, const std::string& option,
                               const std::vector<CstRecord>& records);
    // The display texts of the feature and the option, for %1 and %2.
    virtual bool BuildConflictText(const std::string& feature, const std::string& option,
                                   std::vector<std::u16string>& inserts);
    virtual void GetDisplayText(const std::string& feature, std::u16string& text);
    virtual bool GetLengthLimits(const std::string& feature, std::u16string& minimum,
                                 std::u16string& maximum);
    virtual IDataMgr* GetDataMgr() { return dataMgr_; }
    virtual const std::u16string& GetResourceKey() { return resourceKey_; }
    virtual HWND GetOwnerWindow() { return owner_; }

  protected:
    CMessage NewMessage(UINT style) { return CMessage(dataMgr_, resourceKey_, owner_, style); }
    // The resource string; empty when it cannot be loaded.
    std::u16string LoadText(UINT id);
    // Paragraph 4106 with the record's conflict text; nothing when that
    // text cannot be built.
    void AddRecordParagraph(CMessage& message, const CstRecord& record);
    // A box of one paragraph.
    int ShowText(UINT captionId, UINT textId, std::vector<std::u16string> inserts, UINT style);

  private:
    IDataMgr* dataMgr_;
    std::u16string resourceKey_;
    HWND owner_;
};

// The confirmation of SELECTION and SELECTIONCHANGE: the change, the
// settings it conflicts with and the settings it will change.
class CCstMessage_08 : public CCstMessage {
  public:
    CCstMessage_08(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner, UINT style)
        : CCstMessage(dataMgr, std::move(resourceKey), owner), style_(style) {}
    // True when the user consents.
    virtual bool ShowMessage(const std::string& feature, const std::string& option,
                             const std::vector<CstRecord>& conflicts,
                             const std::vector<CstRecord>& solutions);

  protected:
    virtual int ShowBox(CMessage& message);
    UINT Style() const { return style_; }

  private:
    UINT style_;
};

}  // namespace Qzpf
