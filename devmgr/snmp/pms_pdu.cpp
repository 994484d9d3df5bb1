/*
 * Keeps the content of one SNMP PDU: kind, request id, error fields, variable bindings, and a
 * trap's time stamp and OID. The PDU owns the list, the time stamp and the trap OID: setters and
 * add methods take objects over, getters lend them, take methods hand them out and leave null
 * behind. An add makes the list when there is none. Cloning runs through assign, which copies the
 * header first and the bindings after it.
 */
#include "devmgr/snmp/pms_pdu.h"

#include <new>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"

namespace {

using pms_detail::finish_make;
using pms_detail::set_err;

using pms_detail::replace;
using pms_detail::same;

class PmsPdu final : public IPmsPdu, public pms_detail::Pooled<PmsPdu> {
  public:
    ~PmsPdu() override { drop_contents(); }
    void release() override { delete this; }
    // The request id is not touched and keeps its value across a reset.
    void reset() override {
        drop_contents();
        kind_ = PMS_PDU_UNSET;
        error_status_ = -1;
        error_index_ = 0;
    }
    IPmsPdu* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsPdu;
        int rc = copy == nullptr ? PMS_E_MEMORY : copy->assign(this);
        return finish_make(copy, rc, err);
    }
    // The header goes first because assign_header also turns away a null source, before the list
    // is asked for below. If cloning the list then fails, the header is already the new one while
    // the old bindings stay. A source without a list leaves this PDU without one too.
    int assign(const IPmsPdu* other) override {
        if (other == this) return PMS_OK;
        if (int rc = assign_header(other); rc != PMS_OK) return rc;
        IPmsVarBindList* list = nullptr;
        if (other->get_var_bind_list() != nullptr) {
            int rc = 0;
            list = other->get_var_bind_list()->clone(&rc);
            if (list == nullptr) return rc;
        }
        set_var_bind_list(list);
        return PMS_OK;
    }
    // Copies everything but the bindings. Both clones are made before any field changes, so a
    // failure leaves this PDU as it was.
    int assign_header(const IPmsPdu* other) override {
        if (other == nullptr) return PMS_E_ARG;
        if (other == this) return PMS_OK;
        int rc = PMS_OK;
        IPmsValue* stamp = nullptr;
        IPmsOid* trap = nullptr;
        if (other->get_time_stamp() != nullptr &&
            (stamp = other->get_time_stamp()->clone(&rc)) == nullptr) {
            return rc;
        }
        if (other->get_trap_oid() != nullptr &&
            (trap = other->get_trap_oid()->clone_oid(&rc)) == nullptr) {
            // The time stamp clone belongs to nobody yet, so it is released here or it would leak.
            if (stamp != nullptr) stamp->release();
            return rc;
        }
        kind_ = other->get_kind();
        request_id_ = other->get_request_id();
        error_status_ = other->get_error_status();
        error_index_ = other->get_error_index();
        replace(time_stamp_, stamp);
        replace(trap_oid_, trap);
        return PMS_OK;
    }
    // The kind decides what counts: traps compare time stamp and trap OID and ignore request id
    // and error fields, other kinds do the reverse, and both compare the bindings. Two responses
    // that differ only in request id, 7 and 8, are unequal; two traps differing only there are
    // equal. A PDU of unset kind equals nothing, not even itself.
    bool equals(const IPmsPdu* other) const override {
        if (other == nullptr || kind_ == PMS_PDU_UNSET || other->get_kind() != kind_) return false;
        if (kind_ == PMS_PDU_TRAP) {
            if (!same<IPmsValue>(time_stamp_, other->get_time_stamp()) ||
                !same<IPmsValue>(trap_oid_, other->get_trap_oid())) {
                return false;
            }
        } else if (request_id_ != other->get_request_id() ||
                   error_index_ != other->get_error_index() ||
                   error_status_ != other->get_error_status()) {
            return false;
        }
        return same<IPmsVarBindList>(list_, other->get_var_bind_list());
    }
    int get_kind() const override { return kind_; }
    void set_kind(int kind) override { kind_ = kind; }
    IPmsVarBindList* get_var_bind_list() const override { return list_; }
    void set_var_bind_list(IPmsVarBindList* list) override { replace(list_, list); }
    // Leaves the PDU without a list; the next add starts a new one.
    IPmsVarBindList* take_var_bind_list() override {
        IPmsVarBindList* list = list_;
        list_ = nullptr;
        return list;
    }
    // Ownership of both objects passes in with the call, even when it fails for want of a list, so
    // the caller must not release them afterwards.
    int add_var_bind(IPmsOid* oid, IPmsValue* value) override {
        if (int rc = ensure_list_or_release(oid, value); rc != PMS_OK) return rc;
        return list_->add(oid, value);
    }
    int add_var_bind(IPmsVarBind* binding) override {
        if (int rc = ensure_list_or_release(binding); rc != PMS_OK) return rc;
        return list_->push_back(binding);
    }
    int add_var_bind_front(IPmsOid* oid, IPmsValue* value) override {
        if (int rc = ensure_list_or_release(oid, value); rc != PMS_OK) return rc;
        return list_->add_front(oid, value);
    }
    int add_var_bind_front(IPmsVarBind* binding) override {
        if (int rc = ensure_list_or_release(binding); rc != PMS_OK) return rc;
        return list_->push_front(binding);
    }
    // Without a list neither pointer is written, so the caller should set both beforehand.
    void pop_var_bind(IPmsOid** oid, IPmsValue** value) override {
        if (list_ != nullptr) list_->pop_front(oid, value);
    }
    IPmsVarBind* pop_var_bind() override { return list_ == nullptr ? nullptr : list_->pop_front(); }
    int get_request_id() const override { return request_id_; }
    int get_error_status() const override { return error_status_; }
    int get_error_index() const override { return error_index_; }
    void set_request_id(int id) override { request_id_ = id; }
    void set_error_status(int status) override { error_status_ = status; }
    void set_error_index(int index) override { error_index_ = index; }
    IPmsValue* get_time_stamp() const override { return time_stamp_; }
    IPmsOid* get_trap_oid() const override { return trap_oid_; }
    IPmsValue* take_time_stamp() override {
        IPmsValue* value = time_stamp_;
        time_stamp_ = nullptr;
        return value;
    }
    IPmsOid* take_trap_oid() override {
        IPmsOid* oid = trap_oid_;
        trap_oid_ = nullptr;
        return oid;
    }
    // Accepts only time ticks, or null to remove the time stamp. A value of another kind is
    // released, since the caller has already given it up, and the stored one stays.
    int set_time_stamp(IPmsValue* value) override {
        if (value != nullptr && value->get_kind() != PMS_TIME_TICKS) {
            value->release();
            return PMS_E_ARG;
        }
        replace(time_stamp_, value);
        return PMS_OK;
    }
    // Takes a general value but keeps it through its OID interface; one that has none is released
    // and refused, and the stored OID stays.
    int set_trap_oid(IPmsValue* value) override {
        if (value != nullptr && value->as_oid() == nullptr) {
            value->release();
            return PMS_E_ARG;
        }
        replace(trap_oid_, value == nullptr ? nullptr : value->as_oid());
        return PMS_OK;
    }

  private:
    int ensure_list() {
        if (list_ != nullptr) return PMS_OK;
        int rc = 0;
        list_ = pms_create_var_bind_list(&rc);
        return rc;
    }
    // The list as ensure_list makes it; when that fails the objects handed over are released,
    // since the caller gave up their ownership.
    template <class... Owned>
    int ensure_list_or_release(Owned*... owned) {
        const int rc = ensure_list();
        // Runs over each pointer in the pack and skips the null ones; void() only gives both
        // branches the same type.
        if (rc != PMS_OK) ((owned != nullptr ? owned->release() : void()), ...);
        return rc;
    }
    // Shared by the destructor and reset, so a new owned field has to be added here to be released
    // in both.
    void drop_contents() {
        replace<IPmsVarBindList>(list_, nullptr);
        replace<IPmsValue>(time_stamp_, nullptr);
        replace<IPmsOid>(trap_oid_, nullptr);
    }

    int kind_ = PMS_PDU_UNSET;
    // Owned; null until a list is set or the first binding is added.
    IPmsVarBindList* list_ = nullptr;
    int request_id_ = 0;
    int error_status_ = 0;
    int error_index_ = 0;
    // Owned, and null when absent; equals looks at this and the trap OID only for PMS_PDU_TRAP.
    IPmsValue* time_stamp_ = nullptr;
    IPmsOid* trap_oid_ = nullptr;
};

}  // namespace

IPmsPdu* pms_create_pdu(int* err) {
    IPmsPdu* pdu = new (std::nothrow) PmsPdu;
    set_err(err, pdu == nullptr ? PMS_E_MEMORY : PMS_OK);
    return pdu;
}
