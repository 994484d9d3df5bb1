/*
 * Writes the accounting and job-type attributes of a print job's PJL header. The AppendTo methods
 * take the caller's string and add to it. The accounting ones check the accounting system, then
 * give a helper such as AppendJOAU the first say; a true result settles that attribute. Otherwise,
 * with CapSupport_RBQ, the values come from the job record, while without it the owner and
 * password commands use the settings of the account mode. The job-type command instead switches on
 * the type code and sends hold, mailbox or print-time lines.
 */
#include "framework/jobheader/pjl_accounting.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace Qzpf {

namespace {

// Only S_OK counts: another success code such as S_FALSE also gives the fallback, as does a null
// manager. An option that is read but empty comes back empty, not as the fallback.
std::string ReadOr(IDeviceModelMgr* manager, const std::string& feature,
                   const std::string& fallback = {}) {
    std::string value;
    if (!manager || manager->GetOption(feature, value) != S_OK) return fallback;
    return value;
}

// Builds each unit from two bytes, low byte first, so the record needs no alignment: 0x41 0x00
// gives "A". Reading stops at a zero unit or at the field's end, so a full field needs no
// terminator. The caller must make sure that offset plus bytes lies inside the record.
std::u16string FieldText(const BYTE* record, DWORD offset, DWORD bytes) {
    std::u16string text;
    for (DWORD i = 0; i + 1 < bytes; i += 2) {
        const char16_t unit =
            static_cast<char16_t>(record[offset + i] | (record[offset + i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

// The suffix of the per-mode owner settings ("_User", "_Admin") for the
// account mode, empty for a mode that has none. The administrator's mode is
// the option "Administrator" ("Admin" is taken too).
std::string AccountModeSuffix(const std::string& mode) {
    if (mode == "User") return "_User";
    if (mode == "Administrator" || mode == "Admin") return "_Admin";
    return {};
}

// Expects an offset from the main set. A popup password offset would match neither test and get
// the name length, which is why RecordSetField passes mainOffset here and not the shifted one.
DWORD FieldBytes(DWORD mainOffset) {
    using R = JobAccountRecord;
    return mainOffset == R::kOwnerPassword || mainOffset == R::kBillingPassword ? R::kPasswordField
                                                                                : R::kNameField;
}

}  // namespace

std::u16string CPjlAccountCommand::RecordSetField(DWORD mainOffset) const {
    const BYTE* account = record_ ? record_->GetBytesPtr(kJiAccountRecord) : nullptr;
    if (!account) return {};
    using R = JobAccountRecord;
    // The popup set has the main set's fields in the same order, 266 bytes on.
    const DWORD offset =
        HasAccountBlockFlag() ? mainOffset + (R::kPopupOwnerName - R::kOwnerName) : mainOffset;
    return FieldText(account, offset, FieldBytes(mainOffset));
}

void CPjlCommand_Accounting::AppendTo(std::string& out) {
    if (!CheckAccountingSystem()) return;
    if (AppendJOAU(out)) return;
    if (IsCapabilitySupported("CapSupport_RBQ")) {
        const BYTE* account = record_ ? record_->GetBytesPtr(kJiAccountRecord) : nullptr;
        // The flags are the block's first four bytes, lowest first. The top byte is widened before
        // the shift because 0x80 or more shifted by 24 does not fit a signed int. Without an
        // account block the flags are 0, which leads to the login name below.
        const DWORD flags = account ? (account[0] | (account[1] << 8) | (account[2] << 16) |
                                       (static_cast<DWORD>(account[3]) << 24))
                                    : 0;
        using R = JobAccountRecord;
        // The order matters: the popup's owner wins even when the entered bits are set as well.
        if (flags & R::kPopupOn)
            AppendOwnerFromRecord(out, FieldText(account, R::kPopupOwnerName, R::kNameField),
                                  false);
        else if (flags & (R::kEnteredAtPrintTime | R::kOwnerEntered))
            AppendOwnerFromRecord(out, FieldText(account, R::kOwnerName, R::kNameField), false);
        else
            AppendOwnerFromRecord(
                out, qz::FromCodePage(record_ ? record_->GetString(kJiUserName) : "", CP_ACP),
                true);
        return;
    }
    const std::string suffix = AccountModeSuffix(ReadOr(manager_, "AccountMode"));
    std::string specify, name;
    if (!suffix.empty()) {
        specify = ReadOr(manager_, "SpecifyJobOwnerName" + suffix);
        name = ReadOr(manager_, "JobOwnerName" + suffix);
    }
    std::string owner;
    // User ann on host pc1 gives "@ann\pc1". Without a record, or with another choice, owner stays
    // empty and is still passed on.
    if (specify == "LoginName" && record_)
        owner = std::string("@") + record_->GetString(kJiUserName) + "\\" +
                record_->GetString(kJiHostName);
    else if (specify == "EnterName")
        owner = "@" + name;
    AppendJobAttr(out, "JOAU", owner);
}

void CPjlCommand_Accounting::AppendOwnerFromRecord(std::string& out, std::u16string text,
                                                   bool fromLogin) {
    if (!manager_) return;
    std::vector<std::string> values;
    if (manager_->GetOptionAttributeValues("PJLInfo", "JOAU", "*MaxLength:", values) != S_OK ||
        values.empty())
        return;
    // Only the first value counts. Text that is not a number becomes 0 and is offered as the limit
    // like that.
    if (!SetCheckLimit(kLimitJobOwner,
                       static_cast<WORD>(std::strtol(values.front().c_str(), nullptr, 10))))
        return;
    const bool billing = IsSettingEqual("AccountIDSelection", "BillingID");
    std::u16string checked = text;
    // CheckWideValue gets a bare writable pointer, so the text carries its own zero. Cutting at
    // the first zero afterwards drops that terminator and keeps any shortening made in the buffer.
    checked.push_back(0);
    WORD code = 0;
    const bool accepted = CheckWideValue(kLimitJobOwner, checked.data(), &code);
    checked.resize(qz::WStrLen(checked.c_str()));
    // A login name that is rejected, or is itself "UnknownUser", sends no line at all. A name from
    // the account block always sends one, with "UnknownUser" in place of a text that fails a
    // check.
    if (fromLogin) {
        if (accepted && checked != u"UnknownUser")
            AppendJobAttrW(out, "JOAU", billing ? u"UnknownUser" : checked);
        return;
    }
    if (accepted && !billing) {
        CCheckStringCode rules(manager_, "PJLInfo", "JOAU");
        AppendJobAttrW(out, "JOAU",
                       rules.IsAllowedString(checked, false) ? checked : u"UnknownUser");
    } else {
        AppendJobAttrW(out, "JOAU", u"UnknownUser");
    }
}

void CPjlCommand_JOAP::AppendTo(std::string& out) {
    if (!CheckAccountingSystem()) return;
    if (AppendJOEP(out)) return;
    if (IsCapabilitySupported("CapSupport_RBQ")) {
        AppendJobAttrW(out, "JOEP",
                       IsSettingEqual("AccountIDSelection", "BillingID")
                           ? std::u16string()
                           : RecordSetField(JobAccountRecord::kOwnerPassword));
        return;
    }
    const std::string suffix = AccountModeSuffix(ReadOr(manager_, "AccountMode"));
    // From here on, a mode without a suffix or an empty password sends nothing, while the record
    // branch above passes even an empty text on.
    if (suffix.empty()) return;
    const std::string password = ReadOr(manager_, "JobOwnerNamePassword" + suffix);
    if (password.empty()) return;
    AppendJobAttr(out, IsCapabilitySupported("CapSupport_ENCRIPTPIN") ? "JOEP" : "JOAP",
                  EncodeProtectedValue(password));
}

void CPjlCommand_BillingId::AppendTo(std::string& out) {
    if (GetJobTypeCode() == 6) return;
    if (!CheckAccountingSystem() || !IsCapabilitySupported("CapSupport_RBQ")) return;
    if (AppendDAID(out)) return;
    // With billing selected, the attribute is still handed over, but with an empty text in place
    // of the account id.
    AppendJobAttrW(out, "DAID",
                   IsSettingEqual("AccountIDSelection", "BillingID")
                       ? std::u16string()
                       : RecordSetField(JobAccountRecord::kAccountId));
}

void CPjlCommand_ACEP::AppendTo(std::string& out) {
    const int type = GetJobTypeCode();
    if (!CheckAccountingSystem() || !IsCapabilitySupported("CapSupport_RBQ") ||
        !IsBillingIdSelected() || type == 4 || type == 6 ||
        !IsCapabilitySupported("CapSupport_RBQ_CHARGE"))
        return;
    const std::u16string billingId = RecordSetField(JobAccountRecord::kBillingId);
    // AppendACID stands first in the condition so that it runs even when the record has no billing
    // id. The id also decides whether the record's password may follow below.
    if (!AppendACID(out) && !billingId.empty()) AppendJobAttrW(out, "ACID", billingId);
    if (AppendACEP(out)) return;
    if (!billingId.empty())
        AppendJobAttrW(out, "ACEP", RecordSetField(JobAccountRecord::kBillingPassword));
}

// The passcode goes out in its stored form under either name; the capability changes only the key.
void CPjlCommand_JobType::AppendKeyLine(std::string& out, const std::string& protectedPasscode) {
    AppendSetLine(out,
                  IsCapabilitySupported("CapSupport_ENCRYPTPIN") ? "HOLDENCRYPTKEY" : "HOLDKEY",
                  protectedPasscode, true);
}

void CPjlCommand_JobType::AppendTo(std::string& out) {
    // The job record keeps the passcode in its protected form.
    const std::string passcode = record_ ? record_->GetString(kJiSecurePasscode) : "";
    // Codes without a case, such as 4 and 6, add nothing.
    switch (GetJobTypeCode()) {
        case 1:
            if (dialect_ == 1) {
                AppendJobAttr(out, "ACPR", "CONFIDENTIAL");
                // The compact form carries the passcode as the device takes it there.
                if (!passcode.empty())
                    AppendJobAttr(out,
                                  IsCapabilitySupported("CapSupport_ENCRYPTPIN") ? "EPWD" : "ACPW",
                                  DecodeProtectedValue(passcode));
                return;
            }
            AppendSetLine(out, "HOLD", "STORE", false);
            // Without a passcode the job is sent with the HOLD line alone, so neither a hold type
            // nor a key follows.
            if (passcode.empty()) return;
            {
                std::string family;
                if (manager_ && manager_->GetOption("pfsst_DevicePF", family) == S_OK)
                    AppendSetLine(out, "HOLDTYPE", family == "Brillen" ? "SECURE" : "PRIVATE",
                                  false);
            }
            AppendKeyLine(out, passcode);
            return;
        case 2:
            if (dialect_ == 1)
                AppendJobAttr(out, "ACPR", "PROOF");
            else
                AppendSetLine(out, "HOLD", "PROOF", false);
            return;
        case 3: {
            LONG value = 0;
            if (!manager_ || manager_->GetOptionInt("DelayedPrintTime", &value) != S_OK) return;
            SYSTEMTIME now{}, when{};
            GetLocalTime(&now);
            // Two numbers are packed into the option, one in each of the low bytes: 0x1E0E passes
            // 14 and then 30. If no time can be worked out, no line is sent.
            if (!GetDelayedPrintTime(now, value & 0xFF, (value >> 8) & 0xFF, when)) return;
            char text[32];
            // Five 16-bit values take at most 25 digits, so with four colons and the terminator 30
            // of the 32 bytes are enough.
            std::snprintf(text, sizeof text, "%4d:%02d:%02d:%02d:%02d", when.wYear, when.wMonth,
                          when.wDay, when.wHour, when.wMinute);
            AppendJobAttr(out, "PRTM", text);
            return;
        }
        case 5: {
            AppendSetLine(out, "HOLD", "BOXSTORE", false);
            const std::string password = ReadOr(manager_, "MailboxPassword");
            // Without the capability the password is left out and only the box number can follow.
            // Unlike the record's passcode, this setting is encoded here before it is sent.
            if (!password.empty() && IsCapabilitySupported("CapSupport_ENCRYPTPIN")) {
                AppendSetLine(out, "HOLDTYPE", "PRIVATE", false);
                AppendSetLine(out, "BOXENCRYPTKEY", EncodeProtectedValue(password), true);
            }
            const std::string number = ReadOr(manager_, "MailboxNumber");
            if (!number.empty()) AppendSetLine(out, "BOXNUMBER", number, false);
            return;
        }
        case 7:
            // Unlike type 1, this type ignores the dialect and sends its hold type even when there
            // is no passcode.
            AppendSetLine(out, "HOLD", "STORE", false);
            AppendSetLine(out, "HOLDTYPE", "PRIVATE", false);
            if (!passcode.empty()) AppendKeyLine(out, passcode);
            return;
        case 8:
            AppendSetLine(out, "HOLD", "STORE", false);
            // A public job never sends a key, even if the record holds a passcode.
            AppendSetLine(out, "HOLDTYPE", "PUBLIC", false);
            return;
        default:
            return;
    }
}

}  // namespace Qzpf
