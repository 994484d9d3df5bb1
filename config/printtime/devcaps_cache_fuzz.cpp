// Fuzz target: the stored capability answers, which anything the user runs
// can write (the user's key) and the printer's data holds for every user.
// Input: one byte (bits 0-1: the record size asked for, 2, 4, 8 or 64;
// bit 2: "Result" written as a number, else as raw bytes), then the values
// "Data", "Result", "UpdateTime" and "DevmodeFingerprint", each after a byte
// giving its size ("Data": two bytes). Both entries, the user's and the
// printer's, get them. The caller's buffer holds exactly the count the entry
// answered first, with guard bytes after it: nothing is written past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/printtime/devcaps_cache.h"
#include "framework/devmode/testing/devmode_fuzz_printer.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/printer_data.h"

namespace {

HANDLE printer = nullptr;
std::u16string userPath;

constexpr char kName[] = "DC_PAPERS";
constexpr BYTE kGuard = 0xA5;
constexpr size_t kGuards = 32;

struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    std::vector<BYTE> Take(size_t sizeBytes) {
        size_t size = 0;
        for (size_t i = 0; i < sizeBytes && at < end; ++i) size |= size_t{*at++} << (8 * i);
        size = std::min<size_t>(size, static_cast<size_t>(end - at));
        std::vector<BYTE> out(at, at + size);
        at += size;
        return out;
    }
};

// Reads an entry as DeviceCapabilities does: the count, then the records into
// a buffer of that many.
template <typename Read>
void ReadIntoGuardedBuffer(Read read, DWORD recordSize) {
    DWORD count = 0;
    if (!read(nullptr, &count)) return;
    const uint64_t bytes = uint64_t{count} * recordSize;
    if (bytes > (1u << 20)) return;
    std::vector<BYTE> buffer(bytes + kGuards, kGuard);
    DWORD again = 0;
    const bool copied = read(buffer.data(), &again);
    for (size_t i = bytes; i < buffer.size(); ++i)
        if (buffer[i] != kGuard) std::abort();
    if (copied && again != count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    printer = qztest::InstallDevmodeFuzzPrinter("devcaps-cache");
    if (!Qzpf::GetPrinterUserRegistryPath(printer, userPath) ||
        !Qzpf::EnsurePrinterUserKey(userPath, printer))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr DWORD kRecordSizes[] = {2, 4, 8, 64};
    const DWORD recordSize = kRecordSizes[data[0] & 3];
    const bool resultAsNumber = data[0] & 4;
    Reader in{data + 1, data + size};
    const std::vector<BYTE> values[] = {in.Take(2), in.Take(1), in.Take(1), in.Take(1)};
    const char16_t* const names[] = {u"Data", u"Result", u"UpdateTime", u"DevmodeFingerprint"};

    Qzpf::CDevCapsCache cache(printer, false);
    const std::u16string userEntry = cache.GetUserEntryPath(userPath, kName);
    const std::u16string printerEntry = cache.GetPrinterEntryPath(kName);
    Qzpf::CCurrentUserRegAccess user(userEntry);
    for (size_t i = 0; i < 4; ++i) {
        std::vector<BYTE> bytes = values[i];
        bytes.reserve(1);
        if (i == 1 && resultAsNumber) {
            DWORD number = 0;
            std::memcpy(&number, bytes.data(), std::min<size_t>(bytes.size(), sizeof number));
            user.WriteDword(names[i], number);
            Qzpf::SetPrinterDataDword(printer, printerEntry, names[i], number);
        } else {
            user.WriteBinary(names[i], bytes.data(), static_cast<DWORD>(bytes.size()));
            Qzpf::SetPrinterDataBytes(printer, printerEntry, names[i], bytes.data(),
                                      static_cast<DWORD>(bytes.size()));
        }
    }

    ReadIntoGuardedBuffer(
        [&](BYTE* buffer, DWORD* result) {
            return cache.ReadUserEntry(kName, buffer, recordSize, result);
        },
        recordSize);
    ReadIntoGuardedBuffer(
        [&](BYTE* buffer, DWORD* result) {
            return cache.ReadPrinterEntry(kName, buffer, recordSize, result);
        },
        recordSize);
    cache.IsShortTermFresh(kName, 1);
    cache.IsUserCopyCurrent(userPath, kName, true);
    cache.IsPrinterFormsStampCurrent();
    return 0;
}
