// Test fixture of the settings-store tests: a fresh machine with the sample
// driver package installed as one printer, its description loaded through a
// description cache of the test's own, and readers of every place a store
// keeps values in (printer data, the per-user key, the document file, DEVMODE
// bytes).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/dqd_singleton.h"
#include "framework/devmode/private_devmode.h"
#include "framework/model/core_kind.h"
#include "framework/storage/current_user_reg.h"
#include "framework/storage/preservation_seams.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/text_convert.h"
#include "platform/gdi/devmode.h"
#include "platform/kernel/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf::storetest {

// Used both to install the package and to open the printer, so the two cannot drift apart.
inline constexpr char16_t kPrinter[] = u"QZ Store Printer";
// Unidrv core part of the DEVMODEs made here.
inline constexpr WORD kCorePart = 48;

// Base of the store tests. SetUp leaves an open printer in printer_ and its description in
// description_; the helpers below work on that printer, so they are of use only after SetUp has
// succeeded.
class StoreTest : public qztest::MachineTest {
  protected:
    // The order matters: the machine comes first, then the process-wide core kind and attribute
    // cache, then the package, since the printer can be opened only once it is installed. A failed
    // ASSERT leaves SetUp and skips the test body, but TearDown still runs, so it has to cope with
    // a half-built fixture.
    void SetUp() override {
        qztest::MachineTest::SetUp();
        SetProcessCoreKind(kCoreKindUnidrv);
        // Cleared here and again in TearDown, so attributes cached for one test's machine are not
        // seen by the next.
        ClearAttributeCache();
        qz::InstallDriverPackage(qztest::sourceDir() / "samples" / "qzsample", kPrinter);
        printer_ = Open(kPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
        cache_ = std::make_unique<CDQDSingleton>();
        description_ = cache_->GetDescription(printer_);
        ASSERT_NE(description_, nullptr);
    }

    // Undoes SetUp with the base class last, so handles are closed while the machine still exists.
    // printer_ is closed through opened_, and description_ must not be used once cache_ is reset.
    void TearDown() override {
        for (HANDLE h : opened_) ClosePrinter(h);
        cache_.reset();
        ClearAttributeCache();
        SetProcessCoreKind(kCoreKindNone);
        qztest::MachineTest::TearDown();
    }

    HANDLE Open(std::u16string_view name, DWORD access) {
        // OpenPrinterW takes a writable, NUL-terminated name, which a string_view does not
        // promise, hence the copy.
        std::u16string text(name);
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        if (!OpenPrinterW(text.data(), &h, &defaults)) return nullptr;
        // Only handles that opened are kept, and TearDown closes them. A test must not close one
        // itself, or it would be closed twice.
        opened_.push_back(h);
        return h;
    }

    // A whole Unidrv DEVMODE whose private block has `dataSize` bytes of data.
    static std::vector<BYTE> MakeDevmode(DWORD dataSize) {
        // The layout is the public DEVMODEW, 48 bytes of core part, then the private header and
        // its data. dmDriverExtra is a WORD, so 48 plus blockSize must stay within 65535 or the
        // cast drops the high bits.
        const DWORD blockSize = kPrivateDevmodeHeaderSize + dataSize;
        std::vector<BYTE> dm(sizeof(DEVMODEW) + kCorePart + blockSize, 0);
        auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
        pub->dmSize = sizeof(DEVMODEW);
        pub->dmDriverExtra = static_cast<WORD>(kCorePart + blockSize);
        // The core part carries its own size as a WORD at its byte 8; the rest of it stays zero.
        std::memcpy(dm.data() + sizeof(DEVMODEW) + 8, &kCorePart, 2);
        auto* block = reinterpret_cast<QzPrivateDevmode*>(dm.data() + sizeof(DEVMODEW) + kCorePart);
        InitPrivateDevmodeHeader(*block, blockSize);
        return dm;
    }
    // The span points into `dm` itself, so writes through it change the vector, and it is no
    // longer valid once the vector reallocates.
    static std::span<BYTE> PrivateBlock(std::vector<BYTE>& dm) {
        return FindPrivateDevmodeBytes(std::span<BYTE>(dm), kCoreUnidrv);
    }
    // UTF-16 text at a data-area offset of the DEVMODE's private block.
    static std::u16string DevmodeText(const std::vector<BYTE>& dm, DWORD offset) {
        std::u16string out;
        // Stops at the first zero unit or at the end of the buffer, so text without a terminator
        // is still read within bounds.
        for (size_t i = sizeof(DEVMODEW) + kCorePart + kPrivateDevmodeHeaderSize + offset;
             i + 1 < dm.size(); i += 2) {
            // Low byte first: 0x41, 0x00 gives U+0041, "A". Joining bytes also avoids reading
            // through a misaligned char16_t pointer.
            const char16_t c = static_cast<char16_t>(dm[i] | (dm[i + 1] << 8));
            if (!c) break;
            out += c;
        }
        return out;
    }

    // REG_SZ under "PrinterDriverData\<subKey>"; "<none>" when absent.
    std::string PrinterString(std::u16string_view subKey, std::u16string_view name) {
        std::u16string key = u"PrinterDriverData";
        if (!subKey.empty()) key += u"\\" + std::u16string(subKey);
        std::vector<BYTE> data;
        DWORD type = 0;
        if (!PrinterBytes(key, name, data, &type) || type != REG_SZ) return "<none>";
        return WideToUtf8(Units(data));
    }
    bool PrinterBytes(std::u16string_view key, std::u16string_view name, std::vector<BYTE>& data,
                      DWORD* type = nullptr) {
        const std::u16string k(key), n(name);
        DWORD t = 0, needed = 0;
        // The first call has no buffer and only asks for the size. ERROR_MORE_DATA is the usual
        // answer; ERROR_SUCCESS also passes, so an empty value gives true with empty data. `type`
        // is written only when the result is true.
        DWORD rc = GetPrinterDataExW(printer_, k.c_str(), n.c_str(), &t, nullptr, 0, &needed);
        if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return false;
        data.assign(needed, 0);
        if (needed && GetPrinterDataExW(printer_, k.c_str(), n.c_str(), &t, data.data(), needed,
                                        &needed) != ERROR_SUCCESS)
            return false;
        if (type) *type = t;
        return true;
    }
    void SetPrinterString(std::u16string_view subKey, std::u16string_view name,
                          std::u16string_view text) {
        std::u16string key = u"PrinterDriverData";
        if (!subKey.empty()) key += u"\\" + std::u16string(subKey);
        const std::u16string n(name);
        std::u16string t(text);
        // The length is size * 2 bytes without the terminator, so "P" is stored as two bytes. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(
            SetPrinterDataExW(printer_, key.c_str(), n.c_str(), REG_SZ,
                              reinterpret_cast<LPBYTE>(t.data()), static_cast<DWORD>(t.size() * 2)),
            ERROR_SUCCESS);
    }
    // Takes the full key, unlike SetPrinterString, which puts "PrinterDriverData" in front itself.
    // The bytes come by value because the call wants a writable pointer.
    void SetPrinterBytes(std::u16string_view key, std::u16string_view name, DWORD type,
                         std::vector<BYTE> bytes) {
        const std::u16string k(key), n(name);
        ASSERT_EQ(SetPrinterDataExW(printer_, k.c_str(), n.c_str(), type, bytes.data(),
                                    static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    std::u16string UserKey() {
        std::u16string path;
        EXPECT_TRUE(GetPrinterUserRegistryPath(printer_, path));
        return path;
    }
    // REG_SZ below the per-user printer key; "<none>" when absent.
    std::string UserString(std::u16string_view subKey, std::u16string_view name) {
        std::u16string text;
        CCurrentUserRegAccess access(UserKey() + u"\\" + std::u16string(subKey));
        if (!access.ReadString(name, text)) return "<none>";
        return WideToUtf8(text);
    }

    // Ends at the first zero unit, which drops a stored terminator, and ignores an odd last byte.
    static std::u16string Units(const std::vector<BYTE>& data) {
        std::u16string out;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            if (!c) break;
            out += c;
        }
        return out;
    }
    // Works on its own copy, and the one XOR serves both ways, so it can also scramble.
    static std::vector<BYTE> Unscramble(std::vector<BYTE> bytes) {
        for (BYTE& b : bytes) b ^= kPackageObfuscationMask;
        return bytes;
    }

    HANDLE printer_ = nullptr;
    std::unique_ptr<CDQDSingleton> cache_;
    // Comes from cache_ and is not deleted here; it is usable only as long as cache_ lives.
    CDeviceDescription_PlugIn_bin* description_ = nullptr;

  private:
    std::vector<HANDLE> opened_;
};

}  // namespace Qzpf::storetest
