/*
 * Opens, reads, writes, seeks and deletes data files, makes temporary files, and sends RAW
 * documents to a printer. Both ways of making a temporary file walk the same ordered folder list
 * and take the first folder that works; one leaves a closed file behind, the other hands back the
 * open handle. A RAW job is opened, written in chunks, and then either closed or aborted, and both
 * endings give up its handle. No state is kept between calls, so the caller holds each handle and
 * must end it.
 */
#include "render/host/spool_output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/spooler/winspool.h"
#include "render/host/render_pdev.h"

namespace {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, while an unset handle is usually null; both
// count as no handle.
bool Valid(HANDLE h) {
    return h && h != INVALID_HANDLE_VALUE;
}

// The folders temporary files are made in, in the order they are tried,
// each with its final backslash; a folder whose query fails is left out.
std::vector<std::u16string> TempFolders() {
    std::vector<std::u16string> folders;
    WCHAR buffer[MAX_PATH + 1];
    auto add = [&](DWORD n) {
        // These queries return 0 on failure and the size they need when the buffer is too small,
        // and then the buffer holds no usable path. A length of exactly MAX_PATH still fits, since
        // the buffer has one more place for the terminator.
        if (n == 0 || n > MAX_PATH) return;
        std::u16string folder(buffer, n);
        if (folder.back() != u'\\') folder += u'\\';
        folders.push_back(std::move(folder));
    };
    // Each query fills the shared buffer before add copies it, and the next one overwrites it.
    add(GetTempPathW(MAX_PATH + 1, buffer));
    add(GetWindowsDirectoryW(buffer, MAX_PATH + 1));
    add(GetSystemDirectoryW(buffer, MAX_PATH + 1));
    add(GetCurrentDirectoryW(MAX_PATH + 1, buffer));
    return folders;
}

int64_t Seek(HANDLE file, LONG offset, DWORD method) {
    if (!Valid(file)) return -1;
    // Given a high half, SetFilePointer reads both halves as one signed 64-bit distance, so the
    // sign must be carried up. An offset of -1 with a high half of 0 would mean 4294967295 bytes
    // forward.
    LONG high = offset < 0 ? -1 : 0;
    const DWORD low = SetFilePointer(file, offset, &high, method);
    // 0xFFFFFFFF is also a genuine low half, as at position 4294967295, so only the last error
    // tells a failure from a position.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
    // `high` now holds the upper half of the new position: high 1 and low 5 give 4294967301.
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
}

}  // namespace

HANDLE OpenDataFile(const WCHAR* name, uint32_t mode) {
    if (!name) return INVALID_HANDLE_VALUE;
    const DWORD access = (mode & 2) ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD creation = (mode & 1) ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = CreateFileW(name, access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Valid(h) ? h : INVALID_HANDLE_VALUE;
}

int CloseDataFile(HANDLE file) {
    return Valid(file) && CloseHandle(file) ? 1 : 0;
}

int ReadDataFile(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    if (done) *done = 0;
    if (!Valid(file) || (!buffer && count)) return 0;
    // The handle is checked first, so an invalid one fails even with a count of 0.
    if (count == 0) return 1;
    DWORD n = 0;
    // Reading at the end of the file succeeds with fewer bytes or none, so callers must look at
    // *done as well as the result.
    const BOOL ok = ReadFile(file, buffer, count, &n, nullptr);
    if (done) *done = ok ? n : 0;
    return ok ? 1 : 0;
}

int WriteDataFile(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    if (done) *done = 0;
    if (!Valid(file) || (!buffer && count)) return 0;
    if (count == 0) return 1;
    DWORD n = 0;
    const BOOL ok = WriteFile(file, buffer, count, &n, nullptr);
    if (done) *done = ok ? n : 0;
    return ok ? 1 : 0;
}

int64_t SeekDataFile(HANDLE file, LONG offset) {
    // Seek takes the last error as its proof of failure, so an error left by an earlier call is
    // cleared first.
    SetLastError(ERROR_SUCCESS);
    return Seek(file, offset, FILE_BEGIN);
}

int64_t SeekDataFileFromEnd(HANDLE file, LONG offset) {
    SetLastError(ERROR_SUCCESS);
    // FILE_END only sets where the offset is measured from; the answer is still counted from the
    // start, so -1 in a 6-byte file answers 5.
    return Seek(file, offset, FILE_END);
}

int DeleteDataFile(const WCHAR* name) {
    return name && DeleteFileW(name) ? 1 : 0;
}

int CreateTempFileName(WCHAR* out, const WCHAR* prefix) {
    if (!out) return 0;
    out[0] = 0;
    const WCHAR* p = prefix ? prefix : u"QZP";
    // No folder left: the job fails. A fixed name shared by every job and
    // user would let one job's file be read or replaced by another's.
    for (const std::u16string& folder : TempFolders()) {
        WCHAR name[MAX_PATH];
        // With the number 0, GetTempFileNameW picks a free number itself and creates the empty
        // file, which keeps the name taken. It also fails for a folder too long to hold a name,
        // and then the next folder is tried.
        if (GetTempFileNameW(folder.c_str(), p, 0, name) == 0) continue;
        const size_t n = std::min<size_t>(qz::WStrLen(name), kTempFileNameChars - 1);
        std::copy_n(name, n, out);
        out[n] = 0;
        return 1;
    }
    return 0;
}

HANDLE CreateTempFileOpen(WCHAR* out, const WCHAR* prefix, DWORD attributes) {
    if (!out) return INVALID_HANDLE_VALUE;
    out[0] = 0;
    const WCHAR* p = prefix ? prefix : u"QZP";
    for (const std::u16string& folder : TempFolders()) {
        // The names GetTempFileNameW would try, each made only if it is new.
        const UINT start = static_cast<UINT>(GetTickCount() ^ GetCurrentProcessId()) & 0xFFFFu;
        for (UINT k = 0; k < 0x10000u; ++k) {
            // Goes through the 16-bit numbers from `start`, wrapping after 0xFFFF. 0 becomes 1,
            // because with 0 GetTempFileNameW would create the file itself and CREATE_NEW would
            // then find it there. From 0xFFFE the tries are 0xFFFE, 0xFFFF, 1, 1, 2.
            const UINT unique = ((start + k) & 0xFFFFu) | (((start + k) & 0xFFFFu) ? 0u : 1u);
            WCHAR name[MAX_PATH];
            // A number other than 0 only builds the name; no file is made or looked for until
            // CreateFileW.
            if (GetTempFileNameW(folder.c_str(), p, unique, name) == 0) break;
            HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   attributes, nullptr);
            if (Valid(h)) {
                const size_t n = std::min<size_t>(qz::WStrLen(name), kTempFileNameChars - 1);
                std::copy_n(name, n, out);
                out[n] = 0;
                return h;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) break;  // this folder takes no file
        }
    }
    return INVALID_HANDLE_VALUE;
}

HANDLE RenderCoreServices::CreateTempFile(std::u16string& path, std::u16string_view prefix) {
    WCHAR name[kTempFileNameChars];
    const std::u16string p(prefix);
    HANDLE h = ::CreateTempFileOpen(name, p.c_str(), FILE_ATTRIBUTE_TEMPORARY);
    // On failure `path` keeps its old text. An empty prefix arrives as an empty string, not as
    // null, so it does not turn into "QZP".
    if (Valid(h)) path = std::u16string(qz::WView(name));
    return h;
}

int CreateTempFileNameDefault(WCHAR* out) {
    return CreateTempFileName(out, nullptr);
}

bool IsInTempFileFolder(const WCHAR* path) {
    if (!path) return false;
    const std::u16string_view p = qz::WView(path);
    const size_t slash = p.find_last_of(u"\\/");
    if (slash == std::u16string_view::npos || slash + 1 >= p.size()) return false;
    const std::u16string_view folder = p.substr(0, slash + 1);
    const std::u16string_view name = p.substr(slash + 1);
    if (name == u"." || name == u"..") return false;
    // Only the temporary folder: the Windows, system and current folders
    // that names fall back to hold the files of everything else.
    WCHAR buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return false;
    std::u16string temp(buffer, n);
    if (temp.back() != u'\\') temp += u'\\';
    // The folders are compared as text and nothing is resolved, so a path that reaches the
    // temporary folder through ".." does not match, nor does a file in a folder below it.
    return qz::EqualsNoCase(folder, temp);
}

HANDLE OpenRawPrintJob(HANDLE printer, const WCHAR* document) {
    DWORD needed = 0;
    // Called without a buffer only to learn the size; the call itself is expected to fail.
    GetPrinterW(printer, 1, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    std::vector<BYTE> info(needed);
    if (!GetPrinterW(printer, 1, info.data(), needed, &needed)) return nullptr;
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1W*>(info.data());
    if (!level1->pName) return nullptr;
    std::u16string name(qz::WView(level1->pName));
    // A document title can be cut, but a cut printer name would name another printer or none, so a
    // long one is refused.
    if (name.size() > 255) return nullptr;
    HANDLE job = nullptr;
    if (!OpenPrinterW(name.data(), &job, nullptr)) return nullptr;
    std::u16string doc(document ? qz::WView(document) : std::u16string_view());
    if (doc.size() > 255) doc.resize(255);
    std::u16string raw = u"RAW";
    DOC_INFO_1W docInfo{doc.data(), nullptr, raw.data()};
    // A job whose document or page did not start is no job: it is withdrawn
    // and no handle is given out.
    if (!StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&docInfo))) {
        ClosePrinter(job);
        return nullptr;
    }
    if (!StartPagePrinter(job)) {
        AbortPrinter(job);
        ClosePrinter(job);
        return nullptr;
    }
    return job;
}

int CloseRawPrintJob(HANDLE job) {
    if (!job) return 0;
    // All three results are taken before they are combined: joining the calls themselves with &&
    // would skip ClosePrinter after a failed EndPagePrinter and leak the handle.
    const BOOL page = EndPagePrinter(job);
    const BOOL doc = EndDocPrinter(job);
    const BOOL closed = ClosePrinter(job);
    return page && doc && closed ? 1 : 0;
}

int AbortRawPrintJob(HANDLE job) {
    if (!job) return 0;
    const BOOL aborted = AbortPrinter(job);
    const BOOL closed = ClosePrinter(job);
    return aborted && closed ? 1 : 0;
}

int WritePrinterChunked(HANDLE printer, const void* buffer, DWORD count, DWORD* written) {
    if (written) *written = 0;
    if (count == 0) return 1;
    if (!buffer) return 0;
    const auto* bytes = static_cast<const BYTE*>(buffer);
    DWORD done = 0;
    while (done < count) {
        // 2500000 bytes go out as 1000000, 1000000 and 500000. `done` grows by no more than
        // `piece`, so count - done cannot wrap.
        const DWORD piece = std::min(count - done, kWritePrinterChunk);
        DWORD took = 0;
        const BOOL ok = WritePrinter(printer, const_cast<BYTE*>(bytes + done), piece, &took);
        // The bytes the spooler took are counted even when the call failed:
        // they are in the job, and the caller must know it.
        done += std::min(took, piece);
        if (written) *written = done;
        // A short piece ends the loop even if the call succeeded; nothing is sent again.
        if (!ok || took != piece) return 0;
    }
    return 1;
}

// Answers 1 for null too, and whatever GlobalFree returns.
int FreeGlobalBlock(void* block) {
    if (block) GlobalFree(block);
    return 1;
}
