// A stand-in for the outside device-configuration DLL: the twelve QZZADC_
// entry points over a device given as data. The profile (a Windows path in
// the machine's environment variable QZ_ADC_PROFILE, read at every
// QZZADC_OpenDevice) holds one entry a line:
//   bool NAME 0|1        int NAME n        uint NAME n       string NAME text
//   long NAME n          (a string of n 'x', for callers' buffers)
//   tray ID WIDTH LENGTH MEDIATYPE MEDIACOLOUR [MEDIUMSIZE]
//   status ENTRY n       (the status an entry answers; default 0)
//   open 0               (QZZADC_OpenDevice fails)
// Lines starting with ';' are comments. Every call is appended to the file
// named by QZ_ADC_LOG when it is set. A call with a device other than the one
// opened answers 1.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"

namespace {

// One tray line of the profile. TrayRecord copies the fields to fixed offsets of the caller's
// record; mediumSize goes out only through the extended call.
struct Tray {
    uint32_t id, width, length, mediumSize;
    std::string type, colour;
};

// The profile in memory. Keys in numbers carry their kind ("int:NAME"), so one name can have a
// bool, an int and a uint value side by side. strings holds both string and long entries, and
// attributes what the caller has set since the device was opened.
struct Device {
    std::map<std::string, int64_t> numbers;
    std::map<std::string, std::string> strings;
    std::vector<Tray> trays;
    std::map<std::string, uint32_t> statuses;
    bool opens = true;
    std::map<std::string, std::string> attributes;
};

// All state between calls: one device at a time, with gOpen 0 while none is open. Nothing here is
// locked, so calls have to come one after another.
Device gDevice;
uintptr_t gOpen = 0;

std::string Environment(const char16_t* name) {
    char16_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // GetEnvironmentVariableW answers 0 when the variable is missing and the size needed when the
    // buffer is too small, so both ends of the range mean there is no usable text.
    return length == 0 || length >= 1024 ? std::string()
                                         : qz::ToUtf8(std::u16string(value, length));
}

void Log(const std::string& line) {
    const std::string path = Environment(u"QZ_ADC_LOG");
    if (path.empty()) return;
    // The file is opened and closed for each line, so a test can read the whole log between two
    // calls. The path is looked up each time as well, so the log can be moved midway.
    std::ofstream(qz::NativePath(qz::ToUtf16(path)), std::ios::app) << line << "\n";
}

void LoadProfile() {
    // Starts afresh instead of merging: values, statuses and attributes of an earlier open are
    // gone. Without a profile the device is empty but still opens.
    gDevice = Device{};
    const std::string path = Environment(u"QZ_ADC_PROFILE");
    if (path.empty()) return;
    std::ifstream in(qz::NativePath(qz::ToUtf16(path)));
    std::string line;
    while (std::getline(in, line)) {
        // getline stops at '\n' only, so a profile with Windows line ends would otherwise carry
        // '\r' into string values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "bool" || kind == "int" || kind == "uint") {
            int64_t value = 0;
            words >> value;
            gDevice.numbers[kind + ":" + name] = value;
        } else if (kind == "string") {
            std::string rest;
            std::getline(words, rest);
            // The rest of the line still begins with the separating space. Exactly one character
            // is dropped, so further spaces belong to the text.
            gDevice.strings[name] = rest.empty() ? rest : rest.substr(1);
        } else if (kind == "long") {
            size_t length = 0;
            words >> length;
            gDevice.strings[name] = std::string(length, 'x');
        } else if (kind == "tray") {
            // The ID has to be a number, since stoul throws on anything else. A line without
            // MEDIUMSIZE leaves that field at 0.
            Tray t{static_cast<uint32_t>(std::stoul(name)), 0, 0, 0, {}, {}};
            words >> t.width >> t.length >> t.type >> t.colour >> t.mediumSize;
            // "-" stands for an empty name, because reading word by word cannot see an empty
            // column.
            if (t.type == "-") t.type.clear();
            if (t.colour == "-") t.colour.clear();
            gDevice.trays.push_back(t);
        } else if (kind == "status") {
            uint32_t value = 0;
            words >> value;
            gDevice.statuses[name] = value;
        } else if (kind == "open") {
            gDevice.opens = name != "0";
        }
    }
}

// Looks up a scripted status, 0 if there is none. The key is an entry point's name, a value's name
// for the GetValue calls, or a joined name for attributes.
uint32_t Status(const char* entry) {
    auto it = gDevice.statuses.find(entry);
    return it == gDevice.statuses.end() ? 0 : it->second;
}

bool Known(uintptr_t device, const char* entry, const std::string& args) {
    // Logged before the check, so a call with a wrong device shows up too.
    Log(std::string(entry) + "(" + args + ")");
    // After a close gOpen is 0, and without the first test a device of 0 would match it.
    return device != 0 && device == gOpen;
}

void PutLe32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Fills only the fields at 0, 8, 12, 424 and 488, and at 552 when extended; the bytes between them
// stay as the caller left them. The record must have 552 bytes, or 556 when extended. An index
// past the last tray answers 1 and writes nothing.
uint32_t TrayRecord(uintptr_t device, uint32_t index, unsigned char* record, bool extended,
                    const char* entry) {
    if (!Known(device, entry, std::to_string(index))) return 1;
    if (index >= gDevice.trays.size()) return 1;
    const Tray& t = gDevice.trays[index];
    PutLe32(record, t.id);
    PutLe32(record + 8, t.width);
    PutLe32(record + 12, t.length);
    // strncpy fills the 64 bytes up with zeros and stops before the next field at 488. A name of
    // 64 characters or more is cut and has no terminator.
    std::strncpy(reinterpret_cast<char*>(record + 424), t.type.c_str(), 64);
    std::strncpy(reinterpret_cast<char*>(record + 488), t.colour.c_str(), 64);
    if (extended) PutLe32(record + 552, t.mediumSize);
    return Status(entry);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uintptr_t QZZADC_OpenDevice(const char* first,
                                                                   const char* second, uint32_t) {
    // Read before the answer is chosen, so that an "open 0" line counts for this very call.
    LoadProfile();
    Log(std::string("QZZADC_OpenDevice(") + (first ? first : "") + "," + (second ? second : "") +
        ")");
    // The handle is the same at every successful open, so one kept from before a close works again
    // after the next open. A failed open also ends the device opened earlier.
    gOpen = gDevice.opens ? 0x5A5A : 0;
    return gOpen;
}

__attribute__((visibility("default"))) uint32_t QZZADC_CloseDevice(uintptr_t device) {
    if (!Known(device, "QZZADC_CloseDevice", "")) return 1;
    // Only the handle is cleared; the loaded values stay until the next open. The answer is 0
    // whatever the status lines say.
    gOpen = 0;
    return 0;
}

__attribute__((visibility("default"))) uint32_t QZZADC_SelectDevice(uintptr_t device, void*,
                                                                    const char* port,
                                                                    const char* driver,
                                                                    const char* object) {
    const std::string args =
        std::string(port ? port : "") + "," + (driver ? driver : "") + "," + (object ? object : "");
    if (!Known(device, "QZZADC_SelectDevice", args)) return 1;
    return Status("QZZADC_SelectDevice");
}

__attribute__((visibility("default"))) uint32_t QZZADC_SetAttribute(uintptr_t device,
                                                                    const char* name,
                                                                    const void* value) {
    std::string text;
    const std::string n = name ? name : "";
    // These two attributes come as a pointer to a 16-bit number, which must not be null; the
    // others come as text. Both are kept as text, so a mode of 2 is logged and read back as "2".
    if (n == "_QZZADC_LangId" || n == "_QZZADC_Mode")
        text = std::to_string(*static_cast<const uint16_t*>(value));
    else if (value)
        text = static_cast<const char*>(value);
    if (!Known(device, "QZZADC_SetAttribute", n + "=" + text)) return 1;
    // Stored before the status is looked up, so an attribute given a failing status is kept all
    // the same.
    gDevice.attributes[n] = text;
    // The key joins entry and attribute, as in "QZZADC_SetAttribute_QZZADC_Mode", so a status line
    // can fail one attribute and leave the others alone.
    return Status(("QZZADC_SetAttribute" + n).c_str());
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetValueBoolean(uintptr_t device,
                                                                       const char* name, uint32_t,
                                                                       uint16_t* value) {
    if (!Known(device, "QZZADC_GetValueBoolean", name)) return 1;
    // A name the profile lists only as int or uint is not found here and answers 1, with the
    // caller's value untouched.
    auto it = gDevice.numbers.find(std::string("bool:") + name);
    if (it == gDevice.numbers.end()) return 1;
    *value = static_cast<uint16_t>(it->second);
    // The status goes by the value's name, not the entry point's, and comes after the write:
    // "status NAME 5" hands out the value and still answers 5.
    return Status(name);
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetValueInteger(uintptr_t device,
                                                                       const char* name, uint32_t,
                                                                       int32_t* value) {
    if (!Known(device, "QZZADC_GetValueInteger", name)) return 1;
    auto it = gDevice.numbers.find(std::string("int:") + name);
    if (it == gDevice.numbers.end()) return 1;
    *value = static_cast<int32_t>(it->second);
    return Status(name);
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetValueUInteger(uintptr_t device,
                                                                        const char* name, uint32_t,
                                                                        uint32_t* value) {
    if (!Known(device, "QZZADC_GetValueUInteger", name)) return 1;
    auto it = gDevice.numbers.find(std::string("uint:") + name);
    if (it == gDevice.numbers.end()) return 1;
    *value = static_cast<uint32_t>(it->second);
    return Status(name);
}

// As the real DLL: the text is written whole, whatever room the caller has.
__attribute__((visibility("default"))) uint32_t QZZADC_GetValueString(uintptr_t device,
                                                                      const char* name, uint32_t,
                                                                      char* value) {
    if (!Known(device, "QZZADC_GetValueString", name)) return 1;
    std::string text;
    // The profile wins over an attribute of the same name, so setting such an attribute does not
    // change what is read.
    auto it = gDevice.strings.find(name);
    if (it != gDevice.strings.end())
        text = it->second;
    else if (auto a = gDevice.attributes.find(name); a != gDevice.attributes.end())
        text = a->second;
    else
        return 1;
    // The terminator is copied too: a "long NAME 300" entry writes 301 bytes, and the caller's
    // buffer must have them.
    std::memcpy(value, text.c_str(), text.size() + 1);
    return Status(name);
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetNumberOfInputTrayInfo(uintptr_t device,
                                                                                uint32_t* count) {
    if (!Known(device, "QZZADC_GetNumberOfInputTrayInfo", "")) return 1;
    *count = static_cast<uint32_t>(gDevice.trays.size());
    return Status("QZZADC_GetNumberOfInputTrayInfo");
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetNumberOfInputTrayInfoEx(uintptr_t device,
                                                                                  uint32_t* count) {
    if (!Known(device, "QZZADC_GetNumberOfInputTrayInfoEx", "")) return 1;
    *count = static_cast<uint32_t>(gDevice.trays.size());
    // Has a status name of its own, so a profile can fail this call while the plain count still
    // works.
    return Status("QZZADC_GetNumberOfInputTrayInfoEx");
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetInputTrayInfo(uintptr_t device,
                                                                        uint32_t index,
                                                                        unsigned char* record) {
    // Stops short of offset 552, so a record without the medium size is large enough.
    return TrayRecord(device, index, record, false, "QZZADC_GetInputTrayInfo");
}

__attribute__((visibility("default"))) uint32_t QZZADC_GetInputTrayInfoEx(uintptr_t device,
                                                                          uint32_t index,
                                                                          unsigned char* record) {
    return TrayRecord(device, index, record, true, "QZZADC_GetInputTrayInfoEx");
}

}  // extern "C"
