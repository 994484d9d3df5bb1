// Fuzzes the PCL XL job's reading of a plug-in's spool bytes: any bytes, cut
// anywhere into writes, give the same output as one write; the output is the
// input itself until a job enters PCL XL, and then holds the stream header.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/unidrv/pclxl_stream.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qz::unidrv::PclXlJob whole;
    whole.StartDoc();
    whole.BeginPage(nullptr, 600, SIZEL{4960, 7015});
    whole.EndPage();
    std::vector<BYTE> once;
    whole.Filter(data, size, once);
    whole.Finish(once);

    qz::unidrv::PclXlJob pieces;
    pieces.StartDoc();
    pieces.BeginPage(nullptr, 600, SIZEL{4960, 7015});
    pieces.EndPage();
    std::vector<BYTE> split;
    const size_t cut = size ? data[0] % (size + 1) : 0;
    pieces.Filter(data, cut, split);
    pieces.Filter(data + cut, size - cut, split);
    pieces.Finish(split);
    Require(once == split);
    Require(whole.Entered() == pieces.Entered());
    if (!whole.Entered()) {
        Require(once.size() == size && std::equal(once.begin(), once.end(), data));
    } else {
        const std::string_view out(reinterpret_cast<const char*>(once.data()), once.size());
        Require(out.find(") HP-PCL XL;2;0") != std::string_view::npos);
    }
    return 0;
}
