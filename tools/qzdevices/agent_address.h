// The agent as net-snmp's command-line tools take it: "[TRANSPORT:]HOST[:PORT]", where
// TRANSPORT is udp (IPv4) or udp6 (IPv6), HOST a host name or an address, and an IPv6 address
// stands in brackets when a port follows ("udp6:[::1]:16161") and may stand bare without one
// ("::1", "fe80::1%eth0"). Only the text is taken apart here; names are resolved later.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzdevices {

struct AgentText {
    enum class Family { Any, IPv4, IPv6 };
    Family family = Family::Any;  // what the transport asks for
    std::string host;
    uint16_t port = 0;  // 0: none given
};

namespace detail {

inline bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

inline bool any_word(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (same_word(word, w)) return true;
    return false;
}

// A port of 1 to 65535 written in decimal digits only.
inline std::optional<uint16_t> port_number(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace detail

// Takes `text` apart; nothing, with the reason in `why`, when it is no agent.
inline std::optional<AgentText> parse_agent(std::string_view text, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<AgentText> {
        if (why) *why = reason;
        return std::nullopt;
    };
    AgentText agent;
    // A transport before the first colon, as net-snmp names them; any other word there is a
    // host name with a port after it.
    if (const size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view word = text.substr(0, colon);
        if (detail::any_word(word, {"udp", "udpv4", "udpipv4"})) {
            agent.family = AgentText::Family::IPv4;
            text.remove_prefix(colon + 1);
        } else if (detail::any_word(word, {"udp6", "udpv6", "udpipv6"})) {
            agent.family = AgentText::Family::IPv6;
            text.remove_prefix(colon + 1);
        } else if (detail::any_word(word, {"tcp", "tcp6", "tcpv6", "tcpipv6", "unix", "ipx", "tls",
                                           "tlstcp", "dtls", "dtlsudp", "ssh", "alias"})) {
            return refuse("the devices are reached over UDP only (udp: or udp6:)");
        }
    }
    if (text.empty()) return refuse("no host given");
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return refuse("a '[' without its ']'");
        agent.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refuse("only ':PORT' may follow ']'");
            const auto port = detail::port_number(rest.substr(1));
            if (!port) return refuse("the port must be a number from 1 to 65535");
            agent.port = *port;
        }
        if (agent.family == AgentText::Family::Any) agent.family = AgentText::Family::IPv6;
    } else {
        const size_t first = text.find(':');
        if (first != std::string_view::npos &&
            text.find(':', first + 1) == std::string_view::npos) {
            const auto port = detail::port_number(text.substr(first + 1));
            if (!port) return refuse("the port must be a number from 1 to 65535");
            agent.port = *port;
            agent.host = std::string(text.substr(0, first));
        } else {
            agent.host = std::string(text);  // a name, an IPv4 address or a bare IPv6 address
        }
    }
    if (agent.host.empty()) return refuse("no host given");
    return agent;
}

}  // namespace qzdevices
