/*
 * Holds the settings for reaching an SNMP peer, in two kinds of target: one with a community, one
 * with a user name, pass phrases and an engine id. A template base keeps the common settings and
 * an owned copy of the peer address, and each final class adds its own fields. Assign and equals
 * check the target kind before they cast the other object. Failures come back as status codes, and
 * a user target must pass init before its engine id is used.
 */
#include "devmgr/snmp/pms_target.h"

#include <cstring>
#include <new>
#include <string>

#include "devmgr/snmp/pms_address.h"
#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_wipe.h"

namespace {

using pms_detail::finish_make;
using pms_detail::set_err;

// Replaces the text and turns a failed allocation into a status code, so no exception leaves the
// setters. The old text is gone even when the copy fails. The new text must not point into the
// field itself, because the wipe comes first.
int store_text(std::string& field, const char* text) {
    try {
        // Pass phrases are wiped before their memory is given back.
        pms_wipe(field);
        // A null text leaves the field empty.
        if (text != nullptr) field = text;
    } catch (const std::bad_alloc&) {
        return PMS_E_MEMORY;
    }
    return PMS_OK;
}

// The peer address is an object of the transport layer; the target keeps its own clone.
IPmcNetworkAddress* clone_address(const IPmcNetworkAddress* address, int* rc);
// Both functions are declared here because the template below calls them with arguments that do
// not depend on I, so the names must be known before it.
void destroy_address(IPmcNetworkAddress* address);

// Implements the settings shared by both kinds on top of the interface I. The base owns address_:
// set_address replaces it, the destructor destroys it, and get_address only lends it.
template <class I>
class PmsTargetBase : public I {
  public:
    ~PmsTargetBase() override { destroy_address(address_); }
    void set_version(int version) override { version_ = version; }
    void set_timeout(int milliseconds) override { timeout_ = milliseconds; }
    void set_retries(int retries) override { retries_ = retries; }
    void set_max_message_size(int bytes) override { max_message_size_ = bytes; }
    void set_local_port(uint16_t port) override { local_port_ = port; }
    int get_version() const override { return version_; }
    int get_timeout() const override { return timeout_; }
    int get_retries() const override { return retries_; }
    int get_max_message_size() const override { return max_message_size_; }
    uint16_t get_local_port() const override { return local_port_; }
    // Clones first and destroys the old address afterwards, so a failed clone keeps the old one
    // and passing the target its own address works too. Null removes the address.
    int set_address(const IPmcNetworkAddress* address) override {
        IPmcNetworkAddress* copy = nullptr;
        if (address != nullptr) {
            int rc = PMS_OK;
            copy = clone_address(address, &rc);
            if (rc != PMS_OK) return rc;
        }
        destroy_address(address_);
        address_ = copy;
        return PMS_OK;
    }
    IPmcNetworkAddress* get_address() const override { return address_; }

  protected:
    // The address goes first because it is the only step that can fail; on failure the other
    // settings are still untouched. Callers have already checked the kind and ruled out
    // self-assignment.
    int assign_common(const IPmsSnmpTarget* other) {
        if (int rc = set_address(other->get_address()); rc != PMS_OK) return rc;
        version_ = other->get_version();
        timeout_ = other->get_timeout();
        retries_ = other->get_retries();
        max_message_size_ = other->get_max_message_size();
        local_port_ = other->get_local_port();
        return PMS_OK;
    }
    // Ids 0 and 1 give the common interface, 2 and 3 the community one, 4 and 5 the user one, the
    // last two pairs only on a matching target. Id 4 on a community target therefore gives a null
    // *out and PMS_E_ARG. The pointer is lent, with no reference counted.
    int query_common(uint32_t id, void** out, int kind) {
        if (out == nullptr) return PMS_E_ARG;
        *out = nullptr;
        if (id == 0 || id == 1) {
            *out = static_cast<IPmsSnmpTarget*>(this);
        } else if ((id == 2 || id == 3) && kind == PMS_TARGET_COMMUNITY) {
            *out = this->as_community();
        } else if ((id == 4 || id == 5) && kind == PMS_TARGET_USM) {
            *out = this->as_usm();
        }
        return *out != nullptr ? PMS_OK : PMS_E_ARG;
    }

  private:
    int version_ = PMS_VERSION_UNSET;
    int timeout_ = -1;
    int retries_ = 0;
    int max_message_size_ = 0;
    uint16_t local_port_ = 0;
    IPmcNetworkAddress* address_ = nullptr;
};

// Its blocks come from the per-thread cache through Pooled. As the class is final, a deleted
// object has exactly the size that cache expects.
class PmsCommunityTarget final : public PmsTargetBase<IPmsCommunityTarget>,
                                 public pms_detail::Pooled<PmsCommunityTarget> {
  public:
    // Calls the visitor method for this kind, so the visitor gets the concrete interface without a
    // cast.
    int accept(IPmsTargetVisitor* visitor) override {
        return visitor == nullptr ? PMS_E_ARG : visitor->visit_community_target(this);
    }
    void release() override { delete this; }
    // Only the community is dropped; address, version, timeout and the other common settings stay.
    void clear() override { has_community_ = false, community_.clear(); }
    IPmsSnmpTarget* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsCommunityTarget;
        // assign runs only when there is a copy; otherwise the memory error goes straight to
        // finish_make.
        int rc = copy == nullptr ? PMS_E_MEMORY : copy->assign(this);
        return finish_make(copy, rc, err);
    }
    int assign(const IPmsSnmpTarget* other) override {
        if (other == nullptr || other->get_target_kind() != PMS_TARGET_COMMUNITY) return PMS_E_ARG;
        // Without this check the target would pass its own text to store_text, which wipes it
        // before copying.
        if (other == this) return PMS_OK;
        if (int rc = assign_common(other); rc != PMS_OK) return rc;
        // The kind check above is what permits the cast. An unset community arrives as null and so
        // stays unset in this target.
        return set_community(static_cast<const PmsCommunityTarget*>(other)->get_community());
    }
    bool equals(const IPmsSnmpTarget* other) const override {
        if (other == nullptr || other->get_target_kind() != PMS_TARGET_COMMUNITY) return false;
        const char* theirs = static_cast<const PmsCommunityTarget*>(other)->get_community();
        const char* mine = get_community();
        // If either side is unset, the two are equal only when both are; strcmp must not see a
        // null.
        if (theirs == nullptr || mine == nullptr) return theirs == mine;
        return std::strcmp(theirs, mine) == 0;
    }
    int get_target_kind() const override { return PMS_TARGET_COMMUNITY; }
    int query_interface(uint32_t id, void** out) override {
        return query_common(id, out, PMS_TARGET_COMMUNITY);
    }
    IPmsCommunityTarget* as_community() override { return this; }
    IPmsUsmTarget* as_usm() override { return nullptr; }
    int set_community(const char* community) override {
        int rc = store_text(community_, community);
        // Set only after a non-null text was stored, so after null or a failed copy get_community
        // returns null.
        has_community_ = rc == PMS_OK && community != nullptr;
        return rc;
    }
    const char* get_community() const override {
        return has_community_ ? community_.c_str() : nullptr;
    }

  private:
    // Tells an unset community from an empty one, since community_ is an empty string in both
    // cases.
    bool has_community_ = false;
    std::string community_;
};

class PmsUsmTarget final : public PmsTargetBase<IPmsUsmTarget> {
  public:
    // The pass phrases are wiped before their strings give the memory back. engine_id_ can be null
    // here when init did not succeed.
    ~PmsUsmTarget() override {
        pms_wipe(auth_pass_);
        pms_wipe(priv_pass_);
        if (engine_id_ != nullptr) engine_id_->destroy();
    }
    // Makes the engine id object outside the constructor, so that a failure can be returned as a
    // code. It must succeed before assign or set_engine_id, which use engine_id_ without a null
    // check.
    int init() {
        int rc = 0;
        engine_id_ = pms_create_octets(&rc);
        return rc;
    }
    int accept(IPmsTargetVisitor* visitor) override {
        return visitor == nullptr ? PMS_E_ARG : visitor->visit_usm_target(this);
    }
    void release() override { delete this; }
    void clear() override {}
    IPmsSnmpTarget* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsUsmTarget;
        int rc = copy == nullptr ? PMS_E_MEMORY : copy->init();
        // The copy needs its own engine id object before assign can fill it.
        if (rc == PMS_OK) rc = copy->assign(this);
        return finish_make(copy, rc, err);
    }
    int assign(const IPmsSnmpTarget* other) override {
        if (other == nullptr || other->get_target_kind() != PMS_TARGET_USM) return PMS_E_ARG;
        if (other == this) return PMS_OK;
        const auto* usm = static_cast<const PmsUsmTarget*>(other);
        int rc = assign_common(other);
        // Each text goes through its setter, which copies it into this target, and a step runs
        // only if the one before succeeded, so rc keeps the first failure.
        if (rc == PMS_OK) rc = set_user_name(usm->user_.c_str());
        if (rc == PMS_OK) rc = set_auth_pass_phrase(usm->auth_pass_.c_str());
        if (rc == PMS_OK) rc = set_priv_pass_phrase(usm->priv_pass_.c_str());
        if (rc == PMS_OK) rc = set_context_name(usm->context_.c_str());
        if (rc == PMS_OK) rc = set_engine_id(usm->engine_id_->data(), usm->engine_id_->length());
        level_ = usm->level_;
        auth_protocol_ = usm->auth_protocol_;
        priv_protocol_ = usm->priv_protocol_;
        return rc;
    }
    // Compares the user, level, protocols, pass phrases and context. The common settings, such as
    // address and timeout, and the engine id do not count.
    bool equals(const IPmsSnmpTarget* other) const override {
        if (other == nullptr || other->get_target_kind() != PMS_TARGET_USM) return false;
        const auto* usm = static_cast<const PmsUsmTarget*>(other);
        return user_ == usm->user_ && level_ == usm->level_ &&
               auth_protocol_ == usm->auth_protocol_ && priv_protocol_ == usm->priv_protocol_ &&
               auth_pass_ == usm->auth_pass_ && priv_pass_ == usm->priv_pass_ &&
               context_ == usm->context_;
    }
    int get_target_kind() const override { return PMS_TARGET_USM; }
    int query_interface(uint32_t id, void** out) override {
        return query_common(id, out, PMS_TARGET_USM);
    }
    IPmsCommunityTarget* as_community() override { return nullptr; }
    IPmsUsmTarget* as_usm() override { return this; }
    const char* get_user_name() const override { return user_.c_str(); }
    int get_security_level() const override { return level_; }
    int get_auth_protocol() const override { return auth_protocol_; }
    int get_priv_protocol() const override { return priv_protocol_; }
    const char* get_auth_pass_phrase() const override { return auth_pass_.c_str(); }
    const char* get_priv_pass_phrase() const override { return priv_pass_.c_str(); }
    const char* get_context_name() const override { return context_.c_str(); }
    const IPmsOctets* get_engine_id() const override { return engine_id_; }
    int set_user_name(const char* name) override {
        // Checked before anything is stored, so a name that is too long leaves the old one in
        // place.
        if (name != nullptr && std::strlen(name) > PMS_USM_USER_NAME_MAX) return PMS_E_ARG;
        return store_text(user_, name);
    }
    void set_security_level(int level) override { level_ = level; }
    void set_auth_protocol(int protocol) override { auth_protocol_ = protocol; }
    void set_priv_protocol(int protocol) override { priv_protocol_ = protocol; }
    int set_auth_pass_phrase(const char* text) override { return store_text(auth_pass_, text); }
    int set_priv_pass_phrase(const char* text) override { return store_text(priv_pass_, text); }
    int set_context_name(const char* text) override { return store_text(context_, text); }
    int set_engine_id(const void* bytes, int length) override {
        // Null bytes or a length of zero or less empty the engine id: null with length 3 gives
        // length 0.
        if (bytes == nullptr || length <= 0) return engine_id_->assign(nullptr, 0);
        return engine_id_->assign(bytes, length);
    }

  private:
    std::string user_;
    int level_ = 0;
    int auth_protocol_ = 0;
    int priv_protocol_ = 0;
    std::string auth_pass_;
    std::string priv_pass_;
    std::string context_;
    IPmsOctets* engine_id_ = nullptr;
};

// The address must not be null. A clone that reports success without an object becomes
// PMS_E_MEMORY; otherwise set_address would store null and the target would lose its address with
// a success code.
IPmcNetworkAddress* clone_address(const IPmcNetworkAddress* address, int* rc) {
    IPmcNetworkAddress* copy = nullptr;
    *rc = address->clone(&copy);
    if (*rc == PMS_OK && copy == nullptr) *rc = PMS_E_MEMORY;
    return copy;
}

void destroy_address(IPmcNetworkAddress* address) {
    if (address != nullptr) address->destroy();
}

}  // namespace

IPmsCommunityTarget* pms_create_community_target(int* err) {
    IPmsCommunityTarget* target = new (std::nothrow) PmsCommunityTarget;
    set_err(err, target == nullptr ? PMS_E_MEMORY : PMS_OK);
    return target;
}

IPmsUsmTarget* pms_create_usm_target(int* err) {
    auto* target = new (std::nothrow) PmsUsmTarget;
    // init runs only on an object that was made, and its code decides what finish_make reports.
    int rc = target == nullptr ? PMS_E_MEMORY : target->init();
    return finish_make(target, rc, err);
}

// Despite the name, the argument is a target kind, not a version. Kinds other than community give
// null and PMS_E_ARG.
IPmsSnmpTarget* pms_create_community_target_for_version(int target_kind, int* err) {
    if (target_kind != PMS_TARGET_COMMUNITY) {
        set_err(err, PMS_E_ARG);
        return nullptr;
    }
    return pms_create_community_target(err);
}
