// The device database in memory: the open ".ddd"/".cdd" file pair, its string
// cache, and the records read out of it (one struct per record type, all
// sharing the DDD_RECORD head). Records are owned by the caller and freed
// with ddd_FreeRecord; their statuses are the 16-bit codes below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// Status codes of every database function.
constexpr uint16_t DDD_OK = 0;
constexpr uint16_t DDD_BAD = 1;        // bad argument, unknown kind, bad format, failed read
constexpr uint16_t DDD_NOT_FOUND = 2;  // key or position not found
constexpr uint16_t DDD_NO_MEMORY = 4;
constexpr uint16_t DDD_BAD_VERSION = 8;

// File selector of the ".ddd" file (any other selector means the ".cdd").
constexpr uint16_t DDD_SELECTOR_DDD = 2;
constexpr uint16_t DDD_SELECTOR_CDD = 1;

constexpr size_t DDD_HEADER_SIZE = 224;
constexpr size_t DDD_ENTRY_AREA = 224;  // the u32 length of the entries
constexpr uint16_t DDD_OWN_TYPE = 0xFFFF;

// Shared by a database's two files: resolution of string references.
struct DDD_STRING_CACHE {
    bool resolveReferences = true;  // cleared when the own string DLL cannot be loaded
    bool ownDllTried = false;
    HMODULE ownStringDll = nullptr;
    std::string scratch;  // reused for every string value
    ~DDD_STRING_CACHE();
};

struct DDD_FILE {
    const void* view = nullptr;  // non-null while open
    std::vector<uint8_t> bytes;  // the whole file
    uint32_t size = 0;
    uint32_t position = 0;
    uint16_t selector = 0;
    uint32_t version = 0;
    uint32_t level = 0;
    DDD_FILE* primary = nullptr;  // set in the ".cdd" record only
    std::shared_ptr<DDD_STRING_CACHE> strings;
    std::u16string fileName;
};

// A string value: byte size of the wide text with its terminator, and the
// text; absent when the stored length was 0.
struct DDD_STRING {
    uint16_t size = 0;
    bool present = false;
    std::u16string text;
    const char16_t* c_str() const { return present ? text.c_str() : nullptr; }
};

// Typed value: kinds 1 (32-bit boolean), 6 (wide text) and 10 (u32) are
// decoded; every other kind keeps its stored bytes. size 0: no value.
struct DDD_TYPED_VALUE {
    uint16_t kind = 0;
    uint16_t size = 0;
    std::vector<uint8_t> bytes;
    std::u16string text;
    const void* Data() const {
        if (size == 0) return nullptr;
        return kind == 6 ? static_cast<const void*>(text.c_str())
                         : static_cast<const void*>(bytes.data());
    }
};

struct DDD_PAIR {
    int16_t first = 0;
    int16_t second = 0;
};
// The two pairs of a type-17 record, copied into the records that reference it.
struct DDD_PAIR_BLOCK {
    DDD_PAIR a;
    DDD_PAIR b;
};

struct DDD_ELEMENT_517 {
    uint16_t a = 0;
    uint8_t b = 0;
    uint16_t c = 0;
    DDD_TYPED_VALUE value;
    bool hasValue = false;
};
struct DDD_ELEMENT_521 {
    DDD_ELEMENT_517 head;
    uint8_t extra = 0;
};
struct DDD_ELEMENT_518 {
    uint16_t a = 0, b = 0, c = 0;
};
using DDD_ELEMENT_526 = DDD_ELEMENT_518;

struct DDD_KEYED_VALUE {
    uint16_t key = 0;
    DDD_TYPED_VALUE value;
};

// Head of every record.
struct DDD_RECORD {
    uint16_t key = 0;
    uint16_t type = 0;
    uint16_t selector = 0;
    const DDD_FILE* file = nullptr;
    // Format level of the file the record was read from: the level-gated
    // accessors test it, so two open databases never see each other's level.
    uint32_t level = 0;
    virtual ~DDD_RECORD() = default;
};

struct DDD_HEADER_RECORD : DDD_RECORD {  // type 1
    std::u16string firstName, secondName;
    uint32_t version = 0;
    uint16_t major = 0, minor = 0, build = 0;
    uint32_t formatLevel = 0;
    std::u16string fileName;
};
struct DDD_TYPE2_RECORD : DDD_RECORD {};  // no reader makes one
struct DDD_ITEM_RECORD : DDD_RECORD {     // types 3, 4
    DDD_STRING name;
    uint8_t flags = 0;
    uint16_t defaultOption = 0;
    uint16_t word = 0;
    std::vector<uint16_t> options, list2, list3;
    uint16_t dataRef = 0;
    DDD_STRING name2;
};
struct DDD_LIST_RECORD : DDD_RECORD {  // types 5, 6
    DDD_STRING name;
    DDD_PAIR_BLOCK pairs;
    uint16_t word = 0;
    std::vector<uint16_t> entries, values;
    uint8_t byte = 0;
    DDD_STRING name2;
};
struct DDD_TYPE7_RECORD : DDD_RECORD {  // types 7, 8
    DDD_ELEMENT_517 head;
    uint16_t word = 0;
    DDD_STRING text;
    std::vector<DDD_ELEMENT_521> list1;
    std::vector<DDD_ELEMENT_517> list2;
};
struct DDD_TYPE9_RECORD : DDD_RECORD {
    std::vector<DDD_ELEMENT_521> list;
    DDD_ELEMENT_518 tail;
};
struct DDD_PAPER_RECORD : DDD_RECORD {  // type 10
    DDD_STRING name;
    uint8_t flags = 0;
    DDD_PAIR_BLOCK size;    // reference A
    DDD_PAIR_BLOCK bound;   // reference C
    DDD_PAIR_BLOCK margin;  // reference B
    uint16_t word1 = 0, word2 = 0;
    uint8_t extraByte = 0;
    DDD_PAIR_BLOCK extra;  // reference D
    uint16_t word3 = 0;
};
struct DDD_FONT_RECORD : DDD_RECORD {  // type 11
    DDD_STRING name, name2;
    std::vector<DDD_STRING> strings1, strings2;
    std::vector<uint8_t> data;  // only when read in full
    uint32_t dataSize = 0;
    uint16_t word = 0;
    std::vector<DDD_TYPED_VALUE> values;
};
struct DDD_TYPE12_RECORD : DDD_RECORD {
    uint8_t kind = 0;
    uint16_t word1 = 0, word2 = 0;
    std::vector<uint8_t> data;
};
struct DDD_OPTION_RECORD : DDD_RECORD {  // types 13, 14
    DDD_STRING name;
    uint16_t linkedType = 0;
    uint16_t linkedKey = 0;
    uint16_t word = 0;
    std::vector<uint16_t> list1, list2;
    DDD_TYPED_VALUE value;
    uint16_t dataRef = 0;
};
struct DDD_TYPE15_RECORD : DDD_RECORD {
    uint16_t word = 0;
    std::vector<DDD_ELEMENT_521> list;
    DDD_STRING text1, text2;
    uint16_t word2 = 0;
};
struct DDD_TYPE16_RECORD : DDD_RECORD {
    std::vector<DDD_ELEMENT_521> list;
    uint8_t b1 = 0, b2 = 0;
    std::vector<uint8_t> data;
};
struct DDD_PAIR_RECORD : DDD_RECORD {  // type 17
    DDD_PAIR_BLOCK pairs;
};
struct DDD_DATA_RECORD : DDD_RECORD {  // type 18
    std::vector<uint8_t> data;
};
struct DDD_TYPE19_RECORD : DDD_RECORD {
    DDD_STRING name;
    uint8_t flags = 0;
    DDD_STRING name2;
};
struct DDD_TABLE_RECORD : DDD_RECORD {  // type 20: the table stays in the file copy
    uint16_t word = 0;
    uint8_t flags = 0;
    uint16_t factorA = 0, factorB = 0;
    const uint8_t* table = nullptr;
    uint32_t tableSize = 0;
};
struct DDD_KEYED_LIST_RECORD : DDD_RECORD {  // types 21, 24
    DDD_STRING name;
    std::vector<DDD_KEYED_VALUE> entries;
};
struct DDD_TYPE22_RECORD : DDD_RECORD {
    uint16_t w1 = 0, w2 = 0;
    uint8_t kind = 0;
    uint16_t size = 0;
    uint8_t b = 0;
    uint16_t w3 = 0, w4 = 0;
    std::vector<DDD_STRING> strings;
    std::vector<DDD_TYPED_VALUE> values;
};
struct DDD_TYPE23_RECORD : DDD_RECORD {
    std::vector<DDD_ELEMENT_521> list;
    std::vector<DDD_ELEMENT_526> list2;
};
struct DDD_TYPE25_RECORD : DDD_RECORD {
    DDD_STRING name, name2;
};
// Blocks handed out by the queries, freed with ddd_FreeRecord as well.
struct DDD_517_RECORD : DDD_RECORD {
    DDD_ELEMENT_517 element;
};
struct DDD_DATA_BLOCK : DDD_RECORD {  // type 522
    uint16_t size = 0;
    std::vector<uint8_t> bytes;
};
struct DDD_ITEM_DESCRIPTION : DDD_RECORD {  // type 523
    std::u16string name;
    bool hasName = false;
    std::vector<uint8_t> value;
    uint16_t valueKind = 0;
    std::unique_ptr<DDD_DATA_BLOCK> data;
};
