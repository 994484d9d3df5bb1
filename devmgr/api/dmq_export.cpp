// The exported C interface: argument checks, the public protocol numbers, and forwarding to
// the library context behind the handle. No exception leaves these functions.
#include <cstring>
#include <new>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_context.h"
#include "devmgr/snmp/pms_wipe.h"
#include "devmgr/transport/network_address.h"

namespace {

// Public protocol numbers to the library's: 1, 2, 3 unchanged, 5 (IPv6) to 4; -2 otherwise.
int DMQMapProtocol(int32_t public_protocol, int* internal) {
    // The result is written only for a known number, so callers look at the return code before
    // they use internal. Public 5 becomes 4 here, and a public number outside the four cases gives
    // DMQ_E_ARG with *internal untouched.
    switch (public_protocol) {
        case DMQ_PROTOCOL_IPV4:
        case DMQ_PROTOCOL_IPX:
        case DMQ_PROTOCOL_RESERVED:
            *internal = public_protocol;
            return 0;
        case DMQ_PROTOCOL_IPV6:
            *internal = IPmcNetworkAddress::PROTOCOL_IPV6;
            return 0;
        default:
            return DMQ_E_ARG;
    }
}

// Turns the opaque handle back into the context pointer that DMQInit stored in it. The cast checks
// nothing: callers test for null before using the result, except DMQUnInit, which only deletes it.
CDMQContext* context(DMQHANDLE handle) {
    return static_cast<CDMQContext*>(handle);
}

// Runs body and turns what it throws into a return code, since a C caller cannot catch a C++
// exception. The bad_alloc handler has to stay ahead of the catch-all, or running out of memory
// would be reported as DMQ_E_SYSTEM.
template <class F>
int32_t guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return DMQ_E_MEMORY;
    } catch (...) {
        return DMQ_E_SYSTEM;
    }
}

// Value-initialised record that the calls without USM arguments pass along with version 0, so they
// share one path with their Ex forms.
const DMQUsmInfo kNoUsm{};

// Shared body of both find calls. Only the handle and count are tested for null; the address goes
// on to find_device_snmp as it came. The reserved protocol is let through here, while open_device
// refuses it.
int32_t find(DMQHANDLE handle, const char* address, int32_t protocol, int32_t version,
             const DMQUsmInfo& usm, uint32_t timeout_ms, uint32_t retries, int32_t* count) {
    if (!handle || !count) return DMQ_E_ARG;
    int internal = 0;
    if (DMQMapProtocol(protocol, &internal) != 0) return DMQ_E_ARG;
    return guarded([&] {
        return context(handle)->find_device_snmp(address, internal, version, usm, count, timeout_ms,
                                                 retries, 0);
    });
}

int32_t open_device(DMQHANDLE handle, const char* address, int32_t protocol, int32_t version,
                    const DMQUsmInfo& usm, uint32_t timeout_ms, uint32_t retries) {
    if (!handle || !address) return DMQ_E_ARG;
    int internal = 0;
    if (DMQMapProtocol(protocol, &internal) != 0) return DMQ_E_ARG;
    // The reserved number maps successfully, so it needs its own refusal before a device is
    // opened. The comparison uses the mapped number and therefore has to follow DMQMapProtocol.
    if (internal == IPmcNetworkAddress::PROTOCOL_RESERVED) return DMQ_E_ARG;
    return guarded([&] {
        return context(handle)->init_device(address, internal, version, usm, timeout_ms, retries,
                                            0);
    });
}

// The common checks of the status calls; null when they fail (with the code in *r).
CDMQDeviceStatus* status_of(DMQHANDLE handle, const void* pointer, int32_t* r) {
    // pointer is whichever argument the calling function cannot do without: a count, a record, a
    // value or a job identifier. It is tested for null and never read.
    if (!handle || !pointer) {
        *r = DMQ_E_ARG;
        return nullptr;
    }
    CDMQDeviceStatus* s = context(handle)->status();
    // A context without a status reader means no device is open. On success *r is left alone, so
    // it carries a meaning only when null is returned.
    if (!s) *r = DMQ_E_NO_DEVICE;
    return s;
}

}  // namespace

extern "C" {

int32_t DMQInit(DMQHANDLE* handle) {
    if (!handle) return DMQ_E_ARG;
    return guarded([&]() -> int32_t {
        // The nothrow form reports a failed allocation of the object as null; a bad_alloc thrown
        // by the constructor still reaches guarded and ends in the same code.
        CDMQContext* c = new (std::nothrow) CDMQContext();
        if (!c) return DMQ_E_MEMORY;
        const int r = c->init();
        // The handle is published only after init succeeds. On an error code the context is
        // deleted here and the caller's handle variable keeps its old value, so there is nothing
        // to pass to DMQUnInit.
        if (r != 0) {
            delete c;
            return r;
        }
        *handle = c;
        return 0;
    });
}

void DMQUnInit(DMQHANDLE handle) {
    try {
        // Deleting null does nothing, so a null handle is accepted. After this call the handle
        // dangles and must not be used again.
        delete context(handle);
    } catch (...) {
    }
}

int32_t DMQCommandString(DMQHANDLE handle, const char* command, const char* value) {
    if (!handle || !command || !value) return DMQ_E_ARG;
    CDMQContext* c = context(handle);
    if (std::strcmp(command, "CmdSetCommunityGetOption") == 0)
        return c->set_community_get_option(value);
    if (std::strcmp(command, "CmdSetCommunityFind") == 0) return c->set_community_find(value);
    if (std::strcmp(command, "CmdSetCommunityWrite") == 0) return c->set_community_write(value);
    return DMQ_E_UNKNOWN;
}

// No integer command is recognised: the name is not looked at, and *value stays unwritten.
int32_t DMQCommandInteger(DMQHANDLE handle, const char*, int32_t* value) {
    if (!handle || !value) return DMQ_E_ARG;
    return DMQ_E_UNKNOWN;
}

int32_t DMQFindDeviceSNMP(DMQHANDLE handle, const char* broadcast_address, int32_t protocol,
                          uint32_t timeout_ms, uint32_t retries, int32_t* count) {
    return find(handle, broadcast_address, protocol, 0, kNoUsm, timeout_ms, retries, count);
}

// The record comes by value: its copy is this function's to clear, on every path.
int32_t DMQFindDeviceSNMPEx(DMQHANDLE handle, const char* broadcast_address, int32_t protocol,
                            int32_t version, DMQUsmInfo usm, uint32_t timeout_ms, uint32_t retries,
                            int32_t* count) {
    // Declared before the call so that its destructor runs after find has finished with the
    // record, whichever way the function is left. find takes the record by reference, so no
    // further copy is made on the way there; the caller's own record is not touched.
    const PmsWipeOnExit<DMQUsmInfo> wipe(usm);
    return find(handle, broadcast_address, protocol, version, usm, timeout_ms, retries, count);
}

int32_t DMQFindAddFilter(DMQHANDLE handle, const char* prefix) {
    if (!handle || !prefix) return DMQ_E_ARG;
    return guarded([&] { return context(handle)->find_add_filter(prefix); });
}

void DMQFindClearFilter(DMQHANDLE handle) {
    if (handle) context(handle)->find_clear_filter();
}

void DMQFindResetPosition(DMQHANDLE handle) {
    if (handle) context(handle)->find_reset_position();
}

uint16_t DMQGetDeviceNext(DMQHANDLE handle, char* address, char* model, char* reserved,
                          char* sys_object_id) {
    // A refused argument and the end of the list both give 0. All four buffers are required,
    // reserved included, and no sizes are passed, so the caller must provide enough room.
    if (!handle || !address || !model || !reserved || !sys_object_id) return 0;
    return context(handle)->get_device_next(address, model, reserved, sys_object_id) ? 1 : 0;
}

int32_t DMQInitDevice(DMQHANDLE handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                      uint32_t retries) {
    return open_device(handle, address, protocol, 0, kNoUsm, timeout_ms, retries);
}

int32_t DMQInitDeviceEx(DMQHANDLE handle, const char* address, int32_t protocol, int32_t version,
                        DMQUsmInfo usm, uint32_t timeout_ms, uint32_t retries) {
    const PmsWipeOnExit<DMQUsmInfo> wipe(usm);
    return open_device(handle, address, protocol, version, usm, timeout_ms, retries);
}

uint16_t DMQIsSupportedOID(DMQHANDLE handle, const char* oid) {
    // The result is unsigned, so -2 arrives as 65534. Callers should compare with 1 instead of
    // testing for nonzero.
    if (!handle) return static_cast<uint16_t>(-2);
    return context(handle)->is_supported_oid(oid) ? 1 : 0;
}

int32_t DMQRefreshOptions(DMQHANDLE handle) {
    if (!handle) return DMQ_E_ARG;
    return guarded([&] { return context(handle)->refresh_options(); });
}

// The unnamed argument sits where the other option calls take an index; it is ignored here.
int32_t DMQGetOptionValueBoolean(DMQHANDLE handle, const char* name, uint16_t, uint16_t* value) {
    if (!handle || !name || !value) return DMQ_E_ARG;
    return context(handle)->get_option_value_boolean(name, value);
}

int32_t DMQGetOptionValueInteger(DMQHANDLE handle, const char* name, uint16_t index,
                                 int32_t* value) {
    if (!handle || !name || !value) return DMQ_E_ARG;
    return context(handle)->get_option_value_integer(name, index, value);
}

int32_t DMQGetOptionValueUInteger(DMQHANDLE handle, const char* name, uint16_t index,
                                  uint32_t* value) {
    if (!handle || !name || !value) return DMQ_E_ARG;
    return context(handle)->get_option_value_uinteger(name, index, value);
}

int32_t DMQGetOptionValueString(DMQHANDLE handle, const char* name, uint16_t index, char* value) {
    if (!handle || !name || !value) return DMQ_E_ARG;
    return context(handle)->get_option_value_string(name, index, value);
}

uint16_t DMQTransportAvailable(int32_t protocol) {
    int internal = 0;
    if (DMQMapProtocol(protocol, &internal) != 0) return 0;
    if (internal == IPmcNetworkAddress::PROTOCOL_RESERVED) return 0;
    try {
        bool available = false;
        // An unknown or reserved protocol, a failed query and an exception all read as
        // unavailable; the caller gets no error code.
        if (pmc_net_util_transport_available(internal, &available) != 0) return 0;
        return available ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// A count call makes the status reader read its table again and so refills the array that the
// matching record call copies from. It has to come first, and a failed one leaves no records to
// fetch.
#define DMQ_STATUS_COUNT(name, method)                      \
    int32_t name(DMQHANDLE handle, int32_t* count) {        \
        int32_t r = 0;                                      \
        CDMQDeviceStatus* s = status_of(handle, count, &r); \
        if (!s) return r;                                   \
        return guarded([&] { return s->method(count); });   \
    }
// Copies one record out of the array left by the last count call, without asking the device again.
#define DMQ_STATUS_RECORD(name, method, Record)                   \
    int32_t name(DMQHANDLE handle, int32_t index, Record* info) { \
        int32_t r = 0;                                            \
        CDMQDeviceStatus* s = status_of(handle, info, &r);        \
        if (!s) return r;                                         \
        return s->method(index, info);                            \
    }

DMQ_STATUS_COUNT(DMQGetNumberOfStorageInfo, get_number_of_storage_info)
DMQ_STATUS_RECORD(DMQGetStorageInfo, get_storage_info, DMQStorageInfo)
DMQ_STATUS_COUNT(DMQGetNumberOfDeviceInfo, get_number_of_device_info)
DMQ_STATUS_RECORD(DMQGetDeviceInfo, get_device_info, DMQDeviceInfo)
DMQ_STATUS_COUNT(DMQGetNumberOfInputTrayInfo, get_number_of_input_tray_info)
DMQ_STATUS_RECORD(DMQGetInputTrayInfo, get_input_tray_info, DMQInputTrayInfo)
DMQ_STATUS_COUNT(DMQGetNumberOfOutputTrayInfo, get_number_of_output_tray_info)
DMQ_STATUS_RECORD(DMQGetOutputTrayInfo, get_output_tray_info, DMQOutputTrayInfo)
DMQ_STATUS_COUNT(DMQGetNumberOfTonerInfo, get_number_of_toner_info)
DMQ_STATUS_RECORD(DMQGetTonerInfo, get_toner_info, DMQTonerInfo)
DMQ_STATUS_COUNT(DMQGetNumberOfAlertInfo, get_number_of_alert_info)
DMQ_STATUS_RECORD(DMQGetAlertInfo, get_alert_info, DMQAlertInfo)
DMQ_STATUS_RECORD(DMQGetJobInfo, get_job_info, DMQJobInfo)
#undef DMQ_STATUS_COUNT
#undef DMQ_STATUS_RECORD

int32_t DMQGetNumberOfJobInfo(DMQHANDLE handle, int32_t kind, int32_t* count) {
    int32_t r = 0;
    CDMQDeviceStatus* s = status_of(handle, count, &r);
    if (!handle || !count) return DMQ_E_ARG;
    // Tested before the missing-device result is returned, so a kind of 3 gives DMQ_E_ARG even
    // when no device is open. The kind also decides which jobs DMQGetJobInfo can fetch afterwards:
    // 0 keeps every job, 1 and 2 select some.
    if (kind < 0 || kind > 2) return DMQ_E_ARG;
    if (!s) return r;
    return guarded([&] { return s->get_number_of_job_info(kind, count); });
}

int32_t DMQGetPrinterInfo(DMQHANDLE handle, DMQPrinterInfo* info) {
    int32_t r = 0;
    CDMQDeviceStatus* s = status_of(handle, info, &r);
    if (!s) return r;
    return guarded([&] { return s->get_printer_info(info); });
}

int32_t DMQGetCharSet(DMQHANDLE handle, int32_t kind, int32_t* value) {
    int32_t r = 0;
    CDMQDeviceStatus* s = status_of(handle, value, &r);
    if (!handle || !value) return DMQ_E_ARG;
    // As with the job kinds, a bad kind takes precedence over a missing device. The two accepted
    // values match the two character sets the status reader holds.
    if (kind < 0 || kind > 1) return DMQ_E_ARG;
    if (!s) return r;
    return guarded([&] { return s->get_char_set(kind, value); });
}

int32_t DMQCancelJob(DMQHANDLE handle, const char* job_id) {
    int32_t r = 0;
    // Only a null identifier is refused here. An empty one passes, and make_cancel_index gives
    // "101.0" for it.
    CDMQDeviceStatus* s = status_of(handle, job_id, &r);
    if (!s) return r;
    return guarded([&] { return s->cancel_job(job_id); });
}

}  // extern "C"
