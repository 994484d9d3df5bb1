// Fuzz target: what the network device-configuration DLL answers, as the
// network source reads it: its texts (the device's network address and
// community name, taken into buffers of 256 and 32 characters), its tray
// counts and tray records of both sizes, and the media names of the trays
// ("customPaper3(Name)"). The DLL is a module of this process whose entries
// answer from the input: each call takes one byte for its status (0 ok,
// 1 warning, 2 failure, else the byte itself), then its answer: a text is
// two bytes of length and that many bytes (written without a NUL unless the
// status byte's top bit is set), a count four bytes, a record as many bytes
// as it holds. A text stays below its buffer's room and holds no NUL; names
// stay within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/printtime/adc_interface.h"
#include "config/printtime/adc_mapping_seams.h"
#include "platform/modules/module.h"

namespace {

constexpr char16_t kDll[] = u"QZADCFUZZ.dll";
constexpr uintptr_t kDevice = 0x5A5A;
// The DLL writes at most this much: the source's scratch for a text is larger.
constexpr size_t kMostText = 60000;

struct Script {
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;

    size_t Left() const { return static_cast<size_t>(end - at); }
    uint8_t Byte() { return at < end ? *at++ : 0; }
    uint32_t Status(bool* terminate = nullptr) {
        const uint8_t b = Byte();
        if (terminate) *terminate = (b & 0x80) != 0;
        switch (b & 0x7F) {
            case 0:
                return Qzpf::kAdcOk;
            case 1:
                return Qzpf::kAdcWarning;
            case 2:
                return Qzpf::kAdcFailed;
            default:
                return b & 0x7F;
        }
    }
    // Copies up to `room` bytes of the script into `out`; the count copied.
    size_t Fill(void* out, size_t room) {
        const size_t n = std::min(room, Left());
        if (n) std::memcpy(out, at, n);
        at += n;
        return n;
    }
};
Script script;

extern "C" {
uintptr_t FuzzOpenDevice(const char*, const char*, uint32_t) {
    return kDevice;
}
uint32_t FuzzCloseDevice(uintptr_t) {
    return 0;
}
uint32_t FuzzGetValueString(uintptr_t, const char*, uint32_t, char* value) {
    bool terminate = false;
    const uint32_t status = script.Status(&terminate);
    size_t length = script.Byte();
    length |= size_t{script.Byte()} << 8;
    // A long text from a short input: the script's bytes repeated.
    const size_t written = std::min(length * 8, kMostText);
    size_t at = script.Fill(value, std::min(length, written));
    while (at > 0 && at < written) {
        const size_t n = std::min(at, written - at);
        std::memmove(value + at, value, n);
        at += n;
    }
    if (terminate) value[at] = 0;
    return status;
}
uint32_t FuzzGetCount(uintptr_t, uint32_t* count) {
    const uint32_t status = script.Status();
    *count = 0;
    script.Fill(count, sizeof *count);
    return status;
}
uint32_t FuzzGetTray(uintptr_t, uint32_t, unsigned char* record) {
    const uint32_t status = script.Status();
    script.Fill(record, Qzpf::kTrayRecordSize);
    return status;
}
uint32_t FuzzGetTrayEx(uintptr_t, uint32_t, unsigned char* record) {
    const uint32_t status = script.Status();
    script.Fill(record, Qzpf::kTrayRecordSizeEx);
    return status;
}
}

void CheckText(const std::string& text, size_t room) {
    if (text.size() >= room || text.find('\0') != std::string::npos) std::abort();
}

void CheckRecord(const Qzpf::InputTrayRecord& record) {
    for (const std::string* name : {&record.mediaType, &record.mediaColour}) {
        if (name->size() > Qzpf::kTrayNameField || name->find('\0') != std::string::npos)
            std::abort();
        std::string type = *name, custom;
        Qzpf::adcmap::SplitCustomName(type, custom);
        if (type.size() + custom.size() > name->size() || name->compare(0, type.size(), type) != 0)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qz::RegisterBuiltinModule(kDll, {{"QZZADC_OpenDevice", &FuzzOpenDevice},
                                     {"QZZADC_CloseDevice", &FuzzCloseDevice},
                                     {"QZZADC_GetValueString", &FuzzGetValueString},
                                     {"QZZADC_GetNumberOfInputTrayInfo", &FuzzGetCount},
                                     {"QZZADC_GetNumberOfInputTrayInfoEx", &FuzzGetCount},
                                     {"QZZADC_GetInputTrayInfo", &FuzzGetTray},
                                     {"QZZADC_GetInputTrayInfoEx", &FuzzGetTrayEx}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    script = {data, data + size};
    Qzpf::CADCIFNet source;
    if (!source.Bind(kDll)) std::abort();
    const ULONG_PTR device = source.OpenDevice("", "");
    // The address and the community name, in the rooms the retrieval gives them.
    for (const size_t room : {size_t{256}, size_t{32}, size_t{1}}) {
        std::string text = "kept";
        if (Qzpf::AdcSucceeded(source.GetValueString(device, "_QZZADC_NetworkAddress", text, room)))
            CheckText(text, room);
    }
    for (const bool extended : {true, false}) {
        DWORD count = 0;
        const DWORD status = extended ? source.GetNumberOfInputTrayInfoEx(device, count)
                                      : source.GetNumberOfInputTrayInfo(device, count);
        if (!Qzpf::AdcSucceeded(status)) continue;
        for (DWORD index = 0; index < std::min<DWORD>(count, 16) && script.Left(); ++index) {
            Qzpf::InputTrayRecord record;
            if (Qzpf::AdcSucceeded(extended ? source.GetInputTrayInfoEx(device, index, record)
                                            : source.GetInputTrayInfo(device, index, record)))
                CheckRecord(record);
        }
    }
    source.CloseDevice(device);
    return 0;
}
