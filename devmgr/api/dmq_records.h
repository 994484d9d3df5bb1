// The fixed-size records that the exported interface of qzdevmgr exchanges with its callers:
// the SNMPv3 settings passed in and the status records copied out. Their layout is binary
// interface (callers allocate by size and read by offset): little-endian, no padding.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// SNMPv3 settings of a discovery or device opening; empty texts and unknown numbers keep the
// built-in values.
typedef struct DMQUsmInfo {
    char user_name[64];
    int32_t security_level;  // 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv
    int32_t auth_protocol;   // 1 HMAC-MD5, 2 HMAC-SHA
    int32_t priv_protocol;   // 1 DES, 2 AES
    char auth_pass_phrase[64];
    char priv_pass_phrase[64];
    char context_name[512];
} DMQUsmInfo;

// One row of hrStorageTable.
typedef struct DMQStorageInfo {
    int32_t storage_type;
    int32_t allocation_units;
    int32_t size;
    char description[256];
} DMQStorageInfo;

// One row of hrDeviceTable.
typedef struct DMQDeviceInfo {
    int32_t device_type;
    int32_t status;
    char description[256];
} DMQDeviceInfo;

// hrPrinterStatus and the first four octets of hrPrinterDetectedErrorState of the last printer.
typedef struct DMQPrinterInfo {
    int32_t printer_status;
    uint32_t detected_error_state;
} DMQPrinterInfo;

// One row of prtInputTable.
typedef struct DMQInputTrayInfo {
    int32_t input_type;
    int32_t dimension_unit;
    int32_t declared_feed_dimension;
    int32_t declared_xfeed_dimension;
    int32_t chosen_feed_dimension;
    int32_t chosen_xfeed_dimension;
    int32_t capacity_unit;
    int32_t max_capacity;
    int32_t current_level;
    int32_t status;
    char media_name[64];
    char name[64];
    char description[256];
    char media_type[64];
    char media_color[64];
} DMQInputTrayInfo;

// One row of prtOutputTable.
typedef struct DMQOutputTrayInfo {
    int32_t output_type;
    int32_t status;
    char name[64];
    char description[256];
} DMQOutputTrayInfo;

// One toner row of prtMarkerSuppliesTable.
typedef struct DMQTonerInfo {
    int32_t supply_unit;
    int32_t max_capacity;
    int32_t level;
    char description[256];
} DMQTonerInfo;

// One row of prtAlertTable.
typedef struct DMQAlertInfo {
    int32_t severity_level;
    int32_t group;
    int32_t group_index;
    int32_t location;
    int32_t code;
    char description[256];
} DMQAlertInfo;

// A DateAndTime value without deci-seconds and time zone.
typedef struct DMQDateTime {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minutes;
    int16_t seconds;
} DMQDateTime;

// One job of the device's private job tables.
typedef struct DMQJobInfo {
    int32_t job_state;
    int32_t value1;  // compared with 17 by the job kinds
    int32_t value2;
    uint32_t value3;
    uint32_t value4;
    char text1[256];
    char text2[256];
    char text3[256];
    char job_id[256];  // what DMQCancelJob expects
    char text4[256];
    DMQDateTime time1;
    DMQDateTime time2;
    DMQDateTime time3;
} DMQJobInfo;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(DMQUsmInfo) == 716);
static_assert(offsetof(DMQUsmInfo, security_level) == 64);
static_assert(offsetof(DMQUsmInfo, auth_protocol) == 68);
static_assert(offsetof(DMQUsmInfo, priv_protocol) == 72);
static_assert(offsetof(DMQUsmInfo, auth_pass_phrase) == 76);
static_assert(offsetof(DMQUsmInfo, priv_pass_phrase) == 140);
static_assert(offsetof(DMQUsmInfo, context_name) == 204);
static_assert(sizeof(DMQStorageInfo) == 268);
static_assert(offsetof(DMQStorageInfo, description) == 12);
static_assert(sizeof(DMQDeviceInfo) == 264);
static_assert(offsetof(DMQDeviceInfo, description) == 8);
static_assert(sizeof(DMQPrinterInfo) == 8);
static_assert(offsetof(DMQPrinterInfo, detected_error_state) == 4);
static_assert(sizeof(DMQInputTrayInfo) == 552);
static_assert(offsetof(DMQInputTrayInfo, status) == 36);
static_assert(offsetof(DMQInputTrayInfo, media_name) == 40);
static_assert(offsetof(DMQInputTrayInfo, name) == 104);
static_assert(offsetof(DMQInputTrayInfo, description) == 168);
static_assert(offsetof(DMQInputTrayInfo, media_type) == 424);
static_assert(offsetof(DMQInputTrayInfo, media_color) == 488);
static_assert(sizeof(DMQOutputTrayInfo) == 328);
static_assert(offsetof(DMQOutputTrayInfo, name) == 8);
static_assert(offsetof(DMQOutputTrayInfo, description) == 72);
static_assert(sizeof(DMQTonerInfo) == 268);
static_assert(offsetof(DMQTonerInfo, description) == 12);
static_assert(sizeof(DMQAlertInfo) == 276);
static_assert(offsetof(DMQAlertInfo, code) == 16);
static_assert(offsetof(DMQAlertInfo, description) == 20);
static_assert(sizeof(DMQDateTime) == 12);
static_assert(offsetof(DMQDateTime, seconds) == 10);
static_assert(sizeof(DMQJobInfo) == 1336);
static_assert(offsetof(DMQJobInfo, value3) == 12);
static_assert(offsetof(DMQJobInfo, text1) == 20);
static_assert(offsetof(DMQJobInfo, text2) == 276);
static_assert(offsetof(DMQJobInfo, text3) == 532);
static_assert(offsetof(DMQJobInfo, job_id) == 788);
static_assert(offsetof(DMQJobInfo, text4) == 1044);
static_assert(offsetof(DMQJobInfo, time1) == 1300);
static_assert(offsetof(DMQJobInfo, time2) == 1312);
static_assert(offsetof(DMQJobInfo, time3) == 1324);
#endif
