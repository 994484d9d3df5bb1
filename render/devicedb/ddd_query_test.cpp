/*
 * Checks lookups in a device database pair by item id and value, by index, by default and by
 * region, and then the accessors on the records found. The fixture writes a resource file and
 * opens a sample pair before each test; a test that needs other contents builds its own pair and
 * opens that instead. A successful query returns a record through an out pointer, which the test
 * must release, mostly through a small holder. Status 0 is success, 1 a request that does not fit
 * the id, index or record, and 2 a lookup that finds nothing.
 */
#include "render/devicedb/ddd_query.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/devicedb/ddd_file.h"
#include "render/testing/ddd_fixture.h"

namespace {

using dddbuild::Body;
using dddtest::SampleDatabase;

// Owns one record and releases it at scope end under the record's own type. Use a fresh holder per
// successful query: the readers overwrite the out pointer without freeing what it held. Do not
// copy a holder, as both copies would free the same record.
struct QueryRecord {
    DDD_RECORD* r = nullptr;
    ~QueryRecord() {
        if (r) ddd_FreeRecord(&r, DDD_OWN_TYPE);
    }
    template <typename T>
    T* as() const {
        // The cast is unchecked, so the caller must already know the record's type, for example
        // from the type a query returned.
        return static_cast<T*>(r);
    }
};

class DddQueryTest : public dddtest::DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Written before the pair is opened, so the text is on disk for any lookup that follows.
        // ItemDescriptions expects this same text as the name of item 8.
        writeFile(std::u16string(kDir) + u"qzsample_ddd.rc",
                  "STRINGTABLE\nBEGIN\n  1001, \"Paper Size\"\nEND\n");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on files
        // that did not open.
        ASSERT_EQ(Open(SampleDatabase()), 0);
    }
    // Returns the default's raw bytes. Status and kind go through locals first, so a test can
    // leave out either pointer; an empty result needs the status to tell why.
    std::vector<uint8_t> Default(uint16_t id, uint16_t* status = nullptr,
                                 uint16_t* kind = nullptr) {
        std::vector<uint8_t> data;
        uint16_t k = 0;
        const uint16_t s = ddd_GetRegionalItemDefault(&ddd_, &cdd_, id, &data, &k);
        if (status) *status = s;
        if (kind) *kind = k;
        return data;
    }
};

// Several ids can share one record: 277 maps to key 274, 281 to 278 and 285 to 282. For the 0x8000
// ids the key comes from the value instead, so 0x8001 with a pointer to 9 gives type 10, key 9,
// and without a value key 0.
TEST(MapSettingItemType, MapsIdsToTypesAndKeys) {
    const uint16_t paper = 9;
    struct Case {
        uint16_t id;
        const void* value;
        uint16_t type, key;
    } cases[] = {
        {1, nullptr, 1, 1},       {259, nullptr, 1, 259},   {274, nullptr, 4, 274},
        {277, nullptr, 4, 274},   {278, nullptr, 4, 278},   {281, nullptr, 4, 278},
        {282, nullptr, 4, 282},   {285, nullptr, 4, 282},   {286, nullptr, 4, 286},
        {4129, nullptr, 4, 4129}, {4363, nullptr, 4, 4363}, {4365, nullptr, 4, 4365},
        {4097, nullptr, 3, 4097}, {4371, nullptr, 3, 4371}, {4362, nullptr, 3, 4362},
        {4366, nullptr, 3, 4366}, {4096, nullptr, 4, 4096}, {4372, nullptr, 4, 4372},
        {0x8001, &paper, 10, 9},  {0x8001, nullptr, 10, 0}, {0x8002, &paper, 5, 9},
        {0x8003, &paper, 6, 9},   {0x800B, &paper, 19, 9},  {8, nullptr, 4, 8},
    };
    for (const Case& c : cases) {
        uint16_t type = 0, key = 0;
        // Success is 1 here, while the ddd_ functions report success as 0.
        EXPECT_EQ(MapSettingItemType(c.id, c.value, &key, &type), 1);
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(key, c.key) << c.id;
    }
}

TEST_F(DddQueryTest, HeaderIdsAnswerTheSecondName) {
    // The two ids map to different keys of type 1, yet both must reach the one header record.
    for (uint16_t id : {1, 259}) {
        QueryRecord r;
        uint16_t type = 0;
        ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, id, nullptr, &type, &r.r), 0);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(r.as<DDD_HEADER_RECORD>()->secondName, u"QZ Sample 5500 PCL/PS-Series");
    }
}

// The value pointer is untyped, and the kind stored with the option decides how it is read. The
// rows therefore pass two bytes for kind 3, a terminated UTF-16 string for kind 6 and four bytes
// for kinds 4 and 10.
TEST_F(DddQueryTest, OptionsMatchedByValueOfTheirKind) {
    const uint16_t letter = 1;
    const char16_t color[] = u"Color";
    const uint32_t trayOne = 1, topLeft = 0x00010002;
    // Options of a type 3 item are type 13 records and those of a type 4 item are type 14, so the
    // expected type also shows which sort of item was searched.
    struct Case {
        uint16_t id;
        const void* value;
        uint16_t status, type, key;
    } cases[] = {
        {8, &letter, 0, 14, 2},      // kind 3
        {4100, color, 0, 13, 4},     // kind 6
        {274, &trayOne, 0, 14, 10},  // kind 4
        {4101, &topLeft, 0, 13, 6},  // kind 10
    };
    for (const Case& c : cases) {
        QueryRecord r;
        uint16_t type = 0;
        EXPECT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, c.id, c.value, &type, &r.r), c.status);
        EXPECT_EQ(type, c.type) << c.id;
        ASSERT_NE(r.r, nullptr) << c.id;
        EXPECT_EQ(r.r->key, c.key) << c.id;
    }
    const uint16_t nothing = 77;
    QueryRecord none, empty;
    // Starts at 5 so that the check for 0 below proves a failed query resets the type.
    uint16_t type = 5;
    EXPECT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 8, &nothing, &type, &none.r), 2);
    EXPECT_EQ(none.r, nullptr);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 4102, &nothing, &type, &empty.r), 2);
}

TEST_F(DddQueryTest, KindNineMatchesAnyValueAtTheFirstPosition) {
    dddbuild::Database db = SampleDatabase();
    // The fields follow the order ReadItem consumes: name, flags, default option 1, a word, the
    // option list, two empty lists, a data reference and the second name that is read from level
    // 1024 on.
    db.add(3, 4200,
           Body().str("Any").u8(0).u16(1).u16(0).list({40, 41}).list({}).list({}).u16(0).noStr());
    // Both options carry the same kind 9 value, so the value cannot tell them apart and the item's
    // list {40, 41} decides.
    db.add(13, 40,
           Body().str("First").u16(0).u16(0).u16(0).list({}).list({}).value(9, "xyz").u16(0));
    db.add(13, 41,
           Body().str("Second").u16(0).u16(0).u16(0).list({}).list({}).value(9, "xyz").u16(0));
    ASSERT_EQ(Open(db), 0);
    // Four bytes unrelated to "xyz": a match can come only from the kind, and key 40 shows that
    // the search stops at the first position.
    const uint32_t anything = 12345;
    QueryRecord r;
    uint16_t type = 0;
    ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 4200, &anything, &type, &r.r), 0);
    EXPECT_EQ(r.r->key, 40);
}

// Indexes start at 1: 0 is refused with status 1 and one past the end gives 2. The index is a
// position and not a key, so paper 4 has key 5 and paper 5 has key 262.
TEST_F(DddQueryTest, ByIndex) {
    struct Case {
        uint16_t id, n, status, type, key;
    } cases[] = {
        {8, 0, 1, 0, 0},          {8, 5, 2, 0, 0},
        {8, 3, 0, 14, 3},         {0x8001, 4, 0, 10, 5},  // the fourth paper record in index order
        {0x8001, 5, 0, 10, 262},  {0x8001, 6, 2, 0, 0},
        {0x8003, 1, 0, 6, 32771}, {0x800B, 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        QueryRecord r;
        uint16_t type = 0;
        EXPECT_EQ(ddd_QueryRecordByIndex(false, &ddd_, &cdd_, c.id, c.n, &type, &r.r), c.status)
            << c.id << "/" << c.n;
        EXPECT_EQ(type, c.type) << c.id << "/" << c.n;
        // A record exists only on success; reading the key after a failed lookup would go through
        // a null pointer.
        if (c.status == 0) EXPECT_EQ(r.r->key, c.key) << c.id << "/" << c.n;
    }
}

TEST_F(DddQueryTest, OptionByIndexAndByDefault) {
    QueryRecord item, option, none;
    uint16_t type = 0;
    // With no value the query returns the item itself instead of one of its options, which is what
    // ddd_ReadOptionByIndex needs as its input.
    ASSERT_EQ(ddd_QueryRecord(true, &ddd_, &cdd_, 4100, nullptr, &type, &item.r), 0);
    // The second flag asks for the item's default option, and index 0 is then accepted. With the
    // flag false the same index 0 gives status 1 below.
    ASSERT_EQ(ddd_ReadOptionByIndex(true, true, &ddd_, &cdd_, item.r, 0, &type, &option.r), 0);
    EXPECT_EQ(option.as<DDD_OPTION_RECORD>()->name.text, u"Color");
    EXPECT_EQ(type, 13);
    EXPECT_EQ(ddd_ReadOptionByIndex(true, false, &ddd_, &cdd_, item.r, 0, &type, &none.r), 1);
    EXPECT_EQ(ddd_ReadOptionByIndex(true, false, &ddd_, &cdd_, item.r, 4, &type, &none.r), 2);
    QueryRecord noDefault;
    ASSERT_EQ(ddd_QueryRecord(true, &ddd_, &cdd_, 4101, nullptr, &type, &noDefault.r), 0);
    // Item 4101 has default option 0, so there is no option to read. The status is 2 here, whereas
    // asking for the default value of the same item gives 1.
    EXPECT_EQ(ddd_ReadOptionByIndex(true, true, &ddd_, &cdd_, noDefault.r, 0, &type, &none.r), 2);
    const uint16_t a4 = 9;
    QueryRecord paper;
    ASSERT_EQ(ddd_QueryRecord(true, &ddd_, &cdd_, 0x8001, &a4, &type, &paper.r), 0);
    // A paper record has no option list, so even a valid looking index is refused.
    EXPECT_EQ(ddd_ReadOptionByIndex(true, false, &ddd_, &cdd_, paper.r, 1, &type, &none.r), 1);
    EXPECT_EQ(none.r, nullptr);
}

TEST_F(DddQueryTest, DefaultValuesStraightFromTheFiles) {
    uint16_t status = 9, kind = 0;
    // The region is pinned because it changes the answer for item 8: region 2 gives 9, stored low
    // byte first as {9, 0}, and region 1 gives 1.
    services_.region = 2;
    EXPECT_EQ(Default(8, &status, &kind), (std::vector<uint8_t>{9, 0}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kind, 3);
    const std::vector<uint8_t> color = Default(4100, &status, &kind);
    EXPECT_EQ(kind, 6);
    // Five UTF-16 letters and the terminator make 12 bytes. The check must be fatal, since the
    // next line reads the bytes up to that terminator.
    ASSERT_EQ(color.size(), 12u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(color.data())), u"Color");
    EXPECT_EQ(Default(274, &status, &kind), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_TRUE(Default(4101, &status).empty());  // default option 0
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Default(4102, &status).empty());  // no options
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Default(0x8001, &status).empty());  // not an item
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(Default(0, &status).empty());  // key 0
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(Default(4300, &status).empty());  // no such item
    EXPECT_EQ(status, 2);
}

TEST_F(DddQueryTest, RegionalRules) {
    // Region 1 changes items 327, 8 and 1824, while 4100 keeps its stored default. Region 2 below
    // gives 2 for 327 and 9 for item 8.
    services_.region = 1;  // Letter region
    EXPECT_EQ(Default(327), (std::vector<uint8_t>{3, 0}));
    EXPECT_EQ(services_.lastRegionalFlag, 1);
    EXPECT_EQ(Default(8), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Default(1824), (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Default(4100).size(), 12u);  // other items are left alone
    services_.region = 2;
    EXPECT_EQ(Default(327), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(Default(8), (std::vector<uint8_t>{9, 0}));

    // Bit 22 of entry 26 clear: the region is not asked with the flag.
    dddbuild::Database db = SampleDatabase();
    db.ddd.setEntryNumbers(26, {0});
    ASSERT_EQ(Open(db), 0);
    // Region 1 gave 3 for item 327 above. Getting 2 now, with the recorded flag at 0, shows that
    // the entry and not the region alone controls the rule.
    services_.region = 1;
    EXPECT_EQ(Default(327), (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(services_.lastRegionalFlag, 0);

    // Item 1804 follows the language instead: 0x409 gives 1, while 0x411 and an unset language
    // both give 0.
    services_.langId = 0x409;
    EXPECT_EQ(Default(1804), (std::vector<uint8_t>{1}));
    services_.langId = 0x411;
    EXPECT_EQ(Default(1804), (std::vector<uint8_t>{0}));
    services_.langId.reset();
    EXPECT_EQ(Default(1804), (std::vector<uint8_t>{0}));
}

TEST_F(DddQueryTest, ItemDescriptions) {
    // With n at 0 the item itself is described, with kind 0 and no value; from 1 on, n selects an
    // option or record. For the 0x8000 ids the value is the record key in two bytes, so key 0x8002
    // is {0x02, 0x80}.
    struct Case {
        uint16_t id, n;
        std::u16string name;
        uint16_t kind;
        std::vector<uint8_t> value;
        std::vector<uint8_t> data;
    } cases[] = {
        {8, 0, u"Paper Size", 0, {}, {}},
        {4100, 0, u"ColorMode", 0, {}, {1, 2, 3, 4}},
        {4100, 2, u"Color", 6, {'C', 0, 'o', 0, 'l', 0, 'o', 0, 'r', 0, 0, 0}, {1, 2, 3, 4}},
        {274, 2, u"Tray1", 4, {1, 0, 0, 0}, {0xAA, 0xBB, 0xCC}},
        {0x8001, 1, u"A4", 3, {9, 0}, {}},
        {0x8002, 1, u"PageModes", 3, {0x02, 0x80}, {}},
    };
    for (const Case& c : cases) {
        DDD_ITEM_DESCRIPTION* d = nullptr;
        ASSERT_EQ(ddd_QueryItemDescription(&ddd_, &cdd_, c.id, c.n, &d), 0) << c.id;
        EXPECT_EQ(d->type, 523);
        EXPECT_EQ(d->name, c.name) << c.id;
        EXPECT_EQ(d->valueKind, c.kind) << c.id;
        EXPECT_EQ(d->value, c.value) << c.id;
        // The data pointer may be null, which counts as an empty list in the table.
        EXPECT_EQ(d->data ? d->data->bytes : std::vector<uint8_t>{}, c.data) << c.id;
        // ddd_FreeRecord takes the address of a base pointer, and the address of a derived pointer
        // does not convert to that, hence the extra variable.
        DDD_RECORD* r = d;
        EXPECT_EQ(ddd_FreeRecord(&r, 523), 0);
    }
    DDD_ITEM_DESCRIPTION* d = nullptr;
    EXPECT_EQ(ddd_QueryItemDescription(&ddd_, &cdd_, 4300, 0, &d), 2);
    EXPECT_EQ(ddd_QueryItemDescription(&ddd_, &cdd_, 1, 0, &d),
              1);  // the header has no description
    EXPECT_EQ(d, nullptr);
}

TEST_F(DddQueryTest, LinkedRecordOfAnOption) {
    QueryRecord option, paper, item;
    uint16_t type = 0;
    // Option 3 of item 8 links to a paper. The link is looked up through the index in ddd_, but
    // the paper's body lies in cdd_, so the file pointer must name the second file.
    ASSERT_EQ(ddd_QueryRecordByIndex(true, &ddd_, &cdd_, 8, 3, &type, &option.r), 0);
    ASSERT_EQ(ddd_ReadSubRecord(false, &ddd_, &cdd_, option.r, &type, &paper.r), 0);
    EXPECT_EQ(type, 10);
    EXPECT_EQ(paper.r->file, &cdd_);
    EXPECT_EQ(ddd_GetPaperSizeBlock(paper.r)->first, 2970);
    ASSERT_EQ(ddd_QueryRecord(true, &ddd_, &cdd_, 8, nullptr, &type, &item.r), 0);
    QueryRecord none;
    // Only option records, types 13 and 14, carry a link, so an item is refused in the same way as
    // a null record.
    EXPECT_EQ(ddd_ReadSubRecord(false, &ddd_, &cdd_, item.r, &type, &none.r), 1);
    EXPECT_EQ(ddd_ReadSubRecord(false, &ddd_, &cdd_, nullptr, &type, &none.r), 1);
}

TEST_F(DddQueryTest, PaperAccessors) {
    const uint16_t a4 = 9;
    QueryRecord paper, list;
    uint16_t type = 0;
    ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 0x8001, &a4, &type, &paper.r), 0);
    EXPECT_EQ(ddd_GetRecordName(paper.r)->text, u"A4");
    const DDD_PAIR* size = ddd_GetPaperSizeBlock(paper.r);
    EXPECT_EQ(size->first, 2100);
    EXPECT_EQ(size->second, 2970);
    // A fixed paper's largest size is its size.
    EXPECT_EQ(ddd_GetPaperSecondSizeBlock(paper.r)->first, 2100);
    EXPECT_EQ(ddd_GetPaperSecondSizeBlock(paper.r)->second, 2970);
    EXPECT_EQ(ddd_GetPaperLowerBound(paper.r)->first, 1800);
    EXPECT_EQ(ddd_GetPaperSecondBoundBlock(paper.r)->second, 1000);
    const DDD_PAIR *first = nullptr, *second = nullptr;
    ASSERT_EQ(ddd_GetPaperMarginBlocks(paper.r, &first, &second), 0);
    EXPECT_EQ(first->first, 42);
    EXPECT_EQ(second->second, 42);
    EXPECT_EQ(ddd_GetPaperWord(paper.r), 9);
    uint8_t byte = 0;
    // The pointers are passed in the opposite order to the margin call: the pair that starts with
    // 10 arrives through the last parameter.
    ASSERT_EQ(ddd_GetPaperExtraBlocks(paper.r, &byte, &second, &first), 0);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(first->first, 10);
    EXPECT_EQ(second->second, 40);
    // 32770 is 0x8002, the key of a type 5 record. Accessors check the record's type, so a
    // mismatch gives null, 0 or status 1 instead of reading the wrong fields.
    const uint16_t modes = 32770;
    ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 0x8002, &modes, &type, &list.r), 0);
    // A paper accessor on a list record and the other way round.
    EXPECT_EQ(ddd_GetPaperSizeBlock(list.r), nullptr);
    EXPECT_EQ(ddd_GetPaperWord(list.r), 0);
    EXPECT_EQ(ddd_GetPaperMarginBlocks(list.r, &first, &second), 1);
    EXPECT_EQ(ddd_GetListRecordFirstPair(paper.r), nullptr);
}

TEST_F(DddQueryTest, ListAccessors) {
    const uint16_t modes = 32770, colors = 32771;
    QueryRecord five, six;
    uint16_t type = 0, v = 0;
    ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 0x8002, &modes, &type, &five.r), 0);
    ASSERT_EQ(ddd_QueryRecord(false, &ddd_, &cdd_, 0x8003, &colors, &type, &six.r), 0);
    EXPECT_EQ(ddd_GetListRecordFirstPair(five.r)->first, 100);
    EXPECT_EQ(ddd_GetListRecordSecondPair(five.r)->second, 400);
    // Entries and values are also counted from 1: entry 3 exists, 0 is refused with status 1, and
    // 4 is past the end with status 2.
    EXPECT_EQ(ddd_GetListRecordEntry(five.r, 3, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(ddd_GetListRecordValue(five.r, 2, &v), 0);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(ddd_GetListRecordEntry(five.r, 0, &v), 1);
    EXPECT_EQ(ddd_GetListRecordEntry(five.r, 4, &v), 2);
    EXPECT_EQ(ddd_GetListRecordValue(six.r, 3, &v), 2);
    EXPECT_EQ(ddd_GetListRecordWord(five.r, &v), 0);
    EXPECT_EQ(v, 600);
    EXPECT_EQ(ddd_GetListRecordWord(six.r, &v), 1);  // type 5 only
    uint8_t b = 0;
    // This byte is stored from level 512 on, so the expected 3 depends on the level of the sample
    // files.
    EXPECT_EQ(ddd_GetListRecordByte(five.r, &b), 0);
    EXPECT_EQ(b, 3);
}

TEST_F(DddQueryTest, FontAndTypedValueAccessors) {
    QueryRecord font, t22, item;
    // These records are read directly by type and key; the 0 after the key asks for the record
    // itself and not for one of its options.
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 11, 3, 0, &font.r), 0);
    ASSERT_EQ(ddd_ReadRecord(true, &ddd_, &cdd_, 22, 1, 0, &t22.r), 0);
    EXPECT_EQ(ddd_GetRecordName(font.r)->text, u"QZ Mincho");
    const DDD_STRING* s = nullptr;
    ASSERT_EQ(ddd_GetBinaryRecordEntry(font.r, 2, &s), 0);
    EXPECT_EQ(s->text, u"QZM-W5");
    EXPECT_EQ(ddd_GetBinaryRecordEntry(font.r, 3, &s), 2);
    EXPECT_EQ(ddd_GetBinaryRecordEntry(font.r, 0, &s), 1);
    uint16_t count = 0, size = 0, kind = 0;
    const void* value = nullptr;
    ASSERT_EQ(ddd_GetTypedValueCount(font.r, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(ddd_GetTypedValueEntry(font.r, 1, &size, &kind, &value), 0);
    EXPECT_EQ(kind, 3);
    // The kind decides how the value is read: two bytes for kind 3 here, four bytes for kind 1
    // below.
    EXPECT_EQ(*static_cast<const uint16_t*>(value), 12);
    ASSERT_EQ(ddd_GetTypedValueCount(t22.r, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(ddd_GetTypedValueEntry(t22.r, 2, &size, &kind, &value), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(*static_cast<const uint32_t*>(value), 1u);
    EXPECT_EQ(ddd_GetTypedValueEntry(t22.r, 3, &size, &kind, &value), 2);
    EXPECT_EQ(t22.as<DDD_TYPE22_RECORD>()->strings[1].text, u"Bin");
    uint16_t type = 0;
    ASSERT_EQ(ddd_QueryRecord(true, &ddd_, &cdd_, 8, nullptr, &type, &item.r), 0);
    EXPECT_EQ(ddd_GetTypedValueCount(item.r, &count), 1);
    EXPECT_EQ(ddd_GetBinaryRecordEntry(item.r, 1, &s), 1);
}

}  // namespace
