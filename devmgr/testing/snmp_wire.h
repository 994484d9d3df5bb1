// A deliberately small SNMPv1/v2c BER reader and writer for the test peers, written apart from
// the library's codec so that tests check the library against an independent view of the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qztest::wire {

using Bytes = std::vector<uint8_t>;

struct Binding {
    std::string oid;     // dotted text
    uint8_t tag = 0x05;  // value tag (0x04 OCTET STRING, 0x02 INTEGER, 0x05 NULL, ...)
    Bytes value;         // value content
};

struct Message {
    int version = 1;
    std::string community;
    uint8_t pdu_tag = 0xA0;
    int32_t request_id = 0;
    int32_t error_status = 0;
    int32_t error_index = 0;
    std::vector<Binding> bindings;
};

// Nullopt for anything that is not a well-formed v1/v2c message.
std::optional<Message> parse(const Bytes& bytes);
Bytes encode(const Message& message);

// A Response to `request` with the given bindings and error fields.
Bytes response(const Message& request, std::vector<Binding> bindings, int error_status = 0,
               int error_index = 0);
Binding octets(const std::string& oid, const std::string& text);
Binding integer(const std::string& oid, int32_t value);

}  // namespace qztest::wire
