// A recording stand-in for the core driver's UI helper: keeps the arguments of
// every SetOptions call (the UI object, the flags, the option bytes exactly as
// given and their count) and answers a chosen result.
#pragma once

#include <string>
#include <vector>

#include "platform/com/print_core_ui.h"

namespace qztest {

class CoreUIRecorder : public IPrintCoreUI2 {
  public:
    struct Call {
        POEMUIOBJ uiObject = nullptr;
        DWORD flags = 0;
        // The `size` bytes the caller handed over.
        std::string bytes;
        DWORD size = 0;
    };

    std::vector<Call> calls;
    HRESULT answer = S_OK;
    // Written to the caller's result word.
    DWORD resultWord = 0;

    HRESULT QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT SetOptions(POEMUIOBJ uiObject, DWORD flags, PCSTR options, DWORD size,
                       DWORD* result) override {
        Call call;
        call.uiObject = uiObject;
        call.flags = flags;
        call.size = size;
        if (options != nullptr) call.bytes.assign(options, size);
        calls.push_back(std::move(call));
        if (result != nullptr) *result = resultWord;
        return answer;
    }
};

}  // namespace qztest
