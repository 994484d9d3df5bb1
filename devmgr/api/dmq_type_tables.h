// Conversions of device values into the codes and fields of the exported records: the type
// tables (storage types, device types, job states), DateAndTime and the packed error state.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "devmgr/api/dmq_records.h"

// The code of the first row whose OID text equals `oid`; 0 when none does.
int dmq_lookup_type_code(std::string_view oid, std::span<const std::string_view> table);

std::span<const std::string_view> dmq_storage_type_table();  // 8 rows, codes 1..8
std::span<const std::string_view> dmq_device_type_table();   // 38 rows
std::span<const std::string_view> dmq_job_state_table();     // 12 rows, codes 1..12

// The code of a type OID of one of the tables: the last sub-identifier of the OID.
int dmq_storage_type(std::string_view oid);
int dmq_device_type(std::string_view oid);
int dmq_job_state(std::string_view oid);

// An SNMP DateAndTime; missing octets leave their fields 0.
DMQDateTime dmq_decode_date_time(const uint8_t* octets, int length);

// The first four octets packed little-end first; missing octets are 0.
uint32_t dmq_pack_error_state(const uint8_t* octets, int length);
