// The numbered constraint messages: each one a message box of fixed resource
// strings (caption and text ids) with the inserts of its situation, used by
// the constraint actions and by the dialogs that check their fields. Values a
// class keeps (a feature, a text, a style) come from its constructor.
#pragma once

#include <string>
#include <vector>

#include "framework/constraints/cst_message.h"

namespace Qzpf {

// A message of a feature (and a text) the dialog names when it makes it.
class CCstFeatureMessage : public CCstMessage {
  public:
    CCstFeatureMessage(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner,
                       std::string feature = {}, std::u16string text = {})
        : CCstMessage(dataMgr, std::move(resourceKey), owner),
          feature_(std::move(feature)),
          text_(std::move(text)) {}

  protected:
    const std::string& Feature() const { return feature_; }
    const std::u16string& Text() const { return text_; }
    // The display text of the stored feature.
    std::u16string FeatureText();
    // Paragraph `textId` with the feature's and the stored text, 4106 per
    // record, and, unless `closingId` is 0, a closing paragraph with the text.
    int ShowWithRecords(UINT style, UINT captionId, UINT textId,
                        const std::vector<CstRecord>& records, UINT closingId);

  private:
    std::string feature_;
    std::u16string text_;
};

// A message with fixed caption and text and no inserts.
class CCstFixedMessage : public CCstMessage {
  public:
    CCstFixedMessage(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner, UINT captionId,
                     UINT textId, UINT style = kCstStyleWarning)
        : CCstMessage(dataMgr, std::move(resourceKey), owner),
          captionId_(captionId),
          textId_(textId),
          style_(style) {}
    int Show() override;

  private:
    UINT captionId_;
    UINT textId_;
    UINT style_;
};

// A text given as "name [from～to]": the name, then the range's ends.
class CCstMessage_01 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::u16string& text, const std::u16string& from,
                            const std::u16string& to);
};

// A text shorter or longer than the stored feature allows.
class CCstMessage_05 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    virtual int ShowMessage(const std::u16string& text);
};

// NOTALLOW: the change conflicts with other settings and is not made.
class CCstMessage_07 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ConfirmChange(const std::string& feature, const std::string& option,
                       const std::vector<CstRecord>& records) override;
};

// The change needs a user ID for secure printing.
class CCstMessage_07_forNullUserID : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowMessage(const std::string& feature, const std::string& option);
};

// SELECTIONCHANGE: as its base, with a check box so that the user can stop
// the question for this printer (unless the customized driver forbids it).
class CCstMessage_08_WithCheck : public CCstMessage_08 {
  public:
    using CCstMessage_08::CCstMessage_08;
    void GetDisplayText(const std::string& feature, std::u16string& text) override;

  protected:
    int ShowBox(CMessage& message) override;
};

// A stored text in a box of given strings and a stored style.
class CCstMessage_10 : public CCstMessage {
  public:
    CCstMessage_10(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner, std::u16string text,
                   UINT style)
        : CCstMessage(dataMgr, std::move(resourceKey), owner),
          text_(std::move(text)),
          style_(style) {}
    virtual int ShowMessage(UINT captionId, UINT textId);

  private:
    std::u16string text_;
    UINT style_;
};

// CHANGE: the settings that were changed along with the user's change.
class CCstMessage_16 : public CCstMessage {
  public:
    CCstMessage_16(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner,
                   std::vector<CstRecord> records = {})
        : CCstMessage(dataMgr, std::move(resourceKey), owner), records_(std::move(records)) {}
    int Show() override;
    // Always true: the box only informs.
    bool ConfirmChange(const std::string& feature, const std::string& option,
                       const std::vector<CstRecord>& records) override;
    void GetDisplayText(const std::string& feature, std::u16string& text) override;
    virtual int ShowMessage(UINT captionId, UINT textId, const std::vector<CstRecord>& records);

  private:
    std::vector<CstRecord> records_;
};

// A text longer than the stored feature allows (also in double-byte characters).
class CCstMessage_24 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
};

// As its base; the feature's text is the variant of a stored key.
class CCstMessage_24_forRetrieveDocName : public CCstMessage_24 {
  public:
    CCstMessage_24_forRetrieveDocName(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner,
                                      std::string feature, std::string variantKey)
        : CCstMessage_24(dataMgr, std::move(resourceKey), owner, std::move(feature)),
          variantKey_(std::move(variantKey)) {}
    void GetDisplayText(const std::string& feature, std::u16string& text) override;

  private:
    std::string variantKey_;
};

// A change and the settings it affects, in a box of given strings; 0 (nothing
// shown) when the change has no text.
class CCstMessage_25 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(UINT captionId, UINT textId, const std::string& feature,
                            const std::string& option, const std::vector<CstRecord>& records);
    virtual int ShowWithDefaultTexts(const std::string& feature, const std::string& option,
                                     const std::vector<CstRecord>& records);
};

class CCstMessage_26 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::string& feature, const std::string& option,
                            const std::vector<CstRecord>& records);
};

// A stored number not allowed for the stored feature.
class CCstMessage_29 : public CCstFeatureMessage {
  public:
    CCstMessage_29(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner, std::string feature,
                   LONG value)
        : CCstFeatureMessage(dataMgr, std::move(resourceKey), owner, std::move(feature)),
          value_(value) {}
    int Show() override;

  private:
    LONG value_;
};

class CCstMessage_30 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
};

// Given strings, no inserts.
class CCstMessage_32 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(UINT captionId, UINT textId);
};

class CCstMessage_34 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::vector<CstRecord>& records);
};

class CCstMessage_35 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::vector<CstRecord>& records);
};

class CCstMessage_36 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    // With the stored feature's current value.
    int Show() override;
    virtual int ShowMessage(const std::u16string& text);
};

class CCstMessage_41 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
};

// The change needs a mailbox number.
class CCstMessage_42_forNullMailboxNumber : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowMessage(const std::string& feature, const std::string& option);
};

// The chosen way of retrieving a document needs its name.
class CCstMessage_42_forNullDocName : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowMessage(UINT stringId, const std::string& feature);
};

// The limits of the form folder and form names.
class CCstMessage_48 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

class CCstMessage_54 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
};

class CCstMessage_55 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::string& feature, LONG value);
};

class CCstMessage_57 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
};

// The stored feature's change affects the listed settings; asks for consent.
class CCstMessage_59 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    bool ConfirmFeature(const std::vector<CstRecord>& records) override;
};

// As CCstMessage_59, informing only (always true).
class CCstMessage_60 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    bool ConfirmFeature(const std::vector<CstRecord>& records) override;
};

class CCstMessage_61 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    bool ConfirmFeature(const std::vector<CstRecord>& records) override;
};

class CCstMessage_86 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::string& feature, const std::u16string& text1,
                            const std::u16string& text2);
};

class CCstMessage_90 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    virtual int ShowMessage(UINT captionId, UINT textId);
};

// A question of given strings (Yes/No).
class CCstMessage_94 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(UINT captionId, UINT textId);
};

class CCstMessage_96 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::string& feature);
};

class CCstMessage_97 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(UINT captionId, UINT textId, const std::u16string& text);
};

class CCstMessage_98 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(const std::u16string& text);
};

// A new form while the shared forms are full; asks for consent.
class CCstMessage_99 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ConfirmChange(const std::string& feature, const std::string& option,
                       const std::vector<CstRecord>& records) override;
};

// The forms are full (shared or local ones, after "ShareCustomForm").
class CCstMessage_100 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ConfirmChange(const std::string& feature, const std::string& option,
                       const std::vector<CstRecord>& records) override;
};

// Given strings, no inserts, OK and Cancel.
class CCstMessage_102 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage(UINT captionId, UINT textId);
};

// The message that a dialog's work is done; what it shows belongs to that
// dialog, so here it shows nothing.
class CCstMessage_Completed : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowMessage();
};

// The messages of fixed content.
#define QZ_FIXED_CST_MESSAGE(name, captionId, textId, style)                                       \
    class name : public CCstFixedMessage {                                                         \
      public:                                                                                      \
        name(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner)                            \
            : CCstFixedMessage(dataMgr, std::move(resourceKey), owner, captionId, textId, style) { \
        }                                                                                          \
    };
QZ_FIXED_CST_MESSAGE(CCstMessage_31, 4061, 4062, kCstStyleOkCancel)
QZ_FIXED_CST_MESSAGE(CCstMessage_44, 4113, 4114, kCstStyleOkCancel)
QZ_FIXED_CST_MESSAGE(CCstMessage_50, 4107, 4108, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_51, 4109, 4110, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_68, 4043, 4044, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_70, 4045, 4046, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_75, 4036, 4037, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_76, 4028, 4029, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_78, 4032, 4033, kCstStyleOkCancel)
QZ_FIXED_CST_MESSAGE(CCstMessage_79, 4034, 4035, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_80, 4073, 4074, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_81, 4071, 4072, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_87, 4047, 4048, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_104, 4119, 4120, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_106, 4144, 4145, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_107, 4150, 4151, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_108, 4152, 4153, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_109, 4154, 4155, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_110, 4156, 4157, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_111, 4148, 4149, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_112, 4166, 4167, kCstStyleWarning)
// "WARNING_113": a solution needs a setting that the customized driver locks.
QZ_FIXED_CST_MESSAGE(CCstMessage_113, 4158, 4159, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_114, 4164, 4165, kCstStyleWarning)
// "WARNING_115": a solution needs a setting that is an installable option.
QZ_FIXED_CST_MESSAGE(CCstMessage_115, 4160, 4161, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_116, 4162, 4163, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_117, 4168, 4169, kCstStyleWarning)
QZ_FIXED_CST_MESSAGE(CCstMessage_K001, 4170, 4171, kCstStyleWarning)
#undef QZ_FIXED_CST_MESSAGE

}  // namespace Qzpf
