/*
 * Filters trace calls against a global level, builds the line from separately bounded parts and
 * appends it to a log in the temporary folder. Level and base name are shared state, set together
 * through the seam. The log is opened and closed for each line, so no handle outlives a call, and
 * a failure to open it drops the line silently.
 */
#include "config/printtime/qzps_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/printtime/qzps_trace_seams.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"

namespace Qzps {
namespace {

constexpr size_t kLineLimit = 255;
constexpr const char* kLevelNames[] = {"NONE", "INFO", "NOTICE", "WARN", "ERROR", "ASSERT"};

int gLevel = 0;
std::u16string gBaseName;

void Append(const std::string& line) {
    WCHAR folder[260] = {};
    // The result excludes the terminator, but is the size needed when the buffer is too small,
    // hence the upper check. The path ends in a backslash, so the base name follows directly.
    const DWORD length = GetTempPathW(259, folder);
    if (length == 0 || length > 259) return;
    const std::u16string path = std::u16string(folder, length) + gBaseName + u".log";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // OPEN_ALWAYS starts at offset 0; without this seek a new line would overwrite the oldest
    // ones.
    SetFilePointer(file, 0, nullptr, FILE_END);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::string text = stamp;
    text += line.find('\n') != std::string::npos ? line.substr(0, line.size() - 1) : line;
    text += "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int QzpsTrace(int level, const char* sourceFile, int line, const char* context, const char* format,
              ...) {
    if (!format) return -1;
    // With the level at 3, calls at 1 and 2 are dropped and 3 to 5 are written.
    if (gLevel == 0 || level < gLevel) return 0;
    std::string text = "QZPS[";
    // The range check guards the table index: a level of 9 passes the threshold but prints as
    // NONE.
    text += level >= 0 && level <= kTraceAssert ? kLevelNames[level] : "NONE";
    text += "]: ";
    char part[kLineLimit + 1];
    if (sourceFile) {
        const char* name = std::strrchr(sourceFile, '\\');
        std::snprintf(part, sizeof part, "%s(%d): ", name ? name + 1 : sourceFile, line);
        text += part;
    }
    if (context && *context) {
        std::snprintf(part, sizeof part, "%s: ", context);
        text += part;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(part, sizeof part, format, arguments);
    va_end(arguments);
    text += part;
    // Each part was already cut to 255 characters; this cuts their sum. The time stamp and line
    // end come on top.
    if (text.size() > kLineLimit) text.resize(kLineLimit);
    Append(text);
    return 0;
}

void seams::SetTrace(int level, const std::u16string& baseName) {
    gLevel = level;
    gBaseName = baseName;
}

}  // namespace Qzps
