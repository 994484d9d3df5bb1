// Test double of the render core's services, and the render job fixture.
#include "render/testing/fake_render_core.h"

#include <cstdio>
#include <filesystem>

#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/modules/module_seams.h"
#include "platform/spooler/winspool.h"
#include "render/encoder/rxlib.h"

namespace qztest {

// An item in `unreadable` fails with 16 and leaves `*value` untouched, even if `settings` also
// holds it. An item in neither table succeeds and reads 0, so a test lists just the settings it
// cares about.
int FakeRenderCore::GetSettingItem(uint32_t item, int32_t* value) {
    if (unreadable.count(item)) return 16;
    auto it = settings.find(item);
    *value = it == settings.end() ? 0 : it->second;
    return 0;
}

// The lookups by feature return false and leave the output string as it was when the test has set
// no entry.
bool FakeRenderCore::GetFeatureDisplayName(const char* feature, std::u16string& name) {
    auto it = featureNames.find(feature);
    if (it == featureNames.end()) return false;
    name = it->second;
    return true;
}

bool FakeRenderCore::GetCurrentOptionDisplayName(const char* feature, std::u16string& name) {
    auto it = optionNames.find(feature);
    if (it == optionNames.end()) return false;
    name = it->second;
    return true;
}

bool FakeRenderCore::GetFeatureKeyword(const char* feature, const char* keyword,
                                       std::string& value) {
    auto it = keywords.find(std::string(feature) + "/" + keyword);
    if (it == keywords.end()) return false;
    value = it->second;
    return true;
}

bool FakeRenderCore::GetSettingItemText(uint32_t item, std::u16string& text) {
    auto it = texts.find(item);
    // A text item without an entry fails, unlike a number, which then reads as 0.
    if (unreadable.count(item) || it == texts.end()) return false;
    text = it->second;
    return true;
}

// Sends the bytes in pieces of at most 1,000,000 and notes each piece's size in `chunkSizes`;
// 2,500,000 bytes give 1,000,000, 1,000,000 and 500,000. `*written` stays 0 unless every piece is
// taken whole, even if earlier pieces have already reached the spooler.
BOOL FakeRenderCore::WritePrinterChunked(HANDLE printer, const BYTE* bytes, DWORD count,
                                         DWORD* written) {
    *written = 0;
    ++writeCalls;
    // The injected failure comes before the loop, so that call sends nothing and adds nothing to
    // `chunkSizes`, though it is counted in `writeCalls`.
    if (failWriteAt && writeCalls == failWriteAt) return FALSE;
    DWORD done = 0;
    // The test stands at the end of the loop, so a count of 0 still makes one WritePrinter call
    // and records a piece of size 0.
    do {
        const DWORD piece = std::min<DWORD>(count - done, 1000000);
        DWORD took = 0;
        chunkSizes.push_back(piece);
        if (!WritePrinter(printer, const_cast<BYTE*>(bytes + done), piece, &took) || took != piece)
            return FALSE;
        done += piece;
    } while (done < count);
    *written = done;
    return TRUE;
}

HANDLE FakeRenderCore::OpenRawPrintJob(HANDLE printer, std::u16string_view document) {
    // The job gets a handle of its own, opened by name, so it stays apart from the document the
    // fixture holds open on the caller's handle.
    std::u16string name = qz::PrinterNameOf(printer);
    HANDLE h = nullptr;
    if (name.empty() || !OpenPrinterW(name.data(), &h, nullptr)) return nullptr;
    // DOC_INFO_1W takes pointers to mutable, terminated strings, which a string view can't give;
    // these copies must live until StartDocPrinterW returns.
    std::u16string doc(document);
    std::u16string raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    // If either start fails, the new handle is closed here because the caller gets null and could
    // not close it. On success the caller owns the handle and ends it with CloseRawPrintJob or
    // AbortRawPrintJob.
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)) || !StartPagePrinter(h)) {
        ClosePrinter(h);
        return nullptr;
    }
    return h;
}

BOOL FakeRenderCore::CloseRawPrintJob(HANDLE job) {
    if (!job) return FALSE;
    // Each result goes into a variable first so that all three calls run; chained with &&
    // directly, a failed EndPagePrinter would leave the document open and the handle leaked.
    const BOOL page = EndPagePrinter(job);
    const BOOL doc = EndDocPrinter(job);
    const BOOL closed = ClosePrinter(job);
    return page && doc && closed;
}

BOOL FakeRenderCore::AbortRawPrintJob(HANDLE job) {
    if (!job) return FALSE;
    const BOOL aborted = AbortPrinter(job);
    // ClosePrinter stands on the left of && so that the handle is closed even when the abort
    // failed.
    return ClosePrinter(job) && aborted;
}

bool FakeRenderCore::CreateTempFileName(std::u16string& path, std::u16string_view prefix) {
    WCHAR dir[MAX_PATH], name[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, dir)) return false;
    const std::u16string p(prefix);
    // With 0 as the unique number, the Win32 call picks an unused name and creates the file
    // itself. `path` is changed only once this has succeeded.
    if (!GetTempFileNameW(dir, reinterpret_cast<LPCWSTR>(p.c_str()), 0, name)) return false;
    path = std::u16string(qz::WView(name));
    return true;
}

void FakeRenderCore::RegisterTempFileRecord(std::u16string_view path) {
    // The set keeps a path once however often it is registered, so a single unregister removes it.
    tempFiles.insert(std::u16string(path));
}
void FakeRenderCore::UnregisterTempFileRecord(std::u16string_view path) {
    tempFiles.erase(std::u16string(path));
}
void FakeRenderCore::CleanupStaleTempFiles() {}

std::u16string FakeRenderCore::GetDriverDirectory(HANDLE) {
    return std::u16string(qz::kDriverFolder);
}
std::u16string FakeRenderCore::GetModuleDirectory() {
    return std::u16string(qz::kDriverFolder);
}
std::u16string FakeRenderCore::GetModuleDllKeyword(int key) {
    auto it = dllNames.find(key);
    return it == dllNames.end() ? std::u16string() : it->second;
}
std::u16string FakeRenderCore::GetPrinterPortName(HANDLE) {
    return port;
}

// ---- fake library ----

std::string FakeBytes(const void* p, size_t n) {
    // 32-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^32 by
    // unsigned arithmetic. For n = 0 the loop is skipped and the result is "[0:811c9dc5]".
    uint32_t h = 2166136261u;
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%zu:%08x]", n, h);
    return buf;
}

// Must run before the library is loaded by name. The filesystem calls throw on failure, so a
// missing fake stops the test here and not at a later load.
void FakeHostLibrary::Install(const std::string& fileName) {
    const std::filesystem::path target = qz::NativePath(qz::kDriverFolder) / fileName;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(QZ_FAKES_DIR) / "hostlib" / "qzrxfake.so",
                               target, std::filesystem::copy_options::overwrite_existing);
}

FakeHostLibrary::FakeHostLibrary(const std::u16string& dllName) {
    const std::u16string path = std::u16string(qz::kDriverFolder) + dllName;
    module_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    // After a failed load `module_` stays null, which Loaded() reports; the other methods look up
    // exports through it, so a test checks Loaded() first.
    if (module_) Reset();
}

FakeHostLibrary::~FakeHostLibrary() {
    if (module_) FreeLibrary(module_);
}

namespace {
// F must match the export's real signature, since nothing checks it. A missing export gives null,
// which the callers test before calling.
template <typename F>
F Export(HMODULE m, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}
}  // namespace

std::string FakeHostLibrary::Log() const {
    auto f = Export<const char* (*)()>(module_, "QzFakeRx_Log");
    return f ? f() : std::string();
}
void FakeHostLibrary::Reset() {
    if (auto f = Export<void (*)()>(module_, "QzFakeRx_Reset")) f();
}
void FakeHostLibrary::FailCall(const char* name, int nth, int32_t result) {
    if (auto f = Export<void (*)(const char*, int, int32_t)>(module_, "QzFakeRx_FailCall"))
        f(name, nth, result);
}
std::vector<uint8_t> FakeHostLibrary::Record(const char* which) const {
    auto f = Export<const uint8_t* (*)(const char*, uint32_t*)>(module_, "QzFakeRx_Record");
    uint32_t n = 0;
    const uint8_t* p = f ? f(which, &n) : nullptr;
    // The bytes are copied out, so the result stays valid after the library reuses its buffer or
    // is unloaded.
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

// ---- fixture ----

void RenderJobTest::SetUp() {
    // The order matters: the base class sets up the machine, the package brings the printer that
    // OpenPrinterW looks for, and the encoder is opened on a handle that already has a document. A
    // failed ASSERT leaves only this function and TearDown still runs, hence its null checks.
    FreshMachineTest::SetUp();
    qz::InstallDriverPackage(WriteSamplePackage(dir_));
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    std::u16string doc = u"Render test", raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(jobId_, 0u);
    docOpen_ = true;
    encoder_ = CreateEncoder(&core_, nullptr);
    ASSERT_NE(encoder_, nullptr);
    pdev_.core = &core_;
    pdev_.encoder = encoder_;
    pdev_.printer = printer_;
    pdev_.documentName = doc;
    ASSERT_EQ(OpenEncoderOnHandle(encoder_, printer_), 0);
}

void RenderJobTest::TearDown() {
    if (encoder_) {
        // The library job ends while the encoder and the fixture's own library handle still exist;
        // the document and the printer handle go after them.
        EndRxJob(&pdev_);
        ReleaseEncoderTables(encoder_);
        DestroyEncoder(encoder_);
    }
    library_.reset();
    EndDocument();
    if (printer_) ClosePrinter(printer_);
    qz::ClearModuleTestSeams();
    FreshMachineTest::TearDown();
}

std::vector<BYTE> RenderJobTest::JobBytes() const {
    return qz::ReadJobData(jobId_);
}

// The flag makes a second call harmless: a test may end the document early, and TearDown calls
// this again.
void RenderJobTest::EndDocument() {
    if (docOpen_) EndDocPrinter(printer_);
    docOpen_ = false;
}

void RenderJobTest::StartLibrary() {
    FakeHostLibrary::Install("qzrxzd.so");
    core_.dllNames[12] = u"qzrx?S.dll";
    // The fixture's handle is made before StartRxJob because its constructor calls Reset, which
    // would otherwise run after the start had already made its calls.
    library_ = std::make_unique<FakeHostLibrary>(u"qzrxzd.dll");
    ASSERT_TRUE(library_->Loaded());
    ASSERT_EQ(StartRxJob(&pdev_), 0);
}

}  // namespace qztest
