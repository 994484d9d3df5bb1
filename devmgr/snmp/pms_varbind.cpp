/*
 * Implements SNMP variable bindings and ordered lists of them, and recycles released ones through
 * per-thread stores. A binding owns its name and value objects, and a list owns its bindings
 * through plain pointers. The add, push and set calls take ownership even when they fail, so a
 * caller must not release what it passed in. Releasing a list first releases its bindings, which
 * may wait in their store with name and value still attached, and then offers the emptied list to
 * its own store.
 */
#include "devmgr/snmp/pms_varbind.h"

#include <new>
#include <vector>

#include "devmgr/snmp/pms_object_util.h"
#include "devmgr/snmp/pms_pool.h"
#include "devmgr/snmp/pms_status.h"

namespace {

using pms_detail::finish_make;
using pms_detail::set_err;

// Released objects kept per thread for the next ones made (ReleasedBindings, ReleasedLists
// below), at most Limit of them. Off in the sanitizer builds, so a use after release is still
// reported there.
template <class T, size_t Limit>
struct ReleasedStore {
    // Takes the object into the store; false when it is full or closed (the caller deletes it).
    static bool keep([[maybe_unused]] T* object) noexcept {
#ifndef PMS_POOL_OFF
        return Stack::push(object);
#else
        return false;
#endif
    }
    // The object released last, or null.
    static T* take() noexcept {
#ifndef PMS_POOL_OFF
        return Stack::pop();
#else
        return nullptr;
#endif
    }

  private:
    // Deletes outright, because release() would offer the object to the store again.
    static void dispose(T* object) noexcept {
        delete object;
    }
    using Stack = pms_detail::ThreadStack<T, &T::next_, Limit, &ReleasedStore::dispose>;
};

// Declared ahead because the store aliases name the classes, while each class names its store in
// release() and as a friend, which lets the store reach the private next_ link.
class PmsVarBind;
class PmsVarBindList;
// Released bindings keep their name and value objects for the decoder; released lists are kept
// empty with their room for bindings.
using ReleasedBindings = ReleasedStore<PmsVarBind, 1024>;
using ReleasedLists = ReleasedStore<PmsVarBindList, 64>;

class PmsVarBind final : public IPmsVarBind, public pms_detail::Pooled<PmsVarBind> {
  public:
    ~PmsVarBind() override { reset(); }
    void release() override {
        // Cleared here because a binding taken from the store runs no constructor and would
        // otherwise carry its old status into the next use.
        status_ = 0;
        // After keep() returns true the store holds the object, so it must not be touched again.
        // When it returns false, the destructor releases the name and value.
        if (!ReleasedBindings::keep(this)) delete this;
    }
    IPmsVarBind* clone(int* err) const override {
        auto* copy = new (std::nothrow) PmsVarBind;
        int rc = copy == nullptr ? PMS_E_MEMORY : PMS_OK;
        // An absent name or value stays absent in the copy. A null clone that still reports PMS_OK
        // is turned into PMS_E_MEMORY, so an incomplete copy is not passed on as a success. The
        // status is not copied, so the clone of a binding with a nonzero status does not equal its
        // source.
        if (rc == PMS_OK && oid_ != nullptr && (copy->oid_ = oid_->clone_oid(&rc)) == nullptr) {
            rc = rc == PMS_OK ? PMS_E_MEMORY : rc;
        }
        if (rc == PMS_OK && value_ != nullptr && (copy->value_ = value_->clone(&rc)) == nullptr) {
            rc = rc == PMS_OK ? PMS_E_MEMORY : rc;
        }
        return finish_make(copy, rc, err);
    }
    bool equals(const IPmsVarBind* other) const override {
        return other != nullptr && pms_detail::same<IPmsValue>(oid_, other->get_oid()) &&
               pms_detail::same<IPmsValue>(value_, other->get_value()) &&
               status_ == other->get_status();
    }
    int set(IPmsOid* oid, IPmsValue* value) override {
        // The NULL value is made before reset(), so if that fails the binding keeps its old pair,
        // while the new name is released because the caller has already given it up.
        if (value == nullptr) {
            int rc = 0;
            value = pms_create_value(PMS_NULL, &rc);
            if (value == nullptr) {
                if (oid != nullptr) oid->release();
                return rc;
            }
        }
        // Drops the old pair but leaves status_ as it was.
        reset();
        oid_ = oid;
        value_ = value;
        return PMS_OK;
    }
    int set_pair(IPmsOid* oid, IPmsValue* value) override { return set(oid, value); }
    // Afterwards the binding holds neither object, so its own release cannot free what the caller
    // now owns. An object handed out may be null if the binding had none.
    void take(IPmsOid** oid, IPmsValue** value) override {
        if (oid != nullptr) {
            *oid = oid_;
        } else if (oid_ != nullptr) {
            oid_->release();
        }
        if (value != nullptr) {
            *value = value_;
        } else if (value_ != nullptr) {
            value_->release();
        }
        oid_ = nullptr;
        value_ = nullptr;
    }
    void set_oid(IPmsOid* oid) override { pms_detail::replace(oid_, oid); }
    void set_value(IPmsValue* value) override { pms_detail::replace(value_, value); }
    IPmsOid* get_oid() const override { return oid_; }
    IPmsValue* get_value() const override { return value_; }
    int get_status() const override { return status_; }
    void set_status(int status) override { status_ = status; }

  private:
    void reset() {
        if (oid_ != nullptr) oid_->release();
        if (value_ != nullptr) value_->release();
        oid_ = nullptr;
        value_ = nullptr;
    }

    IPmsOid* oid_ = nullptr;
    IPmsValue* value_ = nullptr;
    int status_ = 0;
    // The next binding in the store of released bindings.
    PmsVarBind* next_ = nullptr;
    friend ReleasedBindings;
};

class PmsVarBindList final : public IPmsVarBindList, public pms_detail::Pooled<PmsVarBindList> {
  public:
    ~PmsVarBindList() override { release_bindings(); }
    void release() override {
        // Kept empty for the next list made, unless it grew unusually large.
        release_bindings();
        // The size test must come first: once keep() has accepted the list, deleting it would
        // leave the store with a dangling pointer.
        if (bindings_.capacity() > kKeptRoom || !ReleasedLists::keep(this)) delete this;
    }
    IPmsVarBindList* clone(int* err) const override { return sub_list(0, count(), err); }
    // Order matters: the same bindings in another sequence compare as different.
    bool equals(const IPmsVarBindList* other) const override {
        if (other == nullptr || other->count() != count()) return false;
        for (int i = 0; i < count(); ++i) {
            if (!bindings_[static_cast<size_t>(i)]->equals(other->get(i))) return false;
        }
        return true;
    }
    int count() const override { return static_cast<int>(bindings_.size()); }
    int add(IPmsOid* oid, IPmsValue* value) override { return insert(oid, value, false); }
    int push_back(IPmsVarBind* binding) override { return insert(binding, false); }
    int add_front(IPmsOid* oid, IPmsValue* value) override { return insert(oid, value, true); }
    int push_front(IPmsVarBind* binding) override { return insert(binding, true); }
    int remove_at(int index, IPmsVarBind** out) override {
        if (index < 0 || index >= count()) return PMS_E_ARG;
        IPmsVarBind* binding = bindings_[static_cast<size_t>(index)];
        bindings_.erase(bindings_.begin() + index);
        if (out != nullptr) {
            *out = binding;
        } else {
            binding->release();
        }
        return PMS_OK;
    }
    void pop_front(IPmsOid** oid, IPmsValue** value) override {
        IPmsVarBind* binding = pop_front();
        // On an empty list both out-arguments are left untouched, so the caller has to initialise
        // them.
        if (binding == nullptr) return;
        binding->take(oid, value);
        binding->release();
    }
    IPmsVarBind* pop_front() override {
        if (bindings_.empty()) return nullptr;
        IPmsVarBind* binding = bindings_.front();
        bindings_.erase(bindings_.begin());
        return binding;
    }
    IPmsVarBind* get(int index) const override {
        return index < 0 || index >= count() ? nullptr : bindings_[static_cast<size_t>(index)];
    }
    IPmsVarBindList* sub_list(int start, int n, int* err) const override {
        // Start 0 is accepted on an empty list, so that clone() of an empty list gives an empty
        // list and not PMS_E_ARG.
        if (start < 0 || (start >= count() && !(start == 0 && count() == 0)) || n < 0) {
            set_err(err, PMS_E_ARG);
            return nullptr;
        }
        auto* list = new (std::nothrow) PmsVarBindList;
        int rc = list == nullptr ? PMS_E_MEMORY : PMS_OK;
        // Stops at the end of the list or after n copies: with 5 bindings, start 3 and n 10 give
        // copies of indexes 3 and 4. Comparing i - start with n avoids the overflow that start + n
        // could have. A failed insert has already released its copy.
        for (int i = start; rc == PMS_OK && i < count() && i - start < n; ++i) {
            IPmsVarBind* copy = bindings_[static_cast<size_t>(i)]->clone(&rc);
            if (copy != nullptr) rc = list->insert(copy, false);
        }
        return finish_make(list, rc, err);
    }
    IPmsVarBindList* split_front(int n, int* err) override {
        auto* list = new (std::nothrow) PmsVarBindList;
        if (list == nullptr) {
            set_err(err, PMS_E_MEMORY);
            return nullptr;
        }
        // A negative n is caught before the cast, which would turn it into a huge count. With 10
        // bindings, n = 4 moves 4 and leaves 6, while n = 20 moves all 10.
        size_t moved = n < 0 ? 0 : std::min(static_cast<size_t>(n), bindings_.size());
        try {
            // Pointers are moved, not cloned. They are copied to the new list before being erased
            // here, so running out of memory leaves this list whole; after the erase each binding
            // has one owner again.
            list->bindings_.assign(bindings_.begin(), bindings_.begin() + static_cast<long>(moved));
        } catch (const std::bad_alloc&) {
            delete list;
            set_err(err, PMS_E_MEMORY);
            return nullptr;
        }
        bindings_.erase(bindings_.begin(), bindings_.begin() + static_cast<long>(moved));
        set_err(err, PMS_OK);
        return list;
    }
    void mark_error(int status, int index) override {
        // With three bindings, index 2 and status 5 the statuses become 100, 5, 100. An index of 0
        // or past the end matches no binding, so all of them get 100.
        for (int i = 0; i < count(); ++i) {
            bindings_[static_cast<size_t>(i)]->set_status(
                i + 1 == index ? status : PMS_VB_STATUS_OTHER_FAILED);
        }
    }
    void set_status_all(int status) override {
        for (IPmsVarBind* binding : bindings_) binding->set_status(status);
    }

  private:
    // Limits the memory that idle lists hold: at most 64 lists with room for 256 pointers each,
    // which is 128 KiB per thread with 8-byte pointers.
    static constexpr size_t kKeptRoom = 256;
    void release_bindings() {
        // Last first: the store of released bindings hands them out again first to last, so
        // the next answer of the same names decodes each into the objects of the same kinds.
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) (*it)->release();
        bindings_.clear();
    }
    // Wraps the pair in a new binding. Every failure path releases what was passed in, so add()
    // and add_front() consume both arguments whatever they return.
    int insert(IPmsOid* oid, IPmsValue* value, bool front) {
        if (oid == nullptr) {
            if (value != nullptr) value->release();
            return PMS_E_ARG;
        }
        int rc = 0;
        IPmsVarBind* binding = pms_create_var_bind(&rc);
        if (binding == nullptr) {
            oid->release();
            if (value != nullptr) value->release();
            return rc;
        }
        // A failed set() has already released the name, and it fails only when there was no value,
        // so just the binding is left to release.
        if ((rc = binding->set(oid, value)) != PMS_OK) {
            binding->release();
            return rc;
        }
        return insert(binding, front);
    }
    int insert(IPmsVarBind* binding, bool front) {
        if (binding == nullptr) return PMS_E_ARG;
        try {
            // Room for a typical answer at once instead of growing one binding at a time.
            if (bindings_.capacity() == 0) bindings_.reserve(32);
            if (front) {
                bindings_.insert(bindings_.begin(), binding);
            } else {
                bindings_.push_back(binding);
            }
        } catch (const std::bad_alloc&) {
            // The list did not take the binding, so it is released here; callers only need to pass
            // the error on.
            binding->release();
            return PMS_E_MEMORY;
        }
        return PMS_OK;
    }

    std::vector<IPmsVarBind*> bindings_;
    // The next list in the store of released lists.
    PmsVarBindList* next_ = nullptr;
    friend ReleasedLists;
};

}  // namespace

// The binding may still hold the name and value of its previous use, which the caller has to reuse
// or replace. Null means this thread's store has none.
IPmsVarBind* pms_detail::take_released_var_bind() noexcept {
    return ReleasedBindings::take();
}

// Makes an empty binding and does not look in the store, whose bindings may come with old
// contents.
IPmsVarBind* pms_create_var_bind(int* err) {
    IPmsVarBind* binding = new (std::nothrow) PmsVarBind;
    set_err(err, binding == nullptr ? PMS_E_MEMORY : PMS_OK);
    return binding;
}

IPmsVarBindList* pms_create_var_bind_list(int* err) {
    // A stored list can be used as it is, since release() emptied it and kept its room.
    IPmsVarBindList* list = ReleasedLists::take();
    if (list == nullptr) list = new (std::nothrow) PmsVarBindList;
    set_err(err, list == nullptr ? PMS_E_MEMORY : PMS_OK);
    return list;
}
