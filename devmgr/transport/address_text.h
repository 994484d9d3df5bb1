// Strict parsers of the address texts the library accepts from callers and configuration:
// dotted IPv4, IPX "nnnnnnnn:hhhhhhhhhhhh" and full or "::"-shortened IPv6 groups.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Exactly four decimal numbers below 256 separated by dots, nothing else (leading zeros are
// allowed: "192.168.001.010").
bool pmc_parse_ipv4_text(std::string_view text, std::array<uint8_t, 4>* bytes);
// The dotted text of four bytes written as plain decimal numbers.
std::string_view pmc_format_ipv4(const std::array<uint8_t, 4>& bytes, char (&buffer)[16]);
// Exactly 21 characters: eight hexadecimal digits (network), ':', twelve (node).
bool pmc_parse_ipx_text(std::string_view text, std::array<uint8_t, 10>* bytes);
// Eight hexadecimal groups separated by ':' where one "::" stands for the missing zero groups;
// each group is stored high byte first. False for anything else.
bool pmc_parse_ipv6_groups(std::string_view text, std::array<uint8_t, 16>* bytes);
