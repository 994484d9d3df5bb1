// Render registrations reach an installed document monitor through the
// shared job services' loader: the library receives the request with the job
// record right after it, and the request's token resolves the same record.
#include "render/jobinfo/dokvis_loader_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/jobheader/dokvis_client.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "testing/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Loads the fake library itself as well as letting the loader find it, so the test can reset and
// read the same module state that the loader's calls change.
class DokvisLoaderClientTest : public qztest::MachineTest {
  protected:
    void TearDown() override {
        // Null when a test never got as far as loading the fake.
        if (fake_) FreeLibrary(fake_);
        MachineTest::TearDown();
    }
    void Install() {
        const std::u16string folder = u"C:\\Program Files\\Varrix\\Dokvis\\";
        writeFile(folder + u"dokvis.exe", "MZ");
        // Stored with the .so ending, while the registry and LoadLibraryW below name VdmApi.dll;
        // the assertion on the handle shows that the .dll name finds this file.
        const fs::path target = native(folder + u"VdmApi.so");
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(QZ_FAKES_DIR) / "dokvis" / "qzvdmfake.so", target,
                      fs::copy_options::overwrite_existing);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varrix\\Corvexa\\Client\\Dokvis",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string program = folder + u"dokvis.exe", library = u"VdmApi.dll";
        // Registry sizes are in bytes and include the terminator: VdmApi.dll below has 10
        // characters, so (10 + 1) * 2 = 22.
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                       static_cast<DWORD>((program.size() + 1) * 2));
        RegSetValueExW(key, u"VdmApi", 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                       static_cast<DWORD>((library.size() + 1) * 2));
        RegCloseKey(key);
        fake_ = LoadLibraryW((folder + u"VdmApi.dll").c_str());
        ASSERT_TRUE(fake_);
        Call<void (*)()>("QzFakeVdm_Reset")();
    }
    // Returns the export as a pointer of type F without calling it, hence the second pair of
    // parentheses at the call sites. F must match the export's real signature, since the casts
    // check nothing.
    template <typename F>
    F Call(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(fake_, name)));
    }
    HMODULE fake_ = nullptr;
};

TEST_F(DokvisLoaderClientTest, TheDefaultClientIsTheLoader) {
    // Pins the default first, because the free functions used below take no client argument.
    ASSERT_EQ(GetDokvisClient(), DefaultDokvisClient());
    // Nothing installed: no session, and ending "no session" ends nothing.
    EXPECT_EQ(IsDokvisAvailable(), 0);
    Install();
    EXPECT_EQ(IsDokvisAvailable(), 1);

    DOKVIS_TEXTS texts;
    texts.portName = "IP_10.0.0.7";
    texts.printerName = "QZ Office";
    texts.documentName = "Plan.pdf";
    texts.userName = "ann";
    texts.output = "Tray 1";
    uintptr_t handle = 0;
    char id[64] = {};
    ASSERT_EQ(RegisterDokvisJob(&handle, id, 0, 1, 0, texts), DOKVIS_OK);
    EXPECT_STREQ(id, "C1.J7");
    const unsigned char* data = nullptr;
    const size_t size = Call<size_t (*)(const unsigned char**)>("QzFakeVdm_Data")(&data);
    // The 600-byte request plus the 812-byte job record give 1412, so the record's own offsets
    // start at 600.
    ASSERT_EQ(size, 1412u);
    uint32_t at596 = 0, detailSize = 0;
    std::memcpy(&at596, data + 596, 4);
    std::memcpy(&detailSize, data + 600, 4);
    EXPECT_NE(at596, 0u);
    EXPECT_EQ(detailSize, 812u);
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 276), "QZ Office");
    EXPECT_STREQ(reinterpret_cast<const char*>(data + 600 + 336), "Plan.pdf");
    EXPECT_EQ(ResolveDokvisJobRecord(at596), nullptr);  // released after the hand-over
    EXPECT_EQ(StartDokvisAndRelease(handle), DOKVIS_OK);
    // The availability check opens and ends session 1, so the registration runs in session 2: its
    // data is set before Exec, and the release ends it. The check made before Install is absent,
    // as no library was there to log it.
    EXPECT_EQ(std::string(Call<const char* (*)()>("QzFakeVdm_Log")()),
              "VdmInitializeDokvis(0)\nVdmUnInitializeDokvis(1)\nVdmInitializeDokvis(0)\n"
              "VdmCreateClientId\nVdmCreateJobId\nVdmSetVdmDataEx\nVdmExecDokvis\n"
              "VdmUnInitializeDokvis(2)\n");
    // Tokens are the shared job services': one table for both sides.
    const BYTE record[4] = {1, 2, 3, 4};
    // Four bytes are enough here because only the address is compared, never a full record read.
    const uint32_t token = RegisterDokvisJobRecord(record);
    EXPECT_EQ(Qzpf::ResolveDokvisRecord(token), record);
    ReleaseDokvisJobRecord(token);
    EXPECT_EQ(Qzpf::ResolveDokvisRecord(token), nullptr);
}

}  // namespace
