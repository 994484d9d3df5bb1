// The injection texts of a PostScript job as their QZDo blocks arrive: blocks
// built here byte by byte as the configuration plug-in sends them.
#include "platform/pscript/ps_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A block: continuation, version, kind, page, then the chunk and a 0 byte
// (`terminated` false: the block ends right after the chunk).
std::vector<BYTE> Block(DWORD continuation, WORD kind, WORD page, const std::string& chunk,
                        DWORD version = 0x00010000, bool terminated = true) {
    std::vector<BYTE> b;
    for (DWORD v : {continuation, version})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    for (WORD v : {kind, page})
        for (int i = 0; i < 2; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
    b.insert(b.end(), chunk.begin(), chunk.end());
    if (terminated) b.push_back(0);
    return b;
}

TEST(PsInjectionTexts, ReassemblesEachTextByKindAndPage) {
    struct Case {
        const char* what;
        std::vector<std::vector<BYTE>> blocks;
        std::vector<bool> taken;
        WORD kind, page;
        std::string text;
    } cases[] = {
        {"one block", {Block(0, 105, 0, "DrawWatermark")}, {true}, 105, 0, "DrawWatermark\r\n"},
        {"a text that ends its line keeps it", {Block(0, 17, 0, "a\r\n")}, {true}, 17, 0, "a\r\n"},
        {"a continuation appends",
         {Block(0, 102, 3, "gsave "), Block(1, 102, 3, "grestore")},
         {true, true},
         102,
         3,
         "gsave grestore\r\n"},
        {"the chunk ends at its first 0 byte",
         {Block(0, 105, 1, std::string("ab\0cd", 5))},
         {true},
         105,
         1,
         "ab\r\n"},
        {"a new first block replaces the text",
         {Block(0, 105, 0, "old"), Block(0, 105, 0, "new")},
         {true, true},
         105,
         0,
         "new\r\n"},
        {"a continuation of another page continues nothing",
         {Block(0, 105, 0, "a"), Block(1, 105, 1, "b")},
         {true, false},
         105,
         1,
         ""},
        {"a continuation with nothing begun", {Block(1, 105, 0, "a")}, {false}, 105, 0, ""},
        {"another version", {Block(0, 105, 0, "a", 0x00020000)}, {false}, 105, 0, ""},
        {"no 0 byte after the chunk",
         {Block(0, 105, 0, "a", 0x00010000, false)},
         {false},
         105,
         0,
         ""},
        {"only a head", {std::vector<BYTE>(12, 0)}, {false}, 0, 0, ""},
        {"an empty text", {Block(0, 102, 0, "")}, {true}, 102, 0, ""},
    };
    for (const Case& c : cases) {
        qz::pscript::PsInjectionTexts texts;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(texts.Take(c.blocks[i]), c.taken[i]) << c.what << ", block " << i;
        EXPECT_EQ(texts.Text(c.kind, c.page), c.text) << c.what;
        texts.Clear();
        EXPECT_EQ(texts.Text(c.kind, c.page), "") << c.what;
    }
}

TEST(PsInjectionTexts, AWholeBlockOfTheSenderIsTaken) {
    // The sender's block is 65548 bytes; a full chunk of 65535 bytes then
    // a 0 byte.
    std::vector<BYTE> block = Block(0, 17, 0, std::string(65535, 'x'));
    ASSERT_EQ(block.size(), 65548u);
    qz::pscript::PsInjectionTexts texts;
    ASSERT_TRUE(texts.Take(block));
    ASSERT_TRUE(texts.Take(Block(1, 17, 0, "y")));
    EXPECT_EQ(texts.Text(17, 0), std::string(65535, 'x') + "y\r\n");
}

}  // namespace
