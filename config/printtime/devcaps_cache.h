// The store of computed device-capability answers: short-term entries in the
// user's per-printer registry key (fresh for 10 seconds within one UTC hour,
// and only for the DEVMODE they were computed for), and long-term entries
// written ahead of time into the printer's data or the user's key (current
// until the printer's answers are refreshed, the paper answers also until the
// system's forms change). Each entry is a key named after the answer
// ("DC_PAPERS", "DC_PAPERS_LONGTIME") with the values "Data" (the output
// records), "Result" and "UpdateTime".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

inline constexpr char kLongTermSuffix[] = "_LONGTIME";
// The user printer key's capability key below it, and the printer data's.
inline constexpr char16_t kCapabilitiesPath[] = u"DriverSettings\\Capabilities";
// The system's forms database, whose last-write time stamps the paper answers.
inline constexpr char16_t kFormsKeyPath[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
// Seconds a short-term entry stays fresh.
inline constexpr unsigned kShortTermSeconds = 10;

// A fingerprint of the whole DEVMODE an answer was computed for (0 for none).
uint64_t DevmodeFingerprint(const DEVMODEW* devmode);

class CDevCapsCache {
  public:
    // `stamp`: long-term entries written into the printer's data get an
    // "UpdateTime" (the time this object was made).
    CDevCapsCache(HANDLE printer, bool stamp);
    CDevCapsCache(const CDevCapsCache&) = delete;
    CDevCapsCache& operator=(const CDevCapsCache&) = delete;
    virtual ~CDevCapsCache() = default;

    // The user-branch entry: "Data" (when given), "Result" and, with `stamp`,
    // the time now and the DEVMODE's fingerprint. Skipped while the user
    // printer key does not exist. True when "Result" was written.
    virtual bool WriteUserEntry(const std::string& name, const BYTE* data, DWORD size, DWORD result,
                                bool stamp, uint64_t devmode = 0);
    // "Result", and with a buffer the records: "Data" must hold exactly
    // `recordSize` x Result bytes, so no more is ever written into the
    // caller's buffer than the answer's count of records.
    virtual bool ReadUserEntry(const std::string& name, BYTE* buffer, DWORD recordSize,
                               DWORD* result);
    virtual bool WritePrinterEntry(const std::string& name, const BYTE* data, DWORD size,
                                   DWORD result, bool stamp);
    virtual bool ReadPrinterEntry(const std::string& name, BYTE* buffer, DWORD recordSize,
                                  DWORD* result);
    // The user entry was stamped for the same DEVMODE in this UTC hour at most
    // 10 seconds ago (and not later than now).
    virtual bool IsShortTermFresh(const std::string& name, uint64_t devmode = 0);
    virtual bool IsUserCopyCurrent(const std::u16string& userPrinterPath,
                                   const std::string& longName, bool paper);
    virtual bool IsPrinterFormsStampCurrent();
    virtual std::u16string GetUserEntryPath(const std::u16string& userPrinterPath,
                                            const std::string& name);
    virtual std::u16string GetPrinterEntryPath(const std::string& name);
    virtual bool StampPrinterEntry(const std::string& name);
    virtual void StampUserEntryFromPrinter(const std::string& name);
    virtual bool StampPrinterForms();
    virtual void StampUserForms();
    virtual bool IsLocalPrinter();
    virtual bool IsFormsTimeUnreliable();
    // False (and no path) when the user printer key does not exist.
    virtual bool GetUserPrinterPath(std::u16string& path);
    virtual void StampUserShortTerm(const std::string& name, uint64_t devmode = 0);

    HANDLE Printer() const { return printer_; }

  private:
    // The forms key's last-write time, when it is earlier than now; false otherwise.
    bool ReadFormsTime(FILETIME& time);

    HANDLE printer_;
    bool stamp_;
    bool formsTimeUnreliable_ = false;
    FILETIME printerStamp_{};
    FILETIME formsTimeToRecord_{};
    FILETIME created_{};
};

}  // namespace Qzpf
