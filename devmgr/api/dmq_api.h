// The exported C interface of qzdevmgr: a library handle, SNMP discovery of the device family,
// one opened device's options and status records, job cancel. Every function returns 0 or a
// negative status code (below); the records are in dmq_records.h.
#pragma once

#include "devmgr/api/dmq_records.h"

#if defined(__GNUC__)
#define DMQ_API __attribute__((visibility("default")))
#else
#define DMQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* DMQHANDLE;

// Public protocol numbers.
enum {
    DMQ_PROTOCOL_IPV4 = 1,
    DMQ_PROTOCOL_IPX = 2,
    DMQ_PROTOCOL_RESERVED = 3,
    DMQ_PROTOCOL_IPV6 = 5,
};

// SNMP version selectors of the Ex functions: DMQ_SNMP_V3 uses the settings of the DMQUsmInfo,
// DMQ_SNMP_V2C SNMPv2c with the community, every other value SNMPv1 with the community (the
// non-Ex functions pass DMQ_SNMP_V1).
enum {
    DMQ_SNMP_V1 = 0,
    DMQ_SNMP_V3 = 2,
    DMQ_SNMP_V2C = 0x2C,
};

// Status codes (the transport and SNMP codes of the lower layers pass through unchanged).
enum {
    DMQ_OK = 0,
    DMQ_E_SYSTEM = -1,
    DMQ_E_ARG = -2,
    DMQ_E_MEMORY = -3,
    DMQ_E_UNKNOWN = -5,
    DMQ_E_NO_ANSWER_VALUE = -7,
    DMQ_E_NO_DEVICE = -8,
    DMQ_E_NO_LIBRARY = -10,
    DMQ_E_INDEX = -11,
    DMQ_E_TIMEOUT = -203,
};

DMQ_API int32_t DMQInit(DMQHANDLE* handle);
DMQ_API void DMQUnInit(DMQHANDLE handle);
DMQ_API int32_t DMQCommandString(DMQHANDLE handle, const char* command, const char* value);
DMQ_API int32_t DMQCommandInteger(DMQHANDLE handle, const char* command, int32_t* value);

DMQ_API int32_t DMQFindDeviceSNMP(DMQHANDLE handle, const char* broadcast_address, int32_t protocol,
                                  uint32_t timeout_ms, uint32_t retries, int32_t* count);
DMQ_API int32_t DMQFindDeviceSNMPEx(DMQHANDLE handle, const char* broadcast_address,
                                    int32_t protocol, int32_t version, DMQUsmInfo usm,
                                    uint32_t timeout_ms, uint32_t retries, int32_t* count);
DMQ_API int32_t DMQFindAddFilter(DMQHANDLE handle, const char* sys_object_id_prefix);
DMQ_API void DMQFindClearFilter(DMQHANDLE handle);
DMQ_API void DMQFindResetPosition(DMQHANDLE handle);
// The four buffers hold at least 64 bytes each.
DMQ_API uint16_t DMQGetDeviceNext(DMQHANDLE handle, char* address, char* model, char* reserved,
                                  char* sys_object_id);

DMQ_API int32_t DMQInitDevice(DMQHANDLE handle, const char* address, int32_t protocol,
                              uint32_t timeout_ms, uint32_t retries);
DMQ_API int32_t DMQInitDeviceEx(DMQHANDLE handle, const char* address, int32_t protocol,
                                int32_t version, DMQUsmInfo usm, uint32_t timeout_ms,
                                uint32_t retries);
DMQ_API uint16_t DMQIsSupportedOID(DMQHANDLE handle, const char* oid);
DMQ_API int32_t DMQRefreshOptions(DMQHANDLE handle);
DMQ_API int32_t DMQGetOptionValueBoolean(DMQHANDLE handle, const char* name, uint16_t index,
                                         uint16_t* value);
DMQ_API int32_t DMQGetOptionValueInteger(DMQHANDLE handle, const char* name, uint16_t index,
                                         int32_t* value);
DMQ_API int32_t DMQGetOptionValueUInteger(DMQHANDLE handle, const char* name, uint16_t index,
                                          uint32_t* value);
// The buffer holds at least 256 bytes.
DMQ_API int32_t DMQGetOptionValueString(DMQHANDLE handle, const char* name, uint16_t index,
                                        char* value);
DMQ_API uint16_t DMQTransportAvailable(int32_t protocol);

DMQ_API int32_t DMQGetNumberOfStorageInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetStorageInfo(DMQHANDLE handle, int32_t index, DMQStorageInfo* info);
DMQ_API int32_t DMQGetNumberOfDeviceInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetDeviceInfo(DMQHANDLE handle, int32_t index, DMQDeviceInfo* info);
DMQ_API int32_t DMQGetNumberOfInputTrayInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetInputTrayInfo(DMQHANDLE handle, int32_t index, DMQInputTrayInfo* info);
DMQ_API int32_t DMQGetNumberOfOutputTrayInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetOutputTrayInfo(DMQHANDLE handle, int32_t index, DMQOutputTrayInfo* info);
DMQ_API int32_t DMQGetNumberOfTonerInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetTonerInfo(DMQHANDLE handle, int32_t index, DMQTonerInfo* info);
DMQ_API int32_t DMQGetNumberOfAlertInfo(DMQHANDLE handle, int32_t* count);
DMQ_API int32_t DMQGetAlertInfo(DMQHANDLE handle, int32_t index, DMQAlertInfo* info);
DMQ_API int32_t DMQGetNumberOfJobInfo(DMQHANDLE handle, int32_t kind, int32_t* count);
DMQ_API int32_t DMQGetJobInfo(DMQHANDLE handle, int32_t index, DMQJobInfo* info);
DMQ_API int32_t DMQGetPrinterInfo(DMQHANDLE handle, DMQPrinterInfo* info);
DMQ_API int32_t DMQGetCharSet(DMQHANDLE handle, int32_t kind, int32_t* value);
DMQ_API int32_t DMQCancelJob(DMQHANDLE handle, const char* job_id);

#ifdef __cplusplus
}  // extern "C"
#endif
