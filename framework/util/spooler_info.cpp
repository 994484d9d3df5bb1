/*
 * Reads driver, printer and job records from the spooler into buffers that fit them, and searches
 * a driver's dependent files by extension. The driver holders query once, in their constructor,
 * while the printer and job holders stay empty until Refresh runs and can be read again. Both
 * routes go through ReadSized, which turns a failed query into a null buffer, so callers test for
 * null. Record pointers lead into the holder's buffer, so the lookups copy their text out before
 * the holder goes away.
 */
#include "framework/util/spooler_info.h"

#include <atomic>
#include <new>

#include "framework/util/display_text.h"

namespace Qzpf {

namespace {

// The size protocol shared by the spooler queries: a read into a first buffer
// of the largest size this kind of query needed before in the process, and
// only when the answer is larger the read again into a buffer of the size
// asked for. `query` is called with (buffer, size, &needed); each query (each
// lambda type) keeps its own size.
template <typename Query>
std::unique_ptr<BYTE[]> ReadSized(Query query, size_t minimumSize, size_t* size) {
    // Level 1 and level 3 driver reads use the same lambda and so share this size. Relaxed order
    // is enough because the value is just a starting guess.
    static std::atomic<DWORD> firstSize{1024};
    const DWORD first = firstSize.load(std::memory_order_relaxed);
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[first]);
    if (!buffer) return nullptr;
    DWORD needed = 0;
    if (!query(buffer.get(), first, &needed)) {
        // A failure that asks for no more than was offered is not about size, so a larger buffer
        // would not help.
        if (needed <= first) return nullptr;
        buffer.reset(new (std::nothrow) BYTE[needed]);
        if (!buffer) return nullptr;
        DWORD again = 0;
        if (!query(buffer.get(), needed, &again)) return nullptr;
        DWORD seen = first;
        // Raises the shared size and never lowers it: with needed at 5000 and 1024 stored it
        // becomes 5000, but if another thread has stored 8000, the failed exchange loads 8000 into
        // seen and the loop ends.
        while (needed > seen && !firstSize.compare_exchange_weak(seen, needed)) {
        }
    }
    if (needed == 0 || needed < minimumSize) return nullptr;
    if (size != nullptr) *size = needed;
    return buffer;
}

}  // namespace

CDriverInfo::CDriverInfo(HANDLE printer, DWORD level, size_t minimumSize) {
    buffer_ = ReadSized(
        [printer, level](BYTE* buffer, DWORD size, DWORD* needed) {
            return GetPrinterDriverW(printer, nullptr, level, buffer, size, needed) != FALSE;
        },
        minimumSize, nullptr);
}

CDriverInfo::~CDriverInfo() = default;

CDriverInfo1::CDriverInfo1(HANDLE printer) : CDriverInfo(printer, 1, sizeof(DRIVER_INFO_1W)) {}

DRIVER_INFO_1W* CDriverInfo1::GetInfo() {
    return reinterpret_cast<DRIVER_INFO_1W*>(Buffer());
}

CDriverInfo3::CDriverInfo3(HANDLE printer) : CDriverInfo(printer, 3, sizeof(DRIVER_INFO_3W)) {}

DRIVER_INFO_3W* CDriverInfo3::GetInfo() {
    return reinterpret_cast<DRIVER_INFO_3W*>(Buffer());
}

}  // namespace Qzpf

template <typename Query>
bool CSpoolerAnswerBuffer::Read(Query query) {
    // ReadSized leaves size_ untouched on failure, so without this the old size would outlast its
    // buffer.
    Clear();
    buffer_ = Qzpf::ReadSized(query, 1, &size_);
    return buffer_ != nullptr;
}

void CPrinterInfoBuffer::InitLevel5(HANDLE printer) {
    // As compares level_ and the length alone, so a level 2 buffer kept here could be handed out
    // as a level 5 record.
    Clear();
    printer_ = printer;
    level_ = 5;
}

bool CPrinterInfoBuffer::Refresh() {
    return Read([printer = printer_, level = level_](BYTE* buffer, DWORD size, DWORD* needed) {
        return GetPrinterW(printer, level, buffer, size, needed) != FALSE;
    });
}

bool CJobInfo::Refresh() {
    return Read([printer = printer_, jobId = jobId_, level = level_](BYTE* buffer, DWORD size,
                                                                     DWORD* needed) {
        return GetJobW(printer, jobId, level, buffer, size, needed) != FALSE;
    });
}

namespace Qzpf {

std::u16string GetPrinterDriverName(HANDLE printer) {
    CDriverInfo1 info(printer);
    const DRIVER_INFO_1W* record = info.GetInfo();
    if (record == nullptr || record->pName == nullptr) return {};
    return std::u16string(record->pName);
}

LPCWSTR NextMultiSzEntry(LPCWSTR entry) {
    if (entry == nullptr || *entry == 0) return entry;
    while (*entry != 0) ++entry;
    return entry + 1;
}

bool HasFileExtension(std::u16string_view path, std::u16string_view extension) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos) return false;
    return CompareNoCaseAscii(path.substr(dot), extension) == 0;
}

std::u16string FindDependentFileByExtension(HANDLE printer, std::u16string_view extension) {
    CDriverInfo3 info(printer);
    const DRIVER_INFO_3W* record = info.GetInfo();
    if (record == nullptr || record->pDependentFiles == nullptr) return {};
    for (LPCWSTR entry = record->pDependentFiles; *entry != 0; entry = NextMultiSzEntry(entry)) {
        const std::u16string_view file(entry);
        if (HasFileExtension(file, extension)) return std::u16string(file);
    }
    return {};
}

}  // namespace Qzpf
