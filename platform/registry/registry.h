// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER (one hive per user
// name) kept as text files under "<root>/registry/" (see textstore.h). Every
// change is written to its hive when it is made, under a lock the processes of
// one machine share, so no process loses another's change and a change that
// returned success outlives its process. Key and value names compare without case.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/fileapi.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights are checked: a key opened without KEY_SET_VALUE cannot be
// written (ERROR_ACCESS_DENIED). GENERIC_READ, GENERIC_WRITE, GENERIC_EXECUTE,
// GENERIC_ALL and MAXIMUM_ALLOWED are mapped to key rights first. Sub-key paths use '\'.
LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                               DWORD dwOptions, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                               LPDWORD lpdwDisposition);
LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult);
LSTATUS WINAPI RegCloseKey(HKEY hKey);
// Null lpData: type and size only. A buffer smaller than the value:
// ERROR_MORE_DATA with *lpcbData set to the size needed.
LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData);
// Stores exactly the cbData bytes given (no NUL added).
LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE* lpData, DWORD cbData);
LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails with ERROR_ACCESS_DENIED when the key has sub-keys.
LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Name buffers in units; ERROR_MORE_DATA when a name does not fit,
// ERROR_NO_MORE_ITEMS past the end.
LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                             LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                             PFILETIME lpftLastWriteTime);
LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Needs KEY_QUERY_VALUE. The longest sub-key and value names are in units
// without the NUL, the longest value in bytes.
LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
// Nothing to write: every change is written when it is made.
LSTATUS WINAPI RegFlushKey(HKEY hKey);
// Deletes the key with everything below it.
LSTATUS WINAPI SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey);

// The 16-bit era's forms, still used by drivers. RegCreateKeyW creates or
// opens a sub-key with all access. RegSetValueW sets the default value of a
// sub-key (created when missing) to a REG_SZ text (cbData ignored, the text
// is taken up to its NUL); only REG_SZ is accepted. RegEnumKeyW names the
// sub-key at an index (cchName in units).
LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LSTATUS WINAPI RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData,
                            DWORD cbData);
LSTATUS WINAPI RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);

// ANSI forms: names and REG_SZ / REG_EXPAND_SZ / REG_MULTI_SZ data in the
// machine's ANSI code page; sizes are in bytes of the ANSI data.
LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult);
LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData);
LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Kernel transactions over the registry (ktmw32 and the "Transacted" forms). A change made
// through a key opened or created in a transaction (its value writes and deletions, sub-keys
// created or deleted below it) is kept in the transaction and reaches the hive only with
// CommitTransaction, all of it in one write under the hive's lock, or none of it: a process that
// dies before or during the commit leaves the registry as it was. RollbackTransaction and
// CloseHandle drop an uncommitted transaction. This layer's limits: one transaction changes
// one hive; reads through a transacted key see the committed registry, not the transaction's own
// changes; a commit fails (ERROR_KEY_DELETED, nothing applied) when a key a change needs was
// deleted meanwhile, or when a key to delete has sub-keys.
HANDLE WINAPI CreateTransaction(LPSECURITY_ATTRIBUTES lpTransactionAttributes, GUID* UOW,
                                DWORD CreateOptions, DWORD IsolationLevel, DWORD IsolationFlags,
                                DWORD Timeout, LPWSTR Description);
BOOL WINAPI CommitTransaction(HANDLE TransactionHandle);
BOOL WINAPI RollbackTransaction(HANDLE TransactionHandle);
LSTATUS WINAPI RegCreateKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                       DWORD dwOptions, REGSAM samDesired,
                                       const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       PHKEY phkResult, LPDWORD lpdwDisposition,
                                       HANDLE hTransaction, LPVOID pExtendedParemeter);
LSTATUS WINAPI RegOpenKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
                                     REGSAM samDesired, PHKEY phkResult, HANDLE hTransaction,
                                     LPVOID pExtendedParemeter);
// Fails with ERROR_ACCESS_DENIED when the key has sub-keys.
LSTATUS WINAPI RegDeleteKeyTransactedW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired,
                                       DWORD Reserved, HANDLE hTransaction,
                                       LPVOID pExtendedParameter);

namespace qz {

// Kept for callers that flush before removing a machine; every change is already written.
LSTATUS FlushRegistry();

// A hive file that could not be read (not in the layer's text form): it is set
// aside as "<file>.damaged" for a person to look at, never overwritten, and the
// hive starts empty, so every setting it held reads as its default.
struct DamagedHive {
    std::filesystem::path file;
    std::filesystem::path setAside;  // empty when it could not be moved
    bool perUser = false;            // the user's hive (HKEY_CURRENT_USER), else the machine's
    std::string why;                 // the reader's reason
};
// Called once for each damaged hive this process finds, when it finds it (under
// the registry's lock: it must not call the registry). An empty function
// switches it off.
void SetDamagedHiveReporter(std::function<void(const DamagedHive&)> reporter);

}  // namespace qz
