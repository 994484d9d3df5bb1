// PmcString: the library's small byte string. Its buffer always ends with a zero byte; an
// empty string without storage points at one shared empty buffer.
#pragma once

#include <cstddef>

class PmcString {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    PmcString() = default;
    explicit PmcString(const char* text);
    PmcString(const PmcString& other);
    PmcString& operator=(const PmcString& other);
    PmcString& operator=(const char* text);
    ~PmcString();

    // False when memory runs out (the string is then unchanged).
    bool assign(const char* bytes, size_t length);
    bool append(const char* bytes, size_t length);
    PmcString& operator+=(const char* text);
    PmcString& operator+=(char c);
    void clear();
    const char* c_str() const { return data_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }
    // Byte-wise unsigned comparison: -1, 0 or 1.
    int compare(const char* text) const;
    // Position of the first `c` at or after `start`; npos when none, for c == 0 and for a start
    // at or past the end. Multi-byte characters of the code page are stepped over whole.
    size_t find(char c, size_t start = 0) const;
    void erase(size_t position, size_t count = npos);

  private:
    bool reserve_for(size_t length);

    static char empty_[1];
    char* data_ = empty_;
    size_t length_ = 0;
    size_t capacity_ = 0;
};
