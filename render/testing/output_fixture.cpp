#include "render/testing/output_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/ddi_objects.h"
#include "platform/kernel/machine.h"
#include "render/encoder/encoder.h"

namespace qztest {

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return Hex(bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadMachineFile(const std::u16string& windowsPath) {
    std::ifstream in(qz::NativePath(windowsPath), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

Surface::Surface(ULONG format, LONG width, const std::vector<std::vector<uint8_t>>& rows,
                 bool topDown) {
    handle_ = EngCreateBitmap({width, static_cast<LONG>(rows.size())}, 0, format,
                              topDown ? BMF_TOPDOWN : 0, nullptr);
    so_ = EngLockSurface(handle_);
    for (size_t y = 0; y < rows.size(); ++y)
        std::memcpy(static_cast<uint8_t*>(so_->pvScan0) + static_cast<LONG>(y) * so_->lDelta,
                    rows[y].data(), rows[y].size());
}

Surface::~Surface() {
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
}

void OutputTest::SetUp() {
    RenderJobTest::SetUp();
    state_ = CreateOutputState();
    ASSERT_NE(state_, nullptr);
    pdev_.output = state_;
    front_ = std::make_unique<EncoderFront>(encoder_);
    state_->front = front_.get();
}

void OutputTest::TearDown() {
    pdev_.output = nullptr;
    FreeOutputState(state_);
    front_.reset();
    RenderJobTest::TearDown();
}

std::string OutputTest::Commands(const std::function<void()>& draw) {
    const std::u16string path = u"C:\\commands.bin";
    EXPECT_EQ(OpenCopyFile(encoder_, path, nullptr, 1), 0);
    draw();
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
    return Hex(ReadMachineFile(path));
}

}  // namespace qztest
