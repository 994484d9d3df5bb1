/*
 * Builds the text of job header commands. A Build call stores the dialect, clears the output and
 * runs the virtual AppendTo, whose overrides use the helpers here to read options and job entries
 * and to add lines. Values pass through one cleaning step before they are joined to the fixed
 * text, and a line is added whole or not at all. Dialect, line ending and page info stay in the
 * object, so a later build starts with whatever it does not set itself. The manager and record
 * pointers may be null; the lookups then answer as if nothing were set.
 */
#include "framework/jobheader/pjl_command.h"

#include <array>
#include <cstring>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_info_record.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

// Each row holds a key, check flags, minimum and maximum. The row with key 0 ends the table:
// lookups stop there, so new rows must go before it.
constexpr PjlLimitRow kLimitTable[] = {
    {kLimitHostName, 0x0008000F, 0, 32},      {kLimitJobOwner, 0x000C000F, 0, 32},
    {kLimitPjlInfo, 0x000E000F, 0, 64},       {kLimitJobName, 0x000E000F, 0, 64},
    {kLimitDocumentName, 0x000E000F, 0, 260}, {0, 0, 0, 0},
};

// Characters that end a line for some reader of the text: the C0 and C1
// controls, DEL, and the Unicode line and paragraph separators.
bool EndsOrBreaksLine(uint32_t unit, bool wide) {
    // The upper ranges are tested for wide text only. In narrow text the bytes 0x80 to 0x9F can be
    // part of a UTF-8 or multibyte character, and dropping them would break it.
    return unit < 0x20 || unit == 0x7F ||
           (wide && ((unit >= 0x80 && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029));
}

// Drops characters that could end the line and turns a double quote into an apostrophe, because a
// quote inside a quoted value would close it early. For example, a"b followed by CR, LF and c
// becomes a'bc.
template <typename Char>
std::basic_string<Char> SafeValue(std::basic_string_view<Char> value) {
    constexpr bool kWide = sizeof(Char) > 1;
    std::basic_string<Char> out;
    out.reserve(value.size());
    for (Char c : value) {
        // Goes through the unsigned type first: where char is signed, 0xE9 would otherwise widen
        // to 0xFFFFFFE9.
        const auto unit = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
        if (EndsOrBreaksLine(unit, kWide)) continue;
        out.push_back(unit == '"' ? static_cast<Char>('\'') : c);
    }
    return out;
}

}  // namespace

std::string PjlSafeValue(std::string_view value) {
    return SafeValue(value);
}

std::u16string PjlSafeValueW(std::u16string_view value) {
    return SafeValue(value);
}

std::string PjlOutputValueW(std::u16string_view value, bool utf8) {
    const std::u16string safe = PjlSafeValueW(value);
    // Guarded once more after the conversion: its best fit makes a quote of
    // U+FF02 or U+2033, and those bytes are what the device reads.
    return PjlSafeValue(utf8 ? WideToUtf8(safe) : WideToAnsi(safe));
}

// Narrow text is taken as ANSI and goes through UTF-16 when the device wants UTF-8; otherwise it
// is cleaned and kept in its own encoding.
std::string PjlOutputValue(std::string_view value, bool utf8) {
    return utf8 ? PjlOutputValueW(AnsiToWide(value), true) : PjlSafeValue(value);
}

CPjlCommand::CPjlCommand(IDeviceModelMgr* manager, CJobInfoRecord* record)
    : manager_(manager), record_(record) {
    LoadCheckTable();
}

CPjlCommand::~CPjlCommand() = default;

void CPjlCommand::AppendTo(std::string&) {}

// Leaves the PDL kind and line ending as they were, so after a PostScript build on the same object
// the lines still end in "\r\n". The returned reference is the caller's own string.
std::string& CPjlCommand::Build(std::string& out, int dialect) {
    dialect_ = dialect;
    out.clear();
    AppendTo(out);
    return out;
}

std::string& CPjlCommand::BuildForPdl(std::string& out, int dialect, int pdlKind) {
    dialect_ = dialect;
    SetPdlKind(pdlKind);
    out.clear();
    AppendTo(out);
    return out;
}

// The page info is stored before AppendTo runs, so that overrides can read it. The other two build
// methods do not reset it.
std::string& CPjlCommand::BuildForPdlWithOption(std::string& out, int dialect, int pdlKind,
                                                const PjlPageInfo* pageInfo) {
    dialect_ = dialect;
    SetPdlKind(pdlKind);
    pageInfo_ = pageInfo;
    out.clear();
    AppendTo(out);
    return out;
}

void CPjlCommand::SetPdlKind(int kind) {
    pdlKind_ = kind;
    terminator_ = kind == kPdlPostScript ? "\r\n" : "\n";
}

bool CPjlCommand::ReadSetting(const std::string& feature, std::string& value) const {
    return manager_ && manager_->GetOption(feature, value) == S_OK;
}

bool CPjlCommand::IsSettingEqual(const std::string& feature, std::string_view text) const {
    std::string option;
    return manager_ && manager_->GetOption(feature, option) == S_OK && option == text;
}

// An option that is set wins; otherwise the first DefaultOption value of the feature is taken. The
// result is false when there is neither.
bool CPjlCommand::GetOptionOrDefault(const std::string& feature, std::string& out) const {
    if (!manager_) return false;
    if (manager_->GetOption(feature, out) == S_OK) return true;
    std::vector<std::string> values;
    if (manager_->GetFeatureAttributeValues(feature, "DefaultOption", values) == S_OK &&
        !values.empty()) {
        out = values.front();
        return true;
    }
    return false;
}

// Takes the bare name and adds the keyword's marks: CapSupport_UTF8 is looked up as
// "*CapSupport_UTF8:". The value must be exactly "True".
bool CPjlCommand::IsCapabilitySupported(const std::string& name) const {
    return IsGlobalAttributeEqual("*" + name + ":", "True");
}

bool CPjlCommand::IsGlobalAttributeEqual(const std::string& keyword, std::string_view text) const {
    std::string value;
    return manager_ && manager_->GetGlobalAttributeString(keyword, value) == S_OK && value == text;
}

// The code is the position in the list, so SecurePrint is 1 and PublicMailBox is 8; reordering the
// names changes the codes. An unknown type or a missing record gives 0, the same as NormalPrint.
int CPjlCommand::GetJobTypeCode() const {
    if (!record_) return 0;
    static constexpr const char* kTypes[] = {
        "NormalPrint",   "SecurePrint", "SamplePrint",    "DelayedPrint",  "Fax",
        "SaveToMailBox", "Form",        "PrivateMailBox", "PublicMailBox",
    };
    const std::string_view type = record_->GetString(kJiJobType);
    for (size_t i = 0; i < std::size(kTypes); ++i)
        if (type == kTypes[i]) return static_cast<int>(i);
    return 0;
}

// A manager that is not a CDeviceModelMgr, or is null, has no constraints to ask, and the answer
// is then true.
bool CPjlCommand::CheckConstraint(const std::string& feature) const {
    auto* full = dynamic_cast<CDeviceModelMgr*>(manager_);
    return !full || full->CheckConstraint(feature);
}

// The capability alone is not enough: the device family or the OEM option must match as well.
bool CPjlCommand::IsUtf8Enabled() const {
    if (!IsCapabilitySupported("CapSupport_UTF8")) return false;
    return IsSettingEqual("pfsst_DevicePF", "Brillen") || IsSettingEqual("pfsst_OEM", "Pellor");
}

bool CPjlCommand::CheckAccountingSystem() const {
    std::string system;
    return manager_ && manager_->GetOption("AccountingSystem", system) == S_OK && system != "None";
}

// UseTool rules billing IDs out whatever the selection. A missing accounting system does not; the
// selection alone then decides.
bool CPjlCommand::IsBillingIdSelected() const {
    if (!manager_) return false;
    std::string system;
    if (manager_->GetOption("AccountingSystem", system) != S_OK) system.clear();
    if (system == "UseTool") return false;
    return IsSettingEqual("AccountIDSelection", "BillingID") ||
           IsSettingEqual("AccountIDSelection", "UseAll");
}

// Reads the flag from the first byte of the account record; a missing record counts as not set.
bool CPjlCommand::HasAccountBlockFlag() const {
    const BYTE* account = record_ ? record_->GetBytesPtr(kJiAccountRecord) : nullptr;
    return account && (account[0] & JobAccountRecord::kPopupOn) != 0;
}

// Finds the next time the local clock shows hour:minute, today or tomorrow. It returns false for
// values out of range or a date the system calls refuse.
bool CPjlCommand::GetDelayedPrintTime(const SYSTEMTIME& nowLocal, int minute, int hour,
                                      SYSTEMTIME& when) {
    if (minute < 0 || minute > 59 || hour < 0 || hour > 23) return false;
    SYSTEMTIME day = nowLocal;
    // Cuts the date back to midnight, which also clears the seconds of the result.
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    FILETIME midnight{};
    if (!SystemTimeToFileTime(&day, &midnight)) return false;
    uint64_t value =
        (static_cast<uint64_t>(midnight.dwHighDateTime) << 32) | midnight.dwLowDateTime;
    // The next calendar day, counted on the local date itself so that a
    // change to or from summer time does not move the hour.
    if (nowLocal.wHour * 60 + nowLocal.wMinute > hour * 60 + minute)
        value += 86400ull * 10000000ull;
    // File times count units of 100 ns, 10,000,000 to the second. 18:00 is 1080 minutes, or 64,800
    // seconds, and adds 648,000,000,000 units.
    value +=
        (static_cast<uint64_t>(hour) * 60 + static_cast<uint64_t>(minute)) * 60ull * 10000000ull;
    const FILETIME target{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    return FileTimeToSystemTime(&target, &when) != FALSE;
}

// Each command gets its own copy of the limits, so SetCheckLimit changes one object and not the
// shared table. Calling this again would undo such changes.
bool CPjlCommand::LoadCheckTable() {
    limits_.assign(std::begin(kLimitTable), std::end(kLimitTable));
    return true;
}

bool CPjlCommand::FindCheckEntry(WORD key, PjlLimitRow& row) const {
    for (const PjlLimitRow& r : limits_) {
        if (r.key == 0) break;
        if (r.key == key) {
            row = r;
            return true;
        }
    }
    return false;
}

bool CPjlCommand::SetCheckLimit(WORD key, WORD maximum) {
    for (PjlLimitRow& r : limits_) {
        if (r.key == 0) break;
        if (r.key == key) {
            r.maximum = maximum;
            return true;
        }
    }
    return false;
}

// A key without a row fails the check, and code is then not written.
bool CPjlCommand::CheckNarrowValue(WORD key, char* text, WORD* code) const {
    PjlLimitRow row{};
    if (!FindCheckEntry(key, row)) return false;
    return CheckStringLimits(text, row.flags, row.minimum, row.maximum, code) != 0;
}

bool CPjlCommand::CheckWideValue(WORD key, WCHAR* text, WORD* code) const {
    PjlLimitRow row{};
    if (!FindCheckEntry(key, row)) return false;
    return CheckWideStringLimits(text, row.flags, row.minimum, row.maximum, code) != 0;
}

// Cleans the value but not the fixed part or the closing text, so callers must clean any name they
// put into the fixed part.
void CPjlCommand::AppendLine(std::string& out, std::string_view fixed, std::string_view value,
                             std::string_view close) const {
    const bool utf8 = IsUtf8Enabled();
    AppendWholeLine(out, utf8 ? AnsiToUtf8(fixed) : std::string(fixed), PjlOutputValue(value, utf8),
                    close);
}

void CPjlCommand::AppendLineW(std::string& out, std::string_view fixed, std::u16string_view value,
                              std::string_view close) const {
    const bool utf8 = IsUtf8Enabled();
    AppendWholeLine(out, utf8 ? AnsiToUtf8(fixed) : std::string(fixed),
                    PjlOutputValueW(value, utf8), close);
}

// Counts the text without the line ending. Dropping the whole line rather than cutting it means
// that a closing quote is never lost.
void CPjlCommand::AppendWholeLine(std::string& out, std::string_view fixed, std::string_view value,
                                  std::string_view close) const {
    // A line that would not fit the work buffer is not written.
    if (fixed.size() + value.size() + close.size() >= kPjlLineBuffer) return;
    out.append(fixed).append(value).append(close);
    out += terminator_;
}

// Writes in dialects 2 and 3 and nothing in others. HOLD with STORE unquoted gives @PJL SET
// HOLD=STORE.
void CPjlCommand::AppendSetLine(std::string& out, std::string_view name, std::string_view value,
                                bool quoted) const {
    if (dialect_ != 2 && dialect_ != 3) return;
    const std::string fixed = "@PJL SET " + PjlSafeValue(name) + (quoted ? "=\"" : "=");
    AppendLine(out, fixed, value, quoted ? "\"" : "");
}

void CPjlCommand::AppendSetLineW(std::string& out, std::string_view name, std::u16string_view value,
                                 bool quoted) const {
    if (dialect_ != 2 && dialect_ != 3) return;
    const std::string fixed = "@PJL SET " + PjlSafeValue(name) + (quoted ? "=\"" : "=");
    AppendLineW(out, fixed, value, quoted ? "\"" : "");
}

// Dialect 1 gives the bare @JOAU=ann, and dialect 3 wraps the same text in a quoted JOBATTR.
// Dialect 2 writes nothing, unlike AppendSetLine. An empty value still gets its line.
void CPjlCommand::AppendJobAttr(std::string& out, std::string_view code,
                                std::string_view value) const {
    if (dialect_ == 1)
        AppendLine(out, "@" + PjlSafeValue(code) + "=", value, "");
    else if (dialect_ == 3)
        AppendLine(out, "@PJL SET JOBATTR=\"@" + PjlSafeValue(code) + "=", value, "\"");
}

void CPjlCommand::AppendJobAttrW(std::string& out, std::string_view code,
                                 std::u16string_view value) const {
    if (dialect_ == 1)
        AppendLineW(out, "@" + PjlSafeValue(code) + "=", value, "");
    else if (dialect_ == 3)
        AppendLineW(out, "@PJL SET JOBATTR=\"@" + PjlSafeValue(code) + "=", value, "\"");
}

// The text brings its own "@code=" part, so none is added here. Empty text writes no line, unlike
// an empty value in AppendJobAttr.
void CPjlCommand::AppendJobAttrText(std::string& out, std::string_view text) const {
    if (text.empty()) return;
    if (dialect_ == 1)
        AppendLine(out, "", text, "");
    else if (dialect_ == 3)
        AppendLine(out, "@PJL SET JOBATTR=\"", text, "\"");
}

// Here units counts UTF-16 units including the closing zero, while the record is given the size in
// bytes. The result true means that the entry gave a value, not that a line was written: dialect 2
// or an overlong line still adds nothing.
bool CPjlCommand::AppendGuarded(std::string& out, int entry, const char* code, size_t units) const {
    if (!record_) return false;
    std::vector<WCHAR> buffer(units, 0);
    if (!record_->GetGuardedStringW(entry, buffer.data(), static_cast<DWORD>(units * 2)))
        return false;
    AppendJobAttrW(out, code, std::u16string_view(buffer.data()));
    return true;
}

// 65 units leave room for 64 characters and the closing zero, 130 bytes in all. The return value
// lets a caller fall back to another source when the entry is not released.
bool CPjlCommand::AppendJOAU(std::string& out) const {
    return AppendGuarded(out, kJiAccountJoau, "JOAU", 65);
}
bool CPjlCommand::AppendJOEP(std::string& out) const {
    return AppendGuarded(out, kJiAccountJoep, "JOEP", 65);
}
bool CPjlCommand::AppendACID(std::string& out) const {
    return AppendGuarded(out, kJiAccountAcid, "ACID", 65);
}
bool CPjlCommand::AppendACEP(std::string& out) const {
    return AppendGuarded(out, kJiAccountAcep, "ACEP", 65);
}
bool CPjlCommand::AppendDAID(std::string& out) const {
    return AppendGuarded(out, kJiAccountDaid, "DAID", 65);
}
// The longer buffer holds 260 characters and the closing zero.
bool CPjlCommand::AppendLUNA(std::string& out) const {
    return AppendGuarded(out, kJiAccountLuna, "LUNA", 261);
}
bool CPjlCommand::AppendACNA(std::string& out) const {
    return AppendGuarded(out, kJiAccountAcna, "ACNA", 261);
}

}  // namespace Qzpf
