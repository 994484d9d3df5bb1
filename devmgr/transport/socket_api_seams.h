// Test seam of the library bindings: the platform query pmc_free_library asks before it frees
// a module in mode 1, so tests can report a failing query or a platform other than NT.
#pragma once

// True with the platform id (2: NT) when the system's version query succeeds.
using PmcPlatformQuery = bool (*)(unsigned long* platform_id);
// Replaces the query; null gives the system's version query back.
void pmc_set_platform_query(PmcPlatformQuery query);
// Runs the current query.
bool pmc_query_platform(unsigned long* platform_id);
