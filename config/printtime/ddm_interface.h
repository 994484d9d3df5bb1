// The settings request interface of the application escape 4608: outside
// programs of the driver package read and change a printer's default
// settings through a request block they send on a printer DC. One request
// object lives per DC; it keeps a working copy of the printer's default
// DEVMODE, a settings model over it and a few lists (font substitution,
// marking block, watermarks, margins), and writes them back at commit.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/devmode/watermark_info.h"
#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

class CDataMgr;
class CDeviceModelMgrDdm;
class CDevmodeHandler;
class IDeviceModelMgr;

// The application escape through which outside programs use the interface.
inline constexpr int kSettingsRequestEscape = 4608;

// Request block: result, kind, sub-code, flags, size, then the data area.
inline constexpr size_t kDdmHeaderSize = 16;
inline constexpr WORD kDdmKindControl = 0;
inline constexpr WORD kDdmKindSize = 1;
inline constexpr WORD kDdmKindGet = 2;
inline constexpr WORD kDdmKindSet = 3;
inline constexpr WORD kDdmCreate = 1000;
inline constexpr WORD kDdmOpen = 1001;
inline constexpr WORD kDdmCommit = 1002;

// Result codes of the request block.
inline constexpr LONG kDdmDone = 1;
inline constexpr LONG kDdmBadSupportFlags = -4;
inline constexpr LONG kDdmTooSmall = -5;
inline constexpr LONG kDdmWrongDevmodeSize = -8;
inline constexpr LONG kDdmFailed = -10;
inline constexpr LONG kDdmBadListFlags = -12;
inline constexpr LONG kDdmUnknownPaper = -21;
inline constexpr LONG kDdmNoWatermark = -22;
inline constexpr LONG kDdmPrinterNotWritable = -26;
inline constexpr LONG kDdmRetrievalFailed = -27;  // reason 1; reason n is -26 - n
inline constexpr LONG kDdmNotSupported = -35;

// The watermark definitions the interface lists, selects and stores (the
// predefined list of the description and the user's own); the interface
// reaches them only through this, so that another store can stand in.
class IDdmWatermarkStore {
  public:
    virtual ~IDdmWatermarkStore() = default;
    virtual std::vector<std::u16string> PredefinedNames(IDataMgr* data) = 0;
    // Makes the watermark the current watermark settings; false when unknown.
    virtual bool SelectPredefined(IDataMgr* data, const std::u16string& name) = 0;
    virtual std::vector<std::u16string> UserNames(IDataMgr* data) = 0;
    virtual bool SelectUser(IDataMgr* data, const std::u16string& name) = 0;
    virtual void DeleteUser(IDataMgr* data, const std::u16string& name) = 0;
    // Stores the current watermark settings under the name.
    virtual bool SaveCurrentUser(IDataMgr* data, const std::u16string& name) = 0;
};
// The store in use (never null); by default the driver's watermark
// definitions (config/watermarks/watermark_lists.h).
IDdmWatermarkStore* GetDdmWatermarkStore();
// Replaces the store (null: the default again); for hosts and tests.
void SetDdmWatermarkStore(IDdmWatermarkStore* store);

class CDdmInterface {
  public:
    // `target` 0: the user's printing preferences, 1: the printer's default.
    CDdmInterface(HANDLE printer, IUnknown* coreHelper, int target);
    CDdmInterface(const CDdmInterface&) = delete;
    CDdmInterface& operator=(const CDdmInterface&) = delete;
    virtual ~CDdmInterface();

    // `input` holds `inputSize` bytes of the escape's input. False (the block
    // left alone) for another escape, a kind or sub-code not served, or a
    // block too short for its header; else the result is in the block.
    virtual bool HandleRequest(IUnknown* coreHelper, int escape, LPVOID input, size_t inputSize,
                               bool postScript);

    int Target() const { return target_; }
    CDeviceModelMgrDdm* Model() const { return model_.get(); }
    std::span<const BYTE> Devmode() const { return devmode_; }
    const std::map<std::string, std::string>& FontMap() const { return fonts_; }
    const std::map<std::string, WatermarkSettingsBlock>& UserWatermarks() const {
        return userWatermarks_;
    }
    const std::vector<BYTE>& MarkingBlock() const { return marking_; }
    const std::array<WORD, 4>& Margins() const { return margins_; }
    // The temporary document-properties file made for a DEVMODE get (UTF-8).
    const std::string& TemporaryFile() const { return tempFile_; }

  private:
    struct Request;

    LONG Open(Request& r);
    LONG Commit(Request& r);
    void FillLists();
    LONG ValuesList(Request& r);
    LONG DevmodeRequest(Request& r);
    LONG FontSubstitution(Request& r);
    LONG MarkingRequest(Request& r);
    LONG WatermarkNames(Request& r);
    LONG WatermarkOperation(Request& r);
    LONG MarginsPaperCodes(Request& r);
    LONG MarginsEntryOperation(Request& r);
    LONG MarginsRequest(Request& r);
    LONG DeviceConfiguration(Request& r);
    LONG SupportTest(Request& r);
    LONG IdList(Request& r);
    void Rebind(IUnknown* coreHelper);
    void BindCoreHelper();
    // The DEVMODE's public fields that mirror the core's options follow its core part.
    void PublicFieldsFromCorePart();
    DEVMODEW* Dm() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
    DWORD DmSize() const { return static_cast<DWORD>(devmode_.size()); }
    // The copy's private block; empty when the copy has none.
    std::span<BYTE> PrivateBlock();
    bool LoadMargins(const std::string& base);
    bool StoreMargins(const std::string& base);
    void RefreshCapabilities(HANDLE printer, int mode);

    HANDLE printer_;
    IUnknown* coreHelper_;
    int target_;
    bool postScript_ = false;
    std::unique_ptr<CDeviceModelMgrDdm> model_;
    std::unique_ptr<CDataMgr> data_;
    std::vector<BYTE> devmode_;
    std::map<std::string, std::string> fonts_;
    std::string tempFile_;
    std::map<std::string, WatermarkSettingsBlock> predefinedWatermarks_;
    std::map<std::string, WatermarkSettingsBlock> userWatermarks_;
    std::array<WORD, 4> margins_{};
    std::vector<std::string> marginsEntries_;
    std::vector<BYTE> marking_;
};

// The request object for a first escape: only escape 4608 with kind 0 and
// sub-code 1000 makes one (its result set to 1); null otherwise.
std::unique_ptr<CDdmInterface> CreateDdmInterface(HANDLE printer, IUnknown* coreHelper, int escape,
                                                  LPVOID input, size_t inputSize);

}  // namespace Qzpf
