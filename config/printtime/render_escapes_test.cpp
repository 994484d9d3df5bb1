/*
 * Checks block cutting, the two-step fetches and the handshake escapes against a scripted render
 * side. The first test only computes on BuildQzdoBlocks; the others send real escapes on a printer
 * DC that an EscapeScript answers. The script also keeps the input of the escapes it receives, so
 * a test first makes its calls and then compares the recorded bytes.
 */
#include "config/printtime/render_escapes.h"

#include <gtest/gtest.h>

#include "config/printtime/testing/packet_reader.h"
#include "config/testing/config_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "testing/escape_sink.h"

namespace qztest {
namespace {

TEST(QzdoBlocks, ATextIsCutIntoFullChunksAndItsRemainder) {
    struct Case {
        size_t length;
        std::vector<DWORD> continuations;
        size_t lastChunk;
    };
    // 131070 is exactly 2 x 65535 and gives two full blocks without an empty third one, while
    // 131071 needs a third block for a single byte.
    const Case cases[] = {
        {0, {0}, 0},
        {1, {0}, 1},
        {65535, {0}, 65535},
        {65536, {0, 1}, 1},
        {131070, {0, 1}, 65535},
        {131071, {0, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        // 65535 leaves 15 modulo 26, so the second chunk starts with 'p' and not 'a'; swapped or
        // repeated chunks then show in the joined text.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        const auto blocks = Qzpf::BuildQzdoBlocks(102, 3, text);
        ASSERT_EQ(blocks.size(), c.continuations.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::vector<BYTE>& b = blocks[i];
            ASSERT_EQ(b.size(), Qzpf::kQzdoBlockSize);
            EXPECT_EQ(PacketWord(b, 0), c.continuations[i]);
            EXPECT_EQ(PacketWord(b, 4), 0x00010000u);
            EXPECT_EQ(b[8] | b[9] << 8, 102);
            EXPECT_EQ(b[10] | b[11] << 8, 3);
            // A block carries no chunk length, so the expected one follows from its place: each
            // block before the last holds a full chunk.
            const size_t chunk = i + 1 < blocks.size() ? Qzpf::kQzdoChunkSize : c.lastChunk;
            joined.append(reinterpret_cast<const char*>(b.data() + 12), chunk);
            // Every byte after the chunk is 0, so the chunk always ends in one.
            EXPECT_TRUE(
                std::all_of(b.begin() + 12 + chunk, b.end(), [](BYTE v) { return v == 0; }));
        }
        EXPECT_EQ(joined, text);
    }
}

class RenderEscapes : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        script_ = std::make_shared<EscapeScript>();
        // The sinks stand before the DC is created and go only after it is deleted, so they cover
        // its whole life.
        sinks_.emplace(script_);
        dc_ = CreateDCW(u"WINSPOOL", kConfigPrinter, nullptr, nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        DeleteDC(dc_);
        sinks_.reset();
        ConfigTest::TearDown();
    }
    std::shared_ptr<EscapeScript> script_;
    std::optional<ScopedEscapeSinks> sinks_;
    HDC dc_ = nullptr;
};

TEST_F(RenderEscapes, TheTwoStepFetchesTakeOnlyWholeAnswersOfTheirLeastSize) {
    struct Case {
        size_t size;
        bool taken;
    };
    // 219 and 220 lie on either side of the minimum of 220 passed below; a size equal to the
    // minimum is still taken.
    for (const Case& c : {Case{219, false}, Case{220, true}, Case{1200, true}}) {
        script_->renderDevmode.assign(c.size, 0x5A);
        EXPECT_EQ(Qzpf::FetchFromRender(dc_, Qzpf::kQzdmUnidrvDevmode, 220).size(),
                  c.taken ? c.size : 0u)
            << c.size;
    }
    // A second answer of another size than the first is refused.
    script_->override = [](int escape, std::span<const BYTE>, std::span<BYTE> out) {
        // The size request comes without an output buffer and hears 300; the fetch with a buffer
        // hears 299. Both are above the minimum of 1, so only the difference can make the result
        // empty.
        return escape == Qzpf::kEscapeQZDm ? std::optional<int>(out.empty() ? 300 : 299)
                                           : std::nullopt;
    };
    EXPECT_TRUE(Qzpf::FetchFromRender(dc_, Qzpf::kQzdmSettings, 1).empty());
    script_->override = nullptr;

    script_->markingData = {1, 2, 3};
    EXPECT_EQ(Qzpf::FetchRenderData(dc_, Qzpf::kEscapeMarkingData), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_TRUE(Qzpf::FetchRenderData(dc_, Qzpf::kEscapeRenderData).empty());
    const auto steps = script_->Inputs(Qzpf::kEscapeMarkingData);
    // One input for the size and one for the bytes: the 16-bit step number 0, then 1, low byte
    // first.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], (std::vector<BYTE>{0, 0}));
    EXPECT_EQ(steps[1], (std::vector<BYTE>{1, 0}));
}

TEST_F(RenderEscapes, HandshakeAndNameBlocksAreAsTheRenderSideReadsThem) {
    Qzpf::AnnounceToRender(dc_);
    EXPECT_EQ(Qzpf::AskRender(dc_, Qzpf::kQzdmAnnounced), 2u);
    EXPECT_TRUE(Qzpf::SendJobInfoFileName(dc_, u"ABCDEF012345"));
    // Only an answer above 0 counts as taken, so a scripted 0 has to come back as false.
    script_->nameAnswer = 0;
    EXPECT_FALSE(Qzpf::SendJobInfoFileName(dc_, u"x"));
    EXPECT_EQ(script_->Inputs(Qzpf::kEscapeQZDl).front(),
              (std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(script_->Inputs(Qzpf::kEscapeQZDm).front(),
              (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0}));
    // The refused name is recorded as well. Twelve characters and the NUL are 13 UTF-16 units,
    // thus 26 bytes with the NUL at 24 and 25.
    const auto names = script_->Inputs(Qzpf::kEscapeQZDn);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].size(), 26u);
    EXPECT_EQ(names[0][24], 0);
    EXPECT_EQ(names[0][25], 0);
    // An escape the render side does not answer leaves the answer word at 0.
    EXPECT_EQ(Qzpf::AskRender(dc_, 77), 0u);
}

}  // namespace
}  // namespace qztest
