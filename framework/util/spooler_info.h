// Holders of spooler query results (driver, printer and job information) that
// own the result buffer, and lookups in the driver's dependent-file list.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

// One GetPrinterDriverW result for the default environment, sized by a size query.
class CDriverInfo {
  public:
    virtual ~CDriverInfo();
    CDriverInfo(const CDriverInfo&) = delete;
    CDriverInfo& operator=(const CDriverInfo&) = delete;

  protected:
    // `minimumSize` is the size of the level's fixed record: a shorter answer is refused.
    CDriverInfo(HANDLE printer, DWORD level, size_t minimumSize);
    BYTE* Buffer() const { return buffer_.get(); }

  private:
    std::unique_ptr<BYTE[]> buffer_;  // null when the query failed
};

class CDriverInfo1 : public CDriverInfo {
  public:
    explicit CDriverInfo1(HANDLE printer);
    // Null when unavailable.
    virtual DRIVER_INFO_1W* GetInfo();
};

class CDriverInfo3 : public CDriverInfo {
  public:
    explicit CDriverInfo3(HANDLE printer);
    virtual DRIVER_INFO_3W* GetInfo();
};

}  // namespace Qzpf

// The buffer of one spooler answer read with the two-call size protocol, and
// its typed view; shared by the printer and job holders below.
class CSpoolerAnswerBuffer {
  public:
    const BYTE* GetBuffer() const { return buffer_.get(); }

  protected:
    CSpoolerAnswerBuffer() = default;
    ~CSpoolerAnswerBuffer() = default;
    CSpoolerAnswerBuffer(const CSpoolerAnswerBuffer&) = delete;
    CSpoolerAnswerBuffer& operator=(const CSpoolerAnswerBuffer&) = delete;

    void Clear() {
        buffer_.reset();
        size_ = 0;
    }
    // Drops any old buffer, then reads with `query` (size query, allocation,
    // read); on failure the holder stays empty. True when a buffer is held.
    template <typename Query>
    bool Read(Query query);
    // The record when `held` is the wanted level and the buffer is long enough.
    template <typename T>
    const T* As(DWORD held, DWORD wanted) const {
        return held == wanted && size_ >= sizeof(T) ? reinterpret_cast<const T*>(buffer_.get())
                                                    : nullptr;
    }

  private:
    std::unique_ptr<BYTE[]> buffer_;
    size_t size_ = 0;
};

// One GetPrinterW result at a fixed level (2 unless chosen).
class CPrinterInfoBuffer : public CSpoolerAnswerBuffer {
  public:
    explicit CPrinterInfoBuffer(HANDLE printer, DWORD level = 2)
        : printer_(printer), level_(level) {}
    ~CPrinterInfoBuffer() = default;

    // Prepares the holder for level 5 of `printer`, dropping any buffer held.
    void InitLevel5(HANDLE printer);
    // Reads the information again; true when a buffer is held.
    bool Refresh();

    DWORD GetLevel() const { return level_; }
    // The record when the holder reads that level and holds a buffer; else null.
    const PRINTER_INFO_2W* GetInfo2() const { return As<PRINTER_INFO_2W>(level_, 2); }
    const PRINTER_INFO_4W* GetInfo4() const { return As<PRINTER_INFO_4W>(level_, 4); }
    const PRINTER_INFO_5W* GetInfo5() const { return As<PRINTER_INFO_5W>(level_, 5); }

  private:
    HANDLE printer_;
    DWORD level_;
};
// The name the render side uses for the same holder.
using CPrinterInfo = CPrinterInfoBuffer;

// One GetJobW result for a job of a printer at a fixed level (1 or 2).
class CJobInfo : public CSpoolerAnswerBuffer {
  public:
    CJobInfo(HANDLE printer, DWORD jobId, DWORD level)
        : printer_(printer), jobId_(jobId), level_(level) {}
    ~CJobInfo() = default;

    // Reads the information again; true when a buffer is held. On failure
    // (the job is gone, say) the holder is left empty.
    bool Refresh();

    DWORD GetJobId() const { return jobId_; }
    DWORD GetLevel() const { return level_; }
    // The record when the holder reads that level and holds a buffer; else null.
    const JOB_INFO_1W* GetInfo1() const { return As<JOB_INFO_1W>(level_, 1); }
    const JOB_INFO_2W* GetInfo2() const { return As<JOB_INFO_2W>(level_, 2); }

  private:
    HANDLE printer_;
    DWORD jobId_;
    DWORD level_;
};

namespace Qzpf {

// The driver name of the printer (DRIVER_INFO_1W); empty when unavailable.
std::u16string GetPrinterDriverName(HANDLE printer);
// The first dependent file whose extension (from its last '.') equals
// `extension` (".dqdc"), without regard to ASCII case; empty when none.
std::u16string FindDependentFileByExtension(HANDLE printer, std::u16string_view extension);
// The entry after `entry` in a list of NUL-terminated texts ended by an empty text.
LPCWSTR NextMultiSzEntry(LPCWSTR entry);
// True when the text from the last '.' of `path` equals `extension` (ASCII case ignored).
bool HasFileExtension(std::u16string_view path, std::u16string_view extension);

}  // namespace Qzpf
