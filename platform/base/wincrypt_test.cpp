// The CryptoAPI stand-in: known SHA-256 values, the size protocol of the
// hash value, random bytes, and the errors of handles that are not live.
#include "platform/base/wincrypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two lower-case digits per byte, high half first: 0x0F gives "0f".
std::string Hex(const BYTE* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Gives each test a provider of its own. The check in TearDown also fails if a test has already
// released it.
class WinCryptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(
            CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override { EXPECT_TRUE(CryptReleaseContext(provider_, 0)); }
    // The SHA-256 of the parts, hashed one after the other.
    std::string Sha256(const std::vector<std::string>& parts) {
        HCRYPTHASH hash = 0;
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
        for (const std::string& part : parts)
            EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(part.data()),
                                      static_cast<DWORD>(part.size()), 0));
        BYTE value[32] = {};
        DWORD size = sizeof value;
        EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
        EXPECT_EQ(size, 32u);
        EXPECT_TRUE(CryptDestroyHash(hash));
        return Hex(value, size);
    }
    HCRYPTPROV provider_ = 0;
};

TEST_F(WinCryptTest, HashesAreSha256OfAllTheDataGiven) {
    // With no parts, CryptHashData is not called at all, and the hash must still yield a value.
    EXPECT_EQ(Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256({"abc"}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // How the data is split, or an empty part in between, must not change the digest.
    EXPECT_EQ(Sha256({"a", "", "bc"}), Sha256({"abc"}));
}

TEST_F(WinCryptTest, TheHashValueFollowsTheSizeProtocolAndEndsTheHash) {
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash));
    DWORD size = 0;
    // Asking for the size must not finish the hash; the real read further down still has to work.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
    EXPECT_EQ(size, 32u);
    BYTE small[16] = {};
    // size is both input and output: it goes in as 16 and comes back as 32, so it is set again
    // before the next call.
    size = sizeof small;
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, small, &size, 0));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(size, 32u);
    BYTE word[4] = {};
    size = sizeof word;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, word, &size, 0));
    EXPECT_EQ(word[0], 32);
    // size still holds 4 from the call before, which is what this answer needs as well.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_ALGID, word, &size, 0));
    // Reads the number low byte first, as a little-endian host stores it: 0x0C, then 0x80.
    EXPECT_EQ(word[0] | (word[1] << 8), 0x800C);
    BYTE value[32] = {}, again[32] = {};
    size = 32;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
    // The second read must return the saved value, since the digest cannot be computed twice from
    // one context.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, again, &size, 0));
    EXPECT_EQ(Hex(value, 32), Hex(again, 32));
    const BYTE more = 'x';
    EXPECT_FALSE(CryptHashData(hash, &more, 1, 0));  // finished
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    // 99 is none of the known parameters, so it fails although the hash is live and the buffer
    // large enough.
    EXPECT_FALSE(CryptGetHashParam(hash, 99, value, &size, 0));
    EXPECT_TRUE(CryptDestroyHash(hash));
    // The handle has left the live set, so this fails without freeing the object again.
    EXPECT_FALSE(CryptDestroyHash(hash));  // gone
    EXPECT_FALSE(CryptHashData(hash, &more, 1, 0));
}

TEST_F(WinCryptTest, RandomBytesDiffer) {
    BYTE a[16] = {}, b[16] = {};
    ASSERT_TRUE(CryptGenRandom(provider_, sizeof a, a));
    ASSERT_TRUE(CryptGenRandom(provider_, sizeof b, b));
    // Two equal draws of 16 random bytes have a chance of 1 in 2^128, so a match means the
    // generator is broken.
    EXPECT_NE(Hex(a, 16), Hex(b, 16));
    // A null buffer is fine for zero bytes and refused for four.
    EXPECT_TRUE(CryptGenRandom(provider_, 0, nullptr));
    EXPECT_FALSE(CryptGenRandom(provider_, 4, nullptr));
}

// Works without the fixture because it acquires and releases the provider itself.
TEST(WinCrypt, OnlyLiveHandlesAndKnownKindsAreTaken) {
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, nullptr, 1, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
    // The provider type is right this time, so the call gets as far as the container and flags
    // check.
    EXPECT_FALSE(CryptAcquireContextW(&provider, u"container", nullptr, PROV_RSA_AES, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(
        CryptAcquireContextW(nullptr, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH hash = 0;
    // 12345 was not handed out by CryptAcquireContextW; the provider is checked before the
    // algorithm.
    EXPECT_FALSE(CryptCreateHash(12345, CALG_SHA_256, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_UID);
    ASSERT_TRUE(
        CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    EXPECT_FALSE(CryptCreateHash(provider, 0x8003 /* MD5 */, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    EXPECT_FALSE(CryptCreateHash(provider, CALG_SHA_256, 0, 1, &hash));
    // A release refused for its flags must leave the handle live, or the next line would fail.
    EXPECT_FALSE(CryptReleaseContext(provider, 1));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_FALSE(CryptReleaseContext(provider, 0));
    BYTE byte = 0;
    // Buffer and length are valid, so the released handle is the sole reason to fail.
    EXPECT_FALSE(CryptGenRandom(provider, 1, &byte));
}

}  // namespace
