// The trace log of the configuration plug-in: a diagnostic log, off unless the
// "Log" key of the [Log] section in the driver's ".cfg" file turns it on. It
// writes call traces of the plug-in's entry points with their running time, and
// dumps of the public DEVMODE and of the private settings.
//
// All log objects of a process write into one shared file, opened by the first
// log object that finds the switch non-zero, in the log folder below the Windows
// drive root ("DEBUG_LOG\" or "DEBUG_LOG\WIN2000\"). Each log object collects its
// text and hands every finished line to the shared file under a lock, so lines
// of different threads never mix. Every failure is silent: the log never
// changes what the driver does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

// Bits of the log switch. Any non-zero value opens the log file at all.
inline constexpr DWORD kLogPublicDevmode = 0x00000001;   // "<PublicDevmode>" in every dump
inline constexpr DWORD kLogDevmodeFields = 0x00000002;   // "<dmFields>" in every dump
inline constexpr DWORD kLogPrivateDevmode = 0x00000004;  // "<PrivateDevmode>" in every dump
inline constexpr DWORD kLogAfterMerge = 0x01000000;      // dump after DevMode OEMDM_MERGE
inline constexpr DWORD kLogBeforeConvert = 0x02000000;   // dump before DevMode OEMDM_CONVERT
inline constexpr DWORD kLogAroundDocumentPropertySheets = 0x04000000;
inline constexpr DWORD kLogCallTrace = 0x10000000;  // DevMode, DocumentPropertySheets,
                                                    // DeviceCapabilities call traces

inline constexpr char kDebugLogFileName[] = "DEBUG_LOG.txt";
inline constexpr char kTraceLogFileName[] = "DDI_UM_TRACE_LOG.txt";

// Remembers the full path of the driver's ".cfg" file; the first path given wins.
void SetLogSwitchFile(std::u16string_view cfgPath);
// The switch as read so far (0 until the first OpenDebugLog of the process).
DWORD GetLogSwitch();
inline bool IsLogSwitchOn(DWORD mask) {
    return (GetLogSwitch() & mask) != 0;
}

// The call-trace flag of DevMode, DocumentPropertySheets and DeviceCapabilities.
// It is decided once per process, when the first DEVMODE handler is made inside
// DevMode: DecideCallTraceFlag makes a log object (which reads the switch) and
// keeps bit 28; later calls change nothing. Until then the flag is off.
void DecideCallTraceFlag();
bool IsCallTraceOn();

// The root of the Windows drive, for example "C:\"; computed once.
std::u16string GetWindowsDriveRoot();
// The folder of a log file, created when missing, always ending in '\':
// "<root>DEBUG_LOG\" for "DEBUG_LOG.txt", "<root>DEBUG_LOG\WIN2000\" otherwise.
std::u16string GetLogFolder(std::string_view fileName);
// Reads the switch on the first call in the process (never again, even when no
// ".cfg" path was remembered yet); then, when the switch is non-zero and the
// shared file is not open, opens <GetLogFolder(fileName)><fileName> for appending.
void OpenDebugLog(std::string_view fileName);
bool IsDebugLogOpen();

// The stopwatch of the call traces (process-wide, guarded by a lock). A start is
// kept while one is recorded (nested starts keep the first); a later stop
// replaces an earlier one.
void StopwatchStart();
void StopwatchStop();
// (stop - start) in microseconds, 0 when the counter frequency was never asked;
// clears start and stop.
double StopwatchElapsedMicroseconds();

// Where DumpPrivateSettings reads the current settings from: the plug-in device
// model over the DEVMODE being converted, or the property sheets' manager.
class ILogSettingsSource {
  public:
    virtual ~ILogSettingsSource() = default;
    virtual bool GetOption(std::string_view feature, std::string& option) = 0;
    virtual bool GetFeatureAttribute(std::string_view feature, std::string_view attribute,
                                     std::string& value) = 0;
};

namespace detail {
// A log object's buffer: collects text and hands each finished line (and, at
// flush, what is left) to the shared file.
class LogLineBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    std::string pending_;
};
}  // namespace detail

// A narrow output stream onto the shared log file. It owns nothing of the file:
// destroying it flushes its last text and leaves the file open.
class CLog : public std::ostream {
  public:
    // A log object on "DEBUG_LOG.txt" with left-justified fields (the DEVMODE dumps).
    CLog();
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // A log object on `fileName` with fixed notation, 6 decimals and left-justified
    // fields that has written "OUT>>" and stopped the stopwatch (isOut), or
    // written "IN <<" and started it. The caller writes the rest of the line.
    static CLog OpenWithTrace(std::string_view fileName, bool isOut);

    // The DEVMODE dumps. `available` is the number of bytes readable at `devmode`;
    // fields beyond it or beyond dmSize are left out.
    void DumpPublicDevmode(const DEVMODEW* devmode, size_t available = SIZE_MAX);
    void DumpDevmodeFields(const DEVMODEW* devmode, size_t available = SIZE_MAX);
    void DumpPrivateSettings(ILogSettingsSource& source);

    // One field line: the name left-justified in 25 characters, "=  ", the value.
    template <typename T>
    void WriteField(std::string_view name, const T& value) {
        *this << std::string(name);
        for (size_t i = name.size(); i < kFieldWidth; ++i) *this << ' ';
        *this << "=  " << value << std::endl;
    }

  private:
    static constexpr size_t kFieldWidth = 25;
    CLog(std::string_view fileName, int trace);

    detail::LogLineBuffer buffer_;
};

// The DEVMODE dump body: with bit 0 the public fields, with bit 1 the dmFields
// table, each (or "lpDevmode = NULL" for a null DEVMODE) followed by a new line.
void LogDevmode(CLog& log, const DEVMODEW* devmode, size_t available = SIZE_MAX);
// A whole dump: the heading line, LogDevmode, and with bit 2 the private settings
// of `settings` (when given). The caller tests the site's own bit (24 to 26).
void LogDevmodeDump(std::string_view heading, const DEVMODEW* devmode, size_t available,
                    ILogSettingsSource* settings);

// Call-trace lines in "DDI_UM_TRACE_LOG.txt" (the caller tests bit 28):
// "IN <<" + text, "OUT>>" + text, and the running-time line
// "OUT>>" + entry + " -> Calling Time is " + microseconds + " microseconds." and
// an empty line.
void TraceIn(std::string_view text);
void TraceOut(std::string_view text);
void TraceRunningTime(std::string_view entryName);

}  // namespace Qzpf
