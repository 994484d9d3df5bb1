// The special-page rule flags: about 250 "SP_CNST_" features of the device
// description that its constraint rules read. They are computed from the
// sheet's special-pages list, testing each special page's paper size and
// type against the option lists of the description's "@CM_" macros, each
// time the special-pages tab is left or its dialog is confirmed.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class CSPElement;
class IDataMgr;

// The size range and limits a custom-size macro's "*Return:" text gives,
// in micrometres; operators ">=", ">", "<=", "<" or empty.
struct SPSizeCondition {
    LONG minWidth = 0;
    LONG minLength = 0;
    LONG maxWidth = 0;
    LONG maxLength = 0;
    LONG widthLimit = 0;
    LONG lengthLimit = 0;
    std::string widthOp;
    std::string lengthOp;
    bool operator==(const SPSizeCondition&) const = default;
};

// Longest "*Return:" text the size condition is read from; a longer one
// gives the zero condition.
inline constexpr size_t kSPMaxConditionText = 4096;

// Reads a "*Return:" text such as "^(100000,148000,297000,432000)^>=WIDTH(182000)-".
SPSizeCondition ParseSPSizeCondition(std::string_view text);

// The names of every rule flag, in the order they are reset.
const std::vector<const char*>& SPRuleFlagNames();

class CSPConstraintRules {
  public:
    CSPConstraintRules() = default;

    // Evaluates the 51 macros of the rules for the sheet; every macro gets
    // an entry, an empty list when the description does not define it.
    CSPConstraintRules& BuildMacroTable(IDataMgr* data);
    // Resets every flag and sets them again from the sheet's special pages.
    void Evaluate();
    void ResetFlags();

    const std::map<std::string, std::vector<std::string>>& MacroTable() const { return macros_; }
    // The size condition of a custom-size macro of the description.
    SPSizeCondition ReadSizeCondition(const char* macro) const;

  private:
    void ApplyRules(const CSPElement& e);
    void ApplyListRules();
    void CustomSizeCheck(const char* flag, const char* macro, const CSPElement& e);

    bool IsFalse(const char* flag) const;
    void Set(const char* flag);
    void Try(const char* flag);
    void Mirror(const char* from, const char* to);
    bool In(const std::string& value, const char* macro) const;
    bool NotIn(const std::string& value, const char* macro) const;

    IDataMgr* data_ = nullptr;
    std::map<std::string, std::vector<std::string>> macros_;
};

}  // namespace Qzpf
