// A stand-in for the outside fax DLL: its seven entry points, answering from
// a script (a Windows path in the machine's environment variable
// QZ_FAX_SCRIPT, read at every dialog) with one entry a line:
//   result N              what the three dialogs and the phone book answer (default 1)
//   destinations A|B      the destination text written back (lines joined by line feeds)
//   fill N                N bytes of 'x' written back without a terminator instead
//   cover FLAG PAPER KIND FIRST LIST TEXT COMMENT A B C D E
//                         the cover sheet record StartDocFaxEx fills ("-" for a
//                         missing text; LIST entries joined by '|')
//   callback 1            the phone book asks the registered address callback
// Every call is appended to the file named by QZ_FAX_LOG (the phone book's
// with the title of the window it was given).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "platform/user/window.h"

namespace {

// The record as the driver documents it.
struct CoverSheetRecord {
    uint32_t coverSheet;
    uint8_t paperKind, destinationKind, firstBlock, reserved;
    char16_t* destinationList;
    char16_t* destinationText;
    char16_t* comment;
    char16_t* blocks[5];
};

using AddressCallback = int (*)(uint16_t* flag, char16_t* buffer);
AddressCallback gCallback = nullptr;

struct Script {
    int result = 1;
    std::string destinations;
    size_t fill = 0;
    std::vector<std::string> cover;
    bool callback = false;
};

std::string Environment(const char16_t* name) {
    char16_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::string()
                                         : qz::ToUtf8(std::u16string(value, length));
}

void Log(const std::string& line) {
    const std::string path = Environment(u"QZ_FAX_LOG");
    if (path.empty()) return;
    std::ofstream(qz::NativePath(qz::ToUtf16(path)), std::ios::app) << line << "\n";
}

Script Read() {
    Script s;
    const std::string path = Environment(u"QZ_FAX_SCRIPT");
    if (path.empty()) return s;
    std::ifstream in(qz::NativePath(qz::ToUtf16(path)));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "result") {
            words >> s.result;
        } else if (kind == "destinations") {
            words >> s.destinations;
            for (char& c : s.destinations)
                if (c == '|') c = '\n';
        } else if (kind == "fill") {
            words >> s.fill;
        } else if (kind == "cover") {
            for (std::string w; words >> w;) s.cover.push_back(w);
        } else if (kind == "callback") {
            words >> s.callback;
        }
    }
    return s;
}

std::string Wide(const void* text) {
    return text ? qz::ToUtf8(std::u16string(static_cast<const char16_t*>(text))) : "(null)";
}

int Answer(void* buffer) {
    const Script s = Read();
    if (s.result == 1) {
        if (s.fill > 0)
            std::memset(buffer, 'x', s.fill);
        else
            std::memcpy(buffer, s.destinations.c_str(), s.destinations.size() + 1);
    }
    return s.result;
}

char16_t* Allocate(const std::string& word, bool list) {
    if (word == "-") return nullptr;
    std::u16string text = qz::ToUtf16(word);
    if (list)
        for (char16_t& c : text)
            if (c == u'|') c = 0;
    auto* copy = new char16_t[text.size() + 2]();
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    return copy;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int SetHelpFax(const char16_t* help) {
    Log("SetHelpFax(" + Wide(help) + ")");
    return 1;
}

__attribute__((visibility("default"))) int uiPhonebook(void* owner, const char16_t* path) {
    // The window the phone book opens over, by its title.
    std::string over;
    if (owner) {
        char16_t title[256] = {};
        GetWindowTextW(static_cast<HWND>(owner), title, 256);
        over = " over \"" + qz::ToUtf8(std::u16string(title)) + "\"";
    }
    Log("uiPhonebook(" + Wide(path) + ")" + over);
    const Script s = Read();
    if (s.callback) {
        uint16_t flag = 9;
        char16_t address[256] = {};
        const int ok = gCallback ? gCallback(&flag, address) : -1;
        Log("callback=" + std::to_string(ok) + "," + std::to_string(flag) + "," + Wide(address));
    }
    return s.result;
}

__attribute__((visibility("default"))) int StartDocFax(uint32_t, void*, void* buffer,
                                                       uint32_t flags) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", flags);
    Log(std::string("StartDocFax(") + hex + "," + Wide(buffer) + ")");
    return Answer(buffer);
}

__attribute__((visibility("default"))) int StartDocFaxEx(uint32_t, void*, void* buffer,
                                                         uint32_t flags, void*, void* recordBytes) {
    auto* record = static_cast<CoverSheetRecord*>(recordBytes);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", flags);
    Log(std::string("StartDocFaxEx(") + hex + "," + Wide(buffer) + ")");
    const Script s = Read();
    if (s.result == 1 && s.cover.size() == 12 && record) {
        record->coverSheet = static_cast<uint32_t>(std::stoul(s.cover[0]));
        record->paperKind = static_cast<uint8_t>(std::stoul(s.cover[1]));
        record->destinationKind = static_cast<uint8_t>(std::stoul(s.cover[2]));
        record->firstBlock = static_cast<uint8_t>(std::stoul(s.cover[3]));
        record->destinationList = Allocate(s.cover[4], true);
        record->destinationText = Allocate(s.cover[5], false);
        record->comment = Allocate(s.cover[6], false);
        for (int i = 0; i < 5; ++i) record->blocks[i] = Allocate(s.cover[7 + i], false);
    }
    return Answer(buffer);
}

__attribute__((visibility("default"))) int StartDocFaxAio(uint32_t, void*, void* buffer) {
    Log("StartDocFaxAio(" + Wide(buffer) + ")");
    return Answer(buffer);
}

__attribute__((visibility("default"))) int FreeAllocatedMemory_Fax(void* recordBytes) {
    auto* record = static_cast<CoverSheetRecord*>(recordBytes);
    Log("FreeAllocatedMemory_Fax");
    if (!record) return 0;
    for (char16_t* text :
         {record->destinationList, record->destinationText, record->comment, record->blocks[0],
          record->blocks[1], record->blocks[2], record->blocks[3], record->blocks[4]})
        delete[] text;
    std::memset(record, 0, sizeof *record);
    return 1;
}

__attribute__((visibility("default"))) int SetupGDPCallbackAio(AddressCallback callback) {
    Log("SetupGDPCallbackAio");
    gCallback = callback;
    return 1;
}

}  // extern "C"
