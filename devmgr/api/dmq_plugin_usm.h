// The SNMPv3 settings of a library handle: built-in values overridden field by field by the
// caller's DMQUsmInfo, read by the option object, the status reader and the device finder.
#pragma once

#include <cstdint>

#include "devmgr/api/dmq_records.h"

class IDMQPluginUSM {
  public:
    // The record is read, not kept: its pass phrases are the caller's to clear.
    virtual void set(int32_t version, const DMQUsmInfo& info) = 0;
    virtual void destroy() = 0;
    virtual int32_t get_version() const = 0;
    virtual const char* get_user_name() const = 0;
    virtual int32_t get_security_level() const = 0;
    virtual int32_t get_auth_protocol() const = 0;
    virtual int32_t get_priv_protocol() const = 0;
    virtual const char* get_auth_pass_phrase() const = 0;
    virtual const char* get_priv_pass_phrase() const = 0;
    virtual const char* get_context_name() const = 0;
    virtual ~IDMQPluginUSM() = default;
};

class CDMQPluginUSM final : public IDMQPluginUSM {
  public:
    CDMQPluginUSM();
    ~CDMQPluginUSM() override;
    CDMQPluginUSM(const CDMQPluginUSM&) = delete;
    CDMQPluginUSM& operator=(const CDMQPluginUSM&) = delete;

    void set(int32_t version, const DMQUsmInfo& info) override;
    void destroy() override { delete this; }
    int32_t get_version() const override { return version_; }
    const char* get_user_name() const override { return user_name_; }
    int32_t get_security_level() const override { return security_level_; }
    int32_t get_auth_protocol() const override { return auth_protocol_; }
    int32_t get_priv_protocol() const override { return priv_protocol_; }
    const char* get_auth_pass_phrase() const override { return auth_pass_phrase_; }
    const char* get_priv_pass_phrase() const override { return priv_pass_phrase_; }
    const char* get_context_name() const override { return context_name_; }

  private:
    void set_defaults();

    int32_t version_ = -1;
    char user_name_[64] = {};
    int32_t security_level_ = 2;
    int32_t auth_protocol_ = 1;
    int32_t priv_protocol_ = 1;
    char auth_pass_phrase_[64] = {};
    char priv_pass_phrase_[64] = {};
    char context_name_[512] = {};
};
