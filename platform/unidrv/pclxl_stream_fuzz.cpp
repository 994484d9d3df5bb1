// Fuzzes the PCL XL job's reading of a plug-in's spool bytes: any bytes, cut
// anywhere into writes, give the same output as one write; the output is the
// input itself until a job enters PCL XL, and then holds the stream header
// and a stream the tests' reader takes whole. The first input bytes (when
// there are six) also choose the job's pages and their layout on sheets
// (a poster of 2 x 2 to 4 x 4 sheets among them, and 5, no poster) and the
// application's DEVMODE (copies, duplex, tray, orientation, page
// size in pixels, zero among them).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/unidrv/pclxl_stream.h"
#include "testing/pclxl_reader.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

struct Shape {
    qz::unidrv::PclXlLayout layout;
    int pages = 1;
    DEVMODEW devmode{};
    bool withDevmode = false;
    SIZEL pixels{4960, 7015};
};

Shape ShapeOf(const uint8_t* data, size_t size) {
    Shape shape;
    if (size < 6) return shape;
    static const int kPerSheet[] = {1, 2, 3, 4, 6, 9, 16, 0};
    static const char* kOrders[] = {"RightThenDown", "LeftThenDown", "DownThenRight",
                                    "DownThenLeft"};
    shape.layout.perSheet = kPerSheet[data[1] & 7];
    shape.layout.order = kOrders[(data[1] >> 3) & 3];
    shape.layout.booklet = data[1] & 0x20;
    shape.layout.reverse = data[1] & 0x40;
    shape.layout.repeatCopies = data[1] & 0x80;
    shape.pages = data[2] % 12;
    static const int kPoster[] = {1, 2, 3, 4, 5, 1, 1, 1};
    shape.layout.poster = kPoster[(data[2] / 12) & 7];
    shape.withDevmode = data[3] & 1;
    shape.devmode.dmCopies = static_cast<SHORT>(static_cast<int8_t>(data[4]));
    shape.devmode.dmDuplex = static_cast<SHORT>((data[3] >> 1) & 3);
    shape.devmode.dmOrientation = static_cast<SHORT>((data[3] >> 3) & 3);
    shape.devmode.dmDefaultSource = static_cast<SHORT>(data[5] < 8 ? data[5] : 250 + data[5] % 12);
    shape.devmode.dmPaperSize = static_cast<SHORT>(data[3] >> 5);
    if (data[5] & 0x80) shape.pixels = {data[4] % 3, data[2] % 5};
    return shape;
}

void Draw(qz::unidrv::PclXlJob& job, const Shape& shape) {
    job.SetLayout(shape.layout);
    job.StartDoc();
    for (int i = 0; i < shape.pages; ++i) {
        job.BeginPage(shape.withDevmode ? &shape.devmode : nullptr, 600, shape.pixels);
        BRUSHOBJ ink{};
        job.Rectangle(RECTL{10 * i, 10, 10 * i + 5, 20}, &ink);
        job.EndPage();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Shape shape = ShapeOf(data, size);
    qz::unidrv::PclXlJob whole;
    Draw(whole, shape);
    std::vector<BYTE> once;
    whole.Filter(data, size, once);
    whole.Finish(once);

    qz::unidrv::PclXlJob pieces;
    Draw(pieces, shape);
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
    // The pages of the shape in a job of plain PJL: a stream the reader
    // takes whole.
    qz::unidrv::PclXlJob plain;
    Draw(plain, shape);
    static const std::string_view kJob = "\x1B%-12345X@PJL ENTER LANGUAGE=PCLXL\n";
    std::vector<BYTE> stream;
    plain.Filter(reinterpret_cast<const BYTE*>(kJob.data()), kJob.size(), stream);
    plain.Finish(stream);
    const std::string_view text(reinterpret_cast<const char*>(stream.data()), stream.size());
    Require(text.size() > kJob.size() && qztest::ReadPclXl(text.substr(kJob.size())).ok);
    return 0;
}
