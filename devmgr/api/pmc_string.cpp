// The library's string.
#include "devmgr/api/pmc_string.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

// The text lives either in a malloc'd buffer of capacity_ bytes or, while capacity_ is 0, in the
// shared empty_ byte, which is neither freed nor written. assign replaces the text, append grows
// it through reserve_for, and clear returns to the shared byte; the constructors and operators are
// built on these.
char PmcString::empty_[1] = {0};

namespace {

// Buffer sizes grow in steps so that small edits do not reallocate.
size_t buffer_size_for(size_t length) {
    // The extra byte is the terminator: length 63 fits the 64 step, length 64 takes 128. From
    // length 1024 on the size is exact, so 1024 gives 1025.
    for (size_t step : {64u, 128u, 256u, 512u, 1024u})
        if (length + 1 <= step) return step;
    return length + 1;
}

}  // namespace

PmcString::PmcString(const char* text) {
    if (text) assign(text, std::strlen(text));
}

PmcString::PmcString(const PmcString& other) {
    assign(other.data_, other.length_);
}

PmcString& PmcString::operator=(const PmcString& other) {
    if (this != &other && other.data_ != data_) assign(other.data_, other.length_);
    return *this;
}

PmcString& PmcString::operator=(const char* text) {
    if (text == data_) return *this;
    if (text == nullptr)
        clear();
    else
        assign(text, std::strlen(text));
    return *this;
}

PmcString::~PmcString() {
    clear();
}

bool PmcString::reserve_for(size_t length) {
    if (length + 1 <= capacity_) return true;
    const size_t size = buffer_size_for(length);
    char* fresh = static_cast<char*>(std::malloc(size));
    if (!fresh) return false;
    // Copies the terminator too; for a string without storage this reads just the one shared zero
    // byte.
    std::memcpy(fresh, data_, length_ + 1);
    if (capacity_ != 0) std::free(data_);
    data_ = fresh;
    capacity_ = size;
    return true;
}

bool PmcString::assign(const char* bytes, size_t length) {
    if (length == 0 || bytes == nullptr) {
        clear();
        return true;
    }
    if (length >= capacity_) {
        const size_t size = buffer_size_for(length);
        char* fresh = static_cast<char*>(std::malloc(size));
        if (!fresh) return false;
        // The new buffer is filled before clear() drops the old one, so a failed malloc leaves the
        // old text in place.
        std::memcpy(fresh, bytes, length);
        clear();
        data_ = fresh;
        capacity_ = size;
    } else {
        // memmove, because `bytes` may point into this same buffer, as when a string is assigned
        // its own tail.
        std::memmove(data_, bytes, length);
    }
    data_[length] = 0;
    length_ = length;
    return true;
}

bool PmcString::append(const char* bytes, size_t length) {
    if (length == 0 || bytes == nullptr) return true;
    // The bytes may lie inside this string's own buffer, which reserve_for may move.
    const bool inside = bytes >= data_ && bytes < data_ + length_;
    const size_t offset = inside ? static_cast<size_t>(bytes - data_) : 0;
    if (!reserve_for(length_ + length)) return false;
    if (inside) bytes = data_ + offset;
    std::memmove(data_ + length_, bytes, length);
    length_ += length;
    data_[length_] = 0;
    return true;
}

PmcString& PmcString::operator+=(const char* text) {
    if (text) append(text, std::strlen(text));
    return *this;
}

PmcString& PmcString::operator+=(char c) {
    append(&c, 1);
    return *this;
}

void PmcString::clear() {
    if (capacity_ != 0) std::free(data_);
    data_ = empty_;
    length_ = 0;
    capacity_ = 0;
}

int PmcString::compare(const char* text) const {
    // strcmp compares bytes as unsigned and promises only a sign, hence the mapping to -1, 0 or 1;
    // null compares as the empty text.
    const int r = std::strcmp(data_, text ? text : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The library's texts are UTF-8 or single-byte: no byte of a multi-byte character is an ASCII
// byte, so a byte-wise search never stops inside a character.
size_t PmcString::find(char c, size_t start) const {
    if (c == 0 || start >= length_) return npos;
    for (size_t i = start; i < length_; ++i) {
        if (data_[i] == c) return i;
    }
    return npos;
}

void PmcString::erase(size_t position, size_t count) {
    if (length_ == 0 || position >= length_) return;
    // Compared by subtraction, since position + count could wrap around for a large count.
    if (count == npos || count >= length_ - position) count = length_ - position;
    if (position == 0 && count == length_) {
        clear();
        return;
    }
    // The + 1 moves the terminator along: erase(3, 6) on the 14 bytes "key=value;more" moves 6
    // bytes, ";more" and its zero.
    std::memmove(data_ + position, data_ + position + count, length_ - position - count + 1);
    length_ -= count;
}
