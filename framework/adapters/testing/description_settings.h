// Fills a map-backed fake manager from a description, as the real manager
// would answer it: the option list of each feature, each option's "*DdmMap:"
// and "FormID", the feature-level keywords the adapters read, and the
// current option (the "*DefaultOption:", else the first option).
#pragma once

#include <string>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/model/testing/fake_device_model_mgr.h"

namespace qztest {

inline void FillFromDescription(FakeDeviceModelMgr& fake,
                                Qzpf::CDeviceDescription_PlugIn* description) {
    fake.description = description;
    if (description == nullptr) return;
    std::vector<Qzpf::DqdNodeRef> features;
    description->FindAllByKeyword(nullptr, features, "*Feature:");
    for (const Qzpf::DqdNodeRef& feature : features) {
        const char* name = description->GetNodeValue(&feature);
        if (name == nullptr) continue;
        for (const char* keyword :
             {"*MinValue:", "*MaxValue:", "*MaxLength:", "*DdmMap:", "*InputType:", "*DataType:"}) {
            const char* text = nullptr;
            DWORD length = 0;
            if (description->GetChildValue(&feature, &text, &length, keyword, 0) == S_OK && text)
                fake.featureAttributes[{name, keyword}] = {text};
        }
        std::vector<Qzpf::DqdNodeRef> options;
        description->FindAllByKeyword(&feature, options, "*Option:");
        std::vector<std::string>& list = fake.optionLists[name];
        for (const Qzpf::DqdNodeRef& option : options) {
            const char* optionName = description->GetNodeValue(&option);
            if (optionName == nullptr) continue;
            list.push_back(optionName);
            for (const char* keyword : {"*DdmMap:", "FormID"}) {
                const char* text = nullptr;
                DWORD length = 0;
                if (description->GetChildValue(&option, &text, &length, keyword, 0) == S_OK && text)
                    fake.optionAttributes[{name, optionName, keyword}] = {text};
            }
        }
        const char* current = nullptr;
        DWORD length = 0;
        if (description->GetChildValue(&feature, &current, &length, "*DefaultOption:", 0) == S_OK &&
            current)
            fake.options[name] = current;
        else if (!list.empty())
            fake.options[name] = list.front();
    }
}

}  // namespace qztest
