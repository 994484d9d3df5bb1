/*
 * Checks the text store by writing it, parsing the text back and comparing: exact value bytes,
 * escapes in names, case-blind lookup, the serializer that keeps text, and refusal of malformed
 * input. Each test works on its own store, so they share no state. Several expectations pin the
 * written text or the exact error message, so a format change shows up here even when the round
 * trip still works.
 */
#include "platform/kernel/textstore.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes ints so that one list can mix character literals with values such as 0xFF without a
// narrowing error.
std::vector<BYTE> Bytes(std::initializer_list<int> b) {
    std::vector<BYTE> v;
    for (int x : b) v.push_back(static_cast<BYTE>(x));
    return v;
}

TEST(TextStore, EveryValueRoundTripsExactly) {
    qz::TextStore s;
    // k stays valid while later create calls add keys, because a parent holds its children through
    // unique_ptr.
    qz::StoreKey& k = s.create(u"Software\\Velmora\\Print Driver Data");
    const std::u16string tricky = std::u16string(u"quote\" back\\slash\ttab\nline ") +
                                  char16_t(0xD800) + u" lone, pair \U0001F600 \u00E9 [x] %41";
    // Indexed in step with the setValue calls below. The empty name is the default value, and the
    // last one puts the tricky text into a value name.
    const std::u16string names[] = {u"sz",         u"",          u"noNul",  u"odd",     u"multi",
                                    u"multiEmpty", u"multiHole", u"dw",     u"dwShort", u"qw",
                                    u"bin",        u"empty",     u"custom", tricky};
    const std::vector<std::u16string> list = {u"a", u"bc", tricky};
    k.setValue(names[0], REG_SZ, qz::StringValueBytes(tricky));
    k.setValue(names[1], REG_SZ, qz::StringValueBytes(u"default"));
    k.setValue(names[2], REG_SZ, Bytes({'a', 0, 'b', 0}));  // stored without its NUL
    k.setValue(names[3], REG_SZ, Bytes({'a', 0, 'b'}));
    k.setValue(names[4], REG_MULTI_SZ, qz::MultiStringValueBytes(list));
    k.setValue(names[5], REG_MULTI_SZ, qz::MultiStringValueBytes({}));
    k.setValue(names[6], REG_MULTI_SZ, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
    k.setValue(names[7], REG_DWORD, qz::DwordValueBytes(0xDEADBEEF));
    // Two bytes are not a full DWORD, so this has to go out as hex(type) and keep its length.
    k.setValue(names[8], REG_DWORD, Bytes({1, 2}));
    k.setValue(names[9], REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    k.setValue(names[10], REG_BINARY, Bytes({0, 0xFF, 0x10}));
    k.setValue(names[11], REG_BINARY, {});
    k.setValue(names[12], 0x12345678, Bytes({9}));
    k.setValue(names[13], REG_EXPAND_SZ, qz::StringValueBytes(u"%TMP%\\x"));
    // The backslash inside tricky splits it, so this makes three levels: the text before it, the
    // text after it, and child.
    s.create(tricky + u"\\child");
    // Stay holds no value, so it survives the round trip only if empty keys get a line of their
    // own.
    s.create(u"Empty\\Keys\\Stay");

    const std::string text = s.serialize();
    std::string error;
    auto back = qz::TextStore::parse(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->serialize(), text);
    const qz::StoreKey* k2 = back->find(u"SOFTWARE\\velmora\\print driver data");
    ASSERT_TRUE(k2);
    // An assertion, because the loop below indexes both lists. Comparing by position works since
    // values keep the order in which they were first set.
    ASSERT_EQ(k2->values().size(), k.values().size());
    for (size_t i = 0; i < k.values().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(k2->values()[i].name, k.values()[i].name);
        EXPECT_EQ(k2->values()[i].type, k.values()[i].type);
        EXPECT_EQ(k2->values()[i].data, k.values()[i].data);
    }
    EXPECT_TRUE(back->find(tricky + u"\\CHILD"));
    EXPECT_TRUE(back->find(u"empty\\keys\\stay"));
    // The usual values read as a person would expect.
    EXPECT_NE(text.find("@=sz:\"default\""), std::string::npos);
    EXPECT_NE(text.find("\"dw\"=dword:deadbeef"), std::string::npos);
    EXPECT_NE(text.find("\"multi\"=multi_sz:\"a\",\"bc\","), std::string::npos);
    EXPECT_NE(text.find("\"noNul\"=hex(1):61,00,62,00"), std::string::npos);
}

TEST(TextStore, NamesAreWrittenAsUtf8WithTheirEscapes) {
    // The bytes of a key's name and a value's name in the file, as a person reads them: ASCII as
    // it is, other characters in UTF-8, controls, lone surrogates and the marks escaped.
    const struct {
        std::u16string name;
        // The two forms differ in what they escape: percent signs and brackets in the key, quotes
        // in the value. Both escape U+007F, while U+0080 goes out as plain UTF-8 (C2 80).
        const char* asKey;
        const char* asValue;
    } cases[] = {
        {u"Plain ASCII ~!", "Plain ASCII ~!", "\"Plain ASCII ~!\""},
        {u"a%b[c]\"d", "a%0025b%005Bc%005D\"d", "\"a%b[c]\\\"d\""},
        {u"del\x7F", "del%007F", "\"del\\u007F\""},
        {u"tab\t", "tab%0009", "\"tab\\t\""},
        {u"c1\u0080", "c1\xC2\x80", "\"c1\xC2\x80\""},
        {u"caf\u00E9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {u"smile \U0001F600", "smile \xF0\x9F\x98\x80", "\"smile \xF0\x9F\x98\x80\""},
        {std::u16string(u"lone ") + char16_t(0xDC00), "lone %DC00", "\"lone \\uDC00\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asKey);
        qz::TextStore s;
        s.create(c.name).setValue(c.name, REG_DWORD, qz::DwordValueBytes(1));
        const std::string text = s.serialize();
        // The search text begins and ends with a line break, so both lines must match whole and
        // the value must directly follow its key.
        EXPECT_NE(text.find("\n[" + std::string(c.asKey) + "]\n" + c.asValue + "=dword:00000001\n"),
                  std::string::npos)
            << text;
    }
}

TEST(TextStore, KeysAndValuesCompareWithoutCase) {
    qz::TextStore s;
    s.create(u"A\\B").setValue(u"Name", REG_DWORD, qz::DwordValueBytes(1));
    // Reaches the key and value made above, so 2 replaces 1 in place and no second entry appears.
    s.create(u"a\\b").setValue(u"NAME", REG_DWORD, qz::DwordValueBytes(2));
    ASSERT_EQ(s.find(u"A")->children().size(), 1u);
    ASSERT_EQ(s.find(u"a\\B")->values().size(), 1u);
    EXPECT_EQ(s.find(u"A\\B")->values()[0].name, u"Name");  // first spelling kept
    EXPECT_EQ(s.find(u"A\\B")->value(u"name")->data, qz::DwordValueBytes(2));
    EXPECT_TRUE(s.remove(u"a\\b"));
    EXPECT_FALSE(s.find(u"A\\B"));
    EXPECT_FALSE(s.remove(u"A\\B"));
    // The empty path names the root, which can't be removed.
    EXPECT_FALSE(s.remove(u""));
}

TEST(TextStore, TheTextKeptBetweenWritesFollowsEveryChange) {
    // An owner that writes the store after each change gets, every time, the text the store
    // would be written as from nothing: each change reaches the key it touched and only that.
    qz::TextStore s;
    // The order of the steps matters: later ones look up keys that earlier ones made, and find
    // gives null without them. Each lambda looks its key up again instead of holding a pointer, as
    // a removed key is destroyed.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"keys made", [&] { s.create(u"Soft\\Vendor [1]\\Temp").setWritten(5); }},
        {"a value set",
         [&] {
             s.find(u"soft\\vendor [1]")->setValue(u"a", REG_SZ, Bytes({65, 0, 0, 0}));
         }},
        {"the value set anew",
         [&] { s.find(u"Soft\\Vendor [1]")->setValue(u"A", REG_DWORD, qz::DwordValueBytes(7)); }},
        {"a second value",
         [&] {
             s.find(u"Soft\\Vendor [1]")->setValue(u"b", REG_BINARY, Bytes({1, 2}));
         }},
        {"the first value removed", [&] { s.find(u"Soft\\Vendor [1]")->removeValue(u"a"); }},
        {"a key's time moved", [&] { s.find(u"Soft\\Vendor [1]\\Temp")->setWritten(9); }},
        {"a sibling made before it",
         [&] { s.create(u"Soft\\Alpha%").setValue({}, REG_DWORD, qz::DwordValueBytes(3)); }},
        {"a value on the root",
         [&] { s.root().setValue(u"top", REG_DWORD, qz::DwordValueBytes(1)); }},
        {"a key removed", [&] { s.remove(u"Soft\\Vendor [1]\\Temp"); }},
        {"a key made again below a kept one",
         [&] { s.create(u"Soft\\Vendor [1]\\Temp\\C:/x.tmp").setWritten(11); }},
        {"the root's value removed", [&] { s.root().removeValue(u"top"); }},
        {"a whole branch removed", [&] { s.remove(u"Soft\\Vendor [1]"); }},
    };
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        // Compared after each step, so a key whose kept text went stale is reported under the name
        // of the step that changed it.
        const std::string kept = s.serializeKeepingText();
        EXPECT_EQ(kept, s.serialize());
        // Twice without a change: the same text.
        EXPECT_EQ(s.serializeKeepingText(), kept);
    }
}

TEST(TextStore, MalformedTextIsRefusedWithTheLine) {
    std::string deep = "[";
    // Counting from 0 through kMaxDepth gives 513 components, one over the limit of 512.
    for (size_t i = 0; i <= qz::TextStore::kMaxDepth; ++i) deep += "k\\";
    deep += "]\n";
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Key\n", "line 1: key line without ']'"},
        {"[A]\n\"x\"=dword:123\n", "line 2: bad value data"},
        {"[A]\n\"x\"=hex:0\n", "line 2: bad value data"},
        {"[A]\n\"x\"=hex:00,\n", "line 2: bad value data"},
        {"[A]\n\"x=sz:\"a\"\n", "line 2: '=' expected"},
        {"[A]\n\"x\"=sz:\"a\\q\"\n", "line 2: bad value data"},
        {"[A]\n\"x\"=sz:\"a\\u12\"\n", "line 2: bad value data"},
        {"[A]\n\"x\"=multi_sz:\"a\",\n", "line 2: bad value data"},
        {"[A]\n\"x\"=multi_sz:\"\"\n", "line 2: bad value data"},
        {"[A]\n\"x\"=hex(fffffffff):00\n", "line 2: bad value data"},
        {"[A]\n\"x\"=what:00\n", "line 2: bad value data"},
        {"[A%12]\n", "line 1: bad key path"},
        {"[A[B]\n", "line 1: bad key path"},
        {"x=y\n", "line 1: bad value name"},
        {deep.c_str(), "line 1: key path too deep"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(qz::TextStore::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // CRLF, comments, a BOM and blank lines are fine.
    auto ok = qz::TextStore::parse("\xEF\xBB\xBF; c\r\n\r\n[A]\r\n@=dword:00000001\r\n");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->find(u"A")->value(u""));
}

}  // namespace
