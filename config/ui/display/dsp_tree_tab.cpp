#include "config/ui/display/dsp_tree_tab.h"

#include "framework/constraints/cst_handler.h"
#include "framework/features/font_substitute.h"

namespace Qzpf {

CDspTreeTab::CDspTreeTab(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTab(owner, data, std::move(name), permission) {}

CDspTreeTab::~CDspTreeTab() = default;

CDspAdvanced::CDspAdvanced(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : CDspTreeTab(owner, data, std::move(name), permission) {
    InitTab();
}

CDspAdvanced::~CDspAdvanced() = default;

// The tree's items and the tab's constraint handler are the option
// controls' work; the tab records that it was initialised.
void CDspAdvanced::InitTab() {
    ++inits_;
}

CDspAdvancedConfiguration::CDspAdvancedConfiguration(CSystemUIInfo* owner, CDataMgr* data,
                                                     std::string name, BYTE permission)
    : CDspTreeTab(owner, data, std::move(name), permission) {
    InitTab();
}

CDspAdvancedConfiguration::~CDspAdvancedConfiguration() = default;

void CDspAdvancedConfiguration::InitTab() {
    ++inits_;
}

}  // namespace Qzpf
