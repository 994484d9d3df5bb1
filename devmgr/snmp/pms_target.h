// Targets say where and how a PDU is sent: a community target (SNMPv1/v2c) or a USM target
// (SNMPv3 user-based security), with version, timing, maximum message size and peer address.
#pragma once

#include <cstdint>

#include "devmgr/snmp/pms_octets.h"

class IPmcNetworkAddress;  // devmgr/snmp/pms_address.h

inline constexpr int PMS_TARGET_COMMUNITY = 0;
inline constexpr int PMS_TARGET_USM = 1;

inline constexpr int PMS_VERSION_UNSET = -1;
inline constexpr int PMS_SNMP_V1 = 0;
inline constexpr int PMS_SNMP_V2C = 1;
inline constexpr int PMS_SNMP_V3 = 2;

inline constexpr int PMS_USM_USER_NAME_MAX = 32;

class IPmsCommunityTarget;
class IPmsUsmTarget;

class IPmsTargetVisitor {
  public:
    virtual int visit_community_target(IPmsCommunityTarget* target) = 0;
    virtual int visit_usm_target(IPmsUsmTarget* target) = 0;

  protected:
    virtual ~IPmsTargetVisitor() = default;
};

class IPmsSnmpTarget {
  public:
    virtual int accept(IPmsTargetVisitor* visitor) = 0;
    virtual void release() = 0;
    // A community target forgets its community; no effect on a USM target.
    virtual void clear() = 0;
    virtual IPmsSnmpTarget* clone(int* err) const = 0;
    // Copies the common fields and those of its own kind; -2 for null or the other kind.
    virtual int assign(const IPmsSnmpTarget* other) = 0;
    // Compares the fields of the kind only (community; user, level, protocols, pass phrases,
    // context); address, version and timing are not compared.
    virtual bool equals(const IPmsSnmpTarget* other) const = 0;
    virtual int get_target_kind() const = 0;
    // 0 and 1: IPmsSnmpTarget; 2 and 3: IPmsCommunityTarget; 4 and 5: IPmsUsmTarget.
    virtual int query_interface(uint32_t id, void** out) = 0;
    virtual void set_version(int version) = 0;
    virtual void set_timeout(int milliseconds) = 0;
    virtual void set_retries(int retries) = 0;
    virtual void set_max_message_size(int bytes) = 0;
    virtual void set_local_port(uint16_t port) = 0;
    virtual int get_version() const = 0;
    virtual int get_timeout() const = 0;
    virtual int get_retries() const = 0;
    virtual int get_max_message_size() const = 0;
    virtual uint16_t get_local_port() const = 0;
    // Stores a clone of the address (none for null).
    virtual int set_address(const IPmcNetworkAddress* address) = 0;
    virtual IPmcNetworkAddress* get_address() const = 0;

    virtual IPmsCommunityTarget* as_community() = 0;
    virtual IPmsUsmTarget* as_usm() = 0;

  protected:
    virtual ~IPmsSnmpTarget() = default;
};

class IPmsCommunityTarget : public IPmsSnmpTarget {
  public:
    // Stores a copy; null clears.
    virtual int set_community(const char* community) = 0;
    // Null when none.
    virtual const char* get_community() const = 0;
};

class IPmsUsmTarget : public IPmsSnmpTarget {
  public:
    virtual const char* get_user_name() const = 0;
    virtual int get_security_level() const = 0;
    virtual int get_auth_protocol() const = 0;
    virtual int get_priv_protocol() const = 0;
    virtual const char* get_auth_pass_phrase() const = 0;
    virtual const char* get_priv_pass_phrase() const = 0;
    virtual const char* get_context_name() const = 0;
    virtual const IPmsOctets* get_engine_id() const = 0;
    // -2 for more than 32 characters; null sets the empty name.
    virtual int set_user_name(const char* name) = 0;
    virtual void set_security_level(int level) = 0;
    virtual void set_auth_protocol(int protocol) = 0;
    virtual void set_priv_protocol(int protocol) = 0;
    virtual int set_auth_pass_phrase(const char* text) = 0;
    virtual int set_priv_pass_phrase(const char* text) = 0;
    virtual int set_context_name(const char* text) = 0;
    // Null or length 0 empties it.
    virtual int set_engine_id(const void* bytes, int length) = 0;
};

IPmsCommunityTarget* pms_create_community_target(int* err);
IPmsUsmTarget* pms_create_usm_target(int* err);
// A community target for target kind 0; -2 for any other kind.
IPmsSnmpTarget* pms_create_community_target_for_version(int target_kind, int* err);
