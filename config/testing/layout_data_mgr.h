// A data manager for tests of controls and their creation: the fake data
// manager of the framework with layout elements that have a type, a feature
// and resource IDs, display names of features and options, and strings of the
// default string DLL, all from maps the test fills.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "framework/model/testing/fake_data_mgr.h"

namespace qztest {

class LayoutDataMgr : public FakeDataMgr {
  public:
    std::map<std::string, int> layoutTypes;
    std::map<std::string, std::string> layoutFeature;
    // {element, "Resource" / "Title" / "SubResource" / "Name"} -> ID.
    std::map<std::pair<std::string, std::string>, UINT> layoutResources;
    // {element, keyword} -> text.
    std::map<std::pair<std::string, std::string>, std::string> layoutAttributes;
    std::map<std::string, std::u16string> featureNames;
    std::map<std::pair<std::string, std::string>, std::u16string> optionNames;
    std::map<UINT, std::u16string> defaultStrings;

    int GetLayoutTypeID(const char* name) override {
        auto it = layoutTypes.find(name);
        if (it == layoutTypes.end())
            throw std::invalid_argument("CLayoutHandler::GetLayoutTypeID()");
        return it->second;
    }
    bool GetLayoutFeature(const char* name, std::string& feature) override {
        auto it = layoutFeature.find(name);
        if (it == layoutFeature.end()) return false;
        feature = it->second;
        return true;
    }
    bool GetLayoutResource(const char* name, const char* kind, std::u16string& dlls,
                           UINT& id) override {
        auto it = layoutResources.find({name, kind});
        if (it == layoutResources.end()) return false;
        dlls.clear();
        id = it->second;
        return true;
    }
    bool GetLayoutAttrID(std::string& text, const char* keyword, const char* name) override {
        auto it = layoutAttributes.find({name, keyword});
        text = it == layoutAttributes.end() ? std::string() : it->second;
        return it != layoutAttributes.end();
    }
    bool GetFeatureDisplayName(const std::string& feature, std::u16string& name) override {
        auto it = featureNames.find(feature);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetOptionDisplayName(const std::string& feature, const std::string& option,
                              std::u16string& name) override {
        auto it = optionNames.find({feature, option});
        if (it == optionNames.end()) return false;
        name = it->second;
        return true;
    }
    bool LoadDefaultString(UINT id, std::u16string& text) override {
        auto it = defaultStrings.find(id);
        if (it == defaultStrings.end()) return false;
        text = it->second;
        return true;
    }
};

}  // namespace qztest
