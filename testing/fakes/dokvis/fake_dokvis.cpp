// A recording stand-in for the document-monitor API library: the entry
// points the driver binds, with sessions numbered from 0x5000, IDs and
// answers a test sets, and a log of the calls with the records received.
// The job block is followed in memory by its job-detail block, so the
// records are copied from there.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The settings a test makes and what the calls leave behind. By default each scripted call
// succeeds, and QzFakeVdm_Reset brings back these same values.
struct State {
    std::mutex lock;
    std::string log;
    int sessions = 0;
    std::string jobId = "J7", clientId = "C1";
    int initialize = 1, createIds = 1, setData = 1, exec = 1;
    std::vector<unsigned char> data;  // the last record received
};

State& S() {
    // Built at the first call, so it is ready whichever entry point comes first, and the language
    // makes that first construction thread-safe.
    static State s;
    return s;
}

// Takes no lock itself: the session calls already hold the mutex, which is not recursive, so
// locking here would block them.
void Log(const std::string& line) {
    S().log += line + "\n";
}

// Copies the ID with its terminator, at most 64 bytes, so an ID set by a test must stay within 63
// characters. When IDs are set to fail, the buffer is left untouched.
int Id(const std::string& text, char* buffer) {
    if (!S().createIds) return 0;
    std::memcpy(buffer, text.c_str(), std::min<size_t>(text.size() + 1, 64));
    return 1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uintptr_t VdmInitializeDokvis(int flag) {
    std::lock_guard lock(S().lock);
    Log("VdmInitializeDokvis(" + std::to_string(flag) + ")");
    // The count goes up only on success, so a failed call uses no number. The first session after
    // a reset is 0x5001.
    return S().initialize ? 0x5000 + static_cast<uintptr_t>(++S().sessions) : 0;
}
__attribute__((visibility("default"))) int VdmUnInitializeDokvis(uintptr_t handle) {
    std::lock_guard lock(S().lock);
    // Taking the base off logs the session's number: 0x5001 shows as 1.
    Log("VdmUnInitializeDokvis(" + std::to_string(handle - 0x5000) + ")");
    return 1;
}
__attribute__((visibility("default"))) int VdmCreateJobId(uintptr_t, char* buffer) {
    std::lock_guard lock(S().lock);
    Log("VdmCreateJobId");
    return Id(S().jobId, buffer);
}
__attribute__((visibility("default"))) int VdmCreateClientId(uintptr_t, char* buffer) {
    std::lock_guard lock(S().lock);
    Log("VdmCreateClientId");
    return Id(S().clientId, buffer);
}
__attribute__((visibility("default"))) int VdmExecDokvis(uintptr_t) {
    std::lock_guard lock(S().lock);
    Log("VdmExecDokvis");
    return S().exec;
}
__attribute__((visibility("default"))) int VdmSetVdmData(uintptr_t, const void* record) {
    std::lock_guard lock(S().lock);
    Log("VdmSetVdmData");
    uint32_t n = 0;
    // Copied rather than read through a cast pointer, so the record needs no particular alignment.
    std::memcpy(&n, record, 4);
    const auto* bytes = static_cast<const unsigned char*>(record);
    // 532 fixed bytes and 660 for each counted item, four at most: a count of 2 copies 1852 bytes,
    // a count of 9 is held to 4 and copies 3172. The caller's memory must be readable that far.
    S().data.assign(bytes, bytes + 532 + 660 * static_cast<size_t>(n > 4 ? 4 : n));
    return S().setData;
}
#ifndef QZ_VDM_NO_OPTIONAL
__attribute__((visibility("default"))) int VdmSetVdmDataEx(uintptr_t, const void* record) {
    std::lock_guard lock(S().lock);
    Log("VdmSetVdmDataEx");
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Copies 1412 bytes in one run, which relies on the second block lying directly behind the
    // first 600 bytes. No count is read here.
    S().data.assign(bytes, bytes + 600 + 812);
    return S().setData;
}
// Answers 0 without a log line, so a test cannot see this call in the log.
__attribute__((visibility("default"))) int VdmExecDokvisWithStatus(uintptr_t) {
    return 0;
}
__attribute__((visibility("default"))) int VdmExecDokvisPreferencesWithStatus(uintptr_t) {
    return 0;
}
#endif
// Bound but never called.
#ifndef QZ_VDM_NO_SETJOBID
__attribute__((visibility("default"))) int VdmSetJobId() {
    // The line in the log gives the call away should it ever happen.
    Log("VdmSetJobId");
    return 0;
}
#endif
__attribute__((visibility("default"))) int VdmSetGroupStyle() {
    Log("VdmSetGroupStyle");
    return 0;
}
__attribute__((visibility("default"))) int VdmSetDestinationCount() {
    Log("VdmSetDestinationCount");
    return 0;
}
__attribute__((visibility("default"))) int VdmSetPortName() {
    Log("VdmSetPortName");
    return 0;
}
__attribute__((visibility("default"))) int VdmSetFriendlyName() {
    Log("VdmSetFriendlyName");
    return 0;
}
__attribute__((visibility("default"))) int VdmSetParamStyle() {
    Log("VdmSetParamStyle");
    return 0;
}
__attribute__((visibility("default"))) int VdmExecDokvisPreferences() {
    Log("VdmExecDokvisPreferences");
    return 0;
}
__attribute__((visibility("default"))) int VdmSetJobDestinations() {
    Log("VdmSetJobDestinations");
    return 0;
}

// Test controls.
__attribute__((visibility("default"))) void QzFakeVdm_Reset() {
    std::lock_guard lock(S().lock);
    S().log.clear();
    S().sessions = 0;
    S().jobId = "J7";
    S().clientId = "C1";
    S().initialize = S().createIds = S().setData = S().exec = 1;
    S().data.clear();
}
__attribute__((visibility("default"))) const char* QzFakeVdm_Log() {
    // Points into the live log: the next logged call or a reset can move or change the text, so
    // copy it first.
    return S().log.c_str();
}
__attribute__((visibility("default"))) void QzFakeVdm_Ids(const char* client, const char* job) {
    std::lock_guard lock(S().lock);
    S().clientId = client;
    S().jobId = job;
}
// "initialize", "ids", "data" or "exec": 0 makes that call fail.
__attribute__((visibility("default"))) void QzFakeVdm_Answer(const char* what, int answer) {
    std::lock_guard lock(S().lock);
    // Any word other than the first three sets the exec answer. The data and exec calls return the
    // number as it is, while the other two only test it for 0.
    const std::string w = what;
    (w == "initialize" ? S().initialize
     : w == "ids"      ? S().createIds
     : w == "data"     ? S().setData
                       : S().exec) = answer;
}
__attribute__((visibility("default"))) size_t QzFakeVdm_Data(const unsigned char** bytes) {
    *bytes = S().data.data();
    // The bytes belong to the state and hold until the next record or reset. Before any record the
    // size is 0 and the pointer must not be read.
    return S().data.size();
}
}
