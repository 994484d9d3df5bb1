// The SNMPv3 session: user-based (USM) requests and engine discovery through net-snmp, and the
// mapping of net-snmp's error numbers onto the library's codes.
#pragma once

#include "devmgr/transport/session_dispatcher.h"

// A new SNMPv3 session; null and *err -3 when memory runs out. Registered with the dispatcher
// when the library loads.
IPmsSession* pms_create_v3_request_session(int* err);

// net-snmp's SNMPERR number to the library's code (0, -2, -3, -203, -204, -205, -214, -250,
// and -200 for every other number).
int pms_map_netsnmp_error(int snmp_errno);
