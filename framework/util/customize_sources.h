// What the customization checks ask of the settings they sit on. The device
// model manager and the light DEVMODE access answer the description queries,
// the data manager adds the current option and the constraint checks of a
// change; each of them implements the matching interface below.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

// The device model manager's answers.
class ICustomizeModelMgr {
  public:
    virtual ~ICustomizeModelMgr() = default;
    // Appends the values of `keyword` ("*CustomizeFlag:", "DefaultOption", ...)
    // of the feature; 0 on success.
    virtual HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                              std::vector<std::string>& values) = 0;
    // The value of a global description keyword ("*PDCTID:"); 0 on success.
    virtual HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) = 0;
    // The feature's current option; 0 on success.
    virtual HRESULT GetOption(const char* feature, std::string& option) = 0;
};

// The light DEVMODE access's answers (description keywords only).
class ICustomizeLiteAccess {
  public:
    virtual ~ICustomizeLiteAccess() = default;
    virtual HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                              std::list<std::string>& values) = 0;
    virtual HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) = 0;
};

// One setting named by a constraint check or a solution.
struct CustomizeFeatureOption {
    std::string feature;
    std::string option;
};

// The data manager's answers that decide whether a change may go ahead.
class ICustomizeDataMgr {
  public:
    virtual ~ICustomizeDataMgr() = default;
    // The device model manager behind the data manager (may be null).
    virtual ICustomizeModelMgr* GetCustomizeModelMgr() = 0;
    virtual HANDLE GetPrinterHandle() = 0;
    virtual HRESULT GetOption(const char* feature, std::string& option) = 0;
    // The action code of the constraint check of setting `feature` to
    // `option`, with the settings it conflicts with.
    virtual LONG CheckConstraintDefault(const char* feature, const char* option,
                                        std::vector<CustomizeFeatureOption>& conflicts) = 0;
    // The settings the constraint solver would change along with the change.
    virtual bool SolveConstraintFor(const char* feature, const char* option,
                                    std::vector<CustomizeFeatureOption>& changes) = 0;
};

}  // namespace Qzpf
