/*
 * Keeps a list of NUL-terminated strings, ended by one more NUL, in a single fixed block, with a
 * variant that reads the list as keys and values. Measure bounds every list copied in, and the
 * walking code then steps from string to string with After. The shared state is end_, the offset
 * of the final NUL where the next string goes, with count_ and the cursor_ that Next moves. In the
 * pair variant, separator 0 means keys and values alternate as separate strings; otherwise one
 * string holds both.
 */
#include "config/printtime/multi_sz.h"

#include <cstring>

namespace Qzps {
namespace {

// Strings of a multi-string and its bytes with the final NUL, reading at most
// `limit` bytes; nullopt-like (false) when no final NUL lies within them.
bool Measure(const char* multiSz, size_t limit, size_t& strings, size_t& bytes) {
    strings = 0;
    size_t at = 0;
    while (at < limit) {
        if (multiSz[at] == 0) {
            bytes = at + 1;
            return true;
        }
        const size_t length = strnlen(multiSz + at, limit - at);
        // No NUL was found before the limit, so the string is cut off and stepping past it would
        // leave the readable range.
        if (at + length >= limit) return false;
        at += length + 1;
        ++strings;
    }
    return false;
}

}  // namespace

CMultiSzA::CMultiSzA() = default;

CMultiSzA::CMultiSzA(const char* multiSz) {
    if (multiSz && *multiSz) AppendList(multiSz);
}

// `at` must be the start of a stored string, below end_; after the last string the result is end_
// itself.
size_t CMultiSzA::After(size_t at) const {
    return at + std::strlen(block_.data() + at) + 1;
}

bool CMultiSzA::Load(const char* multiSz, size_t perString) {
    if (!multiSz || *multiSz == 0) return false;
    size_t strings = 0, bytes = 0;
    if (!Measure(multiSz, kMultiSzBlockSize, strings, bytes)) {
        count_ = 0;
        return false;
    }
    std::memcpy(block_.data(), multiSz, bytes);
    // The final NUL is left out, so a later append overwrites it.
    end_ = bytes - 1;
    count_ = strings * perString;
    cursor_ = 0;
    return true;
}

bool CMultiSzA::Append(const char* text) {
    if (!text) return false;
    const size_t length = strnlen(text, kMultiSzBlockSize);
    // The 2 covers the string's own NUL and the list's final one. An empty string is refused
    // because its NUL would read as the end of the list.
    if (length == 0 || end_ + length + 2 > kMultiSzBlockSize) return false;
    std::memcpy(block_.data() + end_, text, length);
    block_[end_ + length] = 0;
    block_[end_ + length + 1] = 0;
    end_ += length + 1;
    ++count_;
    return true;
}

bool CMultiSzA::AppendList(const char* multiSz) {
    if (!multiSz) return false;
    size_t strings = 0, bytes = 0;
    if (!Measure(multiSz, kMultiSzBlockSize, strings, bytes) || end_ + bytes > kMultiSzBlockSize)
        return false;
    std::memcpy(block_.data() + end_, multiSz, bytes);
    // With end_ at 2 and a 6-byte list, the bytes land at 2 to 7 and end_ becomes 7, the new final
    // NUL. An empty list measures 1 byte and changes nothing, yet succeeds.
    end_ += bytes - 1;
    count_ += strings;
    return true;
}

bool CMultiSzA::Contains(const char* text) const {
    if (!text) return false;
    for (size_t at = 0; at < end_; at = After(at))
        if (std::strcmp(block_.data() + at, text) == 0) return true;
    return false;
}

const char* CMultiSzA::ItemAt(size_t n) const {
    if (n >= count_) return nullptr;
    size_t at = 0;
    for (size_t i = 0; i < n && at < end_; ++i) at = After(at);
    return at < end_ ? block_.data() + at : nullptr;
}

// Moves first and then returns, so from cursor 0 the first call gives the second string; the first
// one is read with ItemAt(0). At the end the cursor stays on the last string.
const char* CMultiSzA::Next() {
    if (cursor_ >= end_ || block_[cursor_] == 0) return nullptr;
    const size_t next = After(cursor_);
    if (next >= end_ || block_[next] == 0) return nullptr;
    cursor_ = next;
    return block_.data() + cursor_;
}

// ---- key/value lists ---------------------------------------------------------------------------

CMultiSzPairA::CMultiSzPairA(const char* multiSz, char separator) : separator_(separator) {
    // Keys and values are counted: one per string, or two per "key=value" string.
    Load(multiSz, separator == 0 ? 1 : 2);
}

const char* CMultiSzPairA::ItemAt(size_t n) const {
    const size_t perPair = separator_ == 0 ? 2 : 1;
    // With separate strings count_ / 2 is the number of whole pairs, so five strings give two
    // pairs and the unpaired fifth is not returned.
    if (count_ == 0 || n >= (separator_ == 0 ? count_ / 2 : count_)) return nullptr;
    size_t at = 0;
    for (size_t i = 0; i < n * perPair && at < end_; ++i) at = After(at);
    return at < end_ ? block_.data() + at : nullptr;
}

const char* CMultiSzPairA::Next() {
    if (cursor_ >= end_ || block_[cursor_] == 0) return nullptr;
    size_t next = After(cursor_);
    // Steps over the value to the next key; the check keeps After from starting at end_ when the
    // last key has no value.
    if (separator_ == 0 && next < end_) next = After(next);
    if (next >= end_ || block_[next] == 0) return nullptr;
    cursor_ = next;
    return block_.data() + cursor_;
}

const char* CMultiSzPairA::FindKey(const char* key) const {
    if (!key) return nullptr;
    const size_t length = std::strlen(key);
    for (size_t at = 0; at < end_; at = After(at)) {
        const char* entry = block_.data() + at;
        if (separator_ == 0) {
            if (std::strcmp(entry, key) == 0) return entry;
            continue;
        }
        // At the entry's start, or right after a separator inside it.
        for (const char* start = entry; start;) {
            // The character after the match must end the name, so "ab" does not match "abc=1".
            // Equal text over `length` characters means no NUL came earlier, so start[length] is
            // still inside the string.
            if (std::strncmp(start, key, length) == 0 &&
                (start[length] == separator_ || start[length] == 0))
                return start;
            const char* separator = std::strchr(start, separator_);
            start = separator ? separator + 1 : nullptr;
        }
    }
    return nullptr;
}

bool CMultiSzPairA::ContainsKey(const char* key) const {
    return FindKey(key) != nullptr;
}

bool CMultiSzPairA::GetValue(const char* key, std::string& value) const {
    const char* found = FindKey(key);
    if (!found) return false;
    if (separator_ == 0) {
        // Only a key has a value: an even position counting strings from 0.
        size_t index = 0;
        // Ends because, without a separator, FindKey returns only the start of a stored string.
        for (size_t at = 0; block_.data() + at != found; at = After(at)) ++index;
        if (index % 2 != 0) return false;
        const size_t next = After(static_cast<size_t>(found - block_.data()));
        if (next >= end_) return false;
        value = block_.data() + next;
        return true;
    }
    const size_t length = std::strlen(key);
    // A match that ends at the string's NUL has no value behind it. Otherwise everything after the
    // first separator is the value: key "a" in "a=b=c" gives "b=c".
    if (found[length] != separator_) return false;
    value = found + length + 1;
    return true;
}

}  // namespace Qzps
