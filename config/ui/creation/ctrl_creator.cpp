#include "config/ui/creation/ctrl_creator.h"

#include <exception>

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

constexpr int kLayoutComboBox = 9;  // "*ComboBox:"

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
        default:
            return nullptr;
    }
}

}  // namespace Qzpf
