/*
 * Holds what displays have in common: the tool-tip switch and an owned queue of messages, which
 * are shown in the order queued and then deleted.
 */
#include "config/ui/display/dsp_base.h"

#include "framework/model/data_mgr.h"

namespace Qzpf {

CDspBase::CDspBase(CSystemUIInfo* owner, CDataMgr* data, std::string name, BYTE permission)
    : owner_(owner), data_(data), name_(std::move(name)), permission_(permission) {}

CDspBase::~CDspBase() = default;

bool CDspBase::UseToolTip() {
    std::string value;
    // A failed read leaves tool tips on, and the comparison is case-sensitive.
    return !(SUCCEEDED(data_->GetOption("pfsst_UseToolTip", value)) && value == "Off");
}

void CDspBase::DeleteChildren() {
    deferred_.clear();
}

void CDspBase::AddDeferredMessage(std::unique_ptr<CDeferredMessage> message) {
    if (message) deferred_.push_back(std::move(message));
}

void CDspBase::ShowDeferredMessages() {
    for (const auto& message : deferred_) message->Show();
    DeleteChildren();
}

}  // namespace Qzpf
