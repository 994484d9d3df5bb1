/*
 * Creates random UUIDs and converts them to and from the 36-character text with hyphens. Both text
 * writers format through UuidText and hand out LocalAlloc memory, which the caller gives back with
 * the matching RpcStringFree call. The parser accepts hex digits of either case. Errors come back
 * as the returned status, and an output is not written when a call fails.
 */
#include <cstring>
#include <random>
#include <string>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

namespace {

template <typename T>
T Fail(DWORD err, T result) {
    SetLastError(err);
    return result;
}

}  // namespace

RPC_STATUS WINAPI UuidCreate(UUID* uuid) {
    if (!uuid) return ERROR_INVALID_PARAMETER;
    // Each thread seeds its own generator on its first call, so drawing numbers needs no lock.
    thread_local std::mt19937_64 rng{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    uint64_t a = rng(), b = rng();
    uuid->Data1 = static_cast<uint32_t>(a);
    uuid->Data2 = static_cast<uint16_t>(a >> 32);
    // The top four bits become 4, the version of a random UUID: 0xABCD turns into 0x4BCD.
    uuid->Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) uuid->Data4[i] = static_cast<uint8_t>(b >> (8 * i));
    // The top two bits become 10, the standard variant, so the first byte lies between 0x80 and
    // 0xBF. With the version this leaves 122 random bits.
    uuid->Data4[0] = static_cast<uint8_t>((uuid->Data4[0] & 0x3F) | 0x80);
    return RPC_S_OK;
}

namespace {

std::string UuidText(const UUID& u) {
    char buf[40];
    // The text takes 36 characters and a terminator, which fit in the 40 bytes.
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", u.Data1,
                  u.Data2, u.Data3, u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3], u.Data4[4],
                  u.Data4[5], u.Data4[6], u.Data4[7]);
    return buf;
}

}  // namespace

RPC_STATUS WINAPI UuidToStringW(const UUID* uuid, RPC_WSTR* out) {
    if (!uuid || !out) return ERROR_INVALID_PARAMETER;
    const std::u16string text = qz::ToUtf16(UuidText(*uuid));
    // 37 units of two bytes each, the terminator included: 74 bytes.
    auto* p = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
    if (!p) return RPC_S_OUT_OF_MEMORY;
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    *out = p;
    return RPC_S_OK;
}

RPC_STATUS WINAPI UuidToStringA(const UUID* uuid, RPC_CSTR* out) {
    if (!uuid || !out) return ERROR_INVALID_PARAMETER;
    const std::string text = UuidText(*uuid);
    auto* p = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, text.size() + 1));
    if (!p) return RPC_S_OUT_OF_MEMORY;
    std::memcpy(p, text.c_str(), text.size() + 1);
    *out = p;
    return RPC_S_OK;
}

// A null string yields the all-zero UUID and counts as success. Other text must be 36 units long,
// without braces, and is parsed into a local buffer first so that a bad digit leaves uuid
// untouched.
RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID* uuid) {
    if (!uuid) return ERROR_INVALID_PARAMETER;
    if (!text) {
        std::memset(uuid, 0, sizeof *uuid);
        return RPC_S_OK;
    }
    const std::u16string_view t = qz::WView(text);
    if (t.size() != 36) return RPC_S_INVALID_STRING_UUID;
    uint8_t bytes[16];
    size_t k = 0;
    // A hyphen advances i by one and a digit pair by two. The groups have 8, 4, 4, 4 and 12
    // digits, all even, so no pair straddles a hyphen or runs past the end, and the 32 digits fill
    // bytes exactly.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != u'-') return RPC_S_INVALID_STRING_UUID;
            ++i;
            continue;
        }
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char16_t c = t[i + j];
            int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : -1;
            if (d < 0) return RPC_S_INVALID_STRING_UUID;
            v = v * 16 + d;
        }
        bytes[k++] = static_cast<uint8_t>(v);
        i += 2;
    }
    // The text puts the high byte first; shifting makes the result independent of the host's byte
    // order: f2 a5 ae c9 becomes 0xF2A5AEC9.
    uuid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                  (uint32_t(bytes[2]) << 8) | bytes[3];
    uuid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    uuid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(uuid->Data4, bytes + 8, 8);
    return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR* s) {
    // A null s is accepted. Clearing the caller's pointer keeps it from referring to freed memory.
    if (s) {
        LocalFree(*s);
        *s = nullptr;
    }
    return RPC_S_OK;
}

RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* s) {
    if (s) {
        LocalFree(*s);
        *s = nullptr;
    }
    return RPC_S_OK;
}
