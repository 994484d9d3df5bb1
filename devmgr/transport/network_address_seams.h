// Test seams of the network utility: each form made directly (the host never selects the
// WinSock 1.1 form by itself) and the utility of the process forgotten, so that a test can
// choose the form again.
#pragma once

#include "devmgr/transport/network_address.h"

IPmcNetUtil* pmc_create_net_util_winsock2(int* err);
IPmcNetUtil* pmc_create_net_util_winsock1(int* err);

// Drops the utility of the process so that the next use makes it again. The dropped object is
// kept alive until the process ends: other threads may be inside one of its operations.
void pmc_net_util_reset();
