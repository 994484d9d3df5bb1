// The in-memory form of one INI file: sections of key=value lines in file
// order, parsed from and written to text. The profile calls use it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"

namespace qz {

class IniFile {
  public:
    struct Entry {
        std::u16string key;    // empty for a comment, blank line or line without '='
        std::u16string value;  // the whole (trimmed) line when key is empty
    };
    struct Section {
        std::u16string name;
        std::vector<Entry> entries;
        bool header = true;  // false for the lines before the first section
    };

    // How the text of a file was stored.
    enum class Encoding {
        Ansi,     // the ANSI code page (also a file of plain ASCII, and a new file)
        Utf8,     // UTF-8 without BOM holding characters beyond ASCII (never a profile file)
        Utf8Bom,  // UTF-8 after a byte-order mark
        Utf16Le,  // UTF-16LE after a byte-order mark (or UTF-16BE, written back as LE)
    };

    // Decodes bytes and parses the lines. A byte-order mark tells UTF-16 or UTF-8 (UTF-8 bytes
    // that are not valid UTF-8 are read in the ANSI code page); bytes without one are read as
    // `unmarked` says: Ansi (the ANSI code page, as Windows reads a private-profile file) or
    // Utf8 (UTF-8 when valid, else the ANSI code page; for the system's own text files).
    static IniFile Parse(std::string_view bytes, Encoding unmarked = Encoding::Ansi);
    // The encoding Parse found (Ansi for an IniFile made empty).
    Encoding encoding() const { return encoding_; }
    // UTF-8 without BOM, "\r\n" line ends.
    std::string Serialize() const;
    // The text in `encoding`, "\r\n" line ends; Ansi in the ANSI code page,
    // where a character the code page lacks becomes '?' as Windows writes it
    // (`lossless` tells whether one did).
    std::string SerializeAs(Encoding encoding, bool* lossless = nullptr) const;

    Section* find(std::u16string_view section);
    const Section* find(std::u16string_view section) const;
    const std::vector<Section>& sections() const { return sections_; }

    std::optional<std::u16string> get(std::u16string_view section, std::u16string_view key) const;
    void set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool removeKey(std::u16string_view section, std::u16string_view key);
    bool removeSection(std::u16string_view section);
    // Replaces the section's lines (creating it when missing).
    void replaceSection(std::u16string_view section, std::vector<Entry> entries);

  private:
    std::u16string Text() const;
    Section& AddSection(std::u16string_view section);
    void Reindex();

    std::vector<Section> sections_;
    // Where the first section of each name (without case) is in sections_, so that finding one
    // of many sections does not walk them all.
    std::map<std::u16string, size_t, NoCaseLess> index_;
    Encoding encoding_ = Encoding::Ansi;
};

}  // namespace qz
