/*
 * Implements provider, random-byte and hash calls on top of libcrypto. A handle is the address of
 * a heap object, and two sets under one lock record which handles are live; a handle is looked up
 * there before it is cast back and used. A hash goes from creation through any number of data
 * calls to the reading of its value, and then to its destruction. It holds no link to its
 * provider, so either may be released first. The lock covers the sets and not the work on a hash,
 * so callers must not use one hash from two threads at once.
 */
#include "platform/base/wincrypt.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <mutex>
#include <set>

namespace {

// Holds no state, but each new object still has its own address, which serves as the handle.
struct Provider {};

struct Hash {
    EVP_MD_CTX* context = nullptr;
    BYTE value[32] = {};
    // Set once the digest is in value; from then on the context takes no more data.
    bool finished = false;
    // EVP_MD_CTX_free accepts null, so a Hash whose context could not be made can be deleted too.
    ~Hash() { EVP_MD_CTX_free(context); }
};

// The live handles: a handle the caller made up or freed is refused, as the
// real provider refuses it.
std::mutex gLock;
std::set<ULONG_PTR> gProviders;
std::set<ULONG_PTR> gHashes;

bool IsProvider(HCRYPTPROV provider) {
    std::lock_guard<std::mutex> lock(gLock);
    return gProviders.count(provider) != 0;
}

// The number is cast to a pointer only if it is in the set, so a made-up handle is not
// dereferenced. The result is valid until CryptDestroyHash.
Hash* FindHash(HCRYPTHASH hash) {
    std::lock_guard<std::mutex> lock(gLock);
    return gHashes.count(hash) ? reinterpret_cast<Hash*>(hash) : nullptr;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR, DWORD dwProvType,
                                 DWORD dwFlags) {
    if (phProv == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phProv = 0;
    if (dwProvType != PROV_RSA_AES) return Fail(NTE_BAD_TYPE);
    if (dwFlags != CRYPT_VERIFYCONTEXT || szContainer != nullptr) return Fail(NTE_BAD_FLAGS);
    auto* provider = new Provider;
    std::lock_guard<std::mutex> lock(gLock);
    *phProv = reinterpret_cast<ULONG_PTR>(provider);
    gProviders.insert(*phProv);
    return TRUE;
}

BOOL WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    std::lock_guard<std::mutex> lock(gLock);
    // erase tests and removes in one step under the lock, so of two competing releases just one
    // reaches the delete.
    if (gProviders.erase(hProv) == 0) return Fail(NTE_BAD_UID);
    delete reinterpret_cast<Provider*>(hProv);
    return TRUE;
}

BOOL WINAPI CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer) {
    if (!IsProvider(hProv)) return Fail(NTE_BAD_UID);
    // Zero bytes succeed even with a null buffer, hence the order of these two checks.
    if (dwLen == 0) return TRUE;
    if (pbBuffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (RAND_bytes(pbBuffer, static_cast<int>(dwLen)) != 1) return Fail(NTE_FAIL);
    return TRUE;
}

BOOL WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                            HCRYPTHASH* phHash) {
    if (phHash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phHash = 0;
    if (!IsProvider(hProv)) return Fail(NTE_BAD_UID);
    if (Algid != CALG_SHA_256 || hKey != 0) return Fail(NTE_BAD_ALGID);
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    auto* hash = new Hash;
    hash->context = EVP_MD_CTX_new();
    if (hash->context == nullptr || EVP_DigestInit_ex(hash->context, EVP_sha256(), nullptr) != 1) {
        delete hash;
        return Fail(NTE_FAIL);
    }
    // Taken this late because IsProvider locks the same non-recursive mutex; holding it from the
    // start would deadlock.
    std::lock_guard<std::mutex> lock(gLock);
    *phHash = reinterpret_cast<ULONG_PTR>(hash);
    gHashes.insert(*phHash);
    return TRUE;
}

BOOL WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
    Hash* hash = FindHash(hHash);
    if (hash == nullptr || hash->finished) return Fail(NTE_BAD_HASH);
    if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
    if (dwDataLen == 0) return TRUE;
    if (pbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (EVP_DigestUpdate(hash->context, pbData, dwDataLen) != 1) return Fail(NTE_FAIL);
    return TRUE;
}

BOOL WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                              DWORD dwFlags) {
    Hash* hash = FindHash(hHash);
    if (hash == nullptr) return Fail(NTE_BAD_HASH);
    if (pdwDataLen == nullptr || dwFlags != 0) return Fail(ERROR_INVALID_PARAMETER);
    BYTE word[4] = {};
    const BYTE* value = nullptr;
    DWORD size = 0;
    switch (dwParam) {
        case HP_ALGID:
        case HP_HASHSIZE: {
            const DWORD number = dwParam == HP_ALGID ? CALG_SHA_256 : 32;
            std::memcpy(word, &number, sizeof(number));
            value = word;
            size = sizeof(word);
            break;
        }
        case HP_HASHVAL:
            value = hash->value;
            size = sizeof(hash->value);
            break;
        default:
            return Fail(NTE_BAD_TYPE);
    }
    if (pbData == nullptr) {
        *pdwDataLen = size;
        return TRUE;
    }
    if (*pdwDataLen < size) {
        *pdwDataLen = size;
        return Fail(ERROR_MORE_DATA);
    }
    // Size queries and short buffers have returned by now, so they leave the hash open for more
    // data. EVP_DigestFinal_ex may run just once on a context; later reads copy the saved value.
    if (dwParam == HP_HASHVAL && !hash->finished) {
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(hash->context, hash->value, &length) != 1 || length != size)
            return Fail(NTE_FAIL);
        hash->finished = true;
    }
    std::memcpy(pbData, value, size);
    *pdwDataLen = size;
    return TRUE;
}

BOOL WINAPI CryptDestroyHash(HCRYPTHASH hHash) {
    std::lock_guard<std::mutex> lock(gLock);
    if (gHashes.erase(hHash) == 0) return Fail(NTE_BAD_HASH);
    delete reinterpret_cast<Hash*>(hHash);
    return TRUE;
}
