// Test support of the device-model tests: an attribute answer (result, data
// type, data, size) as one comparable text, checking on the way that the size
// matches the data type and the data (terminators included).
#pragma once

#include <cstring>
#include <string>

#include "framework/util/text_convert.h"
#include "platform/com/print_core_helpers.h"

namespace Qzpf::modeltest {

inline std::string HrText(HRESULT hr) {
    if (hr == E_FAIL) return "E_FAIL";
    if (hr == E_INVALIDARG) return "E_INVALIDARG";
    return "hr " + std::to_string(static_cast<unsigned long>(hr));
}

inline std::string Ints(const BYTE* data, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        INT v = 0;
        std::memcpy(&v, data + i * sizeof(INT), sizeof v);
        out += (i ? "," : "") + std::to_string(v);
    }
    return out;
}

// "ascii:Paper Size", "wide:Paper Size", "bool:true", "bytes:abc",
// "dword:5", "size:1,2", "rect:1,2,3,4"; the result's name on failure.
inline std::string AnswerText(HRESULT hr, DWORD type, const BYTE* data, DWORD size) {
    if (hr != S_OK) return HrText(hr);
    if (!data) return "null data";
    switch (type) {
        case kADT_BOOL:
            if (size != 1) return "bad bool size";
            return data[0] ? "bool:true" : "bool:false";
        case kADT_DWORD: {
            if (size != 4) return "bad dword size";
            DWORD v = 0;
            std::memcpy(&v, data, 4);
            return "dword:" + std::to_string(v);
        }
        case kADT_ASCII: {
            const char* text = reinterpret_cast<const char*>(data);
            if (size == 0 || data[size - 1] != 0 || std::strlen(text) != size - 1)
                return "bad ascii size";
            return std::string("ascii:") + text;
        }
        case kADT_BINARY:
            return "bytes:" + std::string(reinterpret_cast<const char*>(data), size);
        case kADT_UNICODE: {
            if (size < 2 || size % 2) return "bad wide size";
            std::u16string text(size / 2, u'\0');
            std::memcpy(text.data(), data, size);
            if (text.back() != u'\0' || text.find(u'\0') != text.size() - 1) return "bad wide size";
            text.pop_back();
            return "wide:" + WideToUtf8(text);
        }
        case kADT_SIZE:
            return size == 8 ? "size:" + Ints(data, 2) : "bad size size";
        case kADT_RECT:
            return size == 16 ? "rect:" + Ints(data, 4) : "bad rect size";
        default:
            return "type " + std::to_string(type);
    }
}

}  // namespace Qzpf::modeltest
