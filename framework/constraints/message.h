// One message box put together from texts of the resource DLL: a caption and
// paragraphs whose inserts (%1, %2, ...) are filled in before it is shown.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

class CMessage {
  public:
    struct Paragraph {
        std::u16string text;
        std::vector<std::u16string> inserts;
    };

    // The data manager is not owned; `resourceKey` names the string DLLs.
    CMessage(IDataMgr* dataMgr, std::u16string resourceKey, HWND owner, UINT style)
        : dataMgr_(dataMgr), resourceKey_(std::move(resourceKey)), owner_(owner), style_(style) {}
    virtual ~CMessage() = default;

    virtual void SetCaption(std::u16string text);
    // A string that cannot be loaded leaves the caption empty.
    virtual void LoadCaption(UINT id);
    virtual void AddParagraph(std::u16string text, std::vector<std::u16string> inserts);
    // A string that cannot be loaded adds an empty paragraph.
    virtual void AddParagraphFromId(UINT id, std::vector<std::u16string> inserts);
    // The MessageBoxW answer.
    virtual int Show();
    // The answer of the box with a "don't show again" check box whose tick is
    // kept under `valueName`; `defaultResult` once it has been ticked.
    virtual int ShowWithCheck(int defaultResult, const std::u16string& valueName);

    const std::u16string& GetCaption() const { return caption_; }
    const std::vector<Paragraph>& GetParagraphs() const { return paragraphs_; }
    // The paragraphs one after the other. A paragraph with inserts is filled
    // through FormatMessageW; one whose template is refused (an insert beyond
    // those given, a bad escape) is kept as its literal text, so the user
    // still reads it and nothing past the inserts is used.
    std::u16string ComposeText() const;

  private:
    IDataMgr* dataMgr_;
    std::u16string resourceKey_;
    HWND owner_;
    UINT style_;
    std::u16string caption_;
    std::vector<Paragraph> paragraphs_;
};

// A message answer that means the user agreed (IDOK or IDYES).
inline bool IsConsent(int answer) {
    return answer == 1 || answer == 6;
}

}  // namespace Qzpf
