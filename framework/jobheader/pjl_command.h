// The base of the job header's command classes: what every command needs
// (settings, the job record, dialect, PDL kind, line terminator, its own copy
// of the text-limit table) and the shared ways to read settings, test the
// description's capabilities and write "@PJL SET" lines and job attributes.
// Every text that reaches a line passes one guard, so that no value can end
// the line, close its quotes or add a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;
class CJobInfoRecord;

// What the render side tells the header about its pages.
struct PjlPageInfo {
    LONG foldValue = 0;
    LONG secondSideStartPage = 0;
};

// PDL kinds.
constexpr int kPdlPostScript = 0;
constexpr int kPdlPclXl = 1;
constexpr int kPdlVector = 2;     // the device's vector command set (ZLT)
constexpr int kPdlHostBased = 3;  // RXPL

// Keys of the text-limit table.
constexpr WORD kLimitHostName = 1;
constexpr WORD kLimitJobOwner = 2;
constexpr WORD kLimitPjlInfo = 7;
constexpr WORD kLimitJobName = 8;
constexpr WORD kLimitDocumentName = 9;

struct PjlLimitRow {
    WORD key;
    DWORD flags;
    WORD minimum;
    WORD maximum;
};

// Longest line a formatter writes, terminator of the work buffer included.
constexpr size_t kPjlLineBuffer = 1024;

class CPjlCommand {
  public:
    CPjlCommand(IDeviceModelMgr* manager, CJobInfoRecord* record);
    virtual ~CPjlCommand();
    CPjlCommand(const CPjlCommand&) = delete;
    CPjlCommand& operator=(const CPjlCommand&) = delete;

    virtual void AppendTo(std::string& out);

    std::string& Build(std::string& out, int dialect);
    std::string& BuildForPdl(std::string& out, int dialect, int pdlKind);
    std::string& BuildForPdlWithOption(std::string& out, int dialect, int pdlKind,
                                       const PjlPageInfo* pageInfo);
    void SetPdlKind(int kind);

    // The feature's current option; false when it cannot be read.
    bool ReadSetting(const std::string& feature, std::string& value) const;
    bool IsSettingEqual(const std::string& feature, std::string_view text) const;
    bool GetOptionOrDefault(const std::string& feature, std::string& out) const;
    bool IsCapabilitySupported(const std::string& name) const;
    bool IsGlobalAttributeEqual(const std::string& keyword, std::string_view text) const;
    int GetJobTypeCode() const;
    // True when the constraint engine leaves the feature free (not dimmed or
    // hidden); true as well when the settings have no constraint engine.
    virtual bool CheckConstraint(const std::string& feature) const;
    bool IsUtf8Enabled() const;

    // Accounting: "AccountingSystem" is readable and not "None".
    bool CheckAccountingSystem() const;
    // Not "UseTool", and "AccountIDSelection" is "BillingID" or "UseAll".
    bool IsBillingIdSelected() const;
    // The popup flag of the job record's account record.
    bool HasAccountBlockFlag() const;
    // The local calendar time of a delayed print at hour:minute: today, or
    // tomorrow when that time of day has passed. False when it cannot be
    // computed.
    static bool GetDelayedPrintTime(const SYSTEMTIME& nowLocal, int minute, int hour,
                                    SYSTEMTIME& when);

    bool LoadCheckTable();
    bool FindCheckEntry(WORD key, PjlLimitRow& row) const;
    bool SetCheckLimit(WORD key, WORD maximum);
    // `text` is a NUL-terminated text in a writable buffer and may be cut.
    bool CheckNarrowValue(WORD key, char* text, WORD* code) const;
    bool CheckWideValue(WORD key, WCHAR* text, WORD* code) const;

    void AppendSetLine(std::string& out, std::string_view name, std::string_view value,
                       bool quoted) const;
    void AppendSetLineW(std::string& out, std::string_view name, std::u16string_view value,
                        bool quoted) const;
    void AppendJobAttr(std::string& out, std::string_view code, std::string_view value) const;
    void AppendJobAttrW(std::string& out, std::string_view code, std::u16string_view value) const;
    void AppendJobAttrText(std::string& out, std::string_view text) const;

    bool AppendJOAU(std::string& out) const;
    bool AppendJOEP(std::string& out) const;
    bool AppendACID(std::string& out) const;
    bool AppendACEP(std::string& out) const;
    bool AppendDAID(std::string& out) const;
    bool AppendLUNA(std::string& out) const;
    bool AppendACNA(std::string& out) const;

    int Dialect() const { return dialect_; }
    int PdlKind() const { return pdlKind_; }
    const std::string& Terminator() const { return terminator_; }
    const PjlPageInfo* PageInfo() const { return pageInfo_; }
    IDeviceModelMgr* Manager() const { return manager_; }
    CJobInfoRecord* Record() const { return record_; }

  protected:
    IDeviceModelMgr* manager_;
    CJobInfoRecord* record_;
    int dialect_ = 3;
    int pdlKind_ = kPdlPostScript;
    const PjlPageInfo* pageInfo_ = nullptr;
    std::string terminator_ = "\r\n";
    std::vector<PjlLimitRow> limits_;

  private:
    // Appends one line: `fixed` is the part up to the value (ANSI), `value`
    // the value (ANSI or UTF-16), `close` what follows it (a quote or nothing).
    void AppendLine(std::string& out, std::string_view fixed, std::string_view value,
                    std::string_view close) const;
    void AppendLineW(std::string& out, std::string_view fixed, std::u16string_view value,
                     std::string_view close) const;
    // The three parts as they go out, then the terminator.
    void AppendWholeLine(std::string& out, std::string_view fixed, std::string_view value,
                         std::string_view close) const;
    bool AppendGuarded(std::string& out, int entry, const char* code, size_t units) const;
};

// One row of a command's vocabulary: an option keyword and what it writes.
struct PjlPair {
    const char* option;
    const char* value;
};

// The value of `option` in a vocabulary table, or null when it has none.
template <size_t N>
const char* PjlLookup(const PjlPair (&table)[N], std::string_view option) {
    for (const PjlPair& p : table)
        if (option == p.option) return p.value;
    return nullptr;
}

// A command class that only writes its lines.
#define QZ_PJL_COMMAND(Name)                      \
    class Name : public CPjlCommand {             \
      public:                                     \
        using CPjlCommand::CPjlCommand;           \
        void AppendTo(std::string& out) override; \
    }

// A value made fit for a PJL line: CR, LF and every other control character
// (in UTF-16 also the C1 controls and the line and paragraph separators
// U+2028 and U+2029) are dropped and a double quote becomes a single quote,
// so that the value can neither end the line, nor close its quotes, nor
// start another command.
std::string PjlSafeValue(std::string_view value);
std::u16string PjlSafeValueW(std::u16string_view value);
// The bytes a value leaves in: UTF-8 when `utf8`, else the ANSI code page,
// guarded after the conversion, so that what the conversion makes of a
// character (U+FF02 and U+2033 become a quote by best fit) is guarded too.
// `value` of the narrow form is ANSI text.
std::string PjlOutputValue(std::string_view value, bool utf8);
std::string PjlOutputValueW(std::u16string_view value, bool utf8);

}  // namespace Qzpf
