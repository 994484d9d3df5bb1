// Status codes of the SNMP object model, the BER codec and the transport registry. Every
// operation returns 0 for success or one of these negative numbers.
#pragma once

enum : int {
    PMS_OK = 0,
    PMS_E_ARG = -2,            // null pointer, wrong kind, unparsable text, wrong size
    PMS_E_MEMORY = -3,         // allocation failed
    PMS_E_NOT_AVAILABLE = -5,  // operation not available for this kind or target
    PMS_E_PAST_END = -7,       // component index past the end of an OID
    PMS_E_EMPTY = -8,          // component of an empty OID; no current stream type
    PMS_E_TOO_BIG = -211,      // the message does not fit into the maximum message size
    PMS_E_DECODE = -250,       // malformed message
    PMS_E_INDEX = -401,        // the sub-identifiers of a table index do not fit the kind
};
