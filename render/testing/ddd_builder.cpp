#include "render/testing/ddd_builder.h"

#include <array>
#include <cstring>
#include <sstream>

namespace dddbuild {

namespace {

void PutU16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& s, uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

constexpr std::array<uint16_t, 23> kTypeOrder = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12, 13,
                                                 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25};

}  // namespace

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
    u16(static_cast<uint32_t>(body.size()));
    bytes_ += body;
    return *this;
}
Body& Body::strRef(uint16_t dll, uint16_t id) {
    // One leading byte, then the 5-byte trailer: DLL number, string ID, 0.
    u16(6).u8(0xFF).u16(dll).u16(id).u8(0);
    return *this;
}
Body& Body::list(const std::vector<uint16_t>& values) {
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

std::string Header(const FileSpec& f) {
    std::string h(224, '\0');
    auto put = [&](size_t at, size_t width, const std::string& text) {
        std::memcpy(h.data() + at, text.data(), std::min(width, text.size()));
    };
    put(0, 64, f.firstName);
    put(64, 24, f.versionText);
    h[92] = static_cast<char>(f.level >> 24);
    h[93] = static_cast<char>(f.level >> 16);
    h[94] = static_cast<char>(f.level >> 8);
    h[95] = static_cast<char>(f.level);
    put(96, 64, f.secondName);
    return h;
}

std::string Entries(const FileSpec& f) {
    std::string area;
    for (uint16_t key = 1; key < 42; ++key) {
        const auto [count, size] = EntryShape(key);
        std::vector<std::string> elements;
        if (auto it = f.entries.find(key); it != f.entries.end()) elements = it->second;
        if (count == 1 && elements.empty()) elements.push_back(std::string(size, '\0'));
        if (count == 0) PutU16(area, static_cast<uint32_t>(elements.size()));
        for (const std::string& e : elements) {
            if (size == 0) {
                PutU16(area, static_cast<uint32_t>(e.size()));
                area += e;
            } else {
                std::string fixed = e;
                fixed.resize(static_cast<size_t>(size), '\0');
                area += fixed;
            }
        }
    }
    std::string out;
    PutU32(out, static_cast<uint32_t>(area.size()));
    return out + area;
}

}  // namespace

Files Build(const Database& db) {
    // The index sections (same in both files): one per type, in the
    // directory's order, listing every record of the type.
    std::map<uint16_t, std::vector<size_t>> byType;
    for (size_t i = 0; i < db.records.size(); ++i) byType[db.records[i].type].push_back(i);
    size_t indexBytes = 0;
    for (uint16_t t : kTypeOrder) indexBytes += 6 + 7 * byType[t].size();

    struct Layout {
        std::string head;  // header + entries
        size_t recordsAt = 0;
    };
    Layout layouts[2];
    const FileSpec* specs[2] = {&db.ddd, &db.cdd};
    for (int f = 0; f < 2; ++f) {
        layouts[f].head = Header(*specs[f]) + Entries(*specs[f]);
        layouts[f].recordsAt = layouts[f].head.size() + 6 + 7 * kTypeOrder.size() + indexBytes;
    }
    // Record placement.
    std::vector<uint32_t> offsets(db.records.size());
    std::string recordBytes[2];
    for (size_t i = 0; i < db.records.size(); ++i) {
        const RecordSpec& r = db.records[i];
        const int f = r.inCompanion ? 1 : 0;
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
        size_t section = s.size() + 7 * kTypeOrder.size();
        for (uint16_t t : kTypeOrder) {
            s += std::string(3, '\0');
            PutU32(s, static_cast<uint32_t>(section));
            section += 6 + 7 * byType[t].size();
        }
        for (uint16_t t : kTypeOrder) {
            s += std::string(4, '\0');
            PutU16(s, static_cast<uint32_t>(byType[t].size()));
            for (size_t i : byType[t]) {
                s += static_cast<char>(db.records[i].inCompanion ? 1 : 2);
                PutU16(s, db.records[i].key);
                PutU32(s, offsets[i]);
            }
        }
        s += recordBytes[f];
    }
    return Files{out[0], out[1]};
}

// ---- text source ----

namespace {

struct Line {
    int number = 0;
    std::vector<std::string> words;  // quoted words keep their text without quotes
    std::vector<bool> quoted;
};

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
    try {
        size_t used = 0;
        const long long v = std::stoll(w, &used, 0);
        if (used != w.size()) Fail(l, "not a number: " + w);
        return v;
    } catch (const std::logic_error&) {
        Fail(l, "not a number: " + w);
    }
}

std::string Hex(const Line& l, size_t from) {
    std::string out;
    for (size_t i = from; i < l.words.size(); ++i) {
        const std::string& w = l.words[i];
        if (w.size() % 2) Fail(l, "odd hex digits: " + w);
        for (size_t k = 0; k < w.size(); k += 2) {
            try {
                out += static_cast<char>(std::stoi(w.substr(k, 2), nullptr, 16));
            } catch (const std::logic_error&) {
                Fail(l, "not hex: " + w);
            }
        }
    }
    return out;
}

void Field(const Line& l, Body& body) {
    const std::string& f = l.words[0];
    if (f == "u8") {
        body.u8(static_cast<uint32_t>(Number(l, 1)));
    } else if (f == "u16") {
        body.u16(static_cast<uint32_t>(Number(l, 1)));
    } else if (f == "i16") {
        body.i16(static_cast<int32_t>(Number(l, 1)));
    } else if (f == "u32") {
        body.u32(static_cast<uint32_t>(Number(l, 1)));
    } else if (f == "str") {
        if (l.words.size() != 2) Fail(l, "str takes one text or none");
        if (!l.quoted[1] && l.words[1] == "none")
            body.noStr();
        else
            body.str(l.words[1]);
    } else if (f == "strref") {
        body.strRef(static_cast<uint16_t>(Number(l, 1)), static_cast<uint16_t>(Number(l, 2)));
    } else if (f == "list" || f == "pairref" || f == "ref") {
        if (f == "list") {
            std::vector<uint16_t> v;
            for (size_t i = 1; i < l.words.size(); ++i)
                v.push_back(static_cast<uint16_t>(Number(l, i)));
            body.list(v);
        } else {
            body.u16(static_cast<uint32_t>(Number(l, 1)));
        }
    } else if (f == "value") {
        const auto kind = static_cast<uint8_t>(Number(l, 1));
        if (l.words.size() == 3 && l.words[2] == "-" && !l.quoted[2]) {
            body.noValue(kind);
        } else if (kind == 1) {
            body.boolValue(Number(l, 2) != 0);
        } else if (kind == 2 || kind == 3) {
            body.u16Value(kind, static_cast<uint16_t>(Number(l, 2)));
        } else if (kind == 4 || kind == 5 || kind == 10) {
            body.u32Value(kind, static_cast<uint32_t>(Number(l, 2)));
        } else if (kind == 8) {
            body.value(8, std::string(1, static_cast<char>(Number(l, 2))));
        } else if (kind == 6) {
            if (l.words.size() != 3) Fail(l, "a text value takes one text");
            body.textValue(l.words[2]);
        } else if (kind == 7) {
            if (l.words.size() != 3) Fail(l, "a float value takes one number");
            const float v = std::stof(l.words[2]);
            std::string d(4, '\0');
            std::memcpy(d.data(), &v, 4);
            body.value(7, d);
        } else {
            body.value(kind, Hex(l, 2));
        }
    } else if (f == "strarray" || f == "strlist") {
        std::vector<std::string> bodies;
        for (size_t i = 1; i < l.words.size(); ++i) bodies.push_back(InlineText(l.words[i]));
        if (f == "strarray") {
            body.u16(static_cast<uint32_t>(bodies.size()));
            for (const std::string& b : bodies) body.u16(static_cast<uint32_t>(b.size()));
            for (const std::string& b : bodies) body.raw(b);
        } else {
            size_t length = 2;
            for (const std::string& b : bodies) length += 2 + b.size();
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

Database ParseSource(std::string_view text) {
    Database db;
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    FileSpec* file = &db.ddd;
    RecordSpec* open = nullptr;
    Body body;
    while (std::getline(in, raw)) {
        const Line l = Tokenise(++number, raw);
        if (l.words.empty()) continue;
        const std::string& w = l.words[0];
        if (open) {
            if (w == "end") {
                open->body = body.bytes();
                open = nullptr;
                body = Body{};
            } else {
                Field(l, body);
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
            file->level = static_cast<uint32_t>(Number(l, 1));
        } else if (w == "entry") {
            const auto key = static_cast<uint16_t>(Number(l, 1));
            if (key == 0 || key > 41) Fail(l, "entries are numbered 1-41");
            const auto [count, size] = EntryShape(key);
            if (size == 0) {
                std::vector<std::string> texts(l.words.begin() + 2, l.words.end());
                file->setEntryTexts(key, texts);
            } else {
                std::vector<uint32_t> values;
                for (size_t i = 2; i < l.words.size(); ++i)
                    values.push_back(static_cast<uint32_t>(Number(l, i)));
                file->setEntryNumbers(key, values);
            }
            if (count == 1 && file->entries[key].size() != 1)
                Fail(l, "the entry holds one element");
        } else if (w == "record") {
            if (l.words.size() < 3 || l.words.size() > 4) Fail(l, "record TYPE KEY [cdd]");
            RecordSpec r;
            r.type = static_cast<uint16_t>(Number(l, 1));
            r.key = static_cast<uint16_t>(Number(l, 2));
            if (l.words.size() == 4) {
                if (l.words[3] != "cdd") Fail(l, "record TYPE KEY [cdd]");
                r.inCompanion = true;
            }
            db.records.push_back(r);
            open = &db.records.back();
        } else {
            Fail(l, "unknown statement '" + w + "'");
        }
    }
    if (open) throw SourceError("record without end");
    return db;
}

}  // namespace dddbuild
