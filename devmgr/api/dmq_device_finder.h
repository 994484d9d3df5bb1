// The device finder: broadcasts one SNMP GET of sysObjectID, keeps the answers of devices of a
// known model that pass the caller's filters, and hands them out one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devmgr/api/dmq_family.h"
#include "devmgr/api/dmq_plugin_usm.h"
#include "devmgr/api/pmc_snmp_access.h"

class CDMQDeviceFinder {
  public:
    static constexpr int kMaxFilters = 50;

    CDMQDeviceFinder() = default;
    virtual ~CDMQDeviceFinder();
    CDMQDeviceFinder(const CDMQDeviceFinder&) = delete;
    CDMQDeviceFinder& operator=(const CDMQDeviceFinder&) = delete;

    void set_community(const char* text);
    int create(int protocol, const char* broadcast_address, const IDMQPluginUSM* usm,
               uint32_t timeout_ms, uint32_t retries, int max_message_size);
    int find(const DMQModelEntry* models, int32_t* count);
    // The answers of a broadcast (not taken) into the device list: the clean answers of a model
    // of the table that pass the filters, the last first; *count their number.
    int keep_answers(IPmsSnmpPacketList* answers, const DMQModelEntry* models, int32_t* count);
    // Filters of 64 characters or more are refused with -2 (a cut filter would let other
    // devices through).
    int add_filter(const char* text);
    void clear_filters();
    void reset_position();
    bool get_next(char* address, char* model, char* reserved, char* sys_object_id);
    void release();

  private:
    struct Device {
        char sys_object_id[64];
        char model[64];
        char address[64];
    };
    struct Deleter {
        void operator()(CPmcFindDeviceSnmp* f) const {
            if (f) f->destroy();
        }
    };
    bool passes_filters(const std::string& oid) const;

    std::unique_ptr<CPmcFindDeviceSnmp, Deleter> discovery_;
    bool have_results_ = false;
    std::vector<Device> devices_;  // in the order they are handed out (last answer first)
    size_t cursor_ = 0;
    char filters_[kMaxFilters][64] = {};
    const DMQModelEntry* models_ = nullptr;
    char community_[256] = {};
};
