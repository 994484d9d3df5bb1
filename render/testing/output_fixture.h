// Fixture of the output encoding's colour, image and periphery code: the
// render job of RenderJobTest with the record's output state and a drawing
// front over its encoder; Commands() gives the command bytes a piece of
// drawing writes (in hexadecimal, through a copy file).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/core/output_state.h"
#include "render/testing/encoder_front.h"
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

    RENDER_OUTPUT_STATE* state_ = nullptr;
    std::unique_ptr<EncoderFront> front_;
};

}  // namespace qztest
