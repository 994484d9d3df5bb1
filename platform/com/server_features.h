// The one management query the driver makes: whether the machine has the
// server feature of a number ("SELECT * FROM Win32_ServerFeature WHERE
// ID=<n>" in "ROOT\CIMV2"). The machine answers as a host or a test sets it:
// by default the query works and finds no row.
#pragma once

#include "platform/base/wintypes.h"

namespace qz {

enum class ServerFeatureAnswer { NoRow, Row, QueryFails };

// S_OK with `found` set, or the failure of the query (WBEM_E_FAILED); the
// caller must have initialised COM on the thread (else CO_E_NOTINITIALIZED).
HRESULT QueryServerFeature(DWORD id, bool* found);
// How the machine answers for `id` from now on.
void SetServerFeatureAnswer(DWORD id, ServerFeatureAnswer answer);
void ResetServerFeatureAnswers();

}  // namespace qz
