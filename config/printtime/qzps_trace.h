// The print-time services' trace: "QZPS[level]: file(line): context: message"
// lines with the local time, appended to a file in the temporary folder. Its
// level starts at 0 and nothing in the system raises it, so nothing is written.
#pragma once

namespace Qzps {

inline constexpr int kTraceInfo = 1;
inline constexpr int kTraceNotice = 2;
inline constexpr int kTraceWarn = 3;
inline constexpr int kTraceError = 4;
inline constexpr int kTraceAssert = 5;

// -1 without a format, else 0 (also when nothing is written).
int QzpsTrace(int level, const char* sourceFile, int line, const char* context, const char* format,
              ...) __attribute__((format(printf, 5, 6)));

}  // namespace Qzps
