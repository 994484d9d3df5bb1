// The CryptoAPI calls the system uses to keep secrets in protected form:
// a provider context, random bytes and one-way hashes (SHA-256), answered by
// OpenSSL's libcrypto. Errors as Windows gives them: FALSE and the last-error
// value (NTE_BAD_ALGID, NTE_BAD_HASH, ERROR_MORE_DATA ...).
#pragma once

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using ALG_ID = UINT;

constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
constexpr ALG_ID CALG_SHA_256 = 0x0000800C;
constexpr DWORD HP_ALGID = 1;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HASHSIZE = 4;

constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_FAIL = 0x80090020;

// Only verification contexts of PROV_RSA_AES (no key containers).
BOOL WINAPI CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                                 DWORD dwProvType, DWORD dwFlags);
BOOL WINAPI CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
BOOL WINAPI CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, BYTE* pbBuffer);
// Unkeyed hashes only (hKey 0); CALG_SHA_256.
BOOL WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                            HCRYPTHASH* phHash);
// Once the value was read (HP_HASHVAL) the hash takes no more data (NTE_BAD_HASH).
BOOL WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
// Two-call size protocol: a null buffer answers the size; a short one fails
// with ERROR_MORE_DATA and the size needed.
BOOL WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                              DWORD dwFlags);
BOOL WINAPI CryptDestroyHash(HCRYPTHASH hHash);
