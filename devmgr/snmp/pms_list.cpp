#include "devmgr/snmp/pms_list.h"

#include <list>
#include <new>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_status.h"

namespace {

using pms_detail::set_err;

class PmsListIterator final : public IPmsListIterator {
  public:
    explicit PmsListIterator(std::list<void*>::iterator at) : at(at) {}
    ~PmsListIterator() override = default;
    std::list<void*>::iterator at;
};

class PmsList final : public IPmsList {
  public:
    explicit PmsList(void (*drop)(void*)) : drop_(drop) {}
    ~PmsList() override { clear(); }

    int push_front(void* item) override { return insert(items_.begin(), item); }
    int push_back(void* item) override { return insert(items_.end(), item); }
    void pop_front() override {
        if (items_.empty()) return;
        void* item = items_.front();
        items_.pop_front();
        drop(item);
    }
    void pop_back() override {
        if (items_.empty()) return;
        void* item = items_.back();
        items_.pop_back();
        drop(item);
    }
    void clear() override {
        while (!items_.empty()) pop_front();
    }
    int count() const override { return static_cast<int>(items_.size()); }
    IPmsListIterator* create_iterator(int* err) override {
        auto* iterator = new (std::nothrow) PmsListIterator(items_.begin());
        set_err(err, iterator == nullptr ? PMS_E_MEMORY : PMS_OK);
        return iterator;
    }
    void reset_iterator(IPmsListIterator* iterator) override {
        if (iterator != nullptr) cast(iterator)->at = items_.begin();
    }
    void release_iterator(IPmsListIterator* iterator) override {
        delete static_cast<PmsListIterator*>(iterator);
    }
    void* current(IPmsListIterator* iterator) const override {
        if (iterator == nullptr) return nullptr;
        auto at = static_cast<PmsListIterator*>(iterator)->at;
        return at == items_.end() ? nullptr : *at;
    }
    void next(IPmsListIterator* iterator) override {
        if (iterator != nullptr && cast(iterator)->at != items_.end()) ++cast(iterator)->at;
    }
    void remove_at(IPmsListIterator* iterator) override {
        if (iterator == nullptr || cast(iterator)->at == items_.end()) return;
        cast(iterator)->at = items_.erase(cast(iterator)->at);
    }
    IPmsList* as_object() override { return this; }
    void release() override { delete this; }

  private:
    static PmsListIterator* cast(IPmsListIterator* iterator) {
        return static_cast<PmsListIterator*>(iterator);
    }
    int insert(std::list<void*>::iterator at, void* item) {
        if (item == nullptr) return PMS_E_ARG;
        try {
            items_.insert(at, item);
        } catch (const std::bad_alloc&) {
            return PMS_E_MEMORY;
        }
        return PMS_OK;
    }
    void drop(void* item) {
        if (drop_ != nullptr) drop_(item);
    }

    void (*drop_)(void*);
    std::list<void*> items_;
};

}  // namespace

IPmsList* pms_create_list(void (*drop)(void* item), int* err) {
    IPmsList* list = new (std::nothrow) PmsList(drop);
    set_err(err, list == nullptr ? PMS_E_MEMORY : PMS_OK);
    return list;
}

IPmsSnmpPacketList* pms_create_snmp_packet_list(int* err) {
    return pms_create_list([](void* item) { static_cast<IPmsSnmpPacket*>(item)->release(); }, err);
}

IPmsPduList* pms_create_pdu_list(int* err) {
    return pms_create_list([](void* item) { static_cast<IPmsPdu*>(item)->release(); }, err);
}
