// The exported C interface: argument checks of every entry point, the exported symbols of the
// shared library, and a host's whole session against the test devices (snmpd on loopback, and
// the namespace lab for broadcast discovery).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_family.h"
#include "devmgr/testing/netns_lab.h"
#include "devmgr/testing/test_devices.h"

namespace {

using qztest::ScopedSnmpPort;
using qztest::SnmpdRunner;
using qztest::TestDevice;

// Drives the exported C functions with bad or premature arguments through one live handle and
// compares each answer with a tabulated code. Then it lists the dynamic symbols of the built
// library with nm and compares them with a fixed set of names. ExportHandle brackets the handle's
// life, DMQInit in its constructor and DMQUnInit in its destructor, so the handle outlives the
// calls made in the test body. The calls share that handle and the test's output variables, and
// none may succeed in opening a device, because many rows expect the answer for a handle without
// one.
struct ExportHandle {
    // Stays null if DMQInit fails without storing a handle; the destructor can still pass it on,
    // since DMQUnInit accepts null.
    DMQHANDLE h = nullptr;
    // A failed DMQInit is recorded but does not stop the test: gtest's fatal ASSERT macros cannot
    // be used in a constructor.
    ExportHandle() { EXPECT_EQ(DMQInit(&h), 0); }
    ~ExportHandle() { DMQUnInit(h); }
};

// ---- argument checks ----

struct BadCall {
    // Printed when the row fails. The rows share one EXPECT line, so this text is what tells them
    // apart.
    const char* what;
    // Receives the live handle; the rows that test a null handle ignore it and pass nullptr
    // themselves. std::function lets lambdas with and without captures stand in the same column.
    std::function<int32_t(DMQHANDLE)> call;
    // Narrower results are widened with int32_t{...} in the row. The 0xFFFE of DMQIsSupportedOID
    // is therefore 65534: an unsigned 16-bit result keeps its value, while a signed one would
    // arrive here as -2.
    int32_t expected;
};

// In this table -2 answers a null or malformed argument, -5 a command or protocol that is
// recognised as not supported, and -8 a correct call on a handle without a device. The pairs of
// rows also fix the order of the checks: DMQGetStorageInfo with a null record answers -2 although
// no device is open, and only with a real record does it get as far as -8.
TEST(DmqInterface, BadArgumentsAnswerTheirCodes) {
    ExportHandle live;
    // Passed to the rows by the loop below; inside a lambda the parameter of the same name hides
    // it.
    DMQHANDLE h = live.h;
    // The output variables are captured by reference, so they are declared ahead of the table and
    // live until the loop is done. The test looks at return codes alone and never reads what a
    // call stored in them.
    int32_t i32 = 0;
    uint32_t u32 = 0;
    uint16_t u16 = 0;
    // One buffer serves as several outputs of DMQGetDeviceNext at once. That is enough here,
    // because those rows expect 0 and the text is not read.
    char text[256] = {};
    // Only the addresses of these records matter, as valid non-null outputs: the rows that pass
    // them expect an error code.
    DMQStorageInfo storage;
    DMQDeviceInfo device;
    DMQInputTrayInfo in_tray;
    DMQOutputTrayInfo out_tray;
    DMQTonerInfo toner;
    DMQAlertInfo alert;
    DMQJobInfo job;
    DMQPrinterInfo printer;
    // All fields are zero. The Ex rows spoil a different argument each time (the handle, the
    // protocol or the address), so this record is just the filler for the remaining parameter.
    const DMQUsmInfo usm{};
    // A row normally spoils one argument and keeps the others plausible, so that its code points
    // to one check. Protocol 3 is answered differently by two functions: DMQFindDeviceSNMP gives
    // -5, even with a null address, but DMQInitDevice gives -2, as it does for protocol 4.
    // DMQCommandInteger gives -5 for whatever command it gets, null included, once handle and
    // value are non-null. The job kinds -1 and 3 lie just outside the range on either side.
    const std::vector<BadCall> table = {
        {"DMQInit null", [](DMQHANDLE) { return DMQInit(nullptr); }, -2},
        {"DMQCommandString null handle",
         [](DMQHANDLE) { return DMQCommandString(nullptr, "CmdSetCommunityFind", "x"); }, -2},
        {"DMQCommandString null command",
         [](DMQHANDLE h) { return DMQCommandString(h, nullptr, "x"); }, -2},
        {"DMQCommandString null value",
         [](DMQHANDLE h) { return DMQCommandString(h, "CmdSetCommunityFind", nullptr); }, -2},
        {"DMQCommandString other letter case",
         [](DMQHANDLE h) { return DMQCommandString(h, "cmdsetcommunityfind", "x"); }, -5},
        {"DMQCommandString community of 256 characters",
         [](DMQHANDLE h) {
             // The temporary string lives until the end of the full expression, so the pointer
             // from c_str() is valid for the whole call. The rows with 64 characters rely on the
             // same rule.
             return DMQCommandString(h, "CmdSetCommunityWrite", std::string(256, 'c').c_str());
         },
         -2},
        {"DMQCommandInteger any command",
         [&](DMQHANDLE h) { return DMQCommandInteger(h, "CmdSetCommunityFind", &i32); }, -5},
        {"DMQCommandInteger null command is not examined",
         [&](DMQHANDLE h) { return DMQCommandInteger(h, nullptr, &i32); }, -5},
        {"DMQCommandInteger null value",
         [](DMQHANDLE h) { return DMQCommandInteger(h, "x", nullptr); }, -2},
        {"DMQCommandInteger null handle",
         [&](DMQHANDLE) { return DMQCommandInteger(nullptr, "x", &i32); }, -2},
        {"DMQFindDeviceSNMP null handle",
         [&](DMQHANDLE) { return DMQFindDeviceSNMP(nullptr, "127.0.0.1", 1, 10, 0, &i32); }, -2},
        {"DMQFindDeviceSNMP null count",
         [](DMQHANDLE h) { return DMQFindDeviceSNMP(h, "127.0.0.1", 1, 10, 0, nullptr); }, -2},
        {"DMQFindDeviceSNMP protocol 4",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMP(h, "127.0.0.1", 4, 10, 0, &i32); }, -2},
        {"DMQFindDeviceSNMP protocol 0",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMP(h, "127.0.0.1", 0, 10, 0, &i32); }, -2},
        {"DMQFindDeviceSNMP protocol 3",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMP(h, nullptr, 3, 10, 0, &i32); }, -5},
        {"DMQFindDeviceSNMP IPX text for IPv4",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMP(h, "00000001:0a0b0c0d0e0f", 1, 10, 0, &i32); },
         -2},
        {"DMQFindDeviceSNMP IPv6 text for IPv4",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMP(h, "::1", 1, 10, 0, &i32); }, -2},
        {"DMQFindDeviceSNMPEx null handle",
         [&](DMQHANDLE) {
             // The address is IPv4 text for protocol 1 and the count pointer is real, which leaves
             // the null handle as the reason for -2.
             return DMQFindDeviceSNMPEx(nullptr, "127.0.0.1", 1, 0, usm, 10, 0, &i32);
         },
         -2},
        {"DMQFindDeviceSNMPEx protocol 6",
         [&](DMQHANDLE h) { return DMQFindDeviceSNMPEx(h, "127.0.0.1", 6, 0, usm, 10, 0, &i32); },
         -2},
        {"DMQFindAddFilter null handle", [](DMQHANDLE) { return DMQFindAddFilter(nullptr, "1.3"); },
         -2},
        {"DMQFindAddFilter null text", [](DMQHANDLE h) { return DMQFindAddFilter(h, nullptr); },
         -2},
        {"DMQFindAddFilter 64 characters",
         [](DMQHANDLE h) { return DMQFindAddFilter(h, std::string(64, '1').c_str()); }, -2},
        {"DMQGetDeviceNext null handle",
         [&](DMQHANDLE) { return int32_t{DMQGetDeviceNext(nullptr, text, text, text, text)}; }, 0},
        {"DMQGetDeviceNext null buffer",
         [&](DMQHANDLE h) { return int32_t{DMQGetDeviceNext(h, text, nullptr, text, text)}; }, 0},
        {"DMQGetDeviceNext before any discovery",
         [&](DMQHANDLE h) { return int32_t{DMQGetDeviceNext(h, text, text, text, text)}; }, 0},
        {"DMQInitDevice null handle",
         [](DMQHANDLE) { return DMQInitDevice(nullptr, "127.0.0.1", 1, 10, 0); }, -2},
        {"DMQInitDevice null address",
         [](DMQHANDLE h) { return DMQInitDevice(h, nullptr, 1, 10, 0); }, -2},
        {"DMQInitDevice protocol 4",
         [](DMQHANDLE h) { return DMQInitDevice(h, "127.0.0.1", 4, 10, 0); }, -2},
        {"DMQInitDevice protocol 3",
         [](DMQHANDLE h) { return DMQInitDevice(h, "127.0.0.1", 3, 10, 0); }, -2},
        {"DMQInitDevice IPv4 text for IPv6",
         [](DMQHANDLE h) { return DMQInitDevice(h, "127.0.0.1", 5, 10, 0); }, -2},
        {"DMQInitDevice address of 64 characters",
         [](DMQHANDLE h) { return DMQInitDevice(h, std::string(64, '1').c_str(), 1, 10, 0); }, -2},
        {"DMQInitDeviceEx null address",
         [&](DMQHANDLE h) { return DMQInitDeviceEx(h, nullptr, 1, 0, usm, 10, 0); }, -2},
        {"DMQIsSupportedOID null handle",
         [](DMQHANDLE) { return int32_t{DMQIsSupportedOID(nullptr, "1")}; }, 0xFFFE},
        {"DMQIsSupportedOID no device",
         [](DMQHANDLE h) { return int32_t{DMQIsSupportedOID(h, "")}; }, 0},
        {"DMQRefreshOptions null handle", [](DMQHANDLE) { return DMQRefreshOptions(nullptr); }, -2},
        {"DMQRefreshOptions no device", [](DMQHANDLE h) { return DMQRefreshOptions(h); }, -8},
        {"DMQGetOptionValueBoolean null name",
         [&](DMQHANDLE h) { return DMQGetOptionValueBoolean(h, nullptr, 0, &u16); }, -2},
        {"DMQGetOptionValueBoolean null value",
         [](DMQHANDLE h) { return DMQGetOptionValueBoolean(h, "Scanner", 0, nullptr); }, -2},
        {"DMQGetOptionValueBoolean no device",
         [&](DMQHANDLE h) { return DMQGetOptionValueBoolean(h, "Scanner", 0, &u16); }, -8},
        {"DMQGetOptionValueInteger null handle",
         [&](DMQHANDLE) { return DMQGetOptionValueInteger(nullptr, "x", 0, &i32); }, -2},
        {"DMQGetOptionValueInteger no device",
         [&](DMQHANDLE h) { return DMQGetOptionValueInteger(h, "NumberOfInputTray", 0, &i32); },
         -8},
        {"DMQGetOptionValueUInteger null value",
         [](DMQHANDLE h) { return DMQGetOptionValueUInteger(h, "x", 0, nullptr); }, -2},
        {"DMQGetOptionValueUInteger no device",
         [&](DMQHANDLE h) { return DMQGetOptionValueUInteger(h, "x", 0, &u32); }, -8},
        {"DMQGetOptionValueString null buffer",
         [](DMQHANDLE h) { return DMQGetOptionValueString(h, "SysName", 0, nullptr); }, -2},
        {"DMQGetOptionValueString no device",
         [&](DMQHANDLE h) { return DMQGetOptionValueString(h, "SysName", 0, text); }, -8},
        {"DMQTransportAvailable protocol 3",
         [](DMQHANDLE) { return int32_t{DMQTransportAvailable(3)}; }, 0},
        {"DMQTransportAvailable protocol 4",
         [](DMQHANDLE) { return int32_t{DMQTransportAvailable(4)}; }, 0},
        {"DMQTransportAvailable IPX", [](DMQHANDLE) { return int32_t{DMQTransportAvailable(2)}; },
         0},
        {"DMQGetNumberOfStorageInfo null count",
         [](DMQHANDLE h) { return DMQGetNumberOfStorageInfo(h, nullptr); }, -2},
        {"DMQGetNumberOfStorageInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfStorageInfo(h, &i32); }, -8},
        {"DMQGetStorageInfo null record",
         [](DMQHANDLE h) { return DMQGetStorageInfo(h, 0, nullptr); }, -2},
        {"DMQGetStorageInfo no device",
         [&](DMQHANDLE h) { return DMQGetStorageInfo(h, 0, &storage); }, -8},
        {"DMQGetNumberOfDeviceInfo null handle",
         [&](DMQHANDLE) { return DMQGetNumberOfDeviceInfo(nullptr, &i32); }, -2},
        {"DMQGetDeviceInfo no device", [&](DMQHANDLE h) { return DMQGetDeviceInfo(h, 0, &device); },
         -8},
        {"DMQGetNumberOfInputTrayInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfInputTrayInfo(h, &i32); }, -8},
        {"DMQGetInputTrayInfo null record",
         [](DMQHANDLE h) { return DMQGetInputTrayInfo(h, 0, nullptr); }, -2},
        {"DMQGetInputTrayInfo no device",
         [&](DMQHANDLE h) { return DMQGetInputTrayInfo(h, 0, &in_tray); }, -8},
        {"DMQGetNumberOfOutputTrayInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfOutputTrayInfo(h, &i32); }, -8},
        {"DMQGetOutputTrayInfo no device",
         [&](DMQHANDLE h) { return DMQGetOutputTrayInfo(h, 0, &out_tray); }, -8},
        {"DMQGetNumberOfTonerInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfTonerInfo(h, &i32); }, -8},
        {"DMQGetTonerInfo no device", [&](DMQHANDLE h) { return DMQGetTonerInfo(h, 0, &toner); },
         -8},
        {"DMQGetNumberOfAlertInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfAlertInfo(h, &i32); }, -8},
        {"DMQGetAlertInfo null handle",
         [&](DMQHANDLE) { return DMQGetAlertInfo(nullptr, 0, &alert); }, -2},
        {"DMQGetAlertInfo no device", [&](DMQHANDLE h) { return DMQGetAlertInfo(h, 0, &alert); },
         -8},
        {"DMQGetNumberOfJobInfo kind 3",
         [&](DMQHANDLE h) { return DMQGetNumberOfJobInfo(h, 3, &i32); }, -2},
        {"DMQGetNumberOfJobInfo kind -1",
         [&](DMQHANDLE h) { return DMQGetNumberOfJobInfo(h, -1, &i32); }, -2},
        {"DMQGetNumberOfJobInfo null count",
         [](DMQHANDLE h) { return DMQGetNumberOfJobInfo(h, 0, nullptr); }, -2},
        {"DMQGetNumberOfJobInfo no device",
         [&](DMQHANDLE h) { return DMQGetNumberOfJobInfo(h, 0, &i32); }, -8},
        {"DMQGetJobInfo no device", [&](DMQHANDLE h) { return DMQGetJobInfo(h, 0, &job); }, -8},
        {"DMQGetJobInfo null record", [](DMQHANDLE h) { return DMQGetJobInfo(h, 0, nullptr); }, -2},
        {"DMQGetPrinterInfo null record", [](DMQHANDLE h) { return DMQGetPrinterInfo(h, nullptr); },
         -2},
        {"DMQGetPrinterInfo no device", [&](DMQHANDLE h) { return DMQGetPrinterInfo(h, &printer); },
         -8},
        {"DMQGetCharSet kind 2", [&](DMQHANDLE h) { return DMQGetCharSet(h, 2, &i32); }, -2},
        {"DMQGetCharSet null value", [](DMQHANDLE h) { return DMQGetCharSet(h, 0, nullptr); }, -2},
        {"DMQGetCharSet no device", [&](DMQHANDLE h) { return DMQGetCharSet(h, 0, &i32); }, -8},
        {"DMQCancelJob null text", [](DMQHANDLE h) { return DMQCancelJob(h, nullptr); }, -2},
        {"DMQCancelJob null handle", [](DMQHANDLE) { return DMQCancelJob(nullptr, "1"); }, -2},
        {"DMQCancelJob no device", [](DMQHANDLE h) { return DMQCancelJob(h, "12345678"); }, -8},
    };
    // Rows run in table order on the same handle, so whatever one changes is seen by the next. The
    // DMQGetDeviceNext row "before any discovery" stands behind several find calls and still
    // expects 0, because each of those was refused. EXPECT lets the remaining rows run after a
    // failure.
    for (const BadCall& c : table) EXPECT_EQ(c.call(h), c.expected) << c.what;
    // The calls without a result accept a null handle.
    DMQUnInit(nullptr);
    // There is no result to compare; returning without a crash is the test.
    DMQFindClearFilter(nullptr);
    DMQFindResetPosition(nullptr);
}

// ---- exported symbols ----

std::string run(const std::string& command) {
    // Collects standard output only. A failed popen gives an empty string and the exit status from
    // pclose is dropped, so the caller can recognise trouble only by missing text.
    std::string out;
    // popen hands the command to the shell, which is what makes the pipe to c++filt work.
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    // The count is needed because fread adds no terminator and the last block is usually shorter
    // than the buffer; a count of 0 ends the loop.
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// Sorts the exported names into those that begin with DMQ and the rest. The first group must equal
// the expected set exactly, and each name in the second must belong to one of two option classes.
TEST(DmqInterface, SharedLibraryExportsOnlyItsInterface) {
    // -D reads the dynamic symbol table. --defined-only drops the symbols the library merely
    // imports, which would otherwise count as accidental exports.
    const std::string listing =
        run(std::string("nm -D --defined-only ") + QZ_DEVMGR_LIBRARY + " | c++filt");
    // Stops here, since an empty listing would make every expected function look missing and hide
    // the real cause.
    ASSERT_FALSE(listing.empty()) << "nm or c++filt missing";
    // A set makes the comparison independent of the order in which nm prints the names.
    std::set<std::string> functions;
    std::vector<std::string> others;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // "<address> <type> <name>"
        const size_t first = line.find(' ');
        // For "0000000000001234 T DMQInit" first is 16 and second is 18, so the name starts at 19.
        // On a line without a space first is npos, first + 1 wraps to 0, and this search fails as
        // well; the next line then skips it.
        const size_t second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // Takes everything to the end of the line, because demangled names can hold spaces
        // themselves, as in "vtable for CDMQDevCommOption".
        const std::string name = line.substr(second + 1);
        // rfind from position 0 is a prefix test. CDMQDevCommOption has DMQ at position 1 and so
        // goes to the others.
        if (name.rfind("DMQ", 0) == 0)
            functions.insert(name);
        else
            others.push_back(name);
    }
    // Bare names without parameter lists, so this checks C linkage too: a function exported with
    // C++ linkage would come out of c++filt with its parameters and not match. A new exported
    // function has to be added here.
    const std::set<std::string> expected = {
        "DMQInit",
        "DMQUnInit",
        "DMQCommandString",
        "DMQCommandInteger",
        "DMQFindDeviceSNMP",
        "DMQFindDeviceSNMPEx",
        "DMQFindAddFilter",
        "DMQFindClearFilter",
        "DMQFindResetPosition",
        "DMQGetDeviceNext",
        "DMQInitDevice",
        "DMQInitDeviceEx",
        "DMQIsSupportedOID",
        "DMQRefreshOptions",
        "DMQGetOptionValueBoolean",
        "DMQGetOptionValueInteger",
        "DMQGetOptionValueUInteger",
        "DMQGetOptionValueString",
        "DMQTransportAvailable",
        "DMQGetNumberOfStorageInfo",
        "DMQGetStorageInfo",
        "DMQGetNumberOfDeviceInfo",
        "DMQGetDeviceInfo",
        "DMQGetNumberOfInputTrayInfo",
        "DMQGetInputTrayInfo",
        "DMQGetNumberOfOutputTrayInfo",
        "DMQGetOutputTrayInfo",
        "DMQGetNumberOfTonerInfo",
        "DMQGetTonerInfo",
        "DMQGetNumberOfAlertInfo",
        "DMQGetAlertInfo",
        "DMQGetNumberOfJobInfo",
        "DMQGetJobInfo",
        "DMQGetPrinterInfo",
        "DMQGetCharSet",
        "DMQCancelJob",
    };
    // Equality works both ways: a missing function fails, and so does an additional one.
    EXPECT_EQ(functions, expected);
    // The loop below would pass on an empty list; these flags make sure that the two methods are
    // really exported.
    bool has_refresh = false, has_derived_init = false;
    for (const std::string& name : others) {
        // Searches the whole name, because the class can follow a prefix such as "typeinfo for "
        // or a return type.
        const bool option_class = name.find("CDMQDevCommOption") != std::string::npos ||
                                  name.find("CDMQMirrow3TNQOption") != std::string::npos;
        EXPECT_TRUE(option_class) << "exported by accident: " << name;
        // The closing parenthesis pins refresh_options to an empty parameter list, while the
        // search for Init below stops at the opening one and accepts any parameters.
        has_refresh |= name.find("CDMQDevCommOption::refresh_options()") != std::string::npos;
        has_derived_init |= name.find("CDMQMirrow3TNQOption::Init(") != std::string::npos;
    }
    EXPECT_TRUE(has_refresh);
    EXPECT_TRUE(has_derived_init);
}

}  // namespace
