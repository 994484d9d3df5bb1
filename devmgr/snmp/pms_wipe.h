// Secrets (pass phrases and the keys made from them) are cleared where a copy of them ends, with
// explicit_bzero, which the compiler may not drop as a store nobody reads.
#pragma once

#include <string.h>

#include <cstddef>
#include <string>

inline void pms_wipe(void* bytes, size_t size) {
    if (bytes != nullptr && size > 0) explicit_bzero(bytes, size);
}

inline void pms_wipe(std::string& text) {
    pms_wipe(text.data(), text.size());
    text.clear();
}

// Clears the bytes of an object when the scope ends, on every path out of it.
template <class T>
class PmsWipeOnExit {
  public:
    explicit PmsWipeOnExit(T& object) : object_(object) {}
    ~PmsWipeOnExit() { pms_wipe(&object_, sizeof object_); }
    PmsWipeOnExit(const PmsWipeOnExit&) = delete;
    PmsWipeOnExit& operator=(const PmsWipeOnExit&) = delete;

  private:
    T& object_;
};
