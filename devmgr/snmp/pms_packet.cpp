#include "devmgr/snmp/pms_packet.h"

#include <new>

#include "devmgr/snmp/pms_status.h"

namespace {

void set_err(int* err, int code) {
    if (err != nullptr) *err = code;
}

class PmsSnmpPacket final : public IPmsSnmpPacket {
  public:
    ~PmsSnmpPacket() override {
        set_pdu(nullptr);
        set_target(nullptr);
    }
    void release() override { delete this; }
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
        if (rc != PMS_OK && copy != nullptr) {
            delete copy;
            copy = nullptr;
        }
        set_err(err, rc);
        return copy;
    }
    bool equals(const IPmsSnmpPacket* other) const override {
        if (other == nullptr) return false;
        bool pdus = pdu_ == nullptr || other->get_pdu() == nullptr ? pdu_ == other->get_pdu()
                                                                   : pdu_->equals(other->get_pdu());
        bool targets = target_ == nullptr || other->get_target() == nullptr
                           ? target_ == other->get_target()
                           : target_->equals(other->get_target());
        return pdus && targets;
    }
    void set_target(IPmsSnmpTarget* target) override {
        if (target_ != nullptr && target_ != target) target_->release();
        target_ = target;
    }
    void set_pdu(IPmsPdu* pdu) override {
        if (pdu_ != nullptr && pdu_ != pdu) pdu_->release();
        pdu_ = pdu;
    }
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
