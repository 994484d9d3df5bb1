// Everything about one print job that is not a feature value (job ID,
// document, user, host, printer and port names, N-up count, job type, secure
// print, owner and account values, extra job-control lines), held as a fixed
// catalogue of 33 numbered, typed entries in one block, and serialised as the
// job-information blob that travels from the configuration plug-in to the
// render plug-in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

// Entry types.
constexpr BYTE kJobInfoShort = 1;   // 16-bit unsigned
constexpr BYTE kJobInfoInt = 2;     // 32-bit signed
constexpr BYTE kJobInfoBytes = 3;   // fixed-size record
constexpr BYTE kJobInfoString = 4;  // ANSI text with its terminator

// Entry numbers the callers name.
enum JobInfoEntry : int {
    kJiJobId = 1,
    kJiDocumentName = 2,
    kJiUserName = 3,
    kJiPrinterName = 4,
    kJiHostName = 5,
    kJiHostAddress = 6,
    kJiPortName = 7,
    kJiNupCount = 8,
    kJiMonitorClientId = 10,
    kJiOutputDestination = 11,
    kJiOwnerName = 12,
    kJiOwnerPassword = 13,
    kJiOwnerString = 14,
    kJiHostAddressString = 15,
    kJiAccountRecord = 16,
    kJiJobType = 17,
    kJiSecureUserId = 18,
    kJiSecurePasscode = 19,
    kJiMailAddress = 21,
    kJiExtraJobControl = 22,
    kJiFaxLine1 = 23,
    kJiFaxLine2 = 24,
    kJiDefaultOutputMethod = 25,
    kJiAccountReleaseFlags = 26,
    kJiAccountJoau = 27,
    kJiAccountJoep = 28,
    kJiAccountAcid = 29,
    kJiAccountAcep = 30,
    kJiAccountDaid = 31,
    kJiAccountLuna = 32,
    kJiAccountAcna = 33,
};

// The account record of entry 16 (536 bytes, UTF-16 texts in fixed fields).
struct JobAccountRecord {
    static constexpr DWORD kSize = 536;
    static constexpr DWORD kOwnerEntered = 0x1;
    static constexpr DWORD kPopupOn = 0x2;
    static constexpr DWORD kEnteredAtPrintTime = 0x80000000u;
    // Field offsets and sizes in bytes.
    static constexpr DWORD kOwnerName = 4, kAccountId = 70, kOwnerPassword = 136, kBillingId = 170,
                           kBillingPassword = 236, kPopupOwnerName = 270, kPopupAccountId = 336,
                           kPopupOwnerPassword = 402, kPopupBillingId = 436,
                           kPopupBillingPassword = 502;
    static constexpr DWORD kNameField = 66, kPasswordField = 34;
};

class CJobInfoRecord {
  public:
    static constexpr int kLastEntry = 33;
    static constexpr DWORD kBlobMagic = 0x517A4A49;
    static constexpr DWORD kBlobVersion = 2;
    static constexpr DWORD kBlobHeaderSize = 16;

    explicit CJobInfoRecord(IDeviceModelMgr* manager = nullptr);
    virtual ~CJobInfoRecord();

    // The manager the fill operations read settings through.
    void SetDeviceModelMgr(IDeviceModelMgr* manager) { manager_ = manager; }

    // Clears every entry and lays the catalogue out again: entry 16 an empty
    // account record, entries 3 and 5 the user and computer names (or
    // "UnknownUser" and "UnknownHost").
    void LayoutEntries();

    bool SetShort(int index, WORD value);
    bool SetInt(int index, LONG value);
    // Copies the entry's full size from `data`.
    bool SetBytes(int index, const BYTE* data);
    bool SetString(int index, const char* text);
    bool SetRaw(int index, const void* data, DWORD length);
    // Converted to the ANSI code page; false, with the entry unchanged, for a
    // non-text entry and for a text that cannot be converted or does not fit.
    bool SetStringW(int index, const WCHAR* text);

    WORD GetShort(int index) const;
    LONG GetInt(int index) const;
    bool QueryShort(int index, WORD* value) const;
    bool QueryInt(int index, LONG* value) const;
    const BYTE* GetBytesPtr(int index) const;
    bool GetBytes(int index, BYTE* buffer, DWORD bufferSize) const;
    // The text of a present text entry, else "".
    const char* GetString(int index) const;
    bool GetStringW(int index, WCHAR* buffer, DWORD bufferBytes) const;
    // 0 when absent; the fixed size for types 1-3; text length + 1 for texts.
    DWORD GetSize(int index) const;
    bool IsPresent(int index) const;
    // Entries 27-33 as the release flags of entry 26 allow; true when released
    // and written into the buffer.
    bool GetGuardedStringW(int index, WCHAR* buffer, DWORD bufferBytes) const;

    DWORD GetBlobSize() const;
    // 0 (nothing written) when the buffer is smaller than GetBlobSize().
    DWORD Serialize(BYTE* buffer, DWORD bufferSize) const;
    // Reads a blob of `blob.size()` bytes: refused as a whole (and the record
    // left as it was) unless the magic and version match and every entry
    // lies inside the blob, fits its entry and, for a text, ends in its
    // terminator. Entries numbered outside 1-33 are skipped.
    bool Deserialize(std::span<const BYTE> blob);

    // Configuration-side fills (see the job-information Part of the header
    // writer): once per document, after the owner stored the job ID.
    bool FillFromSettings(HANDLE printer);
    bool FillFromPrinter(HANDLE printer, DWORD jobId);
    bool FillFromSpoolerJob(HANDLE printer, DWORD jobId);
    bool FillJobEntries(int mode);
    bool FillAccountEntries(bool adminSet);
    bool FillOwnerEntries(bool adminSet);
    bool LoadResourceTexts();

    // The four byte buffers the render plug-in's packet reader keeps.
    std::array<std::vector<BYTE>, 4>& AuxiliaryBuffers() { return aux_; }

  private:
    struct Descriptor {
        BYTE number = 0;
        BYTE type = 0;
        DWORD size = 0;
        DWORD offset = 0;
        bool present = false;
    };

    const Descriptor* Find(int index, BYTE type) const;
    Descriptor* Find(int index, BYTE type);
    DWORD PresentSize(const Descriptor& d) const;
    bool ReadOptionW(const std::string& feature, std::u16string& value) const;
    bool ReadOption(const std::string& feature, std::string& value) const;

    IDeviceModelMgr* manager_;
    std::array<Descriptor, kLastEntry + 1> entries_{};
    std::vector<BYTE> data_;
    std::array<std::vector<BYTE>, 4> aux_;
};

// Pages per sheet of a "MultipleUp" option keyword ("2Up" 2 ...); 1 for
// "None" and anything unknown.
WORD NupNameToCount(const std::string& keyword);

}  // namespace Qzpf
