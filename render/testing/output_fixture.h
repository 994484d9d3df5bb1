// Fixture of the output encoding's colour, image and periphery code: the
// render job of RenderJobTest with a 600-dpi A4 page layout, the output state
// the render core makes for the record and the record's drawer over its
// encoder; Commands() gives the command bytes a piece of drawing writes (in
// hexadecimal, through a copy file).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/ddi_objects.h"
#include "render/host/output_state.h"
#include "render/testing/fake_render_core.h"

struct SURFOBJ;

namespace qztest {

// An engine bitmap whose rows (top row first) the test gives; stored
// bottom-up unless topDown.
class Surface {
  public:
    Surface(ULONG format, LONG width, const std::vector<std::vector<uint8_t>>& rows,
            bool topDown = false);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    SURFOBJ* get() const { return so_; }

  private:
    struct QzSurface* handle_;
    SURFOBJ* so_;
};

std::string Hex(const std::vector<uint8_t>& bytes);
std::string Hex(const uint8_t* bytes, size_t count);
// The bytes of a file of the test machine.
std::vector<uint8_t> ReadMachineFile(const std::u16string& windowsPath);

class OutputTest : public RenderJobTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string Commands(const std::function<void()>& draw);
    // The colour context made again from the current setting items (asserts success).
    void RemakeColourContext();

    RENDER_OUTPUT_STATE* state_ = nullptr;
};

}  // namespace qztest
