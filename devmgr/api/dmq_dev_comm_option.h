// The option classes: the configuration of one opened device (identity, installed units,
// memory, input trays with paper size and level, private paper-size settings), read from the
// device by refresh_options and answered by name without network traffic. CDMQDevCommOption
// is the common (abstract) class; CDMQMirrow3TNQOption accepts only the supported family.
// Both are exported from the library with their whole interface.
#pragma once

#include <cstdint>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_connection.h"
#include "devmgr/api/dmq_plugin_usm.h"
#include "devmgr/snmp/pms_address.h"

// Keeps what was read from a device in plain members and fixed arrays, so the size of an object
// does not depend on the device. Callers go through Init, then refresh_options, then the const
// get_option overloads, which differ in the type written through the pointer. The refresh methods,
// the version parser and the lookups share the protected fields, and the two static converters
// turn raw tray numbers into the form that TrayEntry holds. CDMQMirrow3TNQOption overrides Init,
// the OID check and the lookups, and adds the device's sysObjectID.
class DMQ_API CDMQDevCommOption {
  public:
    static constexpr int kMaxDevices = 50;
    // Rows beyond this limit are dropped: a device with 30 trays gives 20 entries with indexes 0
    // to 19, and asking for index 20 returns -11.
    static constexpr int kMaxTrays = 20;
    static constexpr int kMaxOutputTrays = 20;

    struct DeviceEntry {
        int32_t index;
        int32_t status;
        char description[64];
    };
    struct TrayEntry {
        int32_t row;
        int32_t type;
        int32_t media_size;
        int32_t media_direction;
        int32_t max_sheets;
        int32_t level_percent;
        int32_t feed_chosen;
        int32_t xfeed_chosen;
        char name[64];
        char model[64];
        char description[256];
        char media_type[256];
    };
    struct OutputTrayEntry {
        int32_t row;
        int32_t type;
        int32_t offset_stacking;
    };

    CDMQDevCommOption();
    CDMQDevCommOption(const CDMQDevCommOption& other);
    CDMQDevCommOption& operator=(const CDMQDevCommOption& other);
    virtual ~CDMQDevCommOption();

    virtual void destroy();
    virtual void SetCommunityStr(const char* community);
    virtual int refresh_options();
    virtual int Init(IPmcNetworkAddress::EProtocol protocol, const char* address,
                     IDMQPluginUSM* usm, uint32_t timeout_ms, uint32_t retries,
                     int max_message_size);
    virtual bool is_supported_OID(const char* oid) = 0;
    virtual int get_option(const char* name, const char** value, int index) const;
    virtual int get_option(const char* name, uint32_t* value, int index) const;
    virtual int get_option(const char* name, int32_t* value, int index) const;
    virtual int get_option(const char* name, bool* value, int index) const;

  protected:
    int refresh_system_attributes();
    int get_sysLocation();
    int refresh_hrdevice_table();
    int refresh_input_tray_table();
    int refresh_output_tray_table();
    int refresh_memory_size();
    int refresh_storage_info();
    int refresh_prt_media_table();
    int refresh_papersize_setting();
    int refresh_netware_attributes();
    // Works on printer_rom_version_, which must be filled first: "Printer Controller v4.10.7 -
    // Processor" puts 10 into controller_version_[1], while "Controller 4.10" gives -1.
    int parse_version_value();
    bool has_device_index(int32_t index) const;
    void initialize_data();
    // With unit 4, a feed of 297000 and a cross feed of 210000 give size 25 and direction 3; the
    // swapped pair gives the same size with direction 2.
    static void MediaDimensionToMediumSize(int32_t unit, int32_t feed, int32_t xfeed, int32_t* size,
                                           int32_t* direction);
    // sheets receives the capacity, not the sheets left: a level of 125 with a maximum of 250
    // gives 250 sheets and 50 percent. A negative level gives -1 percent.
    static void ConvertMediumLevel(int32_t unit, int32_t max_capacity, int32_t level,
                                   int32_t* sheets, int32_t* percent);

    DmqConnection connection_;
    char printer_rom_version_[64];
    char sys_name_[256];
    char sys_location_[256];
    char netware_sap_unit_name_[256];
    bool duplex_unit_;
    bool manual_feed_tray_;
    bool offset_stacking_;
    bool device105_running_;
    bool device108_running_;
    bool fixed_disk_;
    bool ram_disk_;
    bool last_output_not_center_;
    int32_t memory_size_kb_;
    int32_t controller_version_[3];
    int32_t paper_size_group_setting_;
    int32_t paper_size_8k_setting_;
    int32_t device_count_;
    DeviceEntry devices_[kMaxDevices];
    int32_t tray_count_;
    TrayEntry trays_[kMaxTrays];
    int32_t output_tray_count_;
    OutputTrayEntry output_trays_[kMaxOutputTrays];

    // Lets the tests reach the protected converters, the parser and the version fields without
    // making them public.
    friend class DmqOptionTestAccess;
};

class DMQ_API CDMQMirrow3TNQOption : public CDMQDevCommOption {
  public:
    CDMQMirrow3TNQOption();
    CDMQMirrow3TNQOption(const CDMQMirrow3TNQOption& other);
    CDMQMirrow3TNQOption& operator=(const CDMQMirrow3TNQOption& other);
    ~CDMQMirrow3TNQOption() override;

    int Init(IPmcNetworkAddress::EProtocol protocol, const char* address, IDMQPluginUSM* usm,
             uint32_t timeout_ms, uint32_t retries, int max_message_size) override;
    bool is_supported_OID(const char* oid) override;
    // The four overloads are overridden together, because declaring one of them here would hide
    // the inherited others from calls made through this type.
    int get_option(const char* name, const char** value, int index) const override;
    int get_option(const char* name, uint32_t* value, int index) const override;
    int get_option(const char* name, int32_t* value, int index) const override;
    int get_option(const char* name, bool* value, int index) const override;
    // The pointer leads into this object, so it is valid no longer than the object and shows later
    // changes of the text.
    const char* sys_object_id() const { return sys_object_id_; }

  private:
    int is_supported_device();
    char sys_object_id_[256];
};
