// The plug-in's answers to DeviceCapabilities: a handler that keeps one
// answer object per kind of question, answers from stored answers where it
// may (without binding the document's DEVMODE), computes from the settings
// model otherwise and stores what it computed; and the refresh that
// recomputes and stores answers ahead of time when the printer's
// configuration may have changed. Papers, bins, resolutions and extents
// answer with lists built from the model's options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/printtime/devcaps_cache.h"
#include "config/printtime/print_time_services.h"
#include "framework/model/device_model_mgr.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

// The success code that tells the core to take the plug-in's output in
// place of its own.
inline constexpr HRESULT kTakePlugInOutput = 0x0004DC01;

// Query modes: answer only from stored answers; compute from the settings.
inline constexpr int kQueryStoredOnly = 0;
inline constexpr int kQueryCompute = 1;
// Store kinds of long-term answers.
inline constexpr int kStorePrinter = 1;
inline constexpr int kStoreUser = 2;

// The four change flags, in the order a refresh sets them back to "Off".
inline constexpr const char* kCapsChangeFlags[] = {"CapsOtherChanged", "CapsInputBinsChanged",
                                                   "CapsExtentChanged", "CapsPapersChanged"};

// Bytes of one output record of an index (0 for an answer without output).
DWORD CapabilityRecordSize(WORD index);

// One kind of answer.
class CDevCaps {
  public:
    CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT initialResult);
    CDevCaps(const CDevCaps&) = delete;
    CDevCaps& operator=(const CDevCaps&) = delete;
    virtual ~CDevCaps() = default;

    virtual bool Query(WORD index, int mode, LPVOID output, DWORD coreResult, DWORD* result);
    virtual bool Recompute(WORD index, int storeKind, bool onlyChanged);
    virtual bool Supports(WORD index) const = 0;
    virtual HRESULT GetInitialResult(WORD index);
    virtual bool Compute(WORD index, LPVOID output, DWORD coreResult, DWORD* result) = 0;
    virtual bool ComputeAndStoreLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                                         int storeKind);
    virtual bool GetCacheName(WORD index, std::string& name);
    virtual DWORD GetOutputSize(WORD index, DWORD count);
    virtual bool ReadShortTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result);
    virtual bool ReadLongTerm(WORD index, LPVOID output, DWORD coreResult, DWORD* result, int mode);
    virtual void WriteShortTerm(WORD index, LPVOID output, DWORD result);
    virtual bool WriteLongTerm(WORD index, LPVOID output, DWORD count, int storeKind);
    virtual bool IsMarkedChanged(WORD index, int storeKind);
    virtual bool UsesStoredAnswersOnly(int mode);

    // The DEVMODE the next question is about (null: the model's own settings).
    void SetAskedDevmode(const DEVMODEW* devmode) { askedDevmode_ = devmode; }

  protected:
    // The current option of a feature; false when it cannot be read.
    bool ReadOption(const char* feature, std::string& option);
    bool IsFlagOn(const char* flag);

    IDeviceModelMgr* manager_;
    CDevCapsCache* cache_;
    HRESULT initialResult_;
    // The DEVMODE's fingerprint as it is now (binding it to the model may
    // change its bytes).
    uint64_t Fingerprint() const { return DevmodeFingerprint(askedDevmode_); }

    const DEVMODEW* askedDevmode_ = nullptr;
};

class CDevCaps_Handler : public CDevCapsHandlerBase {
  public:
    CDevCaps_Handler(IDeviceModelMgr* manager, BYTE coreKind, HANDLE printer, bool stamp);
    ~CDevCaps_Handler() override;

    virtual HRESULT GetInitialResult(WORD index);
    virtual bool Query(int mode, WORD index, LPVOID output, DWORD coreResult, DWORD* result,
                       const DEVMODEW* devmode = nullptr);
    // Recomputes and stores the served indices; with `onlyChanged` only what
    // the change flags mark, and the flags are set back to "Off".
    virtual void RefreshAnswers(const WORD* indices, size_t count, int storeKind, bool onlyChanged);

    // CDevCapsHandlerBase
    HRESULT GetResultCode(WORD index) override { return GetInitialResult(index); }
    bool Answer(WORD index, LPVOID output, DEVMODEW* devmode, bool compute,
                DWORD* result) override {
        return Query(compute ? kQueryCompute : kQueryStoredOnly, index, output, 0, result, devmode);
    }
    void Refresh(const WORD* indices, size_t count, int mode, int flag) override {
        RefreshAnswers(indices, count, mode, flag != 0);
    }

    IDeviceModelMgr* Manager() const { return manager_; }
    CDevCapsCache& Cache() { return cache_; }

  protected:
    void SetManager(IDeviceModelMgr* manager) { manager_ = manager; }

  private:
    CDevCaps* Find(WORD index);
    std::unique_ptr<CDevCaps> Create(WORD index);

    IDeviceModelMgr* manager_;
    std::vector<std::unique_ptr<CDevCaps>> objects_;
    BYTE coreKind_;
    HANDLE printer_;
    CDevCapsCache cache_;
};

// The handler of a printer event or a printer-properties sheet: its own model
// on the printer's default DEVMODE, with the caller's change flags.
class CDevCaps_HandlerForDevice : public CDevCaps_Handler {
  public:
    CDevCaps_HandlerForDevice(IDeviceModelMgr* manager, BYTE coreKind, HANDLE printer, bool stamp);
    ~CDevCaps_HandlerForDevice() override;

  private:
    std::vector<BYTE> devmode_;
    std::unique_ptr<CDeviceModelMgr> own_;
};

// True when a change flag is "On", else when the printer's stored forms stamp
// is not current.
bool IsDevCapsRefreshNeeded(HANDLE printer, IDeviceModelMgr* manager);

// The answer kinds with lists (papers, bins, resolutions, extents).
std::unique_ptr<CDevCaps> CreatePaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                          HANDLE printer, bool postScript);
std::unique_ptr<CDevCaps> CreateInputBinCaps(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                             HANDLE printer);
std::unique_ptr<CDevCaps> CreateEnumResolutions(IDeviceModelMgr* manager, CDevCapsCache* cache);
std::unique_ptr<CDevCaps> CreateExtentCaps(IDeviceModelMgr* manager, CDevCapsCache* cache);

}  // namespace Qzpf
