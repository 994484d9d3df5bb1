// Secrets the user types to unlock a mode (such as the CAC password) are kept
// only in protected form: a random salt and the SHA-256 of salt and text,
// written as "$qzh$1$<salt hex>$<hash hex>". A typed text is checked by
// protecting it with the stored salt and comparing the two hashes; the clear
// text is never stored and never compared.
#pragma once

#include <string>
#include <string_view>

namespace Qzpf {

inline constexpr std::string_view kProtectedSecretPrefix = "$qzh$1$";

// The protected form of `secret` with a fresh salt; empty for an empty
// secret, or when the hash cannot be made.
std::string ProtectSecret(std::u16string_view secret);
// The protected form of `secret` with the given salt (32 hex digits); empty
// when the salt is not that or the hash cannot be made.
std::string ProtectSecretWithSalt(std::u16string_view secret, std::string_view saltHex);
// True when `stored` is in protected form.
bool IsProtectedSecret(std::string_view stored);
// True when `typed` is the secret `stored` protects. An empty stored value
// matches only an empty text. A stored value that is not in protected form
// (kept before protection came) is protected with a fresh salt first, so
// both sides are compared as hashes.
bool MatchesProtectedSecret(std::u16string_view typed, std::string_view stored);

}  // namespace Qzpf
