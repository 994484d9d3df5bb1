// Fuzz target: the form file scanner of form registration over a file of
// the input's bytes. A found form's page data lies inside the file, after
// its language line; the copy reads exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/printtime/form_registration.h"
#include "testing/fuzz_work_dir.h"

namespace {
std::filesystem::path gFile;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path dir = qztest::MakeFuzzWorkDir("form-file");
    if (dir.empty()) std::abort();
    gFile = dir / "form.prn";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Qzpf::CQzFormFile form;
    if (!form.OpenForm(gFile.u16string(), Qzpf::CQzFile::kModeRead, u".prn")) std::abort();
    if (!form.ScanForm()) return 0;
    if (form.Kind() < 1 || form.Kind() > 3) std::abort();
    if (form.DataStart() > size || form.LastSeparator() >= size) std::abort();
    const uint64_t length = form.GetFormDataLength();
    if (form.DataStart() + length > size) std::abort();
    if (data[form.LastSeparator()] != 27) std::abort();
    if (!form.Seek(form.DataStart())) std::abort();
    uint64_t read = 0;
    uint8_t piece[512];
    while (DWORD got = form.Read(piece, sizeof piece)) read += got;
    if (read != size - form.DataStart()) std::abort();
    return 0;
}
