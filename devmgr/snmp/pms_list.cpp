#include "devmgr/snmp/pms_list.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <new>
#include <vector>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_pdu.h"
#include "devmgr/snmp/pms_status.h"

namespace {

using pms_detail::set_err;

class PmsList;

class PmsListIterator final : public IPmsListIterator {
  public:
    PmsListIterator(const PmsList* owner, std::list<void*>::iterator at) : owner(owner), at(at) {}
    ~PmsListIterator() override = default;
    const PmsList* owner;
    std::list<void*>::iterator at;
};

// The list knows its live iterators: when an item leaves the list, every iterator standing on
// it moves on to the following item, so no iterator is ever left on an erased node. An
// iterator of another list is treated as standing at the end.
class PmsList final : public IPmsList {
  public:
    explicit PmsList(void (*drop)(void*)) : drop_(drop) {}
    ~PmsList() override {
        clear();
        // Iterators not released by their user: theirs to leak no longer.
        for (PmsListIterator* iterator : iterators_) delete iterator;
    }

    int push_front(void* item) override { return insert(items_.begin(), item); }
    int push_back(void* item) override { return insert(items_.end(), item); }
    void pop_front() override {
        if (items_.empty()) return;
        drop(unlink(items_.begin()));
    }
    void pop_back() override {
        if (items_.empty()) return;
        drop(unlink(std::prev(items_.end())));
    }
    void clear() override {
        while (!items_.empty()) pop_front();
    }
    int count() const override { return static_cast<int>(items_.size()); }
    IPmsListIterator* create_iterator(int* err) override {
        auto* iterator = new (std::nothrow) PmsListIterator(this, items_.begin());
        if (iterator != nullptr) {
            try {
                iterators_.push_back(iterator);
            } catch (const std::bad_alloc&) {
                delete iterator;
                iterator = nullptr;
            }
        }
        set_err(err, iterator == nullptr ? PMS_E_MEMORY : PMS_OK);
        return iterator;
    }
    void reset_iterator(IPmsListIterator* iterator) override {
        if (PmsListIterator* own = mine(iterator)) own->at = items_.begin();
    }
    void release_iterator(IPmsListIterator* iterator) override {
        PmsListIterator* own = mine(iterator);
        if (own == nullptr) return;
        iterators_.erase(std::find(iterators_.begin(), iterators_.end(), own));
        delete own;
    }
    void* current(IPmsListIterator* iterator) const override {
        const PmsListIterator* own = mine(iterator);
        return own == nullptr || own->at == items_.end() ? nullptr : *own->at;
    }
    void next(IPmsListIterator* iterator) override {
        PmsListIterator* own = mine(iterator);
        if (own != nullptr && own->at != items_.end()) ++own->at;
    }
    void remove_at(IPmsListIterator* iterator) override {
        PmsListIterator* own = mine(iterator);
        if (own == nullptr || own->at == items_.end()) return;
        unlink(own->at);  // moves this iterator, and any other on the item, to the next one
    }
    IPmsList* as_object() override { return this; }
    void release() override { delete this; }

  private:
    // The iterator when it is one of this list's live iterators, else null.
    PmsListIterator* mine(IPmsListIterator* iterator) const {
        auto* own = static_cast<PmsListIterator*>(iterator);
        if (own == nullptr ||
            std::find(iterators_.begin(), iterators_.end(), own) == iterators_.end()) {
            return nullptr;
        }
        return own;
    }
    // Takes the item out of the list; the iterators on it move to the following item.
    void* unlink(std::list<void*>::iterator at) {
        void* item = *at;
        const auto following = std::next(at);
        for (PmsListIterator* iterator : iterators_) {
            if (iterator->at == at) iterator->at = following;
        }
        items_.erase(at);
        return item;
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
    // Few at a time (one per walk): a linear search is the cheapest set.
    std::vector<PmsListIterator*> iterators_;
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
