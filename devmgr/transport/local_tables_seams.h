// Test seam of the local tables: puts a provider in place of the kernel's (null restores it).
#pragma once

#include <memory>

#include "devmgr/transport/local_tables.h"

void pmc_set_interface_provider_for_test(std::unique_ptr<IPmcInterfaceProvider> provider);
