// Ownership of the SNMP library's reference-counted objects in tests.
#pragma once

#include <memory>

namespace qztest {

// Drops the reference an object was created with.
struct Release {
    template <class T>
    void operator()(T* object) const {
        object->release();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Release>;

}  // namespace qztest
