/*
 * Collects a caption and paragraphs, given directly or loaded as string resources through the data
 * manager, and joins them into one text when a box is shown. Inserts stay beside their paragraph
 * until ComposeText fills them in. Show and ShowWithCheck both go through it, so each showing
 * reflects the paragraphs held at that moment, and showing a message does not use them up.
 */
#include "framework/constraints/message.h"

#include "framework/model/data_mgr.h"
#include "platform/base/format_message.h"
#include "platform/base/sysinfo.h"
#include "platform/user/message_box.h"

namespace Qzpf {
namespace {

// FormatMessageW over `text`; false when the template is refused.
bool FillInserts(const std::u16string& text, const std::vector<std::u16string>& inserts,
                 std::u16string& out) {
    // The array ends at its first null entry: that is how the call knows
    // how many inserts there are.
    std::vector<DWORD_PTR> args;
    args.reserve(inserts.size() + 1);
    // Only pointers are stored here, so the strings in `inserts` must stay unchanged until the
    // call below returns.
    for (const std::u16string& insert : inserts)
        args.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    args.push_back(0);
    LPWSTR block = nullptr;
    // With ALLOCATE_BUFFER the function stores the address of its own buffer in `block`, hence the
    // cast of a pointer to a pointer; that buffer is released with LocalFree.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        text.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&block), 0,
        reinterpret_cast<va_list*>(args.data()));
    if (block == nullptr) return false;
    out.assign(block, n);
    LocalFree(block);
    return true;
}

}  // namespace

void CMessage::SetCaption(std::u16string text) {
    caption_ = std::move(text);
}

void CMessage::LoadCaption(UINT id) {
    std::u16string text;
    if (dataMgr_ == nullptr || !dataMgr_->LoadResourceString(resourceKey_, id, text)) text.clear();
    caption_ = std::move(text);
}

void CMessage::AddParagraph(std::u16string text, std::vector<std::u16string> inserts) {
    paragraphs_.push_back({std::move(text), std::move(inserts)});
}

void CMessage::AddParagraphFromId(UINT id, std::vector<std::u16string> inserts) {
    std::u16string text;
    if (dataMgr_ == nullptr || !dataMgr_->LoadResourceString(resourceKey_, id, text)) text.clear();
    AddParagraph(std::move(text), std::move(inserts));
}

std::u16string CMessage::ComposeText() const {
    std::u16string out;
    for (const Paragraph& p : paragraphs_) {
        std::u16string filled;
        // A paragraph without inserts bypasses FormatMessageW, so a text such as "100%" keeps its
        // percent sign. Nothing is put between paragraphs: line breaks must come from the texts
        // themselves.
        if (!p.inserts.empty() && FillInserts(p.text, p.inserts, filled))
            out += filled;
        else
            out += p.text;
    }
    return out;
}

int CMessage::Show() {
    const std::u16string text = ComposeText();
    return MessageBoxW(owner_, text.c_str(), caption_.c_str(), style_);
}

int CMessage::ShowWithCheck(int defaultResult, const std::u16string& valueName) {
    const std::u16string text = ComposeText() + u"\n";
    return SHMessageBoxCheckW(owner_, text.c_str(), caption_.c_str(), style_, defaultResult,
                              valueName.c_str());
}

}  // namespace Qzpf
