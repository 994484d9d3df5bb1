// The library context behind every handle of the exported interface: it owns the device
// finder, the SNMPv3 settings, the communities and, once a device is opened, its option object
// and status reader, and forwards each call to the one that answers it.
#pragma once

#include <cstdint>
#include <memory>

#include "devmgr/api/dmq_dev_comm_option.h"
#include "devmgr/api/dmq_device_finder.h"
#include "devmgr/api/dmq_device_status.h"
#include "devmgr/api/dmq_plugin_usm.h"

class CDMQContext {
  public:
    CDMQContext() = default;
    virtual ~CDMQContext();
    CDMQContext(const CDMQContext&) = delete;
    CDMQContext& operator=(const CDMQContext&) = delete;

    int init();
    // Communities of 256 characters or more are refused with -2.
    int set_community_find(const char* text);
    int set_community_get_option(const char* text);
    int set_community_write(const char* text);

    int find_device_snmp(const char* broadcast_address, int protocol, int32_t version,
                         const DMQUsmInfo& usm, int32_t* count, uint32_t timeout_ms,
                         uint32_t retries, int max_message_size);
    int find_add_filter(const char* text);
    void find_clear_filter();
    void find_reset_position();
    bool get_device_next(char* address, char* model, char* reserved, char* sys_object_id);

    int init_device(const char* address, int protocol, int32_t version, const DMQUsmInfo& usm,
                    uint32_t timeout_ms, uint32_t retries, int max_message_size);
    bool is_supported_oid(const char* oid);
    int refresh_options();
    int get_option_value_boolean(const char* name, uint16_t* value);
    int get_option_value_integer(const char* name, int index, int32_t* value);
    int get_option_value_uinteger(const char* name, int index, uint32_t* value);
    // Copies at most 255 characters and the terminator into `buffer`.
    int get_option_value_string(const char* name, int index, char* buffer);

    CDMQDeviceStatus* status() { return status_.get(); }
    bool has_option() const { return option_ != nullptr; }

  private:
    struct OptionDeleter {
        void operator()(CDMQDevCommOption* o) const {
            if (o) o->destroy();
        }
    };
    std::unique_ptr<CDMQDevCommOption, OptionDeleter> option_;
    std::unique_ptr<CDMQDeviceFinder> finder_;
    char community_find_[256] = {};
    char community_get_option_[256] = {};
    char community_write_[256] = {};
    std::unique_ptr<CDMQDeviceStatus> status_;
    std::unique_ptr<CDMQPluginUSM> usm_;
};
