/*
 * Writes a job's data packet to a file in a temporary folder, under a name derived from the job
 * alone. Submission time, user and machine are packed into a fixed-size key, and its hexadecimal
 * digits form the name, so equal job details give the same path again. CreateJobInfoFile gets the
 * path from GetJobInfoFilePath, which joins the folder to the name; SetJobInfo must run before
 * GetFileName.
 */
#include "framework/devmode/job_info_file.h"

#include <cstring>

#include "platform/kernel/fileapi.h"

namespace Qzpf {
namespace {

// The fields follow one another: 9 time bytes, 21 UTF-16 units from 9 (9 + 42 = 51), then 16 units
// from 51, ending at 83.
constexpr size_t kTimeOffset = 0;
constexpr size_t kUserOffset = 9;
constexpr size_t kUserUnits = 20;  // kept, of a field of 21 with the terminator
constexpr size_t kMachineOffset = 51;
constexpr size_t kMachineUnits = 15;  // kept, of a field of 16 with the terminator

std::u16string_view View(LPCWSTR text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Stores the low byte first and checks no bounds, so callers must shorten the text beforehand.
void PutUnits(BYTE* out, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// An expansion that names a folder: absolute, and with no variable left in it.
bool IsUsableFolder(std::u16string_view folder) {
    if (folder.find(u'%') != std::u16string_view::npos) return false;
    const bool drive = folder.size() >= 3 && folder[1] == u':' && folder[2] == u'\\';
    const bool unc = folder.size() >= 3 && folder[0] == u'\\' && folder[1] == u'\\';
    const bool native = !folder.empty() && folder[0] == u'/';
    return drive || unc || native;
}

}  // namespace

HRESULT CJobInfoFileName::SetJobInfo(const JOB_INFO_1W& job) {
    // Zeroes supply the terminators and padding, and remove a longer name left by an earlier call.
    key_.fill(0);
    const SYSTEMTIME& t = job.Submitted;
    BYTE* k = key_.data() + kTimeOffset;
    // The year 2024 is 0x07E8, so the file name starts with "E807".
    k[0] = static_cast<BYTE>(t.wYear & 0xFF);
    k[1] = static_cast<BYTE>(t.wYear >> 8);
    k[2] = static_cast<BYTE>(t.wMonth & 0xFF);
    k[3] = static_cast<BYTE>(t.wDay & 0xFF);
    k[4] = static_cast<BYTE>(t.wHour & 0xFF);
    k[5] = static_cast<BYTE>(t.wMinute & 0xFF);
    k[6] = static_cast<BYTE>(t.wSecond & 0xFF);
    k[7] = static_cast<BYTE>(t.wMilliseconds & 0xFF);
    k[8] = static_cast<BYTE>(t.wMilliseconds >> 8);

    std::u16string_view user = View(job.pUserName);
    // A long user name keeps its last 20 units, a machine name its first 15.
    if (user.size() > kUserUnits) user = user.substr(user.size() - kUserUnits);
    PutUnits(key_.data() + kUserOffset, user);
    std::u16string_view machine = View(job.pMachineName);
    PutUnits(key_.data() + kMachineOffset, machine.substr(0, kMachineUnits));
    set_ = true;
    return S_OK;
}

HRESULT CJobInfoFileName::GetFileName(std::u16string& name) {
    if (!set_) return E_FAIL;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    name.clear();
    name.reserve(2 * kJobInfoKeySize + 4);
    for (BYTE b : key_) {
        name.push_back(kDigits[b >> 4]);
        name.push_back(kDigits[b & 0x0F]);
    }
    name += u".fif";
    return S_OK;
}

bool GetJobInfoFolder(std::u16string& folder) {
    static constexpr const char16_t* kCandidates[] = {u"%TMP%\\", u"%TEMP%\\"};
    for (const char16_t* candidate : kCandidates) {
        WCHAR buffer[MAX_PATH] = {};
        if (!ExpandEnvironmentStringsForUserW(nullptr, candidate, buffer, MAX_PATH)) continue;
        buffer[MAX_PATH - 1] = 0;
        const std::u16string expanded(buffer);
        // An unset variable stays in the text unexpanded; the next candidate is then tried.
        if (expanded != candidate && IsUsableFolder(expanded)) {
            folder = expanded;
            return true;
        }
    }
    return false;
}

bool GetJobInfoFilePath(const JOB_INFO_1W& job, std::u16string& path) {
    std::u16string folder;
    if (!GetJobInfoFolder(folder)) return false;
    CJobInfoFileName name;
    std::u16string file;
    if (name.SetJobInfo(job) != S_OK || name.GetFileName(file) != S_OK) return false;
    path = folder + file;
    return true;
}

HRESULT CreateJobInfoFile(const JOB_INFO_1W& job, std::span<const BYTE> data,
                          std::u16string* pathOut) {
    std::u16string path;
    if (!GetJobInfoFilePath(job, path)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (data.size() > 0xFFFFFFFFu) return E_INVALIDARG;
    // CREATE_NEW fails when the file exists, so an earlier packet is not overwritten.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    // Saved before the flush and close calls, which can change the last error.
    const DWORD error = wrote ? ERROR_SUCCESS : GetLastError();
    const BOOL flushed = wrote && FlushFileBuffers(file);
    // The file was opened without sharing, so it must be closed before it can be deleted.
    CloseHandle(file);
    if (!wrote || written != data.size() || !flushed) {
        // A half-written packet must not be read as the job's settings.
        DeleteFileW(path.c_str());
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
    }
    if (pathOut) *pathOut = path;
    return S_OK;
}

}  // namespace Qzpf
