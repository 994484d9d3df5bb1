// Writes device database files (".ddd" and its ".cdd" companion) from a
// description in memory or from the readable text source of a driver
// package. Used by the package build tool and by the tests, which also make
// broken variants from it.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dddbuild {

// Bytes of one record body (everything after the record's u32 and key).
class Body {
  public:
    Body& u8(uint32_t v);
    Body& u16(uint32_t v);
    Body& i16(int32_t v) { return u16(static_cast<uint16_t>(v)); }
    Body& u32(uint32_t v);
    // String values: inline text (ANSI, stored complemented with its NUL), a
    // reference to string `id` of string DLL `dll`, or none (length 0).
    Body& str(std::string_view text);
    Body& strRef(uint16_t dll, uint16_t id);
    Body& noStr() { return u16(0); }
    // A list of 16-bit numbers: u32 byte length, u16 count, the numbers.
    Body& list(const std::vector<uint16_t>& values);
    // Typed values: kind, u16 size, data.
    Body& value(uint8_t kind, std::string_view data);
    Body& noValue(uint8_t kind) { return value(kind, {}); }
    Body& boolValue(bool v) { return value(1, std::string(1, v ? '\1' : '\0')); }
    Body& u16Value(uint8_t kind, uint16_t v);
    Body& u32Value(uint8_t kind, uint32_t v);
    Body& textValue(std::string_view text);
    Body& raw(std::string_view bytes) {
        bytes_ += bytes;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// The inline form of a string value's body: complemented text with its NUL.
std::string InlineText(std::string_view text);

struct FileSpec {
    std::string firstName = "QZ";
    std::string secondName = "QZ";
    std::string versionText = "QZDDD:1.0.0";
    uint32_t level = 1280;
    // Entry key -> its elements: for fixed-size elements the little-endian
    // bytes, for variable-size elements the element's body (its u16 size is
    // added when written).
    std::map<uint16_t, std::vector<std::string>> entries;

    void setEntryNumbers(uint16_t key, const std::vector<uint32_t>& values);
    void setEntryTexts(uint16_t key, const std::vector<std::string>& texts);
};

struct RecordSpec {
    uint16_t type = 0;
    uint16_t key = 0;
    bool inCompanion = false;  // the record lies in the ".cdd" file
    std::string body;
    uint32_t lead = 0;  // the u32 before the key
};

struct Database {
    FileSpec ddd;
    FileSpec cdd;
    std::vector<RecordSpec> records;  // index order within each type

    Database& add(uint16_t type, uint16_t key, const Body& body, bool inCompanion = false);
};

struct Files {
    std::string ddd;
    std::string cdd;
};

// Shape of entry 0-41: element count and size (0 = stored per entry / element).
std::pair<int, int> EntryShape(uint16_t key);

Files Build(const Database& db);

class SourceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the text source; throws SourceError naming the line.
Database ParseSource(std::string_view text);

}  // namespace dddbuild
