// Fixture of the settings-adapter tests: an owner backed by maps, adapters
// registered on it as the manager registers them, and short forms of the
// function-ID calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/adapters/testing/ddm_test_owner.h"

namespace qztest {

class AdapterTest : public ::testing::Test {
  protected:
    template <class... Adapters>
    void Use() {
        (owner_.AddAdapter(std::make_unique<Adapters>(&owner_)), ...);
    }
    // {result, value}; the value starts as a sentinel so that untouched output shows.
    static constexpr LONG kUntouched = 0x5A5A5A5A;
    std::pair<HRESULT, LONG> Get(WORD id, DEVMODEW* dm = nullptr, DWORD size = 0) {
        LONG value = kUntouched;
        const HRESULT hr = owner_.DdmGetValue(dm, size, id, &value);
        return {hr, value};
    }
    HRESULT Set(WORD id, LONG value, DEVMODEW* dm = nullptr, DWORD size = 0) {
        return owner_.DdmSetValue(dm, size, id, value);
    }
    std::vector<LONG> Enum(WORD id) {
        std::vector<LONG> values;
        owner_.DdmEnumValues(id, values);
        return values;
    }
    std::u16string Text(WORD id, HRESULT* result = nullptr, DEVMODEW* dm = nullptr,
                        DWORD size = 0) {
        PCWSTR text = nullptr;
        const HRESULT hr = owner_.DdmGetStringPtr(dm, size, id, &text);
        if (result) *result = hr;
        return SUCCEEDED(hr) && text ? std::u16string(text) : u"<E_FAIL>";
    }
    HRESULT SetText(WORD id, const std::string& text, DEVMODEW* dm = nullptr, DWORD size = 0) {
        return owner_.DdmSetStringA(dm, size, id, text.c_str(), static_cast<DWORD>(text.size()));
    }
    std::map<std::string, std::string>& Options() { return owner_.settings.options; }
    std::string Option(const std::string& feature) { return owner_.Option(feature); }
    size_t Writes() const { return owner_.settings.setCalls.size(); }

    DdmTestOwner owner_;
};

inline std::pair<HRESULT, LONG> Answer(HRESULT hr, LONG value) {
    return {hr, value};
}

}  // namespace qztest
