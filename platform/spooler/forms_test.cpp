/*
 * Exercises the forms calls through real printer handles on a fresh machine. The fixture installs
 * a sample printer and keeps an administering handle in h_, which the Forms, Add, Set and Delete
 * helpers all use. Tests that need another handle swap it into h_ for a while and swap back before
 * closing it. Expected counts start from the 118 built-in forms, so the first added form is at
 * index 118.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "testing/spooler_fixture.h"

namespace {

// Owns its name, because the pointer in a FORM_INFO_1W leads into a buffer that is gone once Forms
// returns.
struct FormView {
    std::u16string name;
    DWORD flags;
    SIZEL size;
    RECTL area;
};

class FormsTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        // The package has to be installed before the open below, which looks the printer up by
        // name.
        qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_));
        std::u16string name = u"QZ Sample 5500";
        // Full access is asked for because handles opened with less are refused every change.
        PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &administer));
    }
    void TearDown() override { ClosePrinter(h_); }

    // Goes through the two-call pattern and checks it on the way: the call without a buffer must
    // fail with the size, and the second must succeed with exactly that size.
    std::vector<FormView> Forms() {
        DWORD needed = 0, count = 0;
        EXPECT_FALSE(EnumFormsW(h_, 1, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> buf(needed);
        EXPECT_TRUE(EnumFormsW(h_, 1, buf.data(), needed, &needed, &count));
        std::vector<FormView> out;
        for (DWORD i = 0; i < count; ++i) {
            FORM_INFO_1W f;
            std::memcpy(&f, buf.data() + i * sizeof f, sizeof f);
            out.push_back({std::u16string(f.pName), f.Flags, f.Size, f.ImageableArea});
        }
        return out;
    }

    // Takes the name by value because the record wants a writable pointer. The printable area is
    // the whole sheet, so a test that needs a bad area builds its own record.
    BOOL Add(std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
        FORM_INFO_1W f{flags, name.data(), {cx, cy}, {0, 0, cx, cy}};
        return AddFormW(h_, 1, reinterpret_cast<LPBYTE>(&f));
    }
    BOOL Set(std::u16string name, LONG cx, LONG cy) {
        FORM_INFO_1W f{FORM_USER, name.data(), {cx, cy}, {0, 0, cx, cy}};
        return SetFormW(h_, name.data(), 1, reinterpret_cast<LPBYTE>(&f));
    }
    BOOL Delete(std::u16string name) { return DeleteFormW(h_, name.data()); }

    HANDLE h_ = nullptr;
};

TEST_F(FormsTest, BuiltinFormsFollowPaperNumbers) {
    std::vector<FormView> forms = Forms();
    ASSERT_EQ(forms.size(), 118u);
    struct Case {
        size_t paper;  // DEVMODE paper number = position + 1
        std::u16string name;
        LONG cx, cy;
    };
    // The sizes are written out in micrometres as a check on the conversions: envelope #10 is
    // 4.125 by 9.5 inches, which is 104775 by 241300.
    const Case cases[] = {
        {1, u"Letter", 215900, 279400},
        {5, u"Legal", 215900, 355600},
        {8, u"A3", 297000, 420000},
        {9, u"A4", 210000, 297000},
        {11, u"A5", 148000, 210000},
        {13, u"B5 (JIS)", 182000, 257000},
        {20, u"Envelope #10", 104775, 241300},
        {27, u"Envelope DL", 110000, 220000},
        {70, u"A6", 105000, 148000},
        {77, u"A4 Rotated", 297000, 210000},
        {118, u"PRC Envelope #10 Rotated", 458000, 324000},
    };
    for (const Case& c : cases) {
        const FormView& f = forms[c.paper - 1];
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.flags, FORM_BUILTIN);
        EXPECT_EQ(f.size.cx, c.cx) << qz::ToUtf8(c.name);
        EXPECT_EQ(f.size.cy, c.cy) << qz::ToUtf8(c.name);
        EXPECT_EQ(f.area.right, c.cx);
        EXPECT_EQ(f.area.bottom, c.cy);
    }
    // Covers the rows not listed above, the two reserved numbers among them.
    for (const FormView& f : forms)
        EXPECT_TRUE(f.size.cx > 0 && f.size.cy > 0) << qz::ToUtf8(f.name);
}

TEST_F(FormsTest, AddedFormsFollowInOrderAndAreSharedByPrinters) {
    ASSERT_TRUE(Add(u"My Form", 100000, 200000));
    // A leading backslash must be kept as part of the name and not be read as a path.
    ASSERT_TRUE(Add(u"\\Hidden", 50000, 50000));
    ASSERT_TRUE(Add(u"Printer Form", 60000, 70000, FORM_PRINTER));

    // Another printer sees the same database.
    qz::InstallDriverPackage(qztest::WriteSamplePackage(dir_, "pkg2"), u"Second");
    std::u16string second = u"Second";
    HANDLE other;
    ASSERT_TRUE(OpenPrinterW(second.data(), &other, nullptr));
    // Forms reads through h_, so the second printer's handle takes its place for one call.
    // Swapping back before the close leaves TearDown the handle it opened.
    std::swap(h_, other);
    std::vector<FormView> forms = Forms();
    std::swap(h_, other);
    ClosePrinter(other);
    // 118 built-in forms and the three added ones, which follow in the order they were added.
    ASSERT_EQ(forms.size(), 121u);
    EXPECT_EQ(forms[118].name, u"My Form");
    EXPECT_EQ(forms[118].flags, FORM_USER);
    EXPECT_EQ(forms[119].name, u"\\Hidden");
    EXPECT_EQ(forms[120].flags, FORM_PRINTER);

    // Three spellings of one name: added as "My Form", set in capitals, read and deleted in small
    // letters. The stored spelling must survive.
    ASSERT_TRUE(Set(u"MY FORM", 110000, 210000));
    DWORD needed = 0;
    std::u16string name = u"my form";
    EXPECT_FALSE(GetFormW(h_, name.data(), 1, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetFormW(h_, name.data(), 1, buf.data(), needed, &needed));
    FORM_INFO_1W f;
    std::memcpy(&f, buf.data(), sizeof f);
    EXPECT_EQ(qz::WView(f.pName), u"My Form");
    EXPECT_EQ(f.Size.cx, 110000);

    ASSERT_TRUE(Delete(u"my form"));
    EXPECT_EQ(Forms().size(), 120u);
}

TEST_F(FormsTest, RefusedChanges) {
    ASSERT_TRUE(Add(u"Mine", 100000, 100000));
    std::u16string outsideName = u"Outside";
    // The right edge lies one unit beyond the 1000-wide sheet. The level 2 case can use the same
    // record because the level is checked before the record is read.
    FORM_INFO_1W outside{FORM_USER, outsideName.data(), {1000, 1000}, {0, 0, 1001, 10}};
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    };
    const Case cases[] = {
        {"duplicate", [&] { return Add(u"MINE", 1000, 1000); }, ERROR_FILE_EXISTS},
        {"built-in name", [&] { return Add(u"a4", 1000, 1000); }, ERROR_FILE_EXISTS},
        {"built-in flag", [&] { return Add(u"New", 1000, 1000, FORM_BUILTIN); },
         ERROR_INVALID_PARAMETER},
        {"empty size", [&] { return Add(u"Flat", 1000, 0); }, ERROR_INVALID_FORM_SIZE},
        {"area outside", [&] { return AddFormW(h_, 1, reinterpret_cast<LPBYTE>(&outside)); },
         ERROR_INVALID_FORM_SIZE},
        {"empty name", [&] { return Add(u"", 1000, 1000); }, ERROR_INVALID_FORM_NAME},
        {"long name", [&] { return Add(std::u16string(64, u'n'), 1000, 1000); },
         ERROR_INVALID_FORM_NAME},
        {"set built-in", [&] { return Set(u"Letter", 1000, 1000); }, ERROR_INVALID_PARAMETER},
        {"delete built-in", [&] { return Delete(u"Letter"); }, ERROR_INVALID_PARAMETER},
        {"set unknown", [&] { return Set(u"Nothing", 1000, 1000); }, ERROR_INVALID_FORM_NAME},
        {"delete unknown", [&] { return Delete(u"Nothing"); }, ERROR_INVALID_FORM_NAME},
        {"level 2", [&] { return AddFormW(h_, 2, reinterpret_cast<LPBYTE>(&outside)); },
         ERROR_INVALID_LEVEL},
    };
    for (const Case& c : cases) {
        // Cleared so that an error left by the case before cannot make this one pass.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // Only "Mine" was added, so none of the refused calls left a form behind.
    EXPECT_EQ(Forms().size(), 119u);
}

// Adding, changing and deleting go through handles that may administer: a
// printer handle opened for use only, or the print server's without its
// administer right, is refused whatever the database allows.
TEST_F(FormsTest, FormChangesNeedAHandleThatMayAdminister) {
    ASSERT_TRUE(Add(u"Kept", 100000, 150000));
    std::u16string printer = u"QZ Sample 5500";
    struct Case {
        const char* what;
        LPWSTR name;
        DWORD access;
        bool allowed;
    };
    const Case cases[] = {
        {"printer, use", printer.data(), PRINTER_ACCESS_USE, false},
        {"printer, default access", printer.data(), 0, false},
        {"printer, administer", printer.data(), PRINTER_ACCESS_ADMINISTER, true},
        {"printer, all access", printer.data(), PRINTER_ALL_ACCESS, true},
        {"server, use", nullptr, PRINTER_ACCESS_USE, false},
        {"server, administer", nullptr, SERVER_ACCESS_ADMINISTER, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.access};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(c.name, &h, &defaults));
        // The helpers now act through the handle under test. Each last error is read right after
        // its call, before the next call can replace it.
        std::swap(h, h_);
        const BOOL added = Add(u"Trial", 100000, 100000);
        const DWORD addError = GetLastError();
        const BOOL set = Set(u"Kept", 120000, 150000);
        const DWORD setError = GetLastError();
        // When the add was refused there is no "Trial", so the delete aims at "Kept", which
        // exists. The refusal then has to come from the handle and not from an unknown name.
        const BOOL deleted = Delete(added ? u"Trial" : u"Kept");
        const DWORD deleteError = GetLastError();
        std::swap(h, h_);
        ClosePrinter(h);
        EXPECT_EQ(added, c.allowed);
        EXPECT_EQ(set, c.allowed);
        EXPECT_EQ(deleted, c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(addError, ERROR_ACCESS_DENIED);
            EXPECT_EQ(setError, ERROR_ACCESS_DENIED);
            EXPECT_EQ(deleteError, ERROR_ACCESS_DENIED);
        }
        // What was refused left the database as it was; reading works for everyone.
        std::vector<FormView> forms = Forms();
        // The count is 119 either way: an allowed run adds "Trial" and deletes it again, a refused
        // one changes nothing.
        ASSERT_EQ(forms.size(), 119u);
        EXPECT_EQ(forms[118].name, u"Kept");
        EXPECT_EQ(forms[118].size.cx, c.allowed ? 120000 : 100000);
        // Puts the width back to 100000, which the next case expects to find.
        if (c.allowed) ASSERT_TRUE(Set(u"Kept", 100000, 150000));
    }
}

// The driver probes the database: add, change, delete a form. Levels as it
// counts them: 1 no add, 2 add but no change, 3 add and change.
TEST_F(FormsTest, AccessDecidesWhatAProbeCanDo) {
    struct Case {
        qz::FormsAccess access;
        int level;
    };
    for (Case c : {Case{qz::FormsAccess::ReadOnly, 1}, Case{qz::FormsAccess::AddOnly, 2},
                   Case{qz::FormsAccess::Full, 3}}) {
        // Full access is needed for the cleanup: the AddOnly run cannot delete its own form, and
        // the next Add would then fail with ERROR_FILE_EXISTS instead of showing the access.
        ASSERT_TRUE(qz::SetFormsAccess(qz::FormsAccess::Full));
        // The result is ignored, since in most runs there is nothing to delete.
        Delete(u"FormForTryDBAccess");  // left behind by a level-2 run
        ASSERT_TRUE(qz::SetFormsAccess(c.access));
        int level;
        if (!Add(u"FormForTryDBAccess", 210000, 297000)) {
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            level = 1;
        } else {
            // With AddOnly the Add succeeds and the Set is refused, which gives 2.
            level = Set(u"FormForTryDBAccess", 212000, 299000) ? 3 : 2;
            Delete(u"FormForTryDBAccess");
        }
        EXPECT_EQ(level, c.level);
    }
}

}  // namespace

namespace {

// The last-write time of the forms database's registry key (0 when it has none).
uint64_t FormsKeyTime() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    FILETIME written{};
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, &written);
    RegCloseKey(key);
    // The high half is widened to 64 bits before the shift, so later times compare as larger
    // numbers.
    return uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
}

TEST_F(FormsTest, EveryChangeOfTheAddedFormsTouchesTheFormsKey) {
    // The key does not exist until the first change creates it.
    EXPECT_EQ(FormsKeyTime(), 0u);
    // The clock is moved by hand before each step, so the times differ however fast the test runs.
    SYSTEMTIME clock{2026, 3, 0, 2, 12, 0, 0, 0};
    setClock(clock);
    ASSERT_TRUE(Add(u"Card", 100000, 150000));
    const uint64_t added = FormsKeyTime();
    EXPECT_NE(added, 0u);
    clock.wMinute = 5;
    setClock(clock);
    ASSERT_TRUE(Set(u"Card", 90000, 150000));
    const uint64_t changed = FormsKeyTime();
    EXPECT_GT(changed, added);
    clock.wMinute = 9;
    setClock(clock);
    // The clock has already moved on, so a write to the key here would show as a newer time.
    EXPECT_FALSE(Delete(u"Letter"));  // refused: nothing changes
    EXPECT_EQ(FormsKeyTime(), changed);
    ASSERT_TRUE(Delete(u"Card"));
    EXPECT_GT(FormsKeyTime(), changed);
}

}  // namespace
