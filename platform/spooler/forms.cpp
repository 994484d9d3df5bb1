// The spooler's forms database: built-in forms and the forms users and
// drivers add, kept in <root>/spool/forms.txt.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"
#include "platform/registry/registry.h"
#include "platform/spooler/pack.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"

namespace qz::spool {
namespace {

// One form in memory, built-in or added. Lengths are in thousandths of a millimetre, and the area
// uses the same units, measured from the sheet's top left corner.
struct Form {
    std::u16string name;
    DWORD flags = FORM_USER;
    SIZEL size{};
    RECTL area{};
};

// An inch is 25400 micrometres. The added half rounds to the nearest whole one, because the cast
// alone would cut a product that lands just below its true value: 4.125 inches gives 104775. It
// suits sizes of zero or more only.
constexpr LONG In(double inches) {
    return static_cast<LONG>(inches * 25400 + 0.5);
}
// Whole millimetres convert exactly: 210 becomes 210000.
constexpr LONG Mm(LONG mm) {
    return mm * 1000;
}

// A table row holds no printable area; AllForms gives each built-in form the whole sheet.
struct Builtin {
    const char16_t* name;
    LONG cx, cy;  // micrometres
};

// Index i holds DEVMODE paper number i + 1. Numbers 48 and 49 are reserved
// and carry a 1 mm placeholder, so no caller ever divides by a zero size.
constexpr Builtin kBuiltins[] = {
    {u"Letter", In(8.5), In(11)},
    {u"Letter Small", In(8.5), In(11)},
    {u"Tabloid", In(11), In(17)},
    {u"Ledger", In(17), In(11)},
    {u"Legal", In(8.5), In(14)},
    {u"Statement", In(5.5), In(8.5)},
    {u"Executive", In(7.25), In(10.5)},
    {u"A3", Mm(297), Mm(420)},
    {u"A4", Mm(210), Mm(297)},
    {u"A4 Small", Mm(210), Mm(297)},
    {u"A5", Mm(148), Mm(210)},
    {u"B4 (JIS)", Mm(257), Mm(364)},
    {u"B5 (JIS)", Mm(182), Mm(257)},
    {u"Folio", In(8.5), In(13)},
    {u"Quarto", Mm(215), Mm(275)},
    {u"10x14", In(10), In(14)},
    {u"11x17", In(11), In(17)},
    {u"Note", In(8.5), In(11)},
    {u"Envelope #9", In(3.875), In(8.875)},
    {u"Envelope #10", In(4.125), In(9.5)},
    {u"Envelope #11", In(4.5), In(10.375)},
    {u"Envelope #12", In(4.75), In(11)},
    {u"Envelope #14", In(5), In(11.5)},
    {u"C size sheet", In(17), In(22)},
    {u"D size sheet", In(22), In(34)},
    {u"E size sheet", In(34), In(44)},
    {u"Envelope DL", Mm(110), Mm(220)},
    {u"Envelope C5", Mm(162), Mm(229)},
    {u"Envelope C3", Mm(324), Mm(458)},
    {u"Envelope C4", Mm(229), Mm(324)},
    {u"Envelope C6", Mm(114), Mm(162)},
    {u"Envelope C65", Mm(114), Mm(229)},
    {u"Envelope B4", Mm(250), Mm(353)},
    {u"Envelope B5", Mm(176), Mm(250)},
    {u"Envelope B6", Mm(176), Mm(125)},
    {u"Envelope", Mm(110), Mm(230)},
    {u"Envelope Monarch", In(3.875), In(7.5)},
    {u"6 3/4 Envelope", In(3.625), In(6.5)},
    {u"US Std Fanfold", In(14.875), In(11)},
    {u"German Std Fanfold", In(8.5), In(12)},
    {u"German Legal Fanfold", In(8.5), In(13)},
    {u"B4 (ISO)", Mm(250), Mm(353)},
    {u"Japanese Postcard", Mm(100), Mm(148)},
    {u"9x11", In(9), In(11)},
    {u"10x11", In(10), In(11)},
    {u"15x11", In(15), In(11)},
    {u"Envelope Invite", Mm(220), Mm(220)},
    {u"Reserved48", Mm(1), Mm(1)},
    {u"Reserved49", Mm(1), Mm(1)},
    {u"Letter Extra", In(9.5), In(12)},
    {u"Legal Extra", In(9.5), In(15)},
    {u"Tabloid Extra", In(11.69), In(18)},
    {u"A4 Extra", In(9.27), In(12.69)},
    {u"Letter Transverse", In(8.5), In(11)},
    {u"A4 Transverse", Mm(210), Mm(297)},
    {u"Letter Extra Transverse", In(9.5), In(12)},
    {u"Super A", Mm(227), Mm(356)},
    {u"Super B", Mm(305), Mm(487)},
    {u"Letter Plus", In(8.5), In(12.69)},
    {u"A4 Plus", Mm(210), Mm(330)},
    {u"A5 Transverse", Mm(148), Mm(210)},
    {u"B5 (JIS) Transverse", Mm(182), Mm(257)},
    {u"A3 Extra", Mm(322), Mm(445)},
    {u"A5 Extra", Mm(174), Mm(235)},
    {u"B5 (ISO) Extra", Mm(201), Mm(276)},
    {u"A2", Mm(420), Mm(594)},
    {u"A3 Transverse", Mm(297), Mm(420)},
    {u"A3 Extra Transverse", Mm(322), Mm(445)},
    {u"Japanese Double Postcard", Mm(200), Mm(148)},
    {u"A6", Mm(105), Mm(148)},
    {u"Japanese Envelope Kaku #2", Mm(240), Mm(332)},
    {u"Japanese Envelope Kaku #3", Mm(216), Mm(277)},
    {u"Japanese Envelope Chou #3", Mm(120), Mm(235)},
    {u"Japanese Envelope Chou #4", Mm(90), Mm(205)},
    {u"Letter Rotated", In(11), In(8.5)},
    {u"A3 Rotated", Mm(420), Mm(297)},
    {u"A4 Rotated", Mm(297), Mm(210)},
    {u"A5 Rotated", Mm(210), Mm(148)},
    {u"B4 (JIS) Rotated", Mm(364), Mm(257)},
    {u"B5 (JIS) Rotated", Mm(257), Mm(182)},
    {u"Japanese Postcard Rotated", Mm(148), Mm(100)},
    {u"Double Japan Postcard Rotated", Mm(148), Mm(200)},
    {u"A6 Rotated", Mm(148), Mm(105)},
    {u"Japan Envelope Kaku #2 Rotated", Mm(332), Mm(240)},
    {u"Japan Envelope Kaku #3 Rotated", Mm(277), Mm(216)},
    {u"Japan Envelope Chou #3 Rotated", Mm(235), Mm(120)},
    {u"Japan Envelope Chou #4 Rotated", Mm(205), Mm(90)},
    {u"B6 (JIS)", Mm(128), Mm(182)},
    {u"B6 (JIS) Rotated", Mm(182), Mm(128)},
    {u"12x11", In(12), In(11)},
    {u"Japan Envelope You #4", Mm(105), Mm(235)},
    {u"Japan Envelope You #4 Rotated", Mm(235), Mm(105)},
    {u"PRC 16K", Mm(146), Mm(215)},
    {u"PRC 32K", Mm(97), Mm(151)},
    {u"PRC 32K(Big)", Mm(97), Mm(151)},
    {u"PRC Envelope #1", Mm(102), Mm(165)},
    {u"PRC Envelope #2", Mm(102), Mm(176)},
    {u"PRC Envelope #3", Mm(125), Mm(176)},
    {u"PRC Envelope #4", Mm(110), Mm(208)},
    {u"PRC Envelope #5", Mm(110), Mm(220)},
    {u"PRC Envelope #6", Mm(120), Mm(230)},
    {u"PRC Envelope #7", Mm(160), Mm(230)},
    {u"PRC Envelope #8", Mm(120), Mm(309)},
    {u"PRC Envelope #9", Mm(229), Mm(324)},
    {u"PRC Envelope #10", Mm(324), Mm(458)},
    {u"PRC 16K Rotated", Mm(215), Mm(146)},
    {u"PRC 32K Rotated", Mm(151), Mm(97)},
    {u"PRC 32K(Big) Rotated", Mm(151), Mm(97)},
    {u"PRC Envelope #1 Rotated", Mm(165), Mm(102)},
    {u"PRC Envelope #2 Rotated", Mm(176), Mm(102)},
    {u"PRC Envelope #3 Rotated", Mm(176), Mm(125)},
    {u"PRC Envelope #4 Rotated", Mm(208), Mm(110)},
    {u"PRC Envelope #5 Rotated", Mm(220), Mm(110)},
    {u"PRC Envelope #6 Rotated", Mm(230), Mm(120)},
    {u"PRC Envelope #7 Rotated", Mm(230), Mm(160)},
    {u"PRC Envelope #8 Rotated", Mm(309), Mm(120)},
    {u"PRC Envelope #9 Rotated", Mm(324), Mm(229)},
    {u"PRC Envelope #10 Rotated", Mm(458), Mm(324)},
};
// The position in the table is the paper number, so a lost or extra row would shift the numbers
// after it. The count catches that, but not two rows that changed places.
static_assert(std::size(kBuiltins) == 118);

std::filesystem::path FormsFile() {
    return MachineRoot() / "spool" / "forms.txt";
}

// Reads four bytes, lowest first: 50 34 03 00 in hex is 210000. A value that is missing, of
// another type or of another length reads as 0, so callers cannot tell it from a stored 0.
DWORD ReadDword(const StoreKey& key, std::u16string_view name) {
    const StoreValue* v = key.value(name);
    if (!v || v->type != REG_DWORD || v->data.size() != 4) return 0;
    // The top byte is made unsigned before the shift, since a byte of 0x80 or more would otherwise
    // move into the sign bit of an int.
    return static_cast<DWORD>(v->data[0] | (v->data[1] << 8) | (v->data[2] << 16) |
                              (static_cast<DWORD>(v->data[3]) << 24));
}

// Joins byte pairs, low byte first, up to the first zero character or the end of the data. Text
// stored without a terminator is therefore read whole, and a single byte left at the end is
// ignored. A missing value or another type gives an empty string.
std::u16string ReadText(const StoreKey& key, std::u16string_view name) {
    const StoreValue* v = key.value(name);
    std::u16string out;
    if (!v || v->type != REG_SZ) return out;
    for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
        if (c == 0) break;
        out += c;
    }
    return out;
}

// The sheet must have a positive width and height, and the printable area must lie within it. The
// area may touch the edges or be empty: on a sheet 1000 wide, a right edge of 1000 passes and 1001
// fails. LoadForms and ChangeForms both apply this, so stored and incoming forms meet the same
// rule.
bool ValidForm(const Form& f) {
    return f.size.cx > 0 && f.size.cy > 0 && f.area.left >= 0 && f.area.top >= 0 &&
           f.area.left <= f.area.right && f.area.top <= f.area.bottom &&
           f.area.right <= f.size.cx && f.area.bottom <= f.size.cy;
}

// Accepts 1 to 63 UTF-16 units with no control characters. Other characters, a backslash among
// them, are allowed, because the store keeps a name as a value and never as part of a key path.
bool ValidName(std::u16string_view name) {
    if (name.empty() || name.size() > 63) return false;
    for (char16_t c : name)
        if (c < 0x20) return false;
    return true;
}

// The part of the database that can change. Built-in forms are not in it: AllForms puts them in
// front when a caller needs the full list. The order of the added forms is the order in which they
// were added.
struct FormsDb {
    std::vector<Form> added;
    FormsAccess access = FormsAccess::Full;
};

// The added forms as kept on disk: [Forms\NNNN] per form in order, and
// [Access] Forms = "full" | "add" | "read". Damaged entries are skipped.
std::optional<FormsDb> LoadForms(DWORD* error) {
    // A store that cannot be loaded fails the whole call, unlike a single bad entry further down.
    // Going on with an empty database would let the next save wipe the added forms.
    std::optional<TextStore> store = TextStore::load(FormsFile());
    if (!store) {
        *error = ERROR_REGISTRY_CORRUPT;
        return std::nullopt;
    }
    FormsDb db;
    if (const StoreKey* access = store->find(u"Access")) {
        std::u16string a = ReadText(*access, u"Forms");
        // Only "add" and "read", in any letter case, restrict the database; a missing or unknown
        // word leaves full access.
        db.access = EqualsNoCase(a, u"add")    ? FormsAccess::AddOnly
                    : EqualsNoCase(a, u"read") ? FormsAccess::ReadOnly
                                               : FormsAccess::Full;
    }
    if (const StoreKey* forms = store->find(u"Forms")) {
        for (const auto& [key, child] : forms->children()) {
            Form f;
            f.name = ReadText(*child, u"Name");
            // A missing Flags value reads as 0, which is FORM_USER, so the form still loads. A
            // missing width or height also reads as 0, but that fails ValidForm and the entry is
            // skipped.
            f.flags = ReadDword(*child, u"Flags");
            f.size = {static_cast<LONG>(ReadDword(*child, u"Width")),
                      static_cast<LONG>(ReadDword(*child, u"Height"))};
            f.area = {static_cast<LONG>(ReadDword(*child, u"Left")),
                      static_cast<LONG>(ReadDword(*child, u"Top")),
                      static_cast<LONG>(ReadDword(*child, u"Right")),
                      static_cast<LONG>(ReadDword(*child, u"Bottom"))};
            // A stored entry may not claim to be built in, since those forms come only from the
            // table.
            if (ValidName(f.name) && f.flags != FORM_BUILTIN && ValidForm(f))
                db.added.push_back(std::move(f));
        }
    }
    *error = ERROR_SUCCESS;
    return db;
}

// Writes a fresh store from memory instead of editing the old one, so a deleted form leaves no key
// behind. Keys are numbered anew each time: after the second of three forms is deleted, the third
// is saved as 0002. Callers hold both locks from the load to this save.
bool SaveForms(const FormsDb& db) {
    TextStore store;
    StoreKey& access = store.create(u"Access");
    access.setValue(u"Forms", REG_SZ,
                    StringValueBytes(db.access == FormsAccess::AddOnly    ? u"add"
                                     : db.access == FormsAccess::ReadOnly ? u"read"
                                                                          : u"full"));
    int n = 0;
    for (const Form& f : db.added) {
        char16_t num[5];
        int v = ++n;
        // Fills the digits from the right, so form 12 becomes "0012". The zero padding makes the
        // order of the key names agree with the order of the forms.
        for (int i = 3; i >= 0; --i, v /= 10) num[i] = static_cast<char16_t>(u'0' + v % 10);
        num[4] = 0;
        StoreKey& key = store.create(std::u16string(u"Forms\\") + num);
        key.setValue(u"Name", REG_SZ, StringValueBytes(f.name));
        key.setValue(u"Flags", REG_DWORD, DwordValueBytes(f.flags));
        key.setValue(u"Width", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.size.cx)));
        key.setValue(u"Height", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.size.cy)));
        key.setValue(u"Left", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.area.left)));
        key.setValue(u"Top", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.area.top)));
        key.setValue(u"Right", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.area.right)));
        key.setValue(u"Bottom", REG_DWORD, DwordValueBytes(static_cast<DWORD>(f.area.bottom)));
    }
    return store.save(FormsFile());
}

// Built-in forms must come first and in table order, because a reader of the list takes position
// plus one as the paper number. The first added form thus lands at index 118, paper number 119,
// and deleting an added form moves the later ones down by one.
std::vector<Form> AllForms(const FormsDb& db) {
    std::vector<Form> all;
    all.reserve(std::size(kBuiltins) + db.added.size());
    for (const Builtin& b : kBuiltins)
        all.push_back(Form{b.name, FORM_BUILTIN, {b.cx, b.cy}, {0, 0, b.cx, b.cy}});
    all.insert(all.end(), db.added.begin(), db.added.end());
    return all;
}

// Letter case is ignored, so "a4" counts as the built-in "A4" and cannot be added beside it.
bool IsBuiltinName(std::u16string_view name) {
    for (const Builtin& b : kBuiltins)
        if (EqualsNoCase(b.name, name)) return true;
    return false;
}

// Common checks of every forms call; false with the error set.
bool Check(HANDLE h, DWORD level) {
    // A print server handle serves as well as a printer's, since the forms belong to the machine
    // and not to one printer. The handle is tested before the level, so a call with both wrong
    // reports the handle.
    if (PrinterNameOf(h).empty() && !IsPrintServerHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return false;
    }
    return true;
}

// The record is copied out because a byte pointer need not be aligned for it, and the name goes
// into a string of its own, independent of the caller's memory. Nothing is checked here;
// ChangeForms does that with the result. The pointer must not be null.
std::optional<Form> FormFrom(const BYTE* p) {
    FORM_INFO_1W info;
    std::memcpy(&info, p, sizeof info);
    Form f{std::u16string(WView(info.pName)), info.Flags, info.Size, info.ImageableArea};
    return f;
}

// The forms database for a Win32 call; empty, with the last error set, when it cannot be read.
std::optional<FormsDb> LoadFormsForCall() {
    DWORD error;
    std::optional<FormsDb> db = LoadForms(&error);
    // Set only on failure, so a successful load leaves the caller's last error alone.
    if (!db) SetLastError(error);
    return db;
}

// Writes the fixed record at the offset and lets the packer place the name in the same buffer.
// There is no size check here: the caller must have passed ReportSize for the whole result first.
// One packer serves all records of a call, so that the names do not overlap.
void PutForm(const Form& f, BYTE* buffer, size_t offset, StringPacker& strings) {
    FORM_INFO_1W info{};
    info.Flags = f.flags;
    info.pName = strings.Put(f.name);
    info.Size = f.size;
    info.ImageableArea = f.area;
    PutStruct(buffer, offset, info);
}

}  // namespace
}  // namespace qz::spool

using namespace qz::spool;

// Meant to be called twice: with too small a buffer it fails and reports the bytes needed, then a
// call with that many bytes fills it. The returned count is cleared before the other checks, so it
// stays 0 when one of them fails.
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    if (!Check(hPrinter, Level)) return FALSE;
    // Readers take only this lock; the lock file is for writers.
    std::lock_guard lock(SpoolLock());
    std::optional<FormsDb> db = LoadFormsForCall();
    if (!db) return FALSE;
    std::vector<Form> all = AllForms(*db);
    // The buffer starts with the records as one array, so record i is at i times the record size.
    // The names take the rest, and the total has to count both.
    size_t needed = all.size() * sizeof(FORM_INFO_1W);
    for (const Form& f : all) needed += StringBytes(f.name);
    if (!ReportSize(pForm, cbBuf, needed, pcbNeeded)) return FALSE;
    StringPacker strings(pForm, cbBuf);
    for (size_t i = 0; i < all.size(); ++i)
        PutForm(all[i], pForm, i * sizeof(FORM_INFO_1W), strings);
    *pcReturned = static_cast<DWORD>(all.size());
    return TRUE;
}

// Searches the same list as EnumFormsW, built-in forms first, but sizes the buffer for the one
// match. The comparison ignores case and the result carries the stored spelling, so asking for "my
// form" can return "My Form".
BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                     LPDWORD pcbNeeded) {
    if (!pcbNeeded || !pFormName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Check(hPrinter, Level)) return FALSE;
    std::lock_guard lock(SpoolLock());
    std::optional<FormsDb> db = LoadFormsForCall();
    if (!db) return FALSE;
    for (const Form& f : AllForms(*db)) {
        if (!qz::EqualsNoCase(f.name, qz::WView(pFormName))) continue;
        size_t needed = sizeof(FORM_INFO_1W) + StringBytes(f.name);
        if (!ReportSize(pForm, cbBuf, needed, pcbNeeded)) return FALSE;
        StringPacker strings(pForm, cbBuf);
        PutForm(f, pForm, 0, strings);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
}

namespace {

// Picks the rules ChangeForms applies: Add needs an unused name, Set and Delete an existing added
// form, and Delete alone takes no record.
enum class Change { Add, Set, Delete };

// The forms database's key, whose last-write time tells drivers that the
// forms changed: each added form is a value there, as on Windows.
constexpr char16_t kFormsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

// Runs after the file has been saved and reports nothing back: the file is what the forms calls
// read, so a registry failure does not undo or fail the change.
void MirrorForm(Change change, const std::u16string& name, const std::optional<Form>& form) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (change == Change::Delete || !form) {
        RegDeleteValueW(key, name.c_str());
    } else {
        // The value is seven LONGs, 28 bytes: width, height, the four edges, then the flags. The
        // order is part of the format.
        const LONG record[7] = {form->size.cx,
                                form->size.cy,
                                form->area.left,
                                form->area.top,
                                form->area.right,
                                form->area.bottom,
                                static_cast<LONG>(form->flags)};
        RegSetValueExW(key, form->name.c_str(), 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(record), sizeof record);
    }
    RegCloseKey(key);
}

// The one path for all three changes. Arguments are checked first, then the handle's right, then,
// under the locks, the database's own access and the name; the first failure sets the last error.
// The change is made on a loaded copy, so returning before SaveForms leaves the file as it was.
BOOL ChangeForms(HANDLE hPrinter, DWORD Level, LPCWSTR name, const BYTE* pForm, Change change) {
    if (!Check(hPrinter, Level)) return FALSE;
    std::optional<Form> form;
    if (change != Change::Delete) {
        if (!pForm) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        form = FormFrom(pForm);
        if (change == Change::Add) name = nullptr;
        if (!ValidName(form->name) || form->flags == FORM_BUILTIN) {
            // A record with both a built-in flag and a bad name reports the flag.
            SetLastError(form->flags == FORM_BUILTIN ? ERROR_INVALID_PARAMETER
                                                     : ERROR_INVALID_FORM_NAME);
            return FALSE;
        }
        if (!ValidForm(*form)) {
            SetLastError(ERROR_INVALID_FORM_SIZE);
            return FALSE;
        }
    } else if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Add goes by the name in the record, Set and Delete by the name passed in. A null name here
    // implies that the record is present, because Delete without a name has already returned.
    std::u16string target = name ? std::u16string(qz::WView(name)) : form->name;

    // Only a handle opened to administer may change the forms database.
    if (!qz::CanAdministerHandle(hPrinter)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The process lock comes before the lock file, as in SetFormsAccess; opposite orders could
    // leave two writers waiting for each other. Both must be held before the load, or a change
    // saved by another writer between load and save would be overwritten.
    std::lock_guard lock(SpoolLock());
    qz::FileLock fileLock(FormsLockFile());
    // Every writer holds the lock: a temporary beside the file is a dead writer's.
    qz::RemoveLeftoverTemporaries(FormsFile());
    std::optional<FormsDb> db = LoadFormsForCall();
    if (!db) return FALSE;
    // With AddOnly a form can be added but then neither changed nor deleted, not even by the
    // caller that added it.
    const bool allowed = db->access == qz::FormsAccess::Full ||
                         (db->access == qz::FormsAccess::AddOnly && change == Change::Add);
    if (!allowed) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto it = std::find_if(db->added.begin(), db->added.end(),
                           [&](const Form& f) { return qz::EqualsNoCase(f.name, target); });
    // Built-in forms are not in the added list, so without this test they would be reported as
    // unknown names. Add is left out because it answers with ERROR_FILE_EXISTS below.
    if (IsBuiltinName(target) && change != Change::Add) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (change) {
        case Change::Add:
            if (it != db->added.end() || IsBuiltinName(target)) {
                SetLastError(ERROR_FILE_EXISTS);
                return FALSE;
            }
            db->added.push_back(*form);
            break;
        case Change::Set:
            if (it == db->added.end()) {
                SetLastError(ERROR_INVALID_FORM_NAME);
                return FALSE;
            }
            // The name and the position stay as they were: setting "MY FORM" changes the size of
            // "My Form" but not its spelling.
            it->size = form->size;
            it->area = form->area;
            it->flags = form->flags;
            break;
        case Change::Delete:
            if (it == db->added.end()) {
                SetLastError(ERROR_INVALID_FORM_NAME);
                return FALSE;
            }
            db->added.erase(it);
            break;
    }
    if (!SaveForms(*db)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    // Only a saved change reaches the registry, so the key's time does not move for a refused or
    // failed one.
    MirrorForm(change, target, form);
    return TRUE;
}

}  // namespace

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
    return ChangeForms(hPrinter, Level, nullptr, pForm, Change::Add);
}

// A null name must be stopped here: ChangeForms would take it to mean the name inside the record.
BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
    if (!pFormName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ChangeForms(hPrinter, Level, pFormName, pForm, Change::Set);
}

// This call has no level parameter, so it passes 1, the only level Check accepts. ChangeForms
// rejects a null name.
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
    return ChangeForms(hPrinter, 1, pFormName, nullptr, Change::Delete);
}

// Does not look at the current access, so it can lead back from ReadOnly to Full, which
// ChangeForms never does. The added forms are loaded and saved unchanged, and the registry copy is
// not touched.
bool qz::SetFormsAccess(FormsAccess access) {
    std::lock_guard lock(SpoolLock());
    qz::FileLock fileLock(FormsLockFile());
    qz::RemoveLeftoverTemporaries(FormsFile());
    DWORD error;
    std::optional<FormsDb> db = LoadForms(&error);
    if (!db) return false;
    db->access = access;
    return SaveForms(*db);
}
