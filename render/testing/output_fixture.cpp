/*
 * Adds an A4 page layout, an output state and a drawer to the render job fixture, and turns what a
 * test draws into readable hex. Commands sends the encoder's output to a copy file while the
 * test's callback runs, then reads that file back. Surface supplies bitmaps with known rows as
 * drawing sources.
 */
#include "render/testing/output_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/ddi_objects.h"
#include "platform/kernel/machine.h"
#include "render/colour/colour_convert.h"
#include "render/device/output_state_setup.h"
#include "render/drawing/drawer.h"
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
    // A file that can't be opened yields an empty vector, not an error.
    std::ifstream in(qz::NativePath(windowsPath), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Rows are given from the top down for either orientation. A row may be shorter than the scan line
// but must not be longer, as it is copied whole.
Surface::Surface(ULONG format, LONG width, const std::vector<std::vector<uint8_t>>& rows,
                 bool topDown) {
    handle_ = EngCreateBitmap({width, static_cast<LONG>(rows.size())}, 0, format,
                              topDown ? BMF_TOPDOWN : 0, nullptr);
    so_ = EngLockSurface(handle_);
    // lDelta is negative in a bottom-up bitmap, where pvScan0 points at the top line near the end
    // of the buffer, so y is made signed before the multiplication.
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
    // A4 at 600 dpi with 5 mm margins, portrait, one page a sheet.
    PAGE_LAYOUT& l = pdev_.pageLayout;
    l.resolutionX = l.resolutionY = 600;
    // Lengths are in tenths of a millimetre: 2100 less two margins of 50 leaves 2000 printable.
    for (PAPER_BLOCK* p : {&l.surfacePaper, &l.devicePaper}) {
        p->paperCode = 9;
        p->width = 2100;
        p->height = 2970;
        p->left = p->top = 50;
        p->printableWidth = 2000;
        p->printableHeight = 2870;
        p->marginLeft = p->marginRight = p->marginTop = p->marginBottom = 50;
    }
    state_ = CreateOutputState(&pdev_);
    ASSERT_NE(state_, nullptr);
    // The device record gets the output state before the drawer is created from that same record.
    pdev_.output = state_;
    pdev_.drawing.drawer = CreateDrawer(&pdev_, 0);
    ASSERT_NE(pdev_.drawing.drawer, nullptr);
}

void OutputTest::TearDown() {
    // The record's pointer is cleared before the state is freed, so the rest of the teardown can't
    // reach it through `pdev_`.
    pdev_.output = nullptr;
    FreeOutputState(state_);
    DestroyDrawer(pdev_.drawing.drawer);
    pdev_.drawing.drawer = nullptr;
    RenderJobTest::TearDown();
}

void OutputTest::RemakeColourContext() {
    FreeImageModule(state_->colour);
    // Cleared so that no freed pointer stands in the state while the new context is being made.
    state_->colour = nullptr;
    ASSERT_EQ(CreateColourContext(&state_->colour, &pdev_, nullptr, nullptr), 0);
}

std::string OutputTest::Commands(const std::function<void()>& draw) {
    const std::u16string path = u"C:\\commands.bin";
    // EXPECT is used because ASSERT can't return from a function with a result. The file is read
    // only after closing, when all the commands have been written out.
    EXPECT_EQ(OpenCopyFile(encoder_, path, nullptr, 1), 0);
    draw();
    EXPECT_EQ(CloseCopyFile(encoder_, nullptr), 0);
    return Hex(ReadMachineFile(path));
}

}  // namespace qztest
