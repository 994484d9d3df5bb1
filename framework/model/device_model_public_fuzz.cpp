// Fuzz target: DEVMODE bytes from outside through every pseudo-feature of the
// public-DEVMODE model, read and written. Input: a mode byte (bit 0: the
// caller gives the DEVMODE's size), a length byte and that many bytes of an
// option text to write, then the DEVMODE bytes. Without a given size the
// DEVMODE is padded to its dmSize, as the DEVMODE contract promises.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/model/device_model_public.h"

namespace {

bool IsChoiceOrNumber(const char* feature) {
    return std::strcmp(feature, "dmFormName") != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool sizeGiven = data[0] & 1;
    const size_t textLength = std::min<size_t>(data[1], size - 2);
    const std::string text(reinterpret_cast<const char*>(data + 2), textLength);
    const uint8_t* dmBytes = data + 2 + textLength;
    const size_t dmLength = size - 2 - textLength;

    size_t bufferLength = dmLength;
    if (!sizeGiven) {
        // dmSize as the padded bytes give it (a missing byte is 0).
        uint8_t sizeBytes[2] = {};
        for (size_t i = 0; i < 2; ++i)
            if (68 + i < dmLength) sizeBytes[i] = dmBytes[68 + i];
        const size_t dmSize = sizeBytes[0] | (sizeBytes[1] << 8);
        bufferLength = std::max({bufferLength, size_t{70}, dmSize});
    } else if (dmLength == 0) {
        return 0;
    }
    // An exact-size heap buffer: any access past it is seen.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferLength]());
    std::memcpy(buffer.get(), dmBytes, dmLength);
    auto* dm = reinterpret_cast<DEVMODEW*>(buffer.get());
    const DWORD given = sizeGiven ? static_cast<DWORD>(dmLength) : 0;

    Qzpf::CDeviceModel_public model;
    for (PCSTR feature : Qzpf::PublicPseudoFeatureNames()) {
        PCSTR option = nullptr;
        DWORD result = 0;
        if (model.GetOptionFromDevmode(dm, given, feature, &option) == S_OK && option) {
            const std::string read = option;
            const PRINT_FEATURE_OPTION back{feature, read.c_str()};
            if (model.SetOptionInDevmode(dm, given, &back, &result) != S_OK) __builtin_trap();
            PCSTR again = nullptr;
            if (model.GetOptionFromDevmode(dm, given, feature, &again) != S_OK || !again)
                __builtin_trap();
            // A number or a choice written back reads the same.
            if (IsChoiceOrNumber(feature) && read != again) __builtin_trap();
        }
        const PCSTR* names = nullptr;
        DWORD count = 0;
        if (model.EnumOptions(feature, &names, &count) == S_OK) {
            for (DWORD i = 0; i < count; ++i) {
                const PRINT_FEATURE_OPTION pair{feature, names[i]};
                (void)model.SetOptionInDevmode(dm, given, &pair, &result);
            }
        }
        const PRINT_FEATURE_OPTION pair{feature, text.c_str()};
        (void)model.SetOptionInDevmode(dm, given, &pair, &result);
        DWORD written = 0;
        (void)model.SetOptions(dm, given, FALSE, &pair, 1, &written, &result);
        (void)model.GetOptionFromDevmode(dm, given, feature, &option);

        DWORD type = 0, bytes = 0;
        const BYTE* answer = nullptr;
        for (PCSTR attribute : {"DisplayName", "DefaultOption", "OpenGroupType"}) {
            if (model.GetFeatureAttribute(feature, attribute, &type, &answer, &bytes) == S_OK) {
                volatile BYTE last = answer[bytes - 1];
                (void)last;
            }
        }
        (void)model.GetOptionAttribute(feature, text.c_str(), "DisplayName", &type, &answer,
                                       &bytes);
    }
    return 0;
}
