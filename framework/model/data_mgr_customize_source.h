// The customization checks' questions about the description and the current
// settings, answered by a data manager.
#pragma once

#include <string>
#include <vector>

#include "framework/model/data_mgr.h"
#include "framework/util/customize_sources.h"

namespace Qzpf {

class DataMgrCustomizeSource : public ICustomizeModelMgr {
  public:
    explicit DataMgrCustomizeSource(IDataMgr* dataMgr) : dataMgr_(dataMgr) {}
    HRESULT GetFeatureAttributeValues(const char* feature, const char* keyword,
                                      std::vector<std::string>& values) override {
        if (feature == nullptr || keyword == nullptr) return E_INVALIDARG;
        return dataMgr_->GetFeatureAttributeValues(feature, keyword, values);
    }
    HRESULT GetGlobalAttributeString(const char* keyword, std::string& text) override {
        if (keyword == nullptr) return E_INVALIDARG;
        return dataMgr_->GetGlobalAttributeString(keyword, text);
    }
    HRESULT GetOption(const char* feature, std::string& option) override {
        if (feature == nullptr) return E_INVALIDARG;
        return dataMgr_->GetOption(feature, option);
    }

  private:
    IDataMgr* dataMgr_;
};

}  // namespace Qzpf
