// A recording stand-in for the outside job-owner helper: the five entry
// points the driver binds, each logging its call with its arguments and
// answering from a script. By default every entry writes a short text that
// names it and its arguments, and answers 1. QzFakeDH_Answer sets the answer
// of one entry (0 to fail; the text is then left alone).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/text.h"

namespace {

struct State {
    std::mutex lock;
    std::string log;
    std::map<std::string, int> answers;
};

State& S() {
    static State s;
    return s;
}

int Answer(const std::string& entry) {
    auto it = S().answers.find(entry);
    return it == S().answers.end() ? 1 : it->second;
}

// Writes `text` into the caller's buffer of *size bytes; *size becomes the
// bytes written without the terminator. 0 when it does not fit.
int Put(const std::string& text, char* out, uint32_t* size) {
    if (!out || !size || text.size() + 1 > *size) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *size = static_cast<uint32_t>(text.size());
    return 1;
}

std::string Arguments(int mode, int a, int b, uint32_t* size) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,size=%u", mode, a, b, size ? *size : 0u);
    return buf;
}

int Entry(const std::string& name, const std::string& args, const std::string& text, char* out,
          uint32_t* size, uint32_t* extra) {
    std::lock_guard lock(S().lock);
    S().log += name + "(" + args + ")\n";
    const int answer = Answer(name);
    if (answer == 0) return 0;
    if (extra) *extra = 0;
    return Put(text, out, size) ? answer : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int DHIsValidJobOwnerStringCodeAndLengthW(const char16_t*) {
    std::lock_guard lock(S().lock);
    S().log += "DHIsValidJobOwnerStringCodeAndLengthW()\n";
    return 1;
}

__attribute__((visibility("default"))) int DHGetQJCLStringOfJobOwnerFromInputW(
    int mode, const char16_t* name, int a, int b, char* out, uint32_t* size, uint32_t* extra) {
    const std::string owner = qz::ToUtf8(qz::WView(name));
    return Entry("DHGetQJCLStringOfJobOwnerFromInputW",
                 Arguments(mode, a, b, size) + ",name=" + owner, "OWNER INPUT " + owner, out, size,
                 extra);
}

__attribute__((visibility("default"))) int DHGetQJCLStringOfJobOwnerStringFromUserHostName(
    int mode, int a, int b, char* out, uint32_t* size, uint32_t* extra) {
    return Entry("DHGetQJCLStringOfJobOwnerStringFromUserHostName", Arguments(mode, a, b, size),
                 "OWNER LOGIN", out, size, extra);
}

__attribute__((visibility("default"))) int DHGetQJCLStringOfHostAddress(char* out, uint32_t* size,
                                                                        uint32_t* extra) {
    char args[32];
    std::snprintf(args, sizeof args, "size=%u", size ? *size : 0u);
    return Entry("DHGetQJCLStringOfHostAddress", args, "HOST 192.0.2.7", out, size, extra);
}

__attribute__((visibility("default"))) int DHGetQJCLStringOfNup(int) {
    std::lock_guard lock(S().lock);
    S().log += "DHGetQJCLStringOfNup()\n";
    return 1;
}

// Test control.
__attribute__((visibility("default"))) void QzFakeDH_Reset() {
    std::lock_guard lock(S().lock);
    S().log.clear();
    S().answers.clear();
}

__attribute__((visibility("default"))) void QzFakeDH_Answer(const char* entry, int answer) {
    std::lock_guard lock(S().lock);
    S().answers[entry] = answer;
}

// The calls so far, one line each; the text stays valid until the next call.
__attribute__((visibility("default"))) const char* QzFakeDH_Log() {
    static std::string copy;
    std::lock_guard lock(S().lock);
    copy = S().log;
    return copy.c_str();
}

}  // extern "C"
