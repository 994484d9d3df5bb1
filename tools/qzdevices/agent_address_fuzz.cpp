// The agent text of qzdevices on any bytes: taken apart or refused with a reason, never a read
// past the input; what is taken has a host and a port of 1 to 65535 or none, and written back
// in the bracketed form it reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/qzdevices/agent_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto agent = qzdevices::parse_agent(text, &why);
    if (!agent) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (agent->host.empty()) __builtin_trap();
    if (agent->host.find(']') != std::string::npos) return 0;  // cannot stand in brackets
    using Family = qzdevices::AgentText::Family;
    const char* transport = agent->family == Family::IPv4   ? "udp:"
                            : agent->family == Family::IPv6 ? "udp6:"
                                                            : "";
    std::string again = transport + ("[" + agent->host + "]");
    if (agent->port != 0) again += ":" + std::to_string(agent->port);
    const auto back = qzdevices::parse_agent(again, &why);
    if (!back || back->host != agent->host || back->port != agent->port) __builtin_trap();
    if (agent->family != Family::Any && back->family != agent->family) __builtin_trap();
    return 0;
}
