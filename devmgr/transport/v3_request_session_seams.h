// Test seam of the SNMPv3 session: which senders engine discovery takes for a probed address.
#pragma once

// Whether an answer to an engine probe sent to `probed` (an IPv4 or IPv6 address text) from
// `sender` stands for an engine that may get the authenticated request.
bool pms_v3_probe_accepts(const char* probed, bool ipv6, const char* sender);
