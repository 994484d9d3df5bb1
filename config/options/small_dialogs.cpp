/*
 * Holds the special behaviour of two property pages, a password dialog and a number box. The page
 * and dialog overrides do their own work on the options in data_ and, unless they refuse, hand
 * over to the base class. The pages keep an open flag and settle the finishing sizes around
 * opening and applying; the dialog compares a typed password with the stored one; the box judges a
 * mailbox number against its range.
 */
#include "config/options/small_dialogs.h"

#include <exception>
#include <list>
#include <string>

#include "config/ui/controls/ctrl_base.h"
#include "framework/constraints/cst_messages.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/protected_secret.h"
#include "framework/util/settings_queries.h"
#include "platform/base/text.h"
#include "platform/user/dialog.h"
#include "platform/user/prsht.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The sizes of the body-finishing page, in the order they are checked.
constexpr const char* kBodySizes[] = {"FinishingSize", "BodyPaperSize", "CoverPaperSize"};

}  // namespace

// ---- edge erase -------------------------------------------------------------------------------

INT_PTR CPropPageEdgeErase::OnSetActive() {
    data_->SetOption("IsOpenEdgeErasePropPage", "True");
    return CDspPropPage::OnSetActive();
}

INT_PTR CPropPageEdgeErase::OnKillActive() {
    // A TRUE from the base keeps the page active, so the flag stays "True" until the page can
    // really be left.
    if (CDspPropPage::OnKillActive()) return TRUE;
    data_->SetOption("IsOpenEdgeErasePropPage", "False");
    return FALSE;
}

// ---- body finishing ---------------------------------------------------------------------------

INT_PTR CDlgBodyFinishingSettings::OnInitDialog() {
    data_->SetOption("CenterPaperSize", "BodyPaperSize");
    bool trouble = false;
    for (const char* feature : kBodySizes) {
        // One size that is unlisted or constrained is enough: the whole binding tab is then reset,
        // not just that size.
        if (!IsCurrentOptionListed(data_, feature) || IsCurrentOptionConstrained(data_, feature)) {
            trouble = true;
            break;
        }
    }
    if (trouble) {
        // The tab's own controls and those of every sheet and page below it.
        constexpr const char* kBinding = "TAB_T018_PerfectBinding";
        ResetLayoutFeaturesToDefault(data_, kBinding);
        std::list<std::string> below;
        try {
            if (!data_->EnumDescendants(kBinding, below, false)) below.clear();
        } catch (const std::exception&) {
            // A listing that fails or throws part way is dropped whole, which leaves just the
            // tab's own reset.
            below.clear();
        }
        for (const std::string& element : below)
            ResetLayoutFeaturesToDefault(data_, element.c_str());
    }
    return CDspPropPage::OnInitDialog();
}

INT_PTR CDlgBodyFinishingSettings::OnApply() {
    for (const char* feature : kBodySizes) {
        if (!IsCurrentOptionConstrained(data_, feature)) continue;
        const std::u16string dlls = StringDlls(data_);
        if (!dlls.empty()) CCstMessage_117(data_, dlls, window_).Show();
        // A dialog procedure passes its result through DWLP_MSGRESULT, and the TRUE below says
        // that it was set. The refusal stands even when no string DLL is known and no message
        // appears.
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    }
    LONG length = 0, width = 0;
    // Length is kept as the longer side: 210 by 297 becomes 297 by 210, equal sides stay, and a
    // failed read of either skips the swap.
    if (SUCCEEDED(data_->GetOptionInt("FinishingSizeLength", &length)) &&
        SUCCEEDED(data_->GetOptionInt("FinishingSizeWidth", &width)) && length < width) {
        data_->SetOptionInt("FinishingSizeLength", width);
        data_->SetOptionInt("FinishingSizeWidth", length);
        // The boxes show the swapped values before the page checks them.
        OnSettingsChanged(kMsgSettingsChanged, 0, 0);
    }
    return CDspPropPage::OnApply();
}

// ---- CAC password -----------------------------------------------------------------------------

INT_PTR CDlgCACPassword::OnInitDialog() {
    data_->SetOption("CACPasswordUI", "");
    return CDspDlg::OnInitDialog();
}

INT_PTR CDlgCACPassword::OnOK() {
    HWND field = GetLayoutDialogItem(data_, window_, "EDT_D094_CACPassword");
    if (field && IsWindowEnabled(field)) {
        WCHAR typed[257] = {};
        GetWindowTextW(field, typed, 257);
        std::string stored;
        if (FAILED(data_->GetOption("CACPassword", stored))) stored.clear();
        const bool matches = MatchesProtectedSecret(typed, stored);
        // volatile keeps the compiler from dropping these writes to a buffer that is not read
        // again, so the typed text is wiped on both outcomes.
        for (volatile WCHAR& unit : typed) unit = 0;
        if (!matches) {
            CCstMessage_K001(data_, StringDlls(data_), window_).Show();
            SetFocus(field);
            return 0;
        }
    }
    return CDspDlg::OnOK();
}

CDlgCACPassword::~CDlgCACPassword() {
    if (data_) data_->SetOption("CACPasswordUI", "");
}

// ---- mailbox number ---------------------------------------------------------------------------

void CEditBox_MailBoxNumber::SetText(const std::u16string& text) {
    CEditBox_Value::SetText(text == u"0" ? std::u16string() : text);
}

// True means the input is refused. A non-digit leaves `text` as it was; a number out of range is
// replaced by its digits without leading zeros and without the last one. With a maximum of 999 and
// a scale of 1, "01234" becomes "123"; a lone digit out of range becomes "0".
bool CEditBox_MailBoxNumber::IsInvalidInput(std::u16string& text) {
    if (text.empty()) return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return true;
    // Up to 18 digits the number is exact; a longer one is past any range.
    size_t first = text.find_first_not_of(u'0');
    const std::u16string digits = first == std::u16string::npos ? u"" : text.substr(first);
    bool inRange = false;
    if (digits.size() <= 18) {
        long long number = 0;
        for (char16_t c : digits) number = number * 10 + (c - u'0');
        const long long scaled = number * GetScale();
        const long long minimum = info_ ? info_->GetMinValue() : 0;
        const long long maximum = info_ ? info_->GetMaxValue() : 0;
        inRange = scaled >= minimum && scaled <= maximum;
    }
    if (inRange) return false;
    // The number without its last digit, as "%d" writes it.
    std::u16string shorter = digits.size() > 1 ? digits.substr(0, digits.size() - 1) : u"0";
    text = shorter;
    return true;
}

}  // namespace Qzpf
