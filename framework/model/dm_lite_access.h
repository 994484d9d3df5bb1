// Light access to the settings of one DEVMODE (its public part and the
// plug-in's private block) without a device model manager: the DEVMODE
// handler and print-time code read and change single settings through it.
// Answers come from the customized default of a locked feature, the private
// block or printer data, the public DEVMODE, or the core driver's helper.
#pragma once

#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/util/customize_sources.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf {

// Where the data area of the private block starts (after its header).
inline constexpr DWORD kPrivateDataOffset = 32;

// One feature whose value the DEVMODE, printer data or the public DEVMODE keeps.
struct LiteFeatureRecord {
    std::string dmOrder;  // "*DMOrder:" text (sort key of the DEVMODE-kept list)
    std::string name;
    DqdNodeRef node;
    DWORD size = 0;    // bytes of the value
    DWORD offset = 0;  // in the private block's data area
};

// The records of a feature-data cache value (32-byte entries written by the
// settings stores). Every entry must name a "*Feature:" of the description
// and give a size and offset the private block can hold; false (and no
// records) otherwise.
bool ParseFeatureDataCacheRecords(CDeviceDescription_PlugIn* description,
                                  std::span<const BYTE> bytes,
                                  std::vector<LiteFeatureRecord>& records);

class CDMLiteAccess {
  public:
    // Nothing is owned. `privateBlock`: the whole private block, header included.
    CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description, DEVMODEW* publicDevmode,
                  std::span<BYTE> privateBlock, IPrintCoreHelper* coreHelper);
    CDMLiteAccess(const CDMLiteAccess&) = delete;
    CDMLiteAccess& operator=(const CDMLiteAccess&) = delete;

    virtual ~CDMLiteAccess();
    virtual bool LoadFeatureLists(bool includeUserLists);
    virtual HRESULT GetOptionInt(const char* feature, LONG* value);
    virtual HRESULT GetOption(const char* feature, std::string& option);
    // 0 when written, 1 when the customize lock refuses the change, else an HRESULT.
    virtual HRESULT SetOptionInt(const char* feature, LONG value);
    virtual HRESULT SetOption(const char* feature, const char* option);
    virtual HRESULT GetOptionNames(const char* feature, std::list<std::string>& names);
    virtual HRESULT GetFeatureAttributeValue(const char* feature, const char* keyword,
                                             std::list<std::string>& values);
    virtual HRESULT GetOptionAttributeValues(const char* feature, const char* option,
                                             const char* keyword, std::list<std::string>& values);
    virtual HRESULT GetGlobalAttributeString(const char* keyword, std::string& text);
    virtual DEVMODEW* GetPublicDevmode();
    virtual bool IsCustomizedDriver();
    virtual HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                              std::list<std::string>& values);

    // The owner may point the object at other DEVMODEs between calls.
    void SetPublicDevmode(DEVMODEW* devmode) { publicDevmode_ = devmode; }
    void SetPrivateDevmode(std::span<BYTE> block) { privateBlock_ = block; }

    const std::vector<LiteFeatureRecord>& DevmodeKept() const { return devmodeKept_; }
    const std::vector<LiteFeatureRecord>& PrinterDataKept() const { return printerDataKept_; }
    const std::vector<LiteFeatureRecord>& PublicKept() const { return publicKept_; }

  private:
    // The customization checks read description keywords through this.
    class CustomizeSource : public ICustomizeLiteAccess {
      public:
        explicit CustomizeSource(CDMLiteAccess& owner) : owner_(owner) {}
        HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                          std::list<std::string>& values) override;
        HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override;

      private:
        CDMLiteAccess& owner_;
    };

    bool FindFeature(const char* feature, DqdNodeRef& node);
    bool ChildValue(const DqdNodeRef* parent, const char* keyword, std::string& value);
    bool LoadCache(const char16_t* name, std::vector<LiteFeatureRecord>& list);
    // The DEVMODE-kept list in the layout of the DEVMODE store.
    bool LoadDevmodeLayout();
    bool RecordFromDescription(const DqdNodeRef& node, LiteFeatureRecord& record);
    const LiteFeatureRecord* FindRecord(const std::vector<LiteFeatureRecord>& list,
                                        const char* feature) const;
    // The customized default of a locked feature on a customized driver.
    bool GetCustomizedValue(const char* feature, std::string& value);
    // False when the customize lock refuses `option`.
    bool PassesCustomizeCheck(const char* feature, const char* option);
    bool ReadPrivateValue(const LiteFeatureRecord& record, DWORD& value) const;
    bool WritePrivateValue(const LiteFeatureRecord& record, DWORD value);
    DWORD FullDevmodeSize() const;
    const char* KeywordMapName() const;
    bool MapToCore(const char* feature, const char* option, std::string& coreFeature,
                   std::string& coreOption);

    CDeviceDescription_PlugIn* description_;
    HANDLE printer_;
    DEVMODEW* publicDevmode_;
    std::span<BYTE> privateBlock_;
    IPrintCoreHelper* coreHelper_;
    std::vector<LiteFeatureRecord> devmodeKept_;
    std::vector<LiteFeatureRecord> printerDataKept_;
    std::vector<LiteFeatureRecord> publicKept_;
    BYTE customized_ = 0;
    BYTE customizedKnown_ = 0;
    CustomizeSource customizeSource_{*this};
};

}  // namespace Qzpf
