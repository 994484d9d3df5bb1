// The connection settings that the option object and the status reader keep for their device
// (address, port, timing, SNMPv3 values, communities) and the reads they make with them: each
// read is one fresh access object, logged under "DMQ" when a step fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devmgr/api/dmq_plugin_usm.h"
#include "devmgr/api/pmc_snmp_access.h"

// The reads of a device, as the status reader and the option object make them. A connection
// asks the device; tests and fuzz targets may answer in its place (dmq_connection_seams.h).
class IDmqDeviceReads {
  public:
    virtual ~IDmqDeviceReads() = default;
    virtual int walk(const char* const* columns, int count, PmcRowList* rows) const = 0;
    virtual int get_text(const char* oid, bool scalar, char* buffer, size_t size) const = 0;
    virtual int get_integers(const char* const* oids, int count, bool scalar,
                             int32_t* values) const = 0;
};

class DmqConnection {
  public:
    DmqConnection() = default;
    DmqConnection(const DmqConnection& other) = default;
    DmqConnection& operator=(const DmqConnection& other) = default;
    ~DmqConnection();

    // Keeps the device and the settings (the SNMPv3 texts are copied, so the settings object
    // may change afterwards). -2 for a protocol other than IPv4, IPX or IPv6 and for an
    // address text of 64 characters or more (the protocol and address are kept all the same
    // when they fit).
    int setup(int protocol, const char* address, const IDMQPluginUSM* usm, uint32_t timeout_ms,
              uint32_t retries, int max_message_size);
    void set_read_community(const char* text);
    void set_write_community(const char* text);

    // One read or write each; the failing step is logged and its code returned.
    int walk(const char* const* columns, int count, PmcRowList* rows) const;
    int get_text(const char* oid, bool scalar, char* buffer, size_t size) const;
    int get_integers(const char* const* oids, int count, bool scalar, int32_t* values) const;
    int set_integer(const char* oid, const char* index, int32_t value) const;
    // The protocol of an address text by the network utility of the access object.
    int address_protocol(const char* address, int* protocol) const;

    int protocol() const { return protocol_; }
    const char* address() const { return address_; }
    uint16_t port() const { return port_; }
    int32_t version() const { return version_; }

  private:
    struct Deleter {
        void operator()(CPmcGetData* g) const {
            if (g) g->destroy();
        }
    };
    using GetDataPtr = std::unique_ptr<CPmcGetData, Deleter>;
    // Makes and initialises an access object; null with *err on failure (logged).
    GetDataPtr open(bool write, int* err) const;

    friend void dmq_answer_reads_with(DmqConnection& connection, const IDmqDeviceReads* answers);
    const IDmqDeviceReads* answers_ = nullptr;  // answers in the device's place, or none

    int protocol_ = 0;
    char address_[64] = {};
    uint16_t port_ = 0;
    uint32_t timeout_ms_ = 0;
    uint32_t retries_ = 0;
    int max_message_size_ = 0;
    int32_t version_ = -1;
    int32_t security_level_ = 0;
    int32_t auth_protocol_ = 0;
    int32_t priv_protocol_ = 0;
    char user_name_[64] = {};
    char auth_pass_phrase_[64] = {};
    char priv_pass_phrase_[64] = {};
    char context_name_[512] = {};
    char read_community_[256] = {};
    bool read_community_set_ = false;
    char write_community_[256] = "private";
};

// Writes one "DMQ" error line for a failing step.
void dmq_log_step(const char* step, int result);
