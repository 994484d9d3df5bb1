/*
 * Turns the text of one DIALOG or DIALOGEX resource statement into a DialogTemplate. A parser with
 * one token of look-ahead does it by recursive descent: the scanner at the bottom of the class
 * refills the current token, and the grammar methods look at that token and move on. Numbers,
 * style names and the caller's defines meet in one expression evaluator working on unsigned 32-bit
 * values. The first error throws a DialogTemplateError with a line number, so a caller gets a
 * whole template or none.
 */
#include "platform/modules/dialog_template.h"

#include <cctype>
#include <unordered_map>

#include "platform/base/text.h"

namespace qz {

DialogTemplateError::DialogTemplateError(int line, const std::string& message)
    : std::runtime_error("dialog template line " + std::to_string(line) + ": " + message),
      line_(line) {}

namespace {

// Windows' style names with their values.
const std::unordered_map<std::string, uint32_t>& StyleNames() {
    // Allocated once on first use and never deleted, so no destructor runs for it at exit and
    // references to it stay good. Several names may share a value, since a bit's meaning depends
    // on the window class: WS_GROUP and WS_MINIMIZEBOX are both 0x00020000. The look-up therefore
    // goes from name to value and cannot be turned round.
    static const auto* names = new std::unordered_map<std::string, uint32_t>{
        // Windows
        {"WS_OVERLAPPED", 0x00000000},
        {"WS_POPUP", 0x80000000},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_CHILDWINDOW", 0x40000000},
        {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
        {"WS_POPUPWINDOW", 0x80880000},
        {"WS_EX_DLGMODALFRAME", 0x1},
        {"WS_EX_NOPARENTNOTIFY", 0x4},
        {"WS_EX_TOPMOST", 0x8},
        {"WS_EX_ACCEPTFILES", 0x10},
        {"WS_EX_TRANSPARENT", 0x20},
        {"WS_EX_MDICHILD", 0x40},
        {"WS_EX_TOOLWINDOW", 0x80},
        {"WS_EX_WINDOWEDGE", 0x100},
        {"WS_EX_CLIENTEDGE", 0x200},
        {"WS_EX_CONTEXTHELP", 0x400},
        {"WS_EX_RIGHT", 0x1000},
        {"WS_EX_LEFT", 0},
        {"WS_EX_RTLREADING", 0x2000},
        {"WS_EX_LTRREADING", 0},
        {"WS_EX_LEFTSCROLLBAR", 0x4000},
        {"WS_EX_RIGHTSCROLLBAR", 0},
        {"WS_EX_CONTROLPARENT", 0x10000},
        {"WS_EX_STATICEDGE", 0x20000},
        {"WS_EX_APPWINDOW", 0x40000},
        {"WS_EX_LAYERED", 0x80000},
        {"WS_EX_NOINHERITLAYOUT", 0x100000},
        {"WS_EX_LAYOUTRTL", 0x400000},
        {"WS_EX_COMPOSITED", 0x2000000},
        {"WS_EX_NOACTIVATE", 0x8000000},
        // Dialogs
        {"DS_ABSALIGN", 0x1},
        {"DS_SYSMODAL", 0x2},
        {"DS_3DLOOK", 0x4},
        {"DS_FIXEDSYS", 0x8},
        {"DS_NOFAILCREATE", 0x10},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_CONTROL", 0x400},
        {"DS_CENTER", 0x800},
        {"DS_CENTERMOUSE", 0x1000},
        {"DS_CONTEXTHELP", 0x2000},
        {"DS_SHELLFONT", 0x48},
        // Buttons
        {"BS_PUSHBUTTON", 0x0},
        {"BS_DEFPUSHBUTTON", 0x1},
        {"BS_CHECKBOX", 0x2},
        {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4},
        {"BS_3STATE", 0x5},
        {"BS_AUTO3STATE", 0x6},
        {"BS_GROUPBOX", 0x7},
        {"BS_USERBUTTON", 0x8},
        {"BS_AUTORADIOBUTTON", 0x9},
        {"BS_PUSHBOX", 0xA},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"BS_RIGHTBUTTON", 0x20},
        {"BS_TEXT", 0},
        {"BS_ICON", 0x40},
        {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100},
        {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400},
        {"BS_BOTTOM", 0x800},
        {"BS_VCENTER", 0xC00},
        {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        // Edits
        {"ES_LEFT", 0x0},
        {"ES_CENTER", 0x1},
        {"ES_RIGHT", 0x2},
        {"ES_MULTILINE", 0x4},
        {"ES_UPPERCASE", 0x8},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        // Combo boxes
        {"CBS_SIMPLE", 0x1},
        {"CBS_DROPDOWN", 0x2},
        {"CBS_DROPDOWNLIST", 0x3},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_OEMCONVERT", 0x80},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"CBS_DISABLENOSCROLL", 0x800},
        {"CBS_UPPERCASE", 0x2000},
        {"CBS_LOWERCASE", 0x4000},
        // List boxes
        {"LBS_NOTIFY", 0x1},
        {"LBS_SORT", 0x2},
        {"LBS_NOREDRAW", 0x4},
        {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10},
        {"LBS_OWNERDRAWVARIABLE", 0x20},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400},
        {"LBS_EXTENDEDSEL", 0x800},
        {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NODATA", 0x2000},
        {"LBS_NOSEL", 0x4000},
        {"LBS_COMBOBOX", 0x8000},
        {"LBS_STANDARD", 0x00A00003},
        // Statics
        {"SS_LEFT", 0x0},
        {"SS_CENTER", 0x1},
        {"SS_RIGHT", 0x2},
        {"SS_ICON", 0x3},
        {"SS_BLACKRECT", 0x4},
        {"SS_GRAYRECT", 0x5},
        {"SS_WHITERECT", 0x6},
        {"SS_BLACKFRAME", 0x7},
        {"SS_GRAYFRAME", 0x8},
        {"SS_WHITEFRAME", 0x9},
        {"SS_USERITEM", 0xA},
        {"SS_SIMPLE", 0xB},
        {"SS_LEFTNOWORDWRAP", 0xC},
        {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE},
        {"SS_ENHMETAFILE", 0xF},
        {"SS_ETCHEDHORZ", 0x10},
        {"SS_ETCHEDVERT", 0x11},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_REALSIZECONTROL", 0x40},
        {"SS_NOPREFIX", 0x80},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_RIGHTJUST", 0x400},
        {"SS_REALSIZEIMAGE", 0x800},
        {"SS_SUNKEN", 0x1000},
        {"SS_EDITCONTROL", 0x2000},
        {"SS_ENDELLIPSIS", 0x4000},
        {"SS_PATHELLIPSIS", 0x8000},
        {"SS_WORDELLIPSIS", 0xC000},
        // Scroll bars
        {"SBS_HORZ", 0x0},
        {"SBS_VERT", 0x1},
        // Common controls
        {"TBS_AUTOTICKS", 0x1},
        {"TBS_VERT", 0x2},
        {"TBS_HORZ", 0x0},
        {"TBS_TOP", 0x4},
        {"TBS_BOTTOM", 0x0},
        {"TBS_LEFT", 0x4},
        {"TBS_RIGHT", 0x0},
        {"TBS_BOTH", 0x8},
        {"TBS_NOTICKS", 0x10},
        {"TBS_ENABLESELRANGE", 0x20},
        {"TBS_FIXEDLENGTH", 0x40},
        {"TBS_NOTHUMB", 0x80},
        {"TBS_TOOLTIPS", 0x100},
        {"TBS_REVERSED", 0x200},
        {"TBS_DOWNISLEFT", 0x400},
        {"UDS_WRAP", 0x1},
        {"UDS_SETBUDDYINT", 0x2},
        {"UDS_ALIGNRIGHT", 0x4},
        {"UDS_ALIGNLEFT", 0x8},
        {"UDS_AUTOBUDDY", 0x10},
        {"UDS_ARROWKEYS", 0x20},
        {"UDS_HORZ", 0x40},
        {"UDS_NOTHOUSANDS", 0x80},
        {"UDS_HOTTRACK", 0x100},
        {"TVS_HASBUTTONS", 0x1},
        {"TVS_HASLINES", 0x2},
        {"TVS_LINESATROOT", 0x4},
        {"TVS_EDITLABELS", 0x8},
        {"TVS_DISABLEDRAGDROP", 0x10},
        {"TVS_SHOWSELALWAYS", 0x20},
        {"TVS_RTLREADING", 0x40},
        {"TVS_NOTOOLTIPS", 0x80},
        {"TVS_CHECKBOXES", 0x100},
        {"TVS_TRACKSELECT", 0x200},
        {"TVS_SINGLEEXPAND", 0x400},
        {"TVS_INFOTIP", 0x800},
        {"TVS_FULLROWSELECT", 0x1000},
        {"TVS_NOSCROLL", 0x2000},
        {"TVS_NONEVENHEIGHT", 0x4000},
        {"TVS_NOHSCROLL", 0x8000},
        {"DTS_UPDOWN", 0x1},
        {"DTS_SHOWNONE", 0x2},
        {"DTS_SHORTDATEFORMAT", 0x0},
        {"DTS_LONGDATEFORMAT", 0x4},
        {"DTS_SHORTDATECENTURYFORMAT", 0xC},
        {"DTS_TIMEFORMAT", 0x9},
        {"DTS_APPCANPARSE", 0x10},
        {"DTS_RIGHTALIGN", 0x20},
        {"LVS_ICON", 0x0},
        {"LVS_REPORT", 0x1},
        {"LVS_SMALLICON", 0x2},
        {"LVS_LIST", 0x3},
        {"LVS_SINGLESEL", 0x4},
        {"LVS_SHOWSELALWAYS", 0x8},
        {"LVS_SORTASCENDING", 0x10},
        {"LVS_SORTDESCENDING", 0x20},
        {"LVS_SHAREIMAGELISTS", 0x40},
        {"LVS_NOLABELWRAP", 0x80},
        {"LVS_AUTOARRANGE", 0x100},
        {"LVS_EDITLABELS", 0x200},
        {"LVS_OWNERDATA", 0x1000},
        {"LVS_NOSCROLL", 0x2000},
        {"LVS_ALIGNTOP", 0x0},
        {"LVS_ALIGNLEFT", 0x800},
        {"LVS_OWNERDRAWFIXED", 0x400},
        {"LVS_NOCOLUMNHEADER", 0x4000},
        {"LVS_NOSORTHEADER", 0x8000},
        {"TTS_ALWAYSTIP", 0x1},
        {"TTS_NOPREFIX", 0x2},
        {"TTS_NOANIMATE", 0x10},
        {"TTS_NOFADE", 0x20},
        {"TTS_BALLOON", 0x40},
        {"TCS_TABS", 0x0},
        {"TCS_MULTILINE", 0x200},
        {"TCS_FIXEDWIDTH", 0x400},
        {"PBS_SMOOTH", 0x1},
        {"PBS_VERTICAL", 0x4},
        {"IDC_STATIC", 0xFFFFFFFF},
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDCLOSE", 8},
        {"IDHELP", 9},
    };
    // Callers look names up here with their exact spelling; unlike the statement keywords, they
    // are not folded to upper case first.
    return *names;
}

// Class names as resource scripts write them (keywords and the common
// controls' macro names).
std::optional<std::u16string> KnownClass(const std::string& word) {
    // The keys must be in upper case, because the word is folded to upper case before the look-up;
    // a key with a small letter would never be found.
    static const std::unordered_map<std::string, std::u16string> classes = {
        {"BUTTON", u"Button"},
        {"EDIT", u"Edit"},
        {"STATIC", u"Static"},
        {"LISTBOX", u"ListBox"},
        {"SCROLLBAR", u"ScrollBar"},
        {"COMBOBOX", u"ComboBox"},
        {"WC_BUTTON", u"Button"},
        {"WC_EDIT", u"Edit"},
        {"WC_STATIC", u"Static"},
        {"WC_LISTBOX", u"ListBox"},
        {"WC_COMBOBOX", u"ComboBox"},
        {"WC_SCROLLBAR", u"ScrollBar"},
        {"WC_TREEVIEW", u"SysTreeView32"},
        {"WC_LISTVIEW", u"SysListView32"},
        {"WC_TABCONTROL", u"SysTabControl32"},
        {"TRACKBAR_CLASS", u"msctls_trackbar32"},
        {"UPDOWN_CLASS", u"msctls_updown32"},
        {"DATETIMEPICK_CLASS", u"SysDateTimePick32"},
        {"TOOLTIPS_CLASS", u"tooltips_class32"},
        {"PROGRESS_CLASS", u"msctls_progress32"},
        {"WC_TREEVIEWW", u"SysTreeView32"},
        {"WC_LISTVIEWW", u"SysListView32"},
        {"TRACKBAR_CLASSW", u"msctls_trackbar32"},
        {"UPDOWN_CLASSW", u"msctls_updown32"},
        {"DATETIMEPICK_CLASSW", u"SysDateTimePick32"},
    };
    std::string upper;
    for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = classes.find(upper);
    // An empty result means the word is no known class; Control() turns that into an error.
    if (it == classes.end()) return std::nullopt;
    return it->second;
}

// End is what the scanner yields once the text is used up, however often it is asked, so loops in
// the parser have to test for it or fail on it.
enum class Tok { End, Ident, Number, String, Punct };

// One scanned token. Which field holds its content depends on kind: text for Ident and Punct,
// number for Number, units for String; the others keep their defaults.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier or punctuation
    uint32_t number = 0;
    std::u16string units;  // string contents
    // The line on which the token starts, counted from 1. A string that runs over several lines
    // keeps the line of its opening quote.
    int line = 1;
};

// The longest string accepted, in UTF-16 units after conversion. The scanner also uses four times
// this number, 262140, as a coarse limit on the bytes it gathers before converting.
constexpr size_t kMaxStringUnits = 65535;

// Scanner and grammar in one class. On entry to a grammar method cur_ is the first token it may
// use, and on return cur_ is the first token it did not use; a new method has to keep to this.
class Parser {
  public:
    Parser(std::string_view s, const std::map<std::string, uint32_t>& defines)
        : s_(s), defines_(defines) {
        Advance();
    }

    // Reads the header, the optional statements, then the controls up to END. It returns with END
    // as the current token, so text after it is never looked at. One parser serves for one call.
    DialogTemplate Parse() {
        DialogTemplate t;
        // name
        if (cur_.kind != Tok::Ident && cur_.kind != Tok::Number && cur_.kind != Tok::String)
            Fail("dialog name expected");
        // The name is checked for its kind but not stored in the template.
        Advance();
        const std::string keyword = Upper(ExpectIdent("DIALOG or DIALOGEX expected"));
        if (keyword != "DIALOG" && keyword != "DIALOGEX") Fail("DIALOG or DIALOGEX expected");
        // Decides later whether a control may carry a help id.
        t.extended = keyword == "DIALOGEX";
        SkipMemoryOptions();
        t.x = Int();
        Comma();
        t.y = Int();
        Comma();
        t.cx = Int();
        Comma();
        t.cy = Int();
        // The help id is optional and is read here for both keywords.
        if (IsComma()) {
            Advance();
            t.helpId = static_cast<DWORD>(Int());
        }
        // Remembers that a STYLE statement was present, which the value alone cannot tell: "STYLE
        // 0" asks for no bits, while a missing STYLE gets the default ones.
        bool styled = false;
        // Optional statements before the body.
        while (!IsBegin()) {
            // Also catches the end of the text, so a template without BEGIN fails here and the
            // loop cannot run on.
            if (cur_.kind != Tok::Ident) Fail("BEGIN expected");
            const std::string word = Upper(cur_.text);
            Advance();
            if (word == "STYLE") {
                // The base is 0, so a NOT term here can remove only bits set earlier in the same
                // list. A second STYLE statement replaces the first.
                t.style = StyleExpr(0);
                styled = true;
            } else if (word == "EXSTYLE") {
                t.exStyle = StyleExpr(0);
            } else if (word == "CAPTION") {
                t.caption = String();
            } else if (word == "FONT") {
                t.fontSize = Int();
                Comma();
                t.fontFace = String();
                // Weight, italic and charset are optional but positional, hence the nesting: to
                // give a charset, the two before it must be given. FONT 8, "Arial", 400, 0, 1
                // yields size 8, weight 400, not italic, charset 1.
                if (IsComma()) {
                    Advance();
                    t.fontWeight = Int();
                    if (IsComma()) {
                        Advance();
                        t.fontItalic = Int() != 0;
                        if (IsComma()) {
                            Advance();
                            t.fontCharset = Int();
                        }
                    }
                }
            } else if (word == "CLASS") {
                // A quoted name is taken as it stands and a bare word is widened as written;
                // neither passes through KnownClass(), which serves the class field of CONTROL.
                t.className =
                    cur_.kind == Tok::String ? String() : Utf16(ExpectIdent("class expected"));
            } else if (word == "MENU") {
                if (cur_.kind == Tok::End) Fail("menu name expected");
                t.menu = cur_.kind == Tok::String ? cur_.units : Utf16(cur_.text);
                Advance();
            } else if (word == "LANGUAGE") {
                // The two language numbers are read to get past them and then dropped, as is the
                // number of CHARACTERISTICS and VERSION below.
                Int();
                Comma();
                Int();
            } else if (word == "CHARACTERISTICS" || word == "VERSION") {
                Int();
            } else {
                Fail("unknown dialog statement " + word);
            }
        }
        // Done after the loop because the statements may come in any order. With a caption and a
        // font but no STYLE the result is 0x80880000, then 0x80C80000 with the caption bits, then
        // 0x80C80040 with the font bit.
        if (!styled)
            t.style = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP|WS_BORDER|WS_SYSMENU
        // Added even when an explicit STYLE left these bits out: a caption text implies the
        // caption style, and in the next line a font size other than 0 implies DS_SETFONT.
        if (!t.caption.empty()) t.style |= 0x00C00000;       // WS_CAPTION
        if (t.fontSize) t.style |= 0x40;                     // DS_SETFONT
        Advance();                                           // BEGIN
        while (!IsEnd()) {
            // Tested before Control() is called, so that a missing END is reported as such and not
            // as a missing control statement.
            if (cur_.kind == Tok::End) Fail("END expected");
            // Tested before the next control is read: exactly kMaxDialogControls controls are
            // accepted and one more fails.
            if (t.controls.size() >= kMaxDialogControls) Fail("too many controls");
            t.controls.push_back(Control(t.extended));
        }
        return t;
    }

  private:
    // Reports the line of the current token, so call it before moving past the token at fault.
    // Being noreturn, it lets functions such as Primary() end in it without a return value.
    [[noreturn]] void Fail(const std::string& message) {
        throw DialogTemplateError(cur_.line, message);
    }

    static std::string Upper(std::string s) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a byte above 0x7F would give where char is signed.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    static std::u16string Utf16(const std::string& s) {
        std::u16string out;
        // Widens byte by byte without decoding, which suits identifiers. The unsigned cast stops
        // sign extension: byte 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
        for (char c : s) out += static_cast<char16_t>(static_cast<unsigned char>(c));
        return out;
    }

    bool IsPunct(const char* p) const { return cur_.kind == Tok::Punct && cur_.text == p; }
    bool IsComma() const { return IsPunct(","); }
    // Accepts the brace or the keyword in any case. The test of kind keeps a quoted "BEGIN" from
    // opening the body.
    bool IsBegin() const {
        return IsPunct("{") || (cur_.kind == Tok::Ident && Upper(cur_.text) == "BEGIN");
    }
    bool IsEnd() const {
        return IsPunct("}") || (cur_.kind == Tok::Ident && Upper(cur_.text) == "END");
    }

    void Comma() {
        if (!IsComma()) Fail("',' expected");
        Advance();
    }

    std::string ExpectIdent(const char* message) {
        if (cur_.kind != Tok::Ident) Fail(message);
        // Copied before moving on, since Advance() replaces cur_ and the text in it.
        std::string s = cur_.text;
        Advance();
        return s;
    }

    void SkipMemoryOptions() {
        while (cur_.kind == Tok::Ident) {
            const std::string w = Upper(cur_.text);
            // Any identifier other than these options is an error, so the x that follows must
            // begin with a number, a sign or a parenthesis, not with a bare name. The other three
            // values may be names.
            if (w != "DISCARDABLE" && w != "PRELOAD" && w != "LOADONCALL" && w != "MOVEABLE" &&
                w != "FIXED" && w != "PURE" && w != "IMPURE")
                Fail("position expected");
            Advance();
        }
    }

    std::u16string String() {
        if (cur_.kind != Tok::String) Fail("string expected");
        std::u16string s = cur_.units;
        Advance();
        return s;
    }

    uint32_t NameValue(const std::string& name) {
        // The caller's defines come first and so may override a built-in name: with IDOK defined
        // as 100, IDOK is 100 here and not 1. Both look-ups are case-sensitive.
        if (auto it = defines_.find(name); it != defines_.end()) return it->second;
        if (auto it = StyleNames().find(name); it != StyleNames().end()) return it->second;
        Fail("unknown name " + name);
    }

    // primary := number | name | '(' expr ')' | '-' primary | '~' primary | NOT primary
    uint32_t Primary(int depth) {
        // Bounds the recursion, so that a long run of parentheses or signs ends in an error and
        // not in an exhausted stack. The outermost term has depth 0: 64 nested parentheses pass,
        // the 65th fails.
        if (depth > 64) Fail("expression nested too deeply");
        if (cur_.kind == Tok::Number) {
            uint32_t v = cur_.number;
            Advance();
            return v;
        }
        if (IsPunct("-")) {
            Advance();
            // Unsigned subtraction wraps round by definition: -5 becomes 0xFFFFFFFB, which Int()
            // turns back into -5.
            return 0u - Primary(depth + 1);
        }
        if (IsPunct("~")) {
            Advance();
            return ~Primary(depth + 1);
        }
        // Here NOT is the plain complement of the one primary after it. In a style list
        // StyleExpr() takes a leading NOT itself, so this branch is reached there only within a
        // nested term such as "(NOT 1)", which gives 0xFFFFFFFE.
        if (cur_.kind == Tok::Ident && Upper(cur_.text) == "NOT") {
            Advance();
            return ~Primary(depth + 1);
        }
        if (IsPunct("(")) {
            Advance();
            // Passes the depth on, so that parentheses and signs count against the same limit.
            uint32_t v = Expr(depth + 1);
            if (!IsPunct(")")) Fail("')' expected");
            Advance();
            return v;
        }
        if (cur_.kind == Tok::Ident) {
            std::string name = cur_.text;
            Advance();
            return NameValue(name);
        }
        Fail("number expected");
    }

    // Works strictly from left to right with no precedence among the four operators: 4 | 1 & 1 is
    // (4 | 1) & 1 = 1, where C would give 5. Sums wrap at 32 bits.
    uint32_t Expr(int depth = 0) {
        uint32_t v = Primary(depth);
        while (IsPunct("|") || IsPunct("+") || IsPunct("-") || IsPunct("&")) {
            // Kept by copy, because the operand that follows overwrites cur_. As the scanner never
            // makes a sign part of a number, "10 -2" is a subtraction and gives 8.
            const std::string op = cur_.text;
            Advance();
            const uint32_t r = Primary(depth);
            if (op == "|")
                v |= r;
            else if (op == "+")
                v += r;
            else if (op == "-")
                v -= r;
            else
                v &= r;
        }
        return v;
    }

    // Reads the 32 bits as signed, so that positions may be negative: 0xFFFFFFFF becomes -1.
    int Int() { return static_cast<int>(static_cast<int32_t>(Expr())); }

    // A style: `base` with the terms OR'ed in; "NOT X" removes X (the resource
    // compiler's meaning inside style lists).
    uint32_t StyleExpr(uint32_t base) {
        // Terms apply in order, so a later one can restore what a NOT took away. With base
        // 0x50000000, the list "NOT WS_VISIBLE | WS_TABSTOP" gives 0x40000000 and then 0x40010000.
        uint32_t v = base;
        bool first = true;
        for (;;) {
            // Caught before Primary() sees it: Primary() would return the complement, and OR'ing
            // that in would set nearly every bit.
            if (cur_.kind == Tok::Ident && Upper(cur_.text) == "NOT") {
                Advance();
                v &= ~Primary(0);
            } else {
                v |= Primary(0);
            }
            (void)first;
            first = false;
            // Both signs merely separate terms here, so a bit named twice is set once and does not
            // carry as in Expr(). Any other token ends the list and is left for the caller.
            if (!IsPunct("|") && !IsPunct("+")) break;
            Advance();
        }
        return v;
    }

    // Text of a control: a string, or an ordinal (icons and bitmaps).
    void ControlText(DialogControl& c) {
        if (cur_.kind == Tok::String) {
            c.text = String();
        } else {
            const uint32_t v = Expr();
            // Checked before the cast to 16 bits, which would otherwise cut the value silently:
            // 0x10001 would become 1. A negative number fails too, as it is a large unsigned value
            // here.
            if (v > 0xFFFF) Fail("resource ordinal out of range");
            c.textId = static_cast<uint16_t>(v);
        }
    }

    void Rect(DialogControl& c) {
        c.x = Int();
        Comma();
        c.y = Int();
        Comma();
        c.cx = Int();
        Comma();
        c.cy = Int();
    }

    // Optional ", style [, exstyle [, helpid]]" of the short forms.
    void Tail(DialogControl& c, bool extended) {
        // No comma means nothing more was given, and the control keeps the style its short form
        // set.
        if (!IsComma()) return;
        Advance();
        // Starts from the style already in the control, so the caller must set it first. For a
        // PUSHBUTTON with 0x50010000, "NOT WS_TABSTOP" leaves 0x50000000.
        c.style = StyleExpr(c.style);
        if (!IsComma()) return;
        Advance();
        c.exStyle = static_cast<DWORD>(Expr());
        // In a plain DIALOG the comma before a help id is left unread, and the next call of
        // Control() then fails on it.
        if (extended && IsComma()) {
            Advance();
            c.helpId = static_cast<DWORD>(Expr());
        }
    }

    DialogControl Control(bool extended) {
        // Kept because reading the keyword moves cur_ to the next token, which may be on a later
        // line; the error for an unknown statement below should name the line of the statement
        // itself.
        const int line = cur_.line;
        const std::string word = Upper(ExpectIdent("control statement expected"));
        DialogControl c;
        constexpr DWORD kChild = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
        constexpr DWORD kTab = 0x00010000, kGroup = 0x00020000, kBorder = 0x00800000;
        // What a short form implies: its window class, its own style bits without the common child
        // and visible ones, and whether its arguments begin with a text.
        struct ShortForm {
            const char16_t* cls;
            DWORD style;
            bool hasText;
        };
        static const std::unordered_map<std::string, ShortForm> forms = {
            {"LTEXT", {u"Static", 0x0 | kGroup, true}},
            {"RTEXT", {u"Static", 0x2 | kGroup, true}},
            {"CTEXT", {u"Static", 0x1 | kGroup, true}},
            {"PUSHBUTTON", {u"Button", 0x0 | kTab, true}},
            {"DEFPUSHBUTTON", {u"Button", 0x1 | kTab, true}},
            {"PUSHBOX", {u"Button", 0xA | kTab, true}},
            {"CHECKBOX", {u"Button", 0x2 | kTab, true}},
            {"AUTOCHECKBOX", {u"Button", 0x3 | kTab, true}},
            {"STATE3", {u"Button", 0x5 | kTab, true}},
            {"AUTO3STATE", {u"Button", 0x6 | kTab, true}},
            {"RADIOBUTTON", {u"Button", 0x4, true}},
            {"AUTORADIOBUTTON", {u"Button", 0x9, true}},
            {"GROUPBOX", {u"Button", 0x7, true}},
            {"ICON", {u"Static", 0x3, true}},
            {"EDITTEXT", {u"Edit", 0x0 | kBorder | kTab, false}},
            {"COMBOBOX", {u"ComboBox", 0x1 | kTab, false}},
            {"LISTBOX", {u"ListBox", 0x1 | kBorder, false}},
            {"SCROLLBAR", {u"ScrollBar", 0x0, false}},
        };
        // The general form has its own order: text, id, class, style, then the rectangle. The
        // short forms put the style after the rectangle, so the two cannot share the code below.
        if (word == "CONTROL") {
            ControlText(c);
            Comma();
            // The signed cast makes IDC_STATIC, 0xFFFFFFFF in the table, the id -1.
            c.id = static_cast<int32_t>(Expr());
            Comma();
            if (cur_.kind == Tok::String) {
                c.className = String();
            } else if (cur_.kind == Tok::Ident) {
                // A bare word must be a known keyword or macro name, whereas a quoted class name
                // is accepted unchecked, which leaves room for classes this parser has no name
                // for.
                auto known = KnownClass(cur_.text);
                if (!known) Fail("unknown control class " + cur_.text);
                c.className = *known;
                Advance();
            } else {
                Fail("control class expected");
            }
            Comma();
            // The control is a visible child unless the list says NOT; a CONTROL gets no tab stop
            // or border by itself.
            c.style = StyleExpr(kChild);
            Comma();
            Rect(c);
            if (IsComma()) {
                Advance();
                c.exStyle = static_cast<DWORD>(Expr());
                if (extended && IsComma()) {
                    Advance();
                    c.helpId = static_cast<DWORD>(Expr());
                }
            }
            return c;
        }
        auto it = forms.find(word);
        // Thrown directly and not through Fail(), which would use the line of the current token.
        if (it == forms.end()) throw DialogTemplateError(line, "unknown control statement " + word);
        c.className = it->second.cls;
        // The common bits are added here: LTEXT becomes 0x50020000 and DEFPUSHBUTTON 0x50010001.
        c.style = kChild | it->second.style;
        if (it->second.hasText) {
            ControlText(c);
            Comma();
        }
        c.id = static_cast<int32_t>(Expr());
        Comma();
        if (word == "ICON") {
            // ICON text, id, x, y [, cx, cy [, style [, exstyle]]]
            c.x = Int();
            Comma();
            c.y = Int();
            // An icon may leave out its size. When cx is given, cy must follow, and only then can
            // a style come after them.
            if (IsComma()) {
                Advance();
                c.cx = Int();
                Comma();
                c.cy = Int();
                Tail(c, extended);
            }
            return c;
        }
        Rect(c);
        Tail(c, extended);
        return c;
    }

    // --- tokens ---------------------------------------------------------------------

    void SkipSpace() {
        // Blanks, comments and directive lines may follow one another in any order, so the loop
        // goes round until none of them is at the current position.
        for (;;) {
            while (pos_ < s_.size() &&
                   (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) {
                // Line ends outside block comments are counted here alone; the // and # branches
                // stop in front of the newline and leave it for this loop.
                if (s_[pos_] == '\n') ++line_;
                ++pos_;
            }
            if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (pos_ + 1 < s_.size() && s_[pos_] == '/' && s_[pos_ + 1] == '*') {
                pos_ += 2;
                while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) {
                    if (s_[pos_] == '\n') ++line_;
                    ++pos_;
                }
                // Steps over the closing mark. The min keeps the position within the text when the
                // comment is never closed; the text then simply ends.
                pos_ = std::min(s_.size(), pos_ + 2);
            } else if (pos_ < s_.size() && s_[pos_] == '#') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;  // a directive line
            } else {
                return;
            }
        }
    }

    // Replaces cur_ with the next token, chosen by its first character. A token's text has to be
    // copied out before this is called.
    void Advance() {
        SkipSpace();
        // Clears every field, so that nothing of the previous token remains; the default kind,
        // End, is also what stands when the text is used up.
        cur_ = Token{};
        // Set after the blanks are skipped and before anything is scanned, so an error within the
        // token, such as an unterminated string, names the line where it begins.
        cur_.line = line_;
        if (pos_ >= s_.size()) return;
        const char c = s_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
                ++pos_;
            cur_.kind = Tok::Ident;
            cur_.text = std::string(s_.substr(start, pos_ - start));
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            cur_.kind = Tok::Number;
            // Wider than the result, so the range check after each digit sees the true value
            // before anything can wrap: 4294967295 is accepted and 4294967296 fails.
            uint64_t v = 0;
            if (c == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
                pos_ += 2;
                int digits = 0;
                while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                    const char d = s_[pos_++];
                    v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(d))
                                                           ? d - '0'
                                                           : (std::tolower(d) - 'a' + 10));
                    if (v > 0xFFFFFFFFull) Fail("number too large");
                    ++digits;
                }
                // "0x" with no hexadecimal digit after it.
                if (!digits) Fail("bad number");
            } else {
                // A leading 0 does not mean octal: 010 is ten.
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
                    v = v * 10 + static_cast<uint64_t>(s_[pos_++] - '0');
                    if (v > 0xFFFFFFFFull) Fail("number too large");
                }
            }
            // The C suffixes for long and unsigned are skipped, as in 0x80000000L, since the
            // result is 32 bits unsigned either way.
            while (pos_ < s_.size() &&
                   (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u'))
                ++pos_;
            cur_.number = static_cast<uint32_t>(v);
            return;
        }
        if (c == '"') {
            cur_.kind = Tok::String;
            ++pos_;
            std::string bytes;
            for (;;) {
                if (pos_ >= s_.size()) Fail("unterminated string");
                const char ch = s_[pos_++];
                if (ch == '"') {
                    // The second quote tells a doubled quote from the end of the string: "a""b"
                    // gives a"b.
                    if (pos_ < s_.size() && s_[pos_] == '"') {  // "" stands for a quote
                        bytes += '"';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                // A string may run over a line end, which then becomes part of it; it has to be
                // counted here because SkipSpace() never sees it.
                if (ch == '\n') ++line_;
                // A backslash as the very last character falls through as an ordinary one, and the
                // next round reports the string as unterminated.
                if (ch == '\\' && pos_ < s_.size()) {
                    const char e = s_[pos_++];
                    switch (e) {
                        case 'n':
                            bytes += '\n';
                            break;
                        case 't':
                            bytes += '\t';
                            break;
                        case 'r':
                            bytes += '\r';
                            break;
                        case 'a':
                            bytes += '\b';
                            break;
                        case '\\':
                            bytes += '\\';
                            break;
                        case '"':
                            bytes += '"';
                            break;
                        default:
                            bytes += '\\';
                            // Not a known escape: the backslash is kept and the character after it
                            // is given back to be read in the ordinary way, so "\q" stays as the
                            // two characters, and a newline after a backslash is still counted.
                            --pos_;
                            break;
                    }
                    continue;
                }
                bytes += ch;
                if (bytes.size() > kMaxStringUnits * 4) Fail("string too long");
            }
            // Converted as a whole and not byte by byte, so that a character of several bytes is
            // never split.
            cur_.units = ToUtf16(bytes);
            if (cur_.units.size() > kMaxStringUnits) Fail("string too long");
            return;
        }
        // Any other single character becomes punctuation, even one the grammar has no use for;
        // refusing it is left to the grammar methods.
        cur_.kind = Tok::Punct;
        cur_.text = std::string(1, c);
        ++pos_;
    }

    // The text is viewed and the defines are referred to, neither copied, so both must outlive the
    // parser.
    std::string_view s_;
    const std::map<std::string, uint32_t>& defines_;
    size_t pos_ = 0;
    int line_ = 1;
    Token cur_;
};

}  // namespace

// The way in for callers. The parser lives only for this one expression, so the borrowed arguments
// stay valid throughout, and the template is returned by value. Malformed text ends in a
// DialogTemplateError, which is not caught here.
DialogTemplate ParseDialogTemplate(std::string_view text,
                                   const std::map<std::string, uint32_t>& defines) {
    return Parser(text, defines).Parse();
}

}  // namespace qz
