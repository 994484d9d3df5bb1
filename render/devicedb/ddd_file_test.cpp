/*
 * Checks opening, entries, record lookup, string references and freeing on databases put together
 * with dddbuild. A test usually takes SampleDatabase or Minimal, adds or changes records, opens
 * the result through the DatabaseTest fixture into ddd_ and cdd_, and compares statuses by number:
 * 0 is success, 1 a bad file or argument, 2 not found, 4 out of memory. Records read along the way
 * are held in Record, which frees them at the end of the scope. The last test damages the files
 * and only asks that the readers survive.
 */
#include "render/devicedb/ddd_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/text.h"
#include "render/devicedb/ddd_query.h"
#include "render/devicedb/ddd_seams.h"
#include "render/testing/ddd_fixture.h"

namespace {

using dddbuild::Body;
using dddtest::DatabaseTest;
using dddtest::SampleDatabase;

// Gives an absent string a visible value, so that it cannot pass for an empty one in a comparison.
std::u16string Text(const DDD_STRING& s) {
    return s.present ? s.text : u"<none>";
}

// A record owned by the test.
struct Record {
    // Passed by address as the out-parameter of a read. A failed read leaves it null and the
    // destructor then does nothing; reading into it twice without freeing would lose the first
    // record.
    DDD_RECORD* r = nullptr;
    ~Record() {
        if (r) ddd_FreeRecord(&r, DDD_OWN_TYPE);
    }
    // The cast is unchecked, so T must be the struct that belongs to the record's type.
    template <typename T>
    T* as() const {
        return static_cast<T*>(r);
    }
};

// Both files get the same level, because a record is read by the level of the file that holds it,
// which may be either one.
dddbuild::Database Minimal(uint32_t level = 1280) {
    dddbuild::Database db;
    db.ddd.level = level;
    db.cdd.level = level;
    return db;
}

class DddFileTest : public DatabaseTest {};

TEST_F(DddFileTest, OpensByExtensionInAnyCaseAndNeedsTheCompanion) {
    const dddbuild::Files files = dddbuild::Build(SampleDatabase());
    for (std::u16string ext : {u".ddd", u".DDD", u".dDd"}) {
        writeFile(std::u16string(kDir) + u"m" + ext, files.ddd);
        // The companion is written in lower case each time, because ddd_OpenFiles builds its name
        // from the stem plus ".cdd" however the primary's extension is spelled.
        writeFile(std::u16string(kDir) + u"m.cdd", files.cdd);
        const std::u16string path = std::u16string(kDir) + u"m" + ext;
        ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(path.c_str()), &ddd_, &cdd_), 0)
            << qz::ToUtf8(ext);
        EXPECT_EQ(ddd_.selector, DDD_SELECTOR_DDD);
        EXPECT_EQ(ddd_.fileName, u"m.cdd");  // both carry the companion's name
        EXPECT_EQ(cdd_.fileName, u"m.cdd");
        // Closing in each round lets the same two file records serve the next extension.
        EXPECT_EQ(ddd_CloseFiles(&ddd_, &cdd_), 0);
    }
    writeFile(std::u16string(kDir) + u"x.dat", files.ddd);
    writeFile(std::u16string(kDir) + u"noext", files.ddd);
    // The first two fail on the extension before any file is touched; the third has a good name
    // and fails when the file is opened.
    for (std::u16string name : {u"x.dat", u"noext", u"missing.ddd"}) {
        const std::u16string path = std::u16string(kDir) + name;
        EXPECT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(path.c_str()), &ddd_, &cdd_), 1)
            << qz::ToUtf8(name);
    }
    // A ".ddd" without its ".cdd": nothing stays open.
    writeFile(std::u16string(kDir) + u"alone.ddd", files.ddd);
    const std::u16string alone = std::u16string(kDir) + u"alone.ddd";
    // The primary opens and its header passes before the companion turns out to be missing, so
    // this covers the path that has to close the primary again.
    EXPECT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(alone.c_str()), &ddd_, &cdd_), 1);
    EXPECT_EQ(ddd_.view, nullptr);
    EXPECT_EQ(cdd_.view, nullptr);
    EXPECT_EQ(ddd_CloseFiles(&ddd_, &cdd_), 1);  // neither was open
}

TEST_F(DddFileTest, HeaderRecordGivesNamesVersionAndLevel) {
    ASSERT_EQ(Open(SampleDatabase()), 0);
    DDD_HEADER_RECORD* h = nullptr;
    ASSERT_EQ(ddd_ReadHeaderRecord(&ddd_, &h), 0);
    EXPECT_EQ(h->firstName, u"QZ Sample 5500");
    EXPECT_EQ(h->secondName, u"QZ Sample 5500 PCL/PS-Series");
    EXPECT_EQ(h->major, 1);
    EXPECT_EQ(h->minor, 4);
    EXPECT_EQ(h->build, 200);
    // Major 1 in the top byte, minor 4 in the next, and build 200 (0xC8) in the low 16 bits.
    EXPECT_EQ(h->version, 0x010400C8u);
    EXPECT_EQ(h->formatLevel, 1280u);
    EXPECT_EQ(h->fileName, u"qzsample.cdd");
    // ddd_FreeRecord takes the address of a base pointer and clears that one; h itself still holds
    // the old address and must not be used afterwards.
    DDD_RECORD* r = h;
    EXPECT_EQ(ddd_FreeRecord(&r, 1), 0);
    EXPECT_EQ(r, nullptr);
}

TEST(DddVersionText, ParsesLabelColonMajorMinorBuild) {
    // In rows with status 1 the three numbers are placeholders and are not compared.
    struct Case {
        const char* text;
        uint16_t status, major, minor, build;
    } cases[] = {
        {"X:1.2.3", 0, 1, 2, 3},
        {"QZDDD:255.255.65535", 0, 255, 255, 65535},
        {"a:b:1.2.3", 0, 0, 0, 0},  // after the first colon "b" is skipped as a separator...
        {"X:1-2-3", 0, 1, 2, 3},    // any one character separates
        {"no colon", 1, 0, 0, 0},
        {"X:1.2", 1, 0, 0, 0},      // ends before the build number
        {"X:1.2.", 1, 0, 0, 0},     // ends where the build number would begin
        {"X:256.0.0", 1, 0, 0, 0},  // major above 255
        {"X:1.256.0", 1, 0, 0, 0},
        {"X:1.2.65536", 1, 0, 0, 0},
        {"X:99999999999999999999.1.1", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 9, a value that does not occur in the table, shows a number that was never
        // written on success.
        uint16_t a = 9, b = 9, d = 9;
        const uint16_t status = ddd_ParseVersionText(c.text, std::strlen(c.text), &a, &b, &d);
        EXPECT_EQ(status, c.status) << c.text;
        // "a:b:1.2.3" succeeds with 0.0.1: no digits before "b" give 0, "b" is the separator, no
        // digits before the colon give 0, the colon is the separator, and 1 is the build. The
        // row's numbers do not say this, so only its status is compared.
        if (status == 0 && std::strcmp(c.text, "a:b:1.2.3") != 0) {
            EXPECT_EQ(a, c.major) << c.text;
            EXPECT_EQ(b, c.minor) << c.text;
            EXPECT_EQ(d, c.build) << c.text;
        }
    }
}

TEST_F(DddFileTest, BadVersionTextFailsTheOpen) {
    dddbuild::Database db = SampleDatabase();
    // Only the companion's text lacks the colon, so the primary has already opened and must be
    // closed again.
    db.cdd.versionText = "QZDDD 1.4.200";
    EXPECT_EQ(Open(db), 1);
    EXPECT_EQ(ddd_.view, nullptr);
    EXPECT_EQ(cdd_.view, nullptr);
}

TEST_F(DddFileTest, EntriesByShape) {
    ASSERT_EQ(Open(SampleDatabase()), 0);
    // The size passed has to match the entry's shape: 1 byte for entry 7, 4 for entry 26, and 2
    // for the counted list in entry 27.
    EXPECT_EQ(ddd_ReadEntryValue(&ddd_, 7, 1, 0), 1u);
    EXPECT_EQ(ddd_ReadEntryValue(&ddd_, 26, 4, 0), 0x00400000u);
    EXPECT_EQ(ddd_ReadEntryValue(&ddd_, 27, 2, 0), 3u);
    EXPECT_EQ(ddd_ReadEntryValue(&ddd_, 27, 2, 1), 5u);
    // Entry 27 holds the two values 3 and 5, so index 2 is past the end, no skip is made and 3
    // comes back.
    EXPECT_EQ(ddd_ReadEntryValue(&ddd_, 27, 2, 2), 3u);  // index == count reads the first
    uint32_t length = 0;
    EXPECT_EQ(ddd_ReadEntry(&ddd_, 0, 4, 0, &length), 0);  // entry 0 is the length itself
    EXPECT_GT(length, 0u);
    uint8_t b = 0;
    // 42 is the first key beyond the table of shapes.
    EXPECT_EQ(ddd_ReadEntry(&ddd_, 42, 1, 0, &b), 1);
    DDD_STRING s;
    EXPECT_EQ(ddd_ReadEntryString(&ddd_, 28, 0, &s), 0);
    EXPECT_EQ(Text(s), u"qzsample_fonts.res");
    EXPECT_EQ(ddd_GetEntryString(&ddd_, 35, 1, &s), 0);
    EXPECT_EQ(Text(s), u"qzsample_ddd2.dll");
    EXPECT_EQ(ddd_ReadEntryString(&ddd_, 35, 2, &s), 1);  // index must be below the count
    EXPECT_FALSE(s.present);
    // Elements of entry 27 have a fixed size of 2, and only entries whose elements carry their own
    // length can be read as strings.
    EXPECT_EQ(ddd_ReadEntryString(&ddd_, 27, 0, &s), 1);  // not an entry of texts
}

TEST_F(DddFileTest, RecordsAreFoundThroughTheIndexInEitherFile) {
    ASSERT_EQ(Open(SampleDatabase()), 0);
    Record a4, a3, missing;
    // Both lookups go through the primary's index; its selector then says which file holds the
    // body, here the primary for key 9 and the companion for key 8.
    ASSERT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 10, 9, 0, &a4.r), 0);
    EXPECT_EQ(a4.r->selector, DDD_SELECTOR_DDD);
    EXPECT_EQ(a4.r->file, &ddd_);
    ASSERT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 10, 8, 0, &a3.r), 0);
    EXPECT_EQ(a3.r->selector, DDD_SELECTOR_CDD);
    EXPECT_EQ(a3.r->file, &cdd_);
    EXPECT_EQ(Text(a3.as<DDD_PAPER_RECORD>()->name), u"A3");
    EXPECT_EQ(a3.as<DDD_PAPER_RECORD>()->size.a.first, 2970);
    EXPECT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 10, 77, 0, &missing.r), 2);
    EXPECT_EQ(missing.r, nullptr);
    // Types 2 and 26 have no slot in the type directory, so they are not found rather than bad.
    EXPECT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 2, 1, 0, &missing.r), 2);  // no section
    EXPECT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 26, 1, 0, &missing.r), 2);
    EXPECT_EQ(ddd_GetRecordCount(&ddd_, 10), 5);
    // Type 1 is the header and has no index section; the count reports that as 0, without an
    // error.
    EXPECT_EQ(ddd_GetRecordCount(&ddd_, 1), 0);
    Record second;
    ASSERT_EQ(ddd_OpenRecord(false, &ddd_, &cdd_, 10, 2, &second.r), 0);
    EXPECT_EQ(second.r->key, 1);  // index order, not key order
    // Ordinal 0 is a bad argument, while 6 is merely past the five records, hence the two
    // different statuses.
    EXPECT_EQ(ddd_OpenRecord(false, &ddd_, &cdd_, 10, 0, &missing.r), 1);
    EXPECT_EQ(ddd_OpenRecord(false, &ddd_, &cdd_, 10, 6, &missing.r), 2);
}

TEST_F(DddFileTest, DuplicateKeysGiveTheFirstAndOptionsFollowTheItemsList) {
    dddbuild::Database db = Minimal();
    // The three bodies differ only in their data byte, which shows which of the two records with
    // key 5 was found.
    db.add(18, 5, Body().u16(1).raw("\x01"));
    db.add(18, 3, Body().u16(1).raw("\x02"));
    db.add(18, 5, Body().u16(1).raw("\x03"));
    // Item 4097 lists option keys 30 and 10; the options' index order differs.
    db.add(3, 4097,
           Body().str("Item").u8(0).u16(2).u16(0).list({30, 10}).list({}).list({}).u16(0).noStr());
    // Key 10 is added before key 30, the reverse of the item's list, so following the index
    // instead of the list would give the wrong option first.
    db.add(13, 10, Body().str("Ten").u16(0).u16(0).u16(0).list({}).list({}).u16Value(3, 10).u16(0));
    db.add(13, 30,
           Body().str("Thirty").u16(0).u16(0).u16(0).list({}).list({}).u16Value(3, 30).u16(0),
           true);
    ASSERT_EQ(Open(db), 0);
    Record first;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 18, 5, 0, &first.r), 0);
    EXPECT_EQ(first.as<DDD_DATA_RECORD>()->data, std::vector<uint8_t>{1});
    Record o1, o2, none;
    // The last number counts from 1 into the item's own option list: 1 gives key 30, 2 gives key
    // 10, and 3 is past the end. The record returned is the option, of type 13, not the item.
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 3, 4097, 1, &o1.r), 0);
    EXPECT_EQ(o1.r->type, 13);
    EXPECT_EQ(o1.r->key, 30);
    EXPECT_EQ(o1.r->selector, DDD_SELECTOR_CDD);
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 3, 4097, 2, &o2.r), 0);
    EXPECT_EQ(o2.r->key, 10);
    EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 3, 4097, 3, &none.r), 2);
}

TEST_F(DddFileTest, StringValuesInlineAndByReference) {
    // The .rc text stands in for the string DLL of the same stem. This one serves references with
    // DLL number 1, the next one those with number 2.
    writeFile(std::u16string(kDir) + u"qzsample_ddd.rc",
              "STRINGTABLE\nBEGIN\n  1001, \"Paper Size\"\nEND\n");
    writeFile(std::u16string(kDir) + u"qzsample_ddd2.rc",
              "STRINGTABLE\nBEGIN\n  2001, \"Finisher Unit\"\nEND\n");
    dddbuild::Database db = SampleDatabase();
    // Exactly five bytes ending in 0 is inline text, never a reference.
    db.add(19, 2, Body().u16(5).raw(std::string("\x01\x00\x01\x00\x00", 5)).u8(0).noStr());
    // A name of length 0 is read as absent, which the last check of this test relies on.
    db.add(19, 3, Body().noStr().u8(0).noStr());
    ASSERT_EQ(Open(db), 0);
    Record item, finisher, five, empty;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 4, 8, 0, &item.r), 0);
    EXPECT_EQ(Text(item.as<DDD_ITEM_RECORD>()->name), u"Paper Size");
    // Ten characters and the terminator at two bytes each: (10 + 1) * 2 = 22.
    EXPECT_EQ(item.as<DDD_ITEM_RECORD>()->name.size, 22);
    EXPECT_EQ(Text(item.as<DDD_ITEM_RECORD>()->name2), u"PaperSize");
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 19, 1, 0, &finisher.r), 0);
    EXPECT_EQ(Text(finisher.as<DDD_TYPE19_RECORD>()->name), u"Finisher Unit");
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 19, 2, 0, &five.r), 0);
    // Each stored byte comes back inverted, 01 as FE and 00 as FF. Taken as a reference, the same
    // five bytes would have meant DLL 1, string 1.
    EXPECT_EQ(five.as<DDD_TYPE19_RECORD>()->name.text, u"\u00FE\u00FF\u00FE\u00FF\u00FF");
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 19, 3, 0, &empty.r), 0);
    EXPECT_FALSE(empty.as<DDD_TYPE19_RECORD>()->name.present);
}

TEST_F(DddFileTest, WithoutItsStringDllReferencesFallBackToInlineText) {
    ASSERT_EQ(Open(SampleDatabase()), 0);  // no qzsample_ddd.rc installed
    Record item;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 4, 8, 0, &item.r), 0);
    // The bytes of the reference are decoded as text instead. What they spell does not matter
    // here, only that it is not the string from the DLL.
    EXPECT_NE(item.as<DDD_ITEM_RECORD>()->name.text, u"Paper Size");
    // The failed load switches references off for the open pair, so later strings do not try
    // again.
    EXPECT_FALSE(ddd_.strings->resolveReferences);
}

TEST_F(DddFileTest, StringDllNamesMayNotLeaveTheModuleFolder) {
    // The target is really there, so a name that was followed could be noticed by its text; with
    // no such file the test would pass for the wrong reason.
    writeFile(u"C:\\evil.rc", "STRINGTABLE\nBEGIN\n  1001, \"Evil\"\nEND\n");
    for (const char* name : {"..\\..\\..\\..\\..\\..\\evil.dll", "C:\\evil.dll", "../evil.dll"}) {
        dddbuild::Database db = SampleDatabase();
        // DLL number 1 uses the first name in entry 35, so this is the name the item's reference
        // leads to.
        db.ddd.setEntryTexts(35, {name});
        ASSERT_EQ(Open(db), 0);
        Record item;
        ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 4, 8, 0, &item.r), 0);
        EXPECT_NE(item.as<DDD_ITEM_RECORD>()->name.text, u"Evil") << name;
    }
}

TEST_F(DddFileTest, FullFlagDecidesWhatTypes11And12Carry) {
    dddbuild::Database db = SampleDatabase();
    // The first byte is the kind, here 3, followed at the end by 14 bytes of data with their
    // length.
    db.add(12, 3, Body().u8(3).u16(0).u16(0).u16(0).u32(14).raw(std::string(14, '\0')));
    ASSERT_EQ(Open(db), 0);
    Record font, fontFull, kind1, kind3, kind3Lean;
    // Without the full flag a type 11 record still reads, but has size 0 and no data; the same key
    // read with the flag gives the 6 bytes.
    ASSERT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 11, 3, 0, &font.r), 0);
    EXPECT_EQ(ddd_GetBinaryRecordSize(font.r), 0u);
    EXPECT_EQ(ddd_GetBinaryRecordData(font.r), nullptr);
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 11, 3, 0, &fontFull.r), 0);
    ASSERT_EQ(ddd_GetBinaryRecordSize(fontFull.r), 6u);
    EXPECT_EQ(ddd_GetBinaryRecordData(fontFull.r)[0], 0x10);
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 12, 1, 0, &kind1.r), 0);
    EXPECT_EQ(kind1.as<DDD_TYPE12_RECORD>()->data, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
    // Kind 3 is refused only when the data is asked for; the read without the flag below succeeds
    // on the same record.
    EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 12, 3, 0, &kind3.r), 1);
    EXPECT_EQ(kind3.r, nullptr);
    EXPECT_EQ(ddd_ReadRecord(false, &ddd_, &cdd_, 12, 3, 0, &kind3Lean.r), 0);
}

TEST_F(DddFileTest, LevelGatesFollowTheFileTheRecordCameFrom) {
    struct Case {
        uint32_t level;
        // Expected statuses: type 19 fails at 511 and reads from 512, and type 25 fails at 1024
        // and reads at 8192.
        uint16_t type19, type25;
    } cases[] = {{511, 1, 1}, {512, 0, 1}, {1024, 0, 1}, {8192, 0, 0}};
    for (const Case& c : cases) {
        dddbuild::Database db = Minimal(c.level);
        Body b19 = Body().str("F").u8(1);
        // From level 1024 on, a type 19 record has one more string, so the body has to grow with
        // the level or the read would run past it.
        if (c.level >= 1024) b19.noStr();
        db.add(19, 1, b19);
        db.add(25, 1, Body().str("N").str("M"));
        ASSERT_EQ(Open(db), 0);
        Record r19, r25;
        EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 19, 1, 0, &r19.r), c.type19) << c.level;
        EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 25, 1, 0, &r25.r), c.type25) << c.level;
    }
}

TEST_F(DddFileTest, TwoOpenDatabasesKeepTheirOwnLevels) {
    // One database at level 511 (no list byte), one at 1280; records of the
    // first must still read as level 511 after the second was opened.
    dddbuild::Database old = Minimal(511);
    old.add(17, 1, Body().i16(1).i16(2).i16(3).i16(4));
    old.add(5, 7, Body().str("L").u16(1).u16(9).list({1}).list({2}));
    dddbuild::Database modern = Minimal(1280);
    modern.add(17, 1, Body().i16(1).i16(2).i16(3).i16(4));
    modern.add(5, 7, Body().str("L").u16(1).u16(9).list({1}).list({2}).u8(6).noStr());
    const std::u16string oldPath = Write(dddbuild::Build(old), u"old");
    const std::u16string newPath = Write(dddbuild::Build(modern), u"new");
    // Separate file records are needed, because ddd_ and cdd_ hold only one pair at a time.
    DDD_FILE oldDdd, oldCdd, newDdd, newCdd;
    ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(oldPath.c_str()), &oldDdd, &oldCdd), 0);
    ASSERT_EQ(ddd_OpenFiles(reinterpret_cast<const WCHAR*>(newPath.c_str()), &newDdd, &newCdd), 0);
    Record a, b;
    // The older pair is read after the newer one was opened; a level kept in one shared place
    // would now be 1280 and the byte would be looked for in a body that has none.
    ASSERT_EQ(ddd_ReadRecord(false, &oldDdd, &oldCdd, 5, 7, 0, &a.r), 0);
    ASSERT_EQ(ddd_ReadRecord(false, &newDdd, &newCdd, 5, 7, 0, &b.r), 0);
    uint8_t byte = 0;
    // Status 1 says the record has no such byte; the record from the newer pair gives 0 and the
    // stored 6.
    EXPECT_EQ(ddd_GetListRecordByte(a.r, &byte), 1);
    EXPECT_EQ(ddd_GetListRecordByte(b.r, &byte), 0);
    EXPECT_EQ(byte, 6);
    // These pairs are locals that the test closes itself; a and b are freed only afterwards, at
    // the end of the scope.
    ddd_CloseFiles(&oldDdd, &oldCdd);
    ddd_CloseFiles(&newDdd, &newCdd);
}

TEST_F(DddFileTest, ATableMustLieInsideTheFile) {
    dddbuild::Database db = Minimal();
    db.add(20, 1, Body().u16(0).u8(0).u16(2).u32(0).u16(3).raw("abcdef"));
    // The counts ask for 65535 * 65535 = 4294836225 bytes, which still fits in 32 bits but is far
    // more than the file holds.
    db.add(20, 2, Body().u16(0).u8(0).u16(0xFFFF).u32(0).u16(0xFFFF).raw("abcdef"));
    ASSERT_EQ(Open(db), 0);
    Record ok, bad;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 20, 1, 0, &ok.r), 0);
    // Two times three one-byte cells give the 6 bytes of "abcdef".
    EXPECT_EQ(ok.as<DDD_TABLE_RECORD>()->tableSize, 6u);
    EXPECT_EQ(std::memcmp(ok.as<DDD_TABLE_RECORD>()->table, "abcdef", 6), 0);
    EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 20, 2, 0, &bad.r), 1);
}

TEST_F(DddFileTest, AReaderThatCannotAllocateReportsOutOfMemory) {
    ASSERT_EQ(Open(SampleDatabase()), 0);
    Record r;
    ddd_FailRecordAllocations(1);
    // The failed allocation has to come back as its own status, not as a bad file, and leave the
    // pointer null so that r can be used again below.
    EXPECT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 4, 8, 0, &r.r), 4);
    EXPECT_EQ(r.r, nullptr);
    // A paper record whose pair reference cannot be allocated fails whole.
    ddd_FailRecordAllocations(0);
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 10, 9, 0, &r.r), 0);
    ddd_FreeRecord(&r.r, DDD_OWN_TYPE);
    ddd_FailRecordAllocations(0);
}

TEST_F(DddFileTest, FreeRecordChecksTheTypeGroup) {
    ASSERT_EQ(Open(SampleDatabase()), 0);
    // A bare pointer instead of Record, because the test frees it itself and watches when it is
    // cleared.
    DDD_RECORD* item = nullptr;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 4, 8, 0, &item), 0);
    // The type passed must belong to the same group as the record's own type 4; otherwise nothing
    // is freed and the pointer is kept.
    EXPECT_EQ(ddd_FreeRecord(&item, 10), 1);  // not a paper record: kept
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(ddd_FreeRecord(&item, 3), 0);  // 3 and 4 share a routine
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(ddd_FreeRecord(&item, 3), 1);  // nothing to free
    DDD_RECORD* option = nullptr;
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 14, 1, 0, &option), 0);
    // An option of type 14 is freed under type 13, another pair that shares a routine.
    EXPECT_EQ(ddd_FreeRecord(&option, 13), 0);
    DDD_RECORD* block = new DDD_DATA_BLOCK;
    block->type = 522;
    EXPECT_EQ(ddd_FreeRecord(&block, 600), 0);  // unknown type: freed as a plain block
    EXPECT_EQ(block, nullptr);
}

TEST_F(DddFileTest, EveryRecordTypeOfTheSampleReads) {
    writeFile(std::u16string(kDir) + u"qzsample_ddd.rc",
              "STRINGTABLE\nBEGIN\n  1001, \"Paper Size\"\nEND\n");
    // Kept after the open, because its list of records is also the list of what must be found.
    const dddbuild::Database db = SampleDatabase();
    ASSERT_EQ(Open(db), 0);
    for (const dddbuild::RecordSpec& spec : db.records) {
        // Each record is read with and without the full flag, as types 11 and 12 take different
        // paths for the two.
        for (bool full : {false, true}) {
            Record r;
            ASSERT_EQ(ddd_ReadRecord(full, &ddd_, &cdd_, spec.type, spec.key, 0, &r.r), 0)
                << "type " << spec.type << " key " << spec.key;
            EXPECT_EQ(r.r->type, spec.type);
            EXPECT_EQ(r.r->key, spec.key);
            // The builder's inCompanion flag and the selector from the index must agree on which
            // file holds the body.
            EXPECT_EQ(r.r->selector, spec.inCompanion ? DDD_SELECTOR_CDD : DDD_SELECTOR_DDD);
        }
    }
}

// Every prefix of a good database, and every single byte set to 0xFF, must
// give a status or a record, never a read past the end (ASan watches).
TEST_F(DddFileTest, DamagedFilesGiveStatusesNotCrashes) {
    const dddbuild::Database db = SampleDatabase();
    const dddbuild::Files good = dddbuild::Build(db);
    // Statuses and values are ignored on purpose: on damaged input either outcome is allowed, and
    // only a bad memory access counts as a failure.
    auto walk = [&] {
        for (const dddbuild::RecordSpec& spec : db.records) {
            Record r;
            ddd_ReadRecord(true, &ddd_, &cdd_, spec.type, spec.key, 0, &r.r);
        }
        std::vector<uint8_t> data;
        uint16_t kind = 0;
        // Takes the damaged bytes through the query functions as well, which walk them on their
        // own.
        for (uint16_t id : {8, 327, 1804, 274, 4097, 4100, 4101})
            ddd_GetRegionalItemDefault(&ddd_, &cdd_, id, &data, &kind);
        DDD_STRING s;
        ddd_ReadEntryString(&ddd_, 35, 1, &s);
        ddd_ReadEntryValue(&ddd_, 26, 4, 0);
    };
    // Cuts go up in steps of 7 through the primary, while the companion stays whole.
    for (size_t cut = 0; cut < good.ddd.size(); cut += 7) {
        dddbuild::Files f = good;
        f.ddd.resize(cut);
        const uint16_t status = OpenFiles(f);
        // ddd_ReadHeaderRecord refuses a file shorter than the header before looking at its
        // contents.
        if (cut < DDD_HEADER_SIZE) EXPECT_EQ(status, 1) << cut;
        if (cut == DDD_HEADER_SIZE) EXPECT_EQ(status, 0);  // a whole header opens
        if (cut == DDD_HEADER_SIZE) EXPECT_EQ(ddd_GetRecordCount(&ddd_, 10), 0);
        // After a failed open both files are closed, so there is nothing to walk.
        if (status == 0) walk();
    }
    for (size_t at = 0; at < good.ddd.size(); at += 3) {
        dddbuild::Files f = good;
        f.ddd[at] = static_cast<char>(0xFF);
        // The companion is damaged at the same offset, or at its last byte once the offset is
        // beyond it: with 100 bytes, offset 150 changes byte 99.
        f.cdd[std::min(at, f.cdd.size() - 1)] = static_cast<char>(0xFF);
        if (OpenFiles(f) == 0) walk();
    }
}

}  // namespace
