#include "config/ui/creation/ctrl_creator.h"

#include <exception>

#include "config/ui/controls/ctrl_check.h"
#include "config/ui/controls/ctrl_combo.h"
#include "config/ui/controls/ctrl_radio.h"
#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr int kLayoutComboBox = 9;       // "*ComboBox:"
constexpr int kLayoutRadioButtons = 15;  // "*RadioButtons:"
constexpr int kLayoutCheckBox = 18;      // "*CheckBox:"

}  // namespace

std::unique_ptr<CCtrlBase> CCtrCreator::CreateControl(const std::string& name, HWND dialog) {
    int type = -1;
    try {
        type = data_->GetLayoutTypeID(name.c_str());
    } catch (const std::exception&) {
        return nullptr;
    }
    switch (type) {
        case kLayoutComboBox:
            return std::make_unique<CComboBox>(owner_, data_, dialog, name);
        case kLayoutRadioButtons:
            return std::make_unique<CRadioButtons>(owner_, data_, dialog, name);
        case kLayoutCheckBox:
            return std::make_unique<CCheckBox>(owner_, data_, dialog, name);
        default:
            return nullptr;
    }
}

}  // namespace Qzpf
