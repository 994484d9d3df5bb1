/*
 * Wraps the spooler's printer data calls for the driver's own values. Most functions take a
 * sub-key and name as views, build the full key with KeyFor and pass NUL-terminated copies on; the
 * two driver data functions work directly on the root key with C strings. Reads of variable length
 * ask for the size first and fetch the data in a second call, so the value can change in between
 * and the second result is checked as well. No state is kept between calls.
 */
#include "framework/util/printer_data.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/spooler/winspool.h"

namespace Qzpf {

namespace {

constexpr char16_t kDriverDataKey[] = u"PrinterDriverData";
// Texts that fit are read without allocating.
constexpr DWORD kLocalTextBytes = 2048;

// An empty sub-key gives the root key itself, "NonDev" gives "PrinterDriverData\NonDev". A sub-key
// may hold several levels, as it is appended unchanged.
std::u16string KeyFor(std::u16string_view subKey) {
    std::u16string key = kDriverDataKey;
    if (!subKey.empty()) {
        key += u'\\';
        key += subKey;
    }
    return key;
}

DWORD SetValue(HANDLE printer, std::u16string_view subKey, std::u16string_view name, DWORD type,
               const void* data, DWORD size) {
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    // The call takes a non-const pointer but only reads from it.
    return SetPrinterDataExW(printer, key.c_str(), value.c_str(), type,
                             static_cast<LPBYTE>(const_cast<void*>(data)), size);
}

}  // namespace

// `out` is cleared first, so after a failure it is empty and does not keep the caller's old text.
bool GetPrinterDataString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          std::u16string& out) {
    out.clear();
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD query =
        GetPrinterDataExW(printer, key.c_str(), value.c_str(), &type, nullptr, 0, &needed);
    if ((query != ERROR_MORE_DATA && query != ERROR_SUCCESS) || type != REG_SZ) return false;
    // A value of zero bytes makes the size query succeed outright; it counts as an empty text and
    // needs no second call.
    if (needed == 0) return query == ERROR_SUCCESS;

    // Room for the value and a terminating NUL even when it was stored without one.
    const size_t units = needed / 2 + 1;
    WCHAR local[kLocalTextBytes / 2];
    std::unique_ptr<WCHAR[]> allocated;
    WCHAR* buffer = local;
    // The local array holds 1024 units. A stored text of 1022 characters and its NUL needs exactly
    // 1024 with the spare unit; one character more goes to the heap.
    if (units > kLocalTextBytes / 2) {
        allocated.reset(new (std::nothrow) WCHAR[units]);
        if (!allocated) return false;
        buffer = allocated.get();
    }
    std::memset(buffer, 0, units * sizeof(WCHAR));
    DWORD read = 0;
    // Only `needed` bytes are offered, which keeps the spare unit out of the spooler's reach. A
    // value that has grown since the query fails here, and the type is tested again because it may
    // have changed too.
    if (GetPrinterDataExW(printer, key.c_str(), value.c_str(), &type,
                          reinterpret_cast<LPBYTE>(buffer), needed, &read) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // With an odd byte count the last stored byte falls into this unit: 3 bytes give 2 units, and
    // the third byte is the low half of the second. Clearing it drops the half character and ends
    // the text.
    buffer[units - 1] = 0;
    out = buffer;
    return true;
}

bool GetPrinterDataDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         DWORD& out) {
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    DWORD type = 0;
    DWORD needed = 0;
    DWORD data = 0;
    // `data` starts at 0, so a shorter value leaves the upper bytes zero: the bytes 34 12 read as
    // 0x1234. A value longer than 4 bytes does not fit and fails, with `out` untouched.
    if (GetPrinterDataExW(printer, key.c_str(), value.c_str(), &type,
                          reinterpret_cast<LPBYTE>(&data), sizeof data, &needed) != ERROR_SUCCESS)
        return false;
    out = data;
    return true;
}

bool GetPrinterDataBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          DWORD* size, BYTE* buffer) {
    if (size == nullptr) return false;
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    DWORD type = 0;
    DWORD needed = 0;
    const DWORD query =
        GetPrinterDataExW(printer, key.c_str(), value.c_str(), &type, nullptr, 0, &needed);
    // An empty value answers the size query with ERROR_SUCCESS, so it is refused here like a
    // missing one, and `*size` stays as it was.
    if (query != ERROR_MORE_DATA || needed == 0 || type != REG_BINARY) return false;
    if (*size < needed) {
        *size = needed;
        return false;
    }
    // Tested only after the size, so a caller can pass a null buffer with `*size` 0 to learn how
    // much room is needed.
    if (buffer == nullptr) return false;
    DWORD read = 0;
    if (GetPrinterDataExW(printer, key.c_str(), value.c_str(), &type, buffer, *size, &read) !=
        ERROR_SUCCESS)
        return false;
    *size = read;
    return true;
}

bool SetPrinterDataString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          std::u16string_view text) {
    const std::u16string terminated(text);
    // The terminating NUL is stored and counted: "T2" takes 6 bytes.
    const size_t bytes = (terminated.size() + 1) * sizeof(WCHAR);
    if (bytes > UINT32_MAX) return false;
    return SetValue(printer, subKey, name, REG_SZ, terminated.c_str(), static_cast<DWORD>(bytes)) ==
           ERROR_SUCCESS;
}

bool SetPrinterDataMultiString(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                               const std::vector<std::u16string>& texts) {
    std::u16string block;
    for (const std::u16string& text : texts) {
        block += text;
        block.push_back(u'\0');
    }
    // "a" and "bc" make a block of 6 units, 12 bytes; an empty list leaves just this one NUL.
    block.push_back(u'\0');
    const size_t bytes = block.size() * sizeof(WCHAR);
    if (bytes > UINT32_MAX) return false;
    return SetValue(printer, subKey, name, REG_MULTI_SZ, block.data(), static_cast<DWORD>(bytes)) ==
           ERROR_SUCCESS;
}

bool SetPrinterDataDword(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         DWORD value) {
    return SetValue(printer, subKey, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
}

bool SetPrinterDataBinary(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                          const std::vector<BYTE>& bytes) {
    if (bytes.size() > UINT32_MAX) return false;
    return SetValue(printer, subKey, name, REG_BINARY, bytes.data(),
                    static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool SetPrinterDataBytes(HANDLE printer, std::u16string_view subKey, std::u16string_view name,
                         const BYTE* data, DWORD size) {
    if (name.empty() || data == nullptr || size == 0) return false;
    return SetValue(printer, subKey, name, REG_BINARY, data, size) == ERROR_SUCCESS;
}

bool DeletePrinterDataValue(HANDLE printer, std::u16string_view subKey, std::u16string_view name) {
    if (name.empty()) return false;
    const std::u16string key = KeyFor(subKey);
    const std::u16string value(name);
    return DeletePrinterDataExW(printer, key.c_str(), value.c_str()) == ERROR_SUCCESS;
}

BYTE* GetDriverDataAlloc(HANDLE printer, LPCWSTR name, DWORD* size) {
    if (name == nullptr || size == nullptr) return nullptr;
    DWORD type = 0;
    DWORD needed = 0;
    // The type is fetched but not compared, so a value of another type is returned as raw bytes
    // too. `*size` is written only once the data has been read.
    if (GetPrinterDataExW(printer, kDriverDataKey, name, &type, nullptr, 0, &needed) !=
            ERROR_MORE_DATA ||
        needed == 0)
        return nullptr;
    // The smart pointer frees the buffer if the second read fails; only the final release hands it
    // to the caller.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
    if (!buffer) return nullptr;
    DWORD read = 0;
    if (GetPrinterDataExW(printer, kDriverDataKey, name, &type, buffer.get(), needed, &read) !=
        ERROR_SUCCESS)
        return nullptr;
    *size = read;
    return buffer.release();
}

bool SetDriverDataBinary(HANDLE printer, LPCWSTR name, const BYTE* data, DWORD size) {
    if (name == nullptr || data == nullptr || size == 0) return false;
    return SetPrinterDataExW(printer, kDriverDataKey, name, REG_BINARY, const_cast<LPBYTE>(data),
                             size) == ERROR_SUCCESS;
}

}  // namespace Qzpf
