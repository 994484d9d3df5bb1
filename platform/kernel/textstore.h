// A tree of keys holding typed values (registry style), kept on disk as
// readable UTF-8 text. Registry hives use it; so can any other key/value
// state of the layer (printer data). Not thread-safe: owners lock.
//
// Text format (one item per line, '\n' or "\r\n"):
//   ; comment                        ignored
//   [Software\Vendor\Product]        key path (components joined by '\')
//   "Name"=sz:"text"                 REG_SZ holding the text and one NUL
//   @=sz:"text"                      the key's default (unnamed) value
//   "Name"=expand_sz:"%TMP%\x"       REG_EXPAND_SZ, same rules as sz
//   "Name"=multi_sz:"a","b"          REG_MULTI_SZ: each text with a NUL, then a NUL
//   "Name"=dword:0000002a            REG_DWORD of exactly 4 bytes
//   "Name"=qword:000000000000002a    REG_QWORD of exactly 8 bytes
//   "Name"=hex:01,ff                 REG_BINARY
//   "Name"=hex(7):61,00              any type and bytes, exactly as stored
// A value whose bytes are not in the readable form of its type (odd length,
// missing NUL, ...) is written as hex(type), so every value round-trips.
// In quoted texts: \\ \" \n \r \t \0 and \uXXXX (any other control unit or
// a lone surrogate); everything else is UTF-8. In key paths the characters
// '%', '[', ']', controls and lone surrogates are written %XXXX.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/base/wintypes.h"

namespace qz {

struct StoreValue {
    std::u16string name;  // empty: the default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

class StoreKey {
  public:
    explicit StoreKey(std::u16string name) : name_(std::move(name)) {}

    const std::u16string& name() const { return name_; }

    // Sub-keys, ordered without case (as Windows enumerates them).
    StoreKey* child(std::u16string_view name);
    const StoreKey* child(std::u16string_view name) const;
    StoreKey& createChild(std::u16string_view name);
    bool removeChild(std::u16string_view name);
    const std::map<std::u16string, std::unique_ptr<StoreKey>, NoCaseLess>& children() const {
        return children_;
    }

    // Values in the order they were first set; names compare without case.
    const StoreValue* value(std::u16string_view name) const;
    void setValue(std::u16string_view name, DWORD type, std::span<const BYTE> data);
    bool removeValue(std::u16string_view name);
    const std::vector<StoreValue>& values() const { return values_; }

    // When the key or its list of values or sub-keys last changed (a FILETIME
    // as one number; 0 when unknown). The owner sets it; it is kept with the
    // key as a ";@written=" line after its values, which readers of the
    // plain format take for a comment.
    uint64_t written() const { return written_; }
    void setWritten(uint64_t written) {
        written_ = written;
        textKept_ = false;
    }

  private:
    friend class TextStore;
    std::u16string name_;
    uint64_t written_ = 0;
    // What TextStore::serializeKeepingText keeps of the key: its path as written in the text
    // (fixed for the key's life) and its own lines, until the key's values or time change.
    std::string pathText_;
    bool pathKept_ = false;
    std::string text_;
    bool textKept_ = false;
    std::map<std::u16string, std::unique_ptr<StoreKey>, NoCaseLess> children_;
    std::vector<StoreValue> values_;
};

class TextStore {
  public:
    // Deepest key path accepted (Windows allows 512 levels); keeps the
    // recursive walks over a hostile file within the stack.
    static constexpr size_t kMaxDepth = 512;

    TextStore() : root_(u"") {}

    StoreKey& root() { return root_; }
    const StoreKey& root() const { return root_; }
    // Paths are '\'-separated, relative to the root; empty components are skipped.
    StoreKey* find(std::u16string_view path);
    const StoreKey* find(std::u16string_view path) const;
    StoreKey& create(std::u16string_view path);
    // Removes the key at `path` with everything below it.
    bool remove(std::u16string_view path);

    std::string serialize() const;
    // The same text, built from what the last call kept of each key that has not changed since:
    // for an owner that writes the whole store after each small change. Not for readers that
    // share the store (it changes what the keys keep).
    std::string serializeKeepingText();
    // Parses the text form. Malformed input gives nullopt and, when asked, a
    // message naming the line; it never crashes and never reads past the text.
    static std::optional<TextStore> parse(std::string_view text, std::string* error = nullptr);

    // Reads / atomically writes a file in the text form. A missing file loads as empty.
    static std::optional<TextStore> load(const std::filesystem::path& path,
                                         std::string* error = nullptr);
    bool save(const std::filesystem::path& path) const;

  private:
    static void serializeKept(StoreKey& key, bool isRoot, std::string& out);
    StoreKey root_;
};

// Helpers for building typed values.
std::vector<BYTE> StringValueBytes(std::u16string_view text);  // with the NUL
std::vector<BYTE> MultiStringValueBytes(std::span<const std::u16string> texts);
std::vector<BYTE> DwordValueBytes(DWORD value);

}  // namespace qz
