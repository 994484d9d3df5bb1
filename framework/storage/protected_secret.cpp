/*
 * Turns a typed text into a salted SHA-256 string and checks later texts against such a string.
 * ProtectSecret draws a random salt and ProtectSecretWithSalt decodes a given one; both end in
 * Protect, which hashes and joins prefix, salt and hash. MatchesProtectedSecret cuts the salt out
 * of the stored string, protects the typed text with it and compares the two strings. Failures
 * travel up as false or an empty string.
 */
#include "framework/storage/protected_secret.h"

#include <array>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/wincrypt.h"

namespace Qzpf {
namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string Hex(const BYTE* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// Upper case is refused, so a byte has just one spelling and two forms can be compared as text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// High digit first: "a3" gives 10 * 16 + 3 = 163. A bad digit stops the loop with earlier bytes
// already written, so use the output only on true.
bool FromHex(std::string_view text, BYTE* bytes, size_t count) {
    if (text.size() != count * 2) return false;
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<BYTE>(high * 16 + low);
    }
    return true;
}

// A verification context for the lifetime of one call.
class Provider {
  public:
    Provider() {
        if (!CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            handle_ = 0;
    }
    ~Provider() {
        if (handle_) CryptReleaseContext(handle_, 0);
    }
    // A copy would release the same handle twice.
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    HCRYPTPROV Get() const { return handle_; }

  private:
    HCRYPTPROV handle_ = 0;
};

// SHA-256 of the salt and the text's UTF-16LE bytes.
bool HashSecret(std::u16string_view secret, const BYTE* salt, std::array<BYTE, kHashBytes>& value) {
    Provider provider;
    HCRYPTHASH hash = 0;
    if (!provider.Get() || !CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, &hash))
        return false;
    // Low byte first, whatever the machine's own order: u"a" (0x0061) becomes 61 00.
    std::vector<BYTE> bytes;
    bytes.reserve(secret.size() * 2);
    for (char16_t unit : secret) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    // Goes in as the room in value and comes back as the bytes written, hence the check against
    // kHashBytes.
    DWORD size = kHashBytes;
    const bool done = CryptHashData(hash, salt, kSaltBytes, 0) &&
                      CryptHashData(hash, bytes.data(), static_cast<DWORD>(bytes.size()), 0) &&
                      CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0) &&
                      size == kHashBytes;
    // Reached after a failed step too, and before provider's destructor releases the context the
    // hash was made in.
    CryptDestroyHash(hash);
    return done;
}

std::string Protect(std::u16string_view secret, const BYTE* salt) {
    std::array<BYTE, kHashBytes> value{};
    if (!HashSecret(secret, salt, value)) return {};
    return std::string(kProtectedSecretPrefix) + Hex(salt, kSaltBytes) + "$" +
           Hex(value.data(), value.size());
}

// Every byte looked at, so the time taken does not tell where they differ.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::string ProtectSecret(std::u16string_view secret) {
    if (secret.empty()) return {};
    Provider provider;
    BYTE salt[kSaltBytes] = {};
    // Without random bytes the salt would stay all zero, so nothing is protected then.
    if (!provider.Get() || !CryptGenRandom(provider.Get(), kSaltBytes, salt)) return {};
    return Protect(secret, salt);
}

std::string ProtectSecretWithSalt(std::u16string_view secret, std::string_view saltHex) {
    BYTE salt[kSaltBytes] = {};
    if (!FromHex(saltHex, salt, kSaltBytes)) return {};
    return Protect(secret, salt);
}

bool IsProtectedSecret(std::string_view stored) {
    if (stored.substr(0, kProtectedSecretPrefix.size()) != kProtectedSecretPrefix) return false;
    std::string_view rest = stored.substr(kProtectedSecretPrefix.size());
    BYTE salt[kSaltBytes] = {}, value[kHashBytes] = {};
    // The length, 32 + 1 + 64 = 97, is tested first; that keeps the index and both cuts in range.
    return rest.size() == kSaltBytes * 2 + 1 + kHashBytes * 2 && rest[kSaltBytes * 2] == '$' &&
           FromHex(rest.substr(0, kSaltBytes * 2), salt, kSaltBytes) &&
           FromHex(rest.substr(kSaltBytes * 2 + 1), value, kHashBytes);
}

bool MatchesProtectedSecret(std::u16string_view typed, std::string_view stored) {
    if (stored.empty()) return typed.empty();
    if (typed.empty()) return false;
    std::string protectedForm(stored);
    // A clear stored value gets a new salt on each call; the typed text is then hashed with that
    // same salt.
    if (!IsProtectedSecret(stored)) {
        protectedForm = ProtectSecret(qz::ToUtf16(stored));
        if (protectedForm.empty()) return false;
    }
    // The 32 digits after the 7-character prefix. The view points into protectedForm, which must
    // stay unchanged while it is used.
    const std::string_view salt =
        std::string_view(protectedForm).substr(kProtectedSecretPrefix.size(), kSaltBytes * 2);
    const std::string typedForm = ProtectSecretWithSalt(typed, salt);
    return !typedForm.empty() && SameText(typedForm, protectedForm);
}

}  // namespace Qzpf
