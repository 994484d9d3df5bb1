/*
 * Turns a database description into the bytes of a .ddd and .cdd pair, and parses the text source
 * into such a description. Tokenise splits a line into words, Field appends one record field to a
 * Body, and ParseSource gathers the finished bodies as records and the file settings as FileSpecs.
 * Build then lays out each file as header, entries, directory, index sections and records. Both
 * files carry the full index, which points into either one, so the record offsets have to be known
 * before any index is written.
 */
#include "render/testing/ddd_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

namespace dddbuild {

namespace {

// Low byte first; bits above the low 16 are dropped, so 0x12345 is written as 45 23.
void PutU16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& s, uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

// The order of the directory slots and of the index sections, with 17 between 6 and 7. Build
// indexes just the types listed here, which is why ParseSource refuses others.
constexpr std::array<uint16_t, 23> kTypeOrder = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                                 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

}  // namespace

// A count of 1 means exactly one element with no count stored; 0 means a u16 count comes before
// the elements. A size of 0 means each element carries its own u16 length. Key 3 is {0, 2}: a
// counted list of two-byte elements. Keys from 42 on throw std::out_of_range.
std::pair<int, int> EntryShape(uint16_t key) {
    static constexpr std::array<std::pair<int, int>, 42> kShapes = {{
        {1, 4}, {1, 2}, {1, 4}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 4}, {1, 4},  // 0-9
        {1, 2}, {1, 4}, {1, 4}, {1, 0}, {0, 1}, {1, 4}, {1, 2}, {1, 0}, {1, 0}, {1, 0},  // 10-19
        {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 4}, {0, 2}, {0, 0}, {1, 0},  // 20-29
        {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 4},  // 30-39
        {1, 2}, {1, 2},
    }};
    if (key >= kShapes.size()) throw std::out_of_range("no entry " + std::to_string(key));
    return kShapes[key];
}

std::string InlineText(std::string_view text) {
    std::string s(text);
    // The NUL is added before the complement, so it is stored as 0xFF: "A" becomes BE FF.
    s += '\0';
    for (char& c : s) c = static_cast<char>(~static_cast<unsigned char>(c));
    return s;
}

Body& Body::u8(uint32_t v) {
    bytes_ += static_cast<char>(v & 0xFF);
    return *this;
}
Body& Body::u16(uint32_t v) {
    PutU16(bytes_, v);
    return *this;
}
Body& Body::u32(uint32_t v) {
    PutU32(bytes_, v);
    return *this;
}
Body& Body::str(std::string_view text) {
    const std::string body = InlineText(text);
    // The length includes the terminator, so "A" gives 02 00 BE FF. Callers keep the text to 65534
    // bytes, or the u16 would lose its high bits; ParseSource checks this with Fits16.
    u16(static_cast<uint32_t>(body.size()));
    bytes_ += body;
    return *this;
}
// The length 6 counts what follows it: 1 + 2 + 2 + 1 bytes. DLL 1 and ID 258 give 06 00 FF 01 00
// 02 01 00.
Body& Body::strRef(uint16_t dll, uint16_t id) {
    // One leading byte, then the 5-byte trailer: DLL number, string ID, 0.
    u16(6).u8(0xFF).u16(dll).u16(id).u8(0);
    return *this;
}
Body& Body::list(const std::vector<uint16_t>& values) {
    // The byte length covers the count and the numbers but not itself: for {5, 7} it is 2 + 2 * 2
    // = 6, followed by the count 2.
    u32(static_cast<uint32_t>(2 + 2 * values.size()));
    u16(static_cast<uint32_t>(values.size()));
    for (uint16_t v : values) u16(v);
    return *this;
}
Body& Body::value(uint8_t kind, std::string_view data) {
    u8(kind).u16(static_cast<uint32_t>(data.size()));
    bytes_ += data;
    return *this;
}
Body& Body::u16Value(uint8_t kind, uint16_t v) {
    std::string d;
    PutU16(d, v);
    return value(kind, d);
}
Body& Body::u32Value(uint8_t kind, uint32_t v) {
    std::string d;
    PutU32(d, v);
    return value(kind, d);
}
Body& Body::textValue(std::string_view text) {
    return value(6, InlineText(text));
}

// Cuts each number to the entry's element size, low byte first, and replaces what the key held
// before. For key 5, whose elements are one byte, 0x1234 is kept as 34. Meant for fixed-size
// entries: with size 0 each number would become an empty element.
void FileSpec::setEntryNumbers(uint16_t key, const std::vector<uint32_t>& values) {
    const int size = EntryShape(key).second;
    std::vector<std::string> elements;
    for (uint32_t v : values) {
        std::string e;
        for (int i = 0; i < size; ++i) e += static_cast<char>((v >> (8 * i)) & 0xFF);
        elements.push_back(e);
    }
    entries[key] = elements;
}

void FileSpec::setEntryTexts(uint16_t key, const std::vector<std::string>& texts) {
    std::vector<std::string> elements;
    for (const std::string& t : texts) elements.push_back(InlineText(t));
    entries[key] = elements;
}

Database& Database::add(uint16_t type, uint16_t key, const Body& body, bool inCompanion) {
    records.push_back(RecordSpec{type, key, inCompanion, body.bytes(), 0});
    return *this;
}

namespace {

// Fills a fixed block of 224 bytes; what no field covers, such as bytes 88 to 91 and 160 to the
// end, stays zero.
std::string Header(const FileSpec& f) {
    std::string h(224, '\0');
    auto put = [&](size_t at, size_t width, const std::string& text) {
        // Text longer than its field is cut, and text that fills the field exactly has no NUL
        // after it.
        std::memcpy(h.data() + at, text.data(), std::min(width, text.size()));
    };
    put(0, 64, f.firstName);
    put(64, 24, f.versionText);
    // The level is stored high byte first, unlike the other numbers written here: 1280 (0x500)
    // becomes 00 00 05 00.
    h[92] = static_cast<char>(f.level >> 24);
    h[93] = static_cast<char>(f.level >> 16);
    h[94] = static_cast<char>(f.level >> 8);
    h[95] = static_cast<char>(f.level);
    put(96, 64, f.secondName);
    return h;
}

// Writes the entries by rising key without storing the keys, so position alone tells them apart.
// That is why a key missing from the FileSpec still takes up its place. Key 0 is not written.
std::string Entries(const FileSpec& f) {
    std::string area;
    for (uint16_t key = 1; key < 42; ++key) {
        const auto [count, size] = EntryShape(key);
        std::vector<std::string> elements;
        if (auto it = f.entries.find(key); it != f.entries.end()) elements = it->second;
        // A one-element entry that was not set becomes zero bytes of its size, or an empty element
        // of length 0 when the size varies. An unset counted entry is just the count 0.
        if (count == 1 && elements.empty()) elements.push_back(std::string(size, '\0'));
        if (count == 0) PutU16(area, static_cast<uint32_t>(elements.size()));
        for (const std::string& e : elements) {
            if (size == 0) {
                PutU16(area, static_cast<uint32_t>(e.size()));
                area += e;
            } else {
                std::string fixed = e;
                // Pads or cuts the element to the fixed size, as a wrong width would shift the
                // entries after it.
                fixed.resize(static_cast<size_t>(size), '\0');
                area += fixed;
            }
        }
    }
    std::string out;
    // The leading length counts the entry area only, not its own four bytes.
    PutU32(out, static_cast<uint32_t>(area.size()));
    return out + area;
}

}  // namespace

// Works in passes: section sizes first, then record offsets, then the bytes. The sizes computed up
// front must match what the last loop writes, or the offsets point to the wrong places.
Files Build(const Database& db) {
    // The index sections (same in both files): one per type, in the
    // directory's order, listing every record of the type.
    std::map<uint16_t, std::vector<size_t>> byType;
    // Indices are collected in record order, so records of one type keep the order in which they
    // were added.
    for (size_t i = 0; i < db.records.size(); ++i) byType[db.records[i].type].push_back(i);
    size_t indexBytes = 0;
    // A section is 6 bytes (four zeros and a u16 count) plus 7 per record (file mark, u16 key, u32
    // offset); three records take 27. Types without records still get their 6 bytes.
    for (uint16_t t : kTypeOrder) indexBytes += 6 + 7 * byType[t].size();

    struct Layout {
        std::string head;  // header + entries
        size_t recordsAt = 0;
    };
    Layout layouts[2];
    const FileSpec* specs[2] = {&db.ddd, &db.cdd};
    for (int f = 0; f < 2; ++f) {
        layouts[f].head = Header(*specs[f]) + Entries(*specs[f]);
        // Records start after the head, 6 zero bytes, a 7-byte directory slot per type and the
        // index sections. With one record in the database that is the head plus 6 + 161 + 145 =
        // 312 bytes.
        layouts[f].recordsAt = layouts[f].head.size() + 6 + 7 * kTypeOrder.size() + indexBytes;
    }
    // Record placement.
    std::vector<uint32_t> offsets(db.records.size());
    std::string recordBytes[2];
    for (size_t i = 0; i < db.records.size(); ++i) {
        const RecordSpec& r = db.records[i];
        const int f = r.inCompanion ? 1 : 0;
        // Taken before the record is appended, and counted from the start of the file that holds
        // it. With a 4-byte body a record takes 4 + 2 + 4 = 10 bytes, so the next one in that file
        // lies 10 further on.
        offsets[i] = static_cast<uint32_t>(layouts[f].recordsAt + recordBytes[f].size());
        PutU32(recordBytes[f], r.lead);
        PutU16(recordBytes[f], r.key);
        recordBytes[f] += r.body;
    }
    std::string out[2];
    for (int f = 0; f < 2; ++f) {
        std::string& s = out[f];
        s = layouts[f].head;
        s += std::string(6, '\0');
        // The first section begins right behind the directory. The positions are absolute, and
        // they differ between the two files when their heads differ in length.
        size_t section = s.size() + 7 * kTypeOrder.size();
        for (uint16_t t : kTypeOrder) {
            s += std::string(3, '\0');
            PutU32(s, static_cast<uint32_t>(section));
            section += 6 + 7 * byType[t].size();
        }
        // Must run in the same order as the directory loop, whose section positions assume it.
        for (uint16_t t : kTypeOrder) {
            s += std::string(4, '\0');
            PutU16(s, static_cast<uint32_t>(byType[t].size()));
            for (size_t i : byType[t]) {
                // The mark tells which file the offset belongs to: 1 for the .cdd, 2 for the .ddd.
                s += static_cast<char>(db.records[i].inCompanion ? 1 : 2);
                PutU16(s, db.records[i].key);
                PutU32(s, offsets[i]);
            }
        }
        // Lands exactly at recordsAt, provided that the bytes written above add up to the sizes
        // counted there.
        s += recordBytes[f];
    }
    return Files{out[0], out[1]};
}

// ---- text source ----

namespace {

// The two vectors run in parallel. The quoted flag lets the text "none" or "-" be told from the
// bare keyword.
struct Line {
    int number = 0;
    std::vector<std::string> words;  // quoted words keep their text without quotes
    std::vector<bool> quoted;
};

// Splits a line at blanks. A # outside quotes ends the line, even in the middle of a bare word,
// while one inside quotes is text. A line that is blank or only a comment gives no words. A quote
// opens a text only at the start of a word; later in a bare word it is an ordinary character.
Line Tokenise(int number, const std::string& text) {
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string word;
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash makes the next character literal, so \" puts a quote into the text
                // and \n gives a plain n.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                word += text[i++];
            }
            if (i >= text.size())
                throw SourceError("line " + std::to_string(number) + ": unclosed quote");
            ++i;
            line.words.push_back(word);
            line.quoted.push_back(true);
        } else {
            std::string word;
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' &&
                   text[i] != '#')
                word += text[i++];
            line.words.push_back(word);
            line.quoted.push_back(false);
        }
    }
    return line;
}

[[noreturn]] void Fail(const Line& l, const std::string& what) {
    throw SourceError("line " + std::to_string(l.number) + ": " + what);
}

long long Number(const Line& l, size_t i) {
    if (i >= l.words.size()) Fail(l, "a number is missing");
    const std::string& w = l.words[i];
    if (l.quoted[i]) Fail(l, "not a number: \"" + w + "\"");
    try {
        size_t used = 0;
        // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8.
        const long long v = std::stoll(w, &used, 0);
        // Catches trailing characters, as in 12x, where stoll stops after 2 characters without an
        // error.
        if (used != w.size() || w.empty() || w[0] == ' ') Fail(l, "not a number: " + w);
        return v;
    } catch (const std::logic_error&) {
        Fail(l, "not a number: " + w);
    }
}

// A number that must lie within [min, max] (the range of the field it fills).
long long Number(const Line& l, size_t i, long long min, long long max, const char* what) {
    const long long v = Number(l, i);
    if (v < min || v > max)
        Fail(l, std::string(what) + " " + l.words[i] + " is out of range (" + std::to_string(min) +
                    " to " + std::to_string(max) + ")");
    return v;
}

uint32_t U8(const Line& l, size_t i) {
    return static_cast<uint32_t>(Number(l, i, 0, 0xFF, "u8"));
}
uint32_t U16(const Line& l, size_t i) {
    return static_cast<uint32_t>(Number(l, i, 0, 0xFFFF, "u16"));
}
uint32_t U32(const Line& l, size_t i) {
    return static_cast<uint32_t>(Number(l, i, 0, 0xFFFFFFFFLL, "u32"));
}

// A size that a 16-bit length field of the file must hold.
size_t Fits16(const Line& l, size_t size, const char* what) {
    // Checked before the cast to 16 bits, where 65536 would turn into 0.
    if (size > 0xFFFF)
        Fail(l, std::string(what) + " of " + std::to_string(size) +
                    " bytes is longer than a record field holds (65535)");
    return size;
}

// Joins the words from index `from` on into bytes, so "01 ff02" gives three. Each word must hold
// whole bytes; no words at all give an empty string.
std::string Hex(const Line& l, size_t from) {
    std::string out;
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = from; i < l.words.size(); ++i) {
        const std::string& w = l.words[i];
        if (w.size() % 2) Fail(l, "odd hex digits: " + w);
        for (size_t k = 0; k < w.size(); k += 2) {
            const int high = digit(w[k]), low = digit(w[k + 1]);
            if (high < 0 || low < 0) Fail(l, "not hex: " + w);
            out += static_cast<char>(high << 4 | low);
        }
    }
    return out;
}

// Appends one source line to the open record. The first word names the field and the rest are its
// values; limits are checked before anything is cast, so a number too large for its field is
// reported instead of cut.
void Field(const Line& l, Body& body) {
    const std::string& f = l.words[0];
    if (f == "u8") {
        body.u8(U8(l, 1));
    } else if (f == "u16") {
        body.u16(U16(l, 1));
    } else if (f == "i16") {
        // Negative numbers are stored in two's complement: -1 becomes FF FF.
        body.i16(static_cast<int32_t>(Number(l, 1, -32768, 32767, "i16")));
    } else if (f == "u32") {
        body.u32(U32(l, 1));
    } else if (f == "str") {
        if (l.words.size() != 2) Fail(l, "str takes one text or none");
        // Only the bare word means no string, stored as length 0; the quoted "none" is written as
        // text.
        if (!l.quoted[1] && l.words[1] == "none") {
            body.noStr();
        } else {
            // One is added for the NUL that InlineText appends, so the longest text is 65534
            // bytes.
            Fits16(l, l.words[1].size() + 1, "a text");
            body.str(l.words[1]);
        }
    } else if (f == "strref") {
        body.strRef(static_cast<uint16_t>(U16(l, 1)), static_cast<uint16_t>(U16(l, 2)));
    } else if (f == "list" || f == "pairref" || f == "ref") {
        if (f == "list") {
            std::vector<uint16_t> v;
            for (size_t i = 1; i < l.words.size(); ++i)
                v.push_back(static_cast<uint16_t>(U16(l, i)));
            // The limit here is on the number of values, as the count is a u16 while the byte
            // length is a u32.
            Fits16(l, v.size(), "a list");
            body.list(v);
        } else {
            body.u16(U16(l, 1));
        }
    } else if (f == "value") {
        // The kind decides how the rest of the line is read and how wide the data is: one byte for
        // 1 and 8, two for 2 and 3, four for 4, 5, 7 and 10, a text for 6. Other kinds take their
        // data as hex.
        const auto kind = static_cast<uint8_t>(Number(l, 1, 0, 0xFF, "a value kind"));
        // A bare "-" gives a value of this kind with size 0, whatever the kind.
        if (l.words.size() == 3 && l.words[2] == "-" && !l.quoted[2]) {
            body.noValue(kind);
        } else if (kind == 1) {
            body.boolValue(Number(l, 2, 0, 1, "a yes-or-no value") != 0);
        } else if (kind == 2 || kind == 3) {
            body.u16Value(kind, static_cast<uint16_t>(U16(l, 2)));
        } else if (kind == 4 || kind == 5 || kind == 10) {
            body.u32Value(kind, U32(l, 2));
        } else if (kind == 8) {
            body.value(8, std::string(1, static_cast<char>(U8(l, 2))));
        } else if (kind == 6) {
            if (l.words.size() != 3) Fail(l, "a text value takes one text");
            Fits16(l, l.words[2].size() + 1, "a text value");
            body.textValue(l.words[2]);
        } else if (kind == 7) {
            if (l.words.size() != 3) Fail(l, "a float value takes one number");
            float v = 0;
            try {
                size_t used = 0;
                v = std::stof(l.words[2], &used);
                if (used != l.words[2].size()) Fail(l, "not a number: " + l.words[2]);
            } catch (const std::logic_error&) {
                Fail(l, "not a float number: " + l.words[2]);
            }
            std::string d(4, '\0');
            // Copies the float in the machine's own byte order; on a little-endian one 1.0 becomes
            // 00 00 80 3F.
            std::memcpy(d.data(), &v, 4);
            body.value(7, d);
        } else {
            const std::string data = Hex(l, 2);
            Fits16(l, data.size(), "a value");
            body.value(kind, data);
        }
    } else if (f == "strarray" || f == "strlist") {
        std::vector<std::string> bodies;
        for (size_t i = 1; i < l.words.size(); ++i) {
            Fits16(l, l.words[i].size() + 1, "a text");
            bodies.push_back(InlineText(l.words[i]));
        }
        Fits16(l, bodies.size(), "a text list");
        // A strarray puts all lengths first and then all texts; a strlist puts each length
        // directly before its text and starts with a total byte length.
        if (f == "strarray") {
            body.u16(static_cast<uint32_t>(bodies.size()));
            for (const std::string& b : bodies) body.u16(static_cast<uint32_t>(b.size()));
            for (const std::string& b : bodies) body.raw(b);
        } else {
            // Starts at 2 for the u16 count; the u32 itself is not counted. "A" and "BC" give 2 +
            // (2 + 2) + (2 + 3) = 11.
            size_t length = 2;
            for (const std::string& b : bodies) length += 2 + b.size();
            if (length > 0xFFFFFFFFu) Fail(l, "the text list is too long");
            body.u32(static_cast<uint32_t>(length)).u16(static_cast<uint32_t>(bodies.size()));
            for (const std::string& b : bodies) body.u16(static_cast<uint32_t>(b.size())).raw(b);
        }
    } else if (f == "bytes") {
        body.raw(Hex(l, 1));
    } else {
        Fail(l, "unknown field '" + f + "'");
    }
}

}  // namespace

// Reads the source line by line in one of two states. Outside a record a line is a statement;
// between "record" and "end" it is a field for Field, so a nested "record" fails as an unknown
// field. The "file" statement selects where names, version, level and entries go, starting with
// the .ddd. It does not affect records, which go to the .cdd only when marked so themselves.
Database ParseSource(std::string_view text) {
    Database db;
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    FileSpec* file = &db.ddd;
    // Points into db.records. That holds because a record is added only while none is open, so the
    // vector cannot grow under the pointer.
    RecordSpec* open = nullptr;
    int openedAt = 0;
    std::map<std::pair<uint16_t, uint16_t>, int> seen;  // type and key -> line
    Body body;
    size_t bodyLimit = 0;
    while (std::getline(in, raw)) {
        const Line l = Tokenise(++number, raw);
        if (l.words.empty()) continue;
        const std::string& w = l.words[0];
        if (open) {
            if (w == "end") {
                open->body = body.bytes();
                open = nullptr;
                // The body is shared by all records, so it must be emptied before the next one
                // begins.
                body = Body{};
            } else {
                Field(l, body);
                // Records are placed by 32-bit offsets; keep every file far below.
                if (body.bytes().size() > bodyLimit) Fail(l, "the record is too long");
            }
            continue;
        }
        if (w == "file") {
            if (l.words.size() != 2 || (l.words[1] != "ddd" && l.words[1] != "cdd"))
                Fail(l, "file takes ddd or cdd");
            file = l.words[1] == "ddd" ? &db.ddd : &db.cdd;
        } else if (w == "first" || w == "second" || w == "version") {
            if (l.words.size() != 2) Fail(l, w + " takes one text");
            (w == "first"    ? file->firstName
             : w == "second" ? file->secondName
                             : file->versionText) = l.words[1];
        } else if (w == "level") {
            if (l.words.size() != 2) Fail(l, "level takes one number");
            file->level = U32(l, 1);
        } else if (w == "entry") {
            // Key 0 is refused because Entries does not write it, and keys above 41 have no shape.
            const auto key = static_cast<uint16_t>(Number(l, 1, 1, 41, "entry"));
            const auto [count, size] = EntryShape(key);
            if (size == 0) {
                // Number has already failed a line without a key, so there are at least two words
                // and the range is valid.
                std::vector<std::string> texts(l.words.begin() + 2, l.words.end());
                for (const std::string& t : texts) Fits16(l, t.size() + 1, "an entry text");
                file->setEntryTexts(key, texts);
            } else {
                std::vector<uint32_t> values;
                for (size_t i = 2; i < l.words.size(); ++i) values.push_back(U32(l, i));
                file->setEntryNumbers(key, values);
            }
            // An entry with a fixed count of one has no count in the file, so none or several
            // elements could not be told from what follows.
            if (count == 1 && file->entries[key].size() != 1)
                Fail(l, "the entry holds one element");
        } else if (w == "record") {
            if (l.words.size() < 3 || l.words.size() > 4) Fail(l, "record TYPE KEY [cdd]");
            RecordSpec r;
            r.type = static_cast<uint16_t>(U16(l, 1));
            if (std::find(kTypeOrder.begin(), kTypeOrder.end(), r.type) == kTypeOrder.end())
                Fail(l, "unknown record type " + l.words[1] + " (types are 3 to 25)");
            r.key = static_cast<uint16_t>(U16(l, 2));
            if (l.words.size() == 4) {
                if (l.words[3] != "cdd") Fail(l, "record TYPE KEY [cdd]");
                r.inCompanion = true;
            }
            // The pair must be unique across both files; the same key under another type is fine.
            const auto [earlier, added] = seen.emplace(std::make_pair(r.type, r.key), l.number);
            if (!added)
                Fail(l, "record " + std::to_string(r.type) + " " + std::to_string(r.key) +
                            " is already defined on line " + std::to_string(earlier->second));
            db.records.push_back(r);
            open = &db.records.back();
            openedAt = l.number;
            bodyLimit = 0xFFFFFF;
        } else {
            Fail(l, "unknown statement '" + w + "'");
        }
    }
    // Reports the line where the record began, as the end of the text would not show which one was
    // left open.
    if (open)
        throw SourceError("line " + std::to_string(openedAt) +
                          ": the record begun here has no end");
    if (db.records.empty()) throw SourceError("the source defines no record");
    return db;
}

}  // namespace dddbuild
