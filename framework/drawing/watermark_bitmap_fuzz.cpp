// Fuzz target: a watermark bitmap file (any bytes) read by the drawing layer:
// headers, palette and pixels through GetDIBits, then lightened, turned grey,
// resampled and drawn as PostScript. Whatever loads is a whole 24-bit picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/drawing/mini_gdi.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "testing/fuzz_work_dir.h"

// libFuzzer calls this once before the first input, so the machine root is set by the time an
// input writes its file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("wmbitmap");
    if (!dir.empty()) qz::SetMachineRoot(dir / "machine");
    return 0;
}

// Each input goes to the same path; CREATE_ALWAYS empties the file first, so no bytes of a longer
// earlier input remain behind a short one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char16_t* path = u"C:\\wm.bmp";
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);

    HDC hdc = CreateCompatibleDC(nullptr);
    qztest::FakeDeviceModelMgr settings;
    settings.options["PDLKind"] = "PS";
    DEVMODEW devmode{};
    devmode.dmPrintQuality = 300;
    Qzpf::XDriverOutput output;
    Qzpf::CPrintDC dc(hdc, &settings, &devmode);
    dc.SetOutput(&output);
    {
        // The inner block ends the life of the graphics and the bitmap before DeleteDC runs.
        Qzpf::CGraphics g(dc);
        Qzpf::CBitmap bitmap(path);
        // A file that does not load is an ordinary result; the checks apply after a successful
        // load, and abort() reports a broken one.
        if (bitmap.Load()) {
            Qzpf::XImage image;
            if (!bitmap.GetBits(&image) || !Qzpf::XImageComplete(image)) std::abort();
            if (image.header->biWidth != bitmap.Width()) std::abort();
            // The first byte gives densities of 0 to 255, so values above 100 are tried too.
            bitmap.Lighten(size > 0 ? data[0] : 50);
            bitmap.ConvertToGray();
            bitmap.Resample(0.37);
            // The picture must still be complete after three changes in place.
            if (!bitmap.GetBits(&image) || !Qzpf::XImageComplete(image)) std::abort();
            if (!g.DrawImage(bitmap, {0, 0, 40, 30})) std::abort();
        }
    }
    DeleteDC(hdc);
    return 0;
}
