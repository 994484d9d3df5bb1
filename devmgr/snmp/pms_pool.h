// Per-thread caches of freed blocks for the small objects an SNMP message is made of (bindings,
// OIDs, values, PDUs, targets, packets, coders): decoding an answer into new objects then takes
// its blocks from the cache instead of the allocator. Internal to the library.
#pragma once

#include <cstddef>
#include <new>

class IPmsVarBind;

namespace pms_detail {

#if defined(__SANITIZE_ADDRESS__)
#define PMS_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PMS_POOL_OFF 1
#endif
#endif

// A per-thread stack of at most Limit items linked through their member `Next`. At thread exit
// the stack is closed (it takes no more) and each item left is handed to Dispose. State that
// needs no constructor or destructor, so it stays usable after the drain has run.
template <class Item, Item* Item::*Next, size_t Limit, void (*Dispose)(Item*)>
class ThreadStack {
  public:
    // False when the stack is full or closed: the caller keeps the item.
    static bool push(Item* item) noexcept {
        State& s = state();
        if (s.closed || s.count >= Limit) return false;
        if (!s.drain_registered) {
            s.drain_registered = true;
            thread_local Drain drain;
            (void)drain;
        }
        item->*Next = s.head;
        s.head = item;
        ++s.count;
        return true;
    }
    // The item pushed last, or null.
    static Item* pop() noexcept {
        State& s = state();
        Item* item = s.head;
        if (item != nullptr) {
            s.head = item->*Next;
            --s.count;
        }
        return item;
    }

  private:
    struct State {
        Item* head;
        size_t count;
        bool closed;
        bool drain_registered;
    };
    struct Drain {
        ~Drain() {
            State& s = state();
            s.closed = true;
            while (Item* item = pop()) Dispose(item);
        }
    };
    // The library is linked, not loaded later, so the initial-exec model may be used: the
    // stack is then reached without a call into the dynamic loader.
    static State& state() noexcept {
        static thread_local State s
            __attribute__((tls_model("initial-exec"))) = {nullptr, 0, false, false};
        return s;
    }
};

// Blocks of one size, cached per thread up to a limit; a block freed on another thread joins
// that thread's cache. At thread exit the cache gives its blocks back to the allocator.
template <size_t Size>
class BlockCache {
  public:
    static void* take() noexcept {
#ifndef PMS_POOL_OFF
        if (Node* n = Blocks::pop(); n != nullptr) return n;
#endif
        return ::operator new(Size, std::nothrow);
    }
    static void give(void* block) noexcept {
#ifndef PMS_POOL_OFF
        if (Blocks::push(static_cast<Node*>(block))) return;
#endif
        ::operator delete(block);
    }

  private:
    struct Node {
        Node* next;
    };
    static void free_block(Node* n) noexcept {
        ::operator delete(n);
    }
    using Blocks = ThreadStack<Node, &Node::next, 4096, &BlockCache::free_block>;
};

// Gives a class its blocks from the cache of its size.
template <class T>
struct Pooled {
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {
        return size == sizeof(T) ? BlockCache<sizeof(T)>::take()
                                 : ::operator new(size, std::nothrow);
    }
    static void* operator new(size_t size) {
        void* p = operator new(size, std::nothrow);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p, size_t size) noexcept {
        if (p == nullptr) return;
        if (size == sizeof(T)) {
            BlockCache<sizeof(T)>::give(p);
        } else {
            ::operator delete(p);
        }
    }
    static void operator delete(void* p, const std::nothrow_t&) noexcept {
        operator delete(p, sizeof(T));
    }
};

// Bindings released with their name and value objects, kept per thread (at most 1024) for the
// decoder: an answer decoded into new bindings then decodes into the objects of bindings
// released earlier instead of making and destroying a binding, an OID and a value for each.
// Null when the thread keeps none (always in the sanitizer builds). A binding taken from here
// holds status 0 and any name and value; the decoder overwrites both.
IPmsVarBind* take_released_var_bind() noexcept;

}  // namespace pms_detail
