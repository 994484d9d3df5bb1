// Answers the core driver's DevMode calls for the plug-ins' private DEVMODE
// block: its size, the printer's default block (kept in printer data and in
// the driver's ".dqdm" file), conversion of blocks of other versions, and the
// merge of an application's DEVMODE into the driver's. Every block reached
// through an OEMDMPARAM is bounded by the DEVMODE it lies in before use.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/devmode/private_devmode.h"
#include "platform/base/wintypes.h"
#include "platform/com/oem_devmode.h"
#include "platform/com/print_core_helpers.h"
#include "platform/gdi/devmode.h"

namespace Qzpf {

class CDeviceDescription_PlugIn;
class CDeviceDescription_PlugIn_bin;
class CDQDSingleton;
class CDMLiteAccess;
class CDevmodeEmulation;
class CPreservation;
class IDeviceModelMgr;

// Who answers the core's DevMode calls through the handler.
inline constexpr int kDevmodeCallerRender = 1;  // the render plug-in
inline constexpr int kDevmodeCallerConfig = 2;  // the configuration plug-in, print-time requests

// The default block read from printer data or the ".dqdm" file is at most this long.
inline constexpr DWORD kDefaultBlockCacheSize = 65536;

class CDevmodeHandler {
  public:
    // `descriptions`: where the printer's description comes from (null: the
    // process's description cache).
    CDevmodeHandler(HANDLE printer, int callerKind, CDQDSingleton* descriptions = nullptr);
    CDevmodeHandler(const CDevmodeHandler&) = delete;
    CDevmodeHandler& operator=(const CDevmodeHandler&) = delete;
    virtual ~CDevmodeHandler();

    virtual DWORD GetPrivateDevmodeSize();
    // `checkRebuild`: a first-use default chosen for the other paper locale
    // fails, so that the caller builds a fresh one.
    virtual HRESULT GetDefaultPrivateDevmode(OEMDMPARAM* param, bool checkRebuild);
    virtual HRESULT BuildDefaultPrivateDevmode(OEMDMPARAM* param, IDeviceModelMgr* manager);
    virtual HRESULT ConvertPrivateDevmode(OEMDMPARAM* param);
    virtual HRESULT MergePrivateDevmode(OEMDMPARAM* param);
    // Rewrites the merged public DEVMODE (and the private settings it
    // implies) through the ".cfg" file's emulation definition when the
    // printer's "DevmodeEmulation" setting is on.
    virtual HRESULT ApplyDevmodeEmulation(OEMDMPARAM* param);
    // After a merge: the first-use defaults of a fresh block, the customized
    // defaults of a customized driver and the public/private reconciliation.
    virtual void LoadSettingsFromDevmode(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                                         IPrintCoreHelper* coreHelper);
    virtual bool HasValidDefault();
    // The render side's merge: the locked settings of a customized driver.
    virtual void LoadSettingsFromDefaults(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                                          IPrintCoreHelper* coreHelper);
    // PostScript core, customized driver: the customized defaults of the
    // PostScript device settings written through the manager.
    virtual bool ApplyCustomizedDefaults(IDeviceModelMgr* manager);
    // The default block of printer data, cached; null when there is none or
    // it is not a usable default.
    virtual const BYTE* ReadDefaultFromPrinterData();

    // The default block of the driver's ".dqdm" file, cached; null as above.
    const BYTE* ReadDefaultFromDqdmFile();
    // Stores `block` (its size-word bytes) as the printer's default; false
    // when the printer cannot be opened with full access or the write fails.
    bool SaveDefaultPrivateDevmode(std::span<const BYTE> block);
    // Writes `block` to the driver's ".dqdm" file, shared by every printer of
    // the driver, when the file holds no usable default; true when every byte
    // was written (false when a usable default was kept).
    bool SaveDefaultToDqdmFile(std::span<const BYTE> block);

    // Size, signature, version and their copies; nothing for a block shorter
    // than those six words.
    void InitPrivateHeader(std::span<BYTE> block);
    // First-use flag 1, the Letter flag of the user locale and, with a manager
    // whose "*ModelID:" reads as a number, the model number.
    void FillPrivateHeaderModel(std::span<BYTE> block, IDeviceModelMgr* manager);
    // The signature, exactly the driver's version word and exactly today's size.
    bool IsValidPrivateHeader(std::span<const BYTE> block);
    // A default of the other paper locale is rebuilt only by someone allowed to store it.
    bool NeedsDefaultRebuild(const QzPrivateDevmode& block);

    int GetCallerKind() const { return callerKind_; }
    bool IsDefaultCached() const { return cached_ != 0; }

  protected:
    // The private parts an OEMDMPARAM points at, each bounded by the DEVMODE
    // it lies in (and the output by cbBufSize); empty when it cannot be bounded.
    static std::span<BYTE> InputBlock(const OEMDMPARAM& param);
    static std::span<BYTE> OutputBlock(const OEMDMPARAM& param);

    void FixUnidrvPaperFields(OEMDMPARAM& param, std::span<BYTE> inBlock);
    bool CopyPaperSizeToOutput(const DEVMODEW& in, DEVMODEW& out);
    void MatchPaperSizeByDimensions(const DEVMODEW& in, DEVMODEW& out);
    // The form at `index` (1-based, the dmPaperSize numbering) in micrometres.
    bool GetFormSizeByIndex(SHORT index, LONG* width, LONG* length);
    // Writes the description's default of each feature into `devmode`.
    bool SetDescribedDefaults(IDeviceModelMgr* manager, DEVMODEW* devmode, DWORD size);

    // Customize modes of the customized steps.
    static constexpr int kCustomizeLocked = 0;
    static constexpr int kCustomizeDefault = 1;

    // The light access made (feature lists with the per-user lists) or
    // pointed at `publicDevmode` and `privateBlock`; null without a description.
    CDMLiteAccess* PointLiteAccess(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                                   IPrintCoreHelper* coreHelper);
    // One core feature written with the core helper into `publicDevmode`.
    bool SetCoreOption(DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper, const char* feature,
                       const char* option);
    void ApplyFirstUseDefaults(DEVMODEW* publicDevmode, std::span<BYTE> privateBlock,
                               IPrintCoreHelper* coreHelper);
    void ApplyPreconfiguredDuplex(DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper);
    void ApplyPclTrueTypeDefault();
    bool IsCustomized(const char* feature, int mode);
    bool ApplyCustomizedOptions(int mode, DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper);
    bool ApplyCustomizedCoreOption(const char* feature, int mode, bool noFallback,
                                   DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper);
    bool ApplyCustomizedInputBin(int mode, DEVMODEW* publicDevmode, IPrintCoreHelper* coreHelper);
    bool ApplyCustomizedResolution(int mode);
    bool ApplyCustomizedTrueType(int mode);
    // The printer's "DevmodeEmulation" setting, else the feature's default.
    bool IsDevmodeEmulationOn();

  private:
    CDeviceDescription_PlugIn* Description();
    CPreservation* Store();
    // Whole (the size word within the bytes) and of a compatible version.
    static bool IsUsableDefault(std::span<const BYTE> bytes);
    // Copies `bytes` into the cache when they hold a usable default.
    const BYTE* TakeDefault(std::span<const BYTE> bytes);
    // Up to the cache's size of the file at `path`.
    static bool ReadDqdmFile(const std::u16string& path, std::vector<BYTE>& bytes);
    const BYTE* CachedDefault();
    DWORD CachedSize() const;
    HANDLE OpenPrinterWithFullAccess();

    HANDLE printer_;
    CDQDSingleton* descriptions_;
    CDeviceDescription_PlugIn_bin* description_ = nullptr;
    std::unique_ptr<CPreservation> store_;
    BYTE cached_ = 0;
    std::array<BYTE, kDefaultBlockCacheSize> cache_{};
    int callerKind_;
    std::unique_ptr<CDevmodeEmulation> emulation_;
    std::unique_ptr<CDMLiteAccess> liteAccess_;
    // The core helper the light access was made with.
    IPrintCoreHelper* liteHelper_ = nullptr;
};

}  // namespace Qzpf
