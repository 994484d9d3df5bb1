// Fixed-capacity lists of narrow strings kept as one double-NUL-terminated
// block of 3072 bytes: plain lists, and key/value lists whose pairs are two
// consecutive strings (separator 0) or one "key<separator>value" string. A
// text that does not fit is refused and the list stays as it was.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace Qzps {

inline constexpr size_t kMultiSzBlockSize = 3072;

class CMultiSzA {
  public:
    CMultiSzA();
    // A list holding the strings of a multi-string (none when they do not fit).
    explicit CMultiSzA(const char* multiSz);
    virtual ~CMultiSzA() = default;

    // The string after the cursor's, which becomes the cursor's; null at the
    // end, after an empty string or when the cursor's is empty.
    virtual const char* Next();
    // False for a null or empty text and for one that does not fit (the used
    // bytes, the text and its NUL and the final NUL within the block).
    virtual bool Append(const char* text);
    virtual bool Contains(const char* text) const;
    // All strings of a multi-string, when they fit whole.
    virtual bool AppendList(const char* multiSz);
    // The n-th string, null outside 0 .. count - 1.
    virtual const char* ItemAt(size_t n) const;

    size_t Count() const { return count_; }
    // The block up to and with its final NUL.
    std::string_view Block() const { return {block_.data(), end_ + 1}; }
    // The first string (where an enumeration starts).
    const char* First() const { return block_.data(); }

  protected:
    // Loads a whole multi-string; strings counted `perString` each. False (and
    // nothing loaded) for an empty text or one that does not fit.
    bool Load(const char* multiSz, size_t perString);
    // The offset of the string after the one at `at`.
    size_t After(size_t at) const;

    std::array<char, kMultiSzBlockSize> block_{};
    size_t count_ = 0;
    size_t cursor_ = 0;
    size_t end_ = 0;
};

class CMultiSzPairA : public CMultiSzA {
  public:
    // `separator` 0: pairs of strings; else one string per pair.
    CMultiSzPairA(const char* multiSz, char separator);

    const char* Next() override;
    bool Append(const char*) override { return false; }
    bool Contains(const char* key) const override { return ContainsKey(key); }
    bool AppendList(const char*) override { return false; }
    const char* ItemAt(size_t n) const override;

    bool ContainsKey(const char* key) const;
    // Where the key stands (its first character), null when it does not.
    const char* FindKey(const char* key) const;
    // The key's value; false when the key is missing or stands where no value
    // follows it.
    bool GetValue(const char* key, std::string& value) const;

  private:
    char separator_;
};

}  // namespace Qzps
