/*
 * Holds a PDU and its target as one owned unit, either of which may be absent. Setting a half
 * replaces the one held before, taking it empties its slot, and whatever is still held goes when
 * the packet is released. Cloning and comparing work half by half.
 */
#include "devmgr/snmp/pms_packet.h"

#include <new>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"

namespace {

using pms_detail::finish_make;
using pms_detail::set_err;

class PmsSnmpPacket final : public IPmsSnmpPacket, public pms_detail::Pooled<PmsSnmpPacket> {
  public:
    ~PmsSnmpPacket() override {
        set_pdu(nullptr);
        set_target(nullptr);
    }
    void release() override { delete this; }
    // Clones each half that is present; after a failed PDU clone the target is not tried. A null
    // clone that left rc at PMS_OK becomes PMS_E_MEMORY, so finish_make is not told of success for
    // an incomplete copy.
    IPmsSnmpPacket* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsSnmpPacket;
        int rc = copy == nullptr ? PMS_E_MEMORY : PMS_OK;
        if (rc == PMS_OK && pdu_ != nullptr && (copy->pdu_ = pdu_->clone(&rc)) == nullptr) {
            rc = rc == PMS_OK ? PMS_E_MEMORY : rc;
        }
        if (rc == PMS_OK && target_ != nullptr &&
            (copy->target_ = target_->clone(&rc)) == nullptr) {
            rc = rc == PMS_OK ? PMS_E_MEMORY : rc;
        }
        return finish_make(copy, rc, err);
    }
    bool equals(const IPmsSnmpPacket* other) const override {
        if (other == nullptr) return false;
        return pms_detail::same<IPmsPdu>(pdu_, other->get_pdu()) &&
               pms_detail::same<IPmsSnmpTarget>(target_, other->get_target());
    }
    void set_target(IPmsSnmpTarget* target) override { pms_detail::replace(target_, target); }
    void set_pdu(IPmsPdu* pdu) override { pms_detail::replace(pdu_, pdu); }
    // The slot is cleared so that the destructor does not release what the caller now owns.
    IPmsSnmpTarget* take_target() override {
        IPmsSnmpTarget* target = target_;
        target_ = nullptr;
        return target;
    }
    IPmsPdu* take_pdu() override {
        IPmsPdu* pdu = pdu_;
        pdu_ = nullptr;
        return pdu;
    }
    IPmsSnmpTarget* get_target() const override { return target_; }
    IPmsPdu* get_pdu() const override { return pdu_; }

  private:
    IPmsPdu* pdu_ = nullptr;
    IPmsSnmpTarget* target_ = nullptr;
};

}  // namespace

IPmsSnmpPacket* pms_create_snmp_packet(int* err) {
    IPmsSnmpPacket* packet = new (std::nothrow) PmsSnmpPacket;
    set_err(err, packet == nullptr ? PMS_E_MEMORY : PMS_OK);
    return packet;
}
