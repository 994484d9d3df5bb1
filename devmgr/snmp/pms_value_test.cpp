/*
 * Checks the SNMP value kinds, the object identifier and the octet buffer through their public
 * interfaces. Many tests walk a table: a row makes a fresh value, applies an operation and
 * compares the return code as well as the content left afterwards, so refused input is checked for
 * its result too. text_of turns a failed conversion into text, which lets kinds without a text
 * form share a table with the others. Results handed out as raw pointers go into owning aliases
 * that end them with their own release or destroy.
 */
#include "devmgr/snmp/pms_value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devmgr/snmp/pms_status.h"

namespace {

// IPmsValue has a protected destructor, so the default deleter of unique_ptr would not compile for
// it. An IPmsOid pointer converts to IPmsValue and takes the first overload. Neither overload
// tests for null, because unique_ptr does not call its deleter on an empty pointer.
struct ValueRelease {
    void operator()(IPmsValue* value) const { value->release(); }
    void operator()(IPmsOctets* octets) const { octets->destroy(); }
};
using Value = std::unique_ptr<IPmsValue, ValueRelease>;
using Oid = std::unique_ptr<IPmsOid, ValueRelease>;
using Octets = std::unique_ptr<IPmsOctets, ValueRelease>;

// Drops the error code, so a refused kind shows up only as an empty pointer. Pass a known kind
// wherever the result is used without a check.
Value make(int kind) {
    return Value(pms_create_value(kind, nullptr));
}
// Ignores the result of from_string. Validity depends on this: it needs an object back for a text
// such as 01.3 to ask is_valid, where pms_create_oid_from_string would answer null.
Oid make_oid(const char* text) {
    Oid oid(pms_create_oid(nullptr));
    oid->from_string(text);
    return oid;
}

// Writes a failure as its code in angle brackets, so -5 becomes <-5> and can stand in the text
// column of a table. The buffer is read only after the code is known to be PMS_OK, since to_string
// gives null on failure.
std::string text_of(const IPmsValue* value) {
    int err = 0;
    Octets text(value->to_string(&err));
    if (err == PMS_OK) return std::string(pms_view(text.get()));
    std::string failure(1, '<');
    failure.append(std::to_string(err));
    failure.push_back('>');
    return failure;
}

struct TextCase {
    int kind;
    const char* input;
    int rc;
    const char* text;  // the text form afterwards
};

// Pairs of rows sit on either side of a limit: 4294967295 fits a Counter32 and 4294967296 does
// not. The parsers differ in strictness: INTEGER accepts " 42x" as 42, while Counter64 refuses
// "12a" yet reads an empty text as 0. The UDP port is decimal, so 65536 is too large; the IPX
// socket is hexadecimal, so 10000 is the first value beyond 16 bits. IPv6 needs all eight groups,
// and hex digits come back in lower case.
TEST(PmsValueText, ParsesAndWritesTheTextForms) {
    const TextCase cases[] = {
        {PMS_INTEGER, "-129", PMS_OK, "-129"},
        {PMS_INTEGER, " 42x", PMS_OK, "42"},  // as atol
        {PMS_INTEGER, "abc", PMS_OK, "0"},
        {PMS_INTEGER, "-2147483648", PMS_OK, "-2147483648"},
        {PMS_INTEGER, "2147483648", PMS_E_ARG, "0"},  // out of range is refused
        {PMS_INTEGER, nullptr, PMS_E_ARG, "0"},
        {PMS_COUNTER32, "4294967295", PMS_OK, "4294967295"},
        {PMS_COUNTER32, "4294967296", PMS_E_ARG, "0"},
        {PMS_GAUGE32, "-1", PMS_E_ARG, "0"},
        {PMS_TIME_TICKS, "360000", PMS_OK, "360000"},
        {PMS_COUNTER64, "4294967296", PMS_OK, "4294967296"},
        {PMS_COUNTER64, "18446744073709551615", PMS_OK, "18446744073709551615"},
        {PMS_COUNTER64, "18446744073709551616", PMS_E_ARG, "0"},
        {PMS_COUNTER64, "12a", PMS_E_ARG, "0"},
        {PMS_COUNTER64, "", PMS_OK, "0"},
        {PMS_OCTET_STRING, "AB", PMS_OK, "AB"},
        {PMS_OCTET_STRING, nullptr, PMS_E_ARG, ""},
        {PMS_OPAQUE, "xyz", PMS_OK, "xyz"},
        {PMS_OBJECT_ID, "1.3.6.1", PMS_OK, "1.3.6.1"},
        {PMS_OBJECT_ID, nullptr, PMS_E_ARG, ""},
        {PMS_IP_ADDRESS, "192.168.1.10", PMS_OK, "192.168.1.10"},
        {PMS_IP_ADDRESS, "192.168.1.300", PMS_E_ARG, "0.0.0.0"},
        {PMS_IP_ADDRESS, "255.255.255.255", PMS_OK, "255.255.255.255"},  // each at its limit
        {PMS_IP_ADDRESS, "255.255.255.256", PMS_E_ARG, "0.0.0.0"},
        {PMS_IP_ADDRESS, "1.2.3", PMS_E_ARG, "0.0.0.0"},
        {PMS_IP_ADDRESS, "1.2.3.4.5", PMS_E_ARG, "0.0.0.0"},
        {PMS_IP_ADDRESS, "1.2.3.4 ", PMS_E_ARG, "0.0.0.0"},
        {PMS_IPV6_ADDRESS, "FE80:0:0:0:1:2:3:abcd", PMS_OK, "fe80:0:0:0:1:2:3:abcd"},
        {PMS_IPV6_ADDRESS, "fe80::1", PMS_E_ARG, "0:0:0:0:0:0:0:0"},
        {PMS_IPV6_ADDRESS, "1:2:3:4:5:6:7:10000", PMS_E_ARG, "0:0:0:0:0:0:0:0"},
        {PMS_UDP_ADDRESS, "10.0.0.1/161", PMS_OK, "10.0.0.1/161"},
        {PMS_UDP_ADDRESS, "10.0.0.1/65536", PMS_E_ARG, "0.0.0.0/0"},
        {PMS_UDP_ADDRESS, "10.0.0.1/65535", PMS_OK, "10.0.0.1/65535"},
        {PMS_UDP_ADDRESS, "10.0.0.1", PMS_E_ARG, "0.0.0.0/0"},
        {PMS_IPX_ADDRESS, "0000000a:0123456789AB/4000", PMS_OK, "0000000a:0123456789ab/4000"},
        {PMS_IPX_ADDRESS, "0000000a:0123456789ab", PMS_E_ARG, "00000000:000000000000/0"},
        {PMS_IPX_ADDRESS, "0000000a:0123456789ab/10000", PMS_E_ARG, "00000000:000000000000/0"},
        {PMS_NULL, "x", PMS_E_NOT_AVAILABLE, "<-5>"},
        {PMS_NO_SUCH_OBJECT, "x", PMS_E_NOT_AVAILABLE, "<-5>"},
    };
    for (const TextCase& c : cases) {
        // The null check is needed because appending a null char pointer to a std::string is
        // undefined, and some rows pass null as input.
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.input ? c.input : "null"));
        Value value = make(c.kind);
        EXPECT_EQ(value->from_string(c.input), c.rc);
        EXPECT_EQ(text_of(value.get()), c.text);
    }
}

struct DataCase {
    int kind;
    int size;
    int rc;
};

// Address kinds accept one length only: 4 bytes for IP, 16 for IPv6, 6 for UDP (address and port)
// and 12 for IPX. The two string kinds take a varying length, zero included for OCTET STRING.
// Numeric kinds have no raw form and answer PMS_E_NOT_AVAILABLE even when the size would match
// their width.
TEST(PmsValueData, FixedSizeKindsTakeExactlyTheirSize) {
    const DataCase cases[] = {
        {PMS_IP_ADDRESS, 4, PMS_OK},
        {PMS_IP_ADDRESS, 5, PMS_E_ARG},
        {PMS_IPV6_ADDRESS, 16, PMS_OK},
        {PMS_IPV6_ADDRESS, 15, PMS_E_ARG},
        {PMS_UDP_ADDRESS, 6, PMS_OK},
        {PMS_UDP_ADDRESS, 4, PMS_E_ARG},
        {PMS_IPX_ADDRESS, 12, PMS_OK},
        {PMS_IPX_ADDRESS, 13, PMS_E_ARG},
        {PMS_OCTET_STRING, 0, PMS_OK},
        {PMS_OCTET_STRING, 300, PMS_OK},
        {PMS_OPAQUE, 7, PMS_OK},
        {PMS_INTEGER, 4, PMS_E_NOT_AVAILABLE},
        {PMS_COUNTER64, 8, PMS_E_NOT_AVAILABLE},
        {PMS_NULL, 0, PMS_E_NOT_AVAILABLE},
    };
    // Must be at least as long as the largest size in the table. The cast wraps at 256, so byte
    // 256 is 0 again and byte 299 is 43.
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    for (const DataCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.size));
        Value value = make(c.kind);
        EXPECT_EQ(value->set_data(bytes.data(), c.size), c.rc);
        if (c.rc == PMS_OK) {
            // Starts at -1 so that the row of size 0 passes only if get_data really writes the
            // length.
            int length = -1;
            const uint8_t* data = value->get_data(&length, nullptr);
            ASSERT_EQ(length, c.size);
            // The pointer is not looked at for size 0, where there is no byte to compare.
            EXPECT_TRUE(c.size == 0 || std::equal(data, data + c.size, bytes.begin()));
            EXPECT_EQ(value->count(), c.size);
        }
    }
    Value value = make(PMS_OCTET_STRING);
    // Null bytes are refused only together with a positive length; the shared argument check lets
    // null with length 0 through.
    EXPECT_EQ(value->set_data(nullptr, 3), PMS_E_ARG);
    EXPECT_EQ(value->set_data(bytes.data(), -1), PMS_E_ARG);
    int err = 0;
    // Without a place for the length, the call is an argument error even for a kind that does have
    // raw data.
    EXPECT_EQ(value->get_data(nullptr, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
}

// Follows the bytes a, 0, b along two routes: to_data and set_data carry the length and keep all
// three, while from_string reads the buffer as a C string and ends at the zero.
TEST(PmsValueData, BinaryOctetsTravelThroughRawDataNotText) {
    Value value = make(PMS_OCTET_STRING);
    const uint8_t bytes[] = {'a', 0, 'b'};
    ASSERT_EQ(value->set_data(bytes, 3), PMS_OK);
    EXPECT_EQ(text_of(value.get()), std::string("a\0b", 3));  // to_string copies every byte
    // A bare nullptr would fit both to_data overloads, the one taking an error pointer and the one
    // taking a buffer; the cast selects the first.
    Octets data(value->to_data(static_cast<int*>(nullptr)));
    Value copy = make(PMS_OCTET_STRING);
    ASSERT_EQ(copy->set_data(data.get()), PMS_OK);
    EXPECT_TRUE(copy->equals(value.get()));
    ASSERT_EQ(copy->from_string(data.get()), PMS_OK);  // text stops at the zero byte
    EXPECT_EQ(text_of(copy.get()), "a");
}

// 4294967296 is 2^32, so the upper half of the Counter64 reads 1 and the lower half 0. set_uint32
// replaces the whole number: after storing 7 the upper half is 0, not the earlier 1.
TEST(PmsValueNumbers, AccessorsOfTheNumericKinds) {
    Value counter = make(PMS_COUNTER64);
    ASSERT_EQ(counter->from_string("4294967296"), PMS_OK);
    EXPECT_EQ(counter->get_high(nullptr), 1u);
    EXPECT_EQ(counter->get_low(nullptr), 0u);
    ASSERT_EQ(counter->set_uint32(7), PMS_OK);
    EXPECT_EQ(counter->get_high(nullptr), 0u);
    EXPECT_EQ(text_of(counter.get()), "7");

    Value ip = make(PMS_IP_ADDRESS);
    ASSERT_EQ(ip->set_uint32(0x0A000001), PMS_OK);
    EXPECT_EQ(text_of(ip.get()), "10.0.0.1");
    EXPECT_EQ(ip->get_uint32(nullptr), 0x0A000001u);

    Value udp = make(PMS_UDP_ADDRESS);
    ASSERT_EQ(udp->from_string("10.0.0.1/161"), PMS_OK);
    EXPECT_EQ(udp->get_uint16(nullptr), 161);
    // Changes the port alone; the address parsed before stays.
    ASSERT_EQ(udp->set_uint16(16161), PMS_OK);
    EXPECT_EQ(text_of(udp.get()), "10.0.0.1/16161");

    Value integer = make(PMS_INTEGER);
    int err = 0;
    // 0xFFFFFFFF and 0xFFFF are also possible numbers, so only the error code tells a refused
    // getter from a real value.
    EXPECT_EQ(integer->get_uint32(&err), 0xFFFFFFFFu);
    EXPECT_EQ(err, PMS_E_NOT_AVAILABLE);
    EXPECT_EQ(integer->get_uint16(&err), 0xFFFF);
    EXPECT_EQ(integer->set_uint32(1), PMS_E_NOT_AVAILABLE);
    EXPECT_EQ(integer->set_high(1), PMS_E_NOT_AVAILABLE);
}

// The factories give null instead of a half-set value and pass on the code of the step that
// failed: an unknown kind is PMS_E_ARG, but a Counter32 made from a signed number is
// PMS_E_NOT_AVAILABLE. 71 is 0x47, the gap between Counter64 and the IPv6 kind.
TEST(PmsValueFactories, RefuseUnknownKindsAndFailedConversions) {
    int err = 0;
    EXPECT_EQ(pms_create_value(71, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
    EXPECT_EQ(pms_create_value_from_data(5, PMS_COUNTER32, &err), nullptr);
    EXPECT_EQ(err, PMS_E_NOT_AVAILABLE);
    Value integer(pms_create_value_from_data(-7, PMS_INTEGER, &err));
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(integer->get_int32(nullptr), -7);
    EXPECT_EQ(pms_create_value_from_string(nullptr, PMS_INTEGER, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
    EXPECT_EQ(pms_create_value_from_string("1..2", PMS_OBJECT_ID, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
    EXPECT_EQ(pms_create_oid_from_string("01.3", &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
    Oid oid(pms_create_oid_from_string("1.3.6", &err));
    ASSERT_NE(oid, nullptr);
    EXPECT_EQ(oid->count(), 3);
}

// Every kind: clone, assign, equals, clear and the text round trip.
TEST(PmsValueRoundTrip, EveryKindClonesAssignsAndComparesByContent) {
    // A text here must differ from the default of its kind, since the loop expects a cleared value
    // to be unequal to the sample. "0" for a Counter32 would break that.
    struct Sample {
        int kind;
        const char* text;  // null: no text form
    } samples[] = {
        {PMS_INTEGER, "-5"},
        {PMS_OCTET_STRING, "text"},
        {PMS_NULL, nullptr},
        {PMS_OBJECT_ID, "1.3.6.1"},
        {PMS_IP_ADDRESS, "10.1.2.3"},
        {PMS_COUNTER32, "9"},
        {PMS_GAUGE32, "10"},
        {PMS_TIME_TICKS, "11"},
        {PMS_OPAQUE, "op"},
        {PMS_COUNTER64, "123456789012"},
        {PMS_IPV6_ADDRESS, "1:2:3:4:5:6:7:8"},
        {PMS_NO_SUCH_OBJECT, nullptr},
        {PMS_NO_SUCH_INSTANCE, nullptr},
        {PMS_END_OF_MIB_VIEW, nullptr},
        {PMS_UDP_ADDRESS, "1.2.3.4/5"},
        {PMS_IPX_ADDRESS, "00000001:000000000002/3"},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.kind);
        Value value = make(s.kind);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->get_kind(), s.kind);
        if (s.text != nullptr) {
            ASSERT_EQ(value->from_string(s.text), PMS_OK);
            EXPECT_EQ(text_of(value.get()), s.text);
        }

        Value copy(value->clone(nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->equals(value.get()));
        Value other = make(s.kind);
        ASSERT_EQ(other->assign(value.get()), PMS_OK);
        EXPECT_TRUE(other->equals(value.get()));
        if (s.text != nullptr) {
            // Parses the text the value wrote, not the sample, so writer and parser have to agree
            // with each other.
            Value parsed(
                pms_create_value_from_string(text_of(value.get()).c_str(), s.kind, nullptr));
            ASSERT_NE(parsed, nullptr);
            EXPECT_TRUE(parsed->equals(value.get()));
            other->clear();
            EXPECT_FALSE(other->equals(value.get()));
        }
        // The foreign value must be of another kind, hence Gauge32 when the sample itself is an
        // INTEGER. Assignment does not convert between kinds, even between numeric ones.
        Value foreign = make(s.kind == PMS_INTEGER ? PMS_GAUGE32 : PMS_INTEGER);
        EXPECT_FALSE(value->equals(foreign.get()));
        EXPECT_EQ(value->assign(foreign.get()), PMS_E_ARG);
        EXPECT_EQ(value->assign(nullptr), PMS_E_ARG);
    }
}

// An id is 0xF0000000 plus the kind, so 0xFF02 becomes 0xF000FF02. A kind also answers for the one
// it is built on, but not the reverse: Counter32 answers 0xF0000042, while Gauge32 refuses
// 0xF0000041.
TEST(PmsValueInterfaces, QueryInterfaceAnswersTheKindAndItsBase) {
    struct Case {
        int kind;
        uint32_t id;
        bool answered;
    } cases[] = {
        {PMS_INTEGER, PMS_IID_BASE, true},
        {PMS_INTEGER, PMS_IID_VALUE, true},
        {PMS_INTEGER, 0xF0000002, true},
        {PMS_INTEGER, 0xF0000004, false},
        {PMS_IP_ADDRESS, 0xF0000040, true},
        {PMS_IP_ADDRESS, 0xF0000004, true},  // built on OCTET STRING
        {PMS_UDP_ADDRESS, 0xF000FF02, true},
        {PMS_IPX_ADDRESS, 0xF000FF03, true},
        {PMS_COUNTER32, 0xF0000042, true},  // built on Gauge32
        {PMS_TIME_TICKS, 0xF0000043, true},
        {PMS_GAUGE32, 0xF0000041, false},
        {PMS_NO_SUCH_OBJECT, PMS_IID_EXCEPTION, true},
        {PMS_NULL, PMS_IID_EXCEPTION, false},
        {PMS_OBJECT_ID, 6, true},
        {PMS_OBJECT_ID, 0xF0000006, true},
        {PMS_OCTET_STRING, 6, false},
        {PMS_COUNTER64, 0x12345678, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.id));
        Value value = make(c.kind);
        // Begins as a non-null dummy, so a refusal passes only if query_interface sets the pointer
        // to null itself.
        void* out = reinterpret_cast<void*>(1);
        value->query_interface(c.id, &out);
        EXPECT_EQ(out != nullptr, c.answered);
    }
    Value oid = make(PMS_OBJECT_ID);
    EXPECT_EQ(oid->as_oid(), static_cast<IPmsOid*>(static_cast<void*>(oid->as_oid())));
    EXPECT_NE(oid->as_oid(), nullptr);
    EXPECT_EQ(make(PMS_INTEGER)->as_oid(), nullptr);
}

// oid is the index form of value, and length its number of sub-identifiers, including any length
// or type number in front.
struct IndexCase {
    int kind;
    const char* value;
    bool implied;
    const char* oid;
    int length;
};

// Without implied, strings, OIDs and addresses carry their length in front: "AB" is 2.65.66, or
// 65.66 when implied. UDP and IPX put a type number, 1 or 5, before that, and implied drops only
// the length. Numbers are split into bytes, high byte first: port 161 ends in 0.161, and
// hexadecimal socket 451 in 4.81. A negative INTEGER is written as unsigned, so -1 becomes
// 4294967295.
TEST(PmsValueIndex, AppendsTheIndexForm) {
    const IndexCase cases[] = {
        {PMS_OCTET_STRING, "AB", false, "2.65.66", 3},
        {PMS_OCTET_STRING, "AB", true, "65.66", 2},
        {PMS_OCTET_STRING, "", false, "0", 1},
        {PMS_IP_ADDRESS, "10.0.0.1", false, "4.10.0.0.1", 5},
        {PMS_IP_ADDRESS, "10.0.0.1", true, "10.0.0.1", 4},
        {PMS_INTEGER, "-1", false, "4294967295", 1},
        {PMS_GAUGE32, "7", true, "7", 1},
        {PMS_OBJECT_ID, "1.3.6", false, "3.1.3.6", 4},
        {PMS_OBJECT_ID, "1.3.6", true, "1.3.6", 3},
        {PMS_UDP_ADDRESS, "10.0.0.1/161", false, "1.6.10.0.0.1.0.161", 8},
        {PMS_UDP_ADDRESS, "10.0.0.1/161", true, "1.10.0.0.1.0.161", 7},
        {PMS_IPX_ADDRESS, "00000001:000000000002/451", false, "5.12.0.0.0.1.0.0.0.0.0.2.4.81", 14},
        {PMS_IPV6_ADDRESS, "fe80:0:0:0:0:0:0:1", true, "254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1", 16},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.value);
        Value value(pms_create_value_from_string(c.value, c.kind, nullptr));
        ASSERT_NE(value, nullptr);
        Oid oid(pms_create_oid(nullptr));
        // append_to_oid adds to what is there, so the target has to start empty for its text to be
        // the index form alone.
        ASSERT_EQ(value->append_to_oid(oid.get(), c.implied), PMS_OK);
        EXPECT_STREQ(oid->text(), c.oid);
        EXPECT_EQ(value->index_length(c.implied), c.length);
        EXPECT_EQ(oid->count(), c.length);

        // And back: the value read from its own index form is the same value.
        Value back = make(c.kind);
        // An explicit length in the index makes a count needless, hence -1. The implied form has
        // none, so the number of sub-identifiers is passed in.
        ASSERT_EQ(back->from_oid(oid.get(), c.implied, c.implied ? c.length : -1), PMS_OK);
        EXPECT_TRUE(back->equals(value.get()));
    }
    Value null = make(PMS_NULL);
    Oid oid(pms_create_oid(nullptr));
    EXPECT_EQ(null->append_to_oid(oid.get(), false), PMS_E_NOT_AVAILABLE);
    // A length of 1 does not mean the kind can be read from an index: Counter64 reports it and
    // still refuses from_oid.
    EXPECT_EQ(make(PMS_COUNTER64)->index_length(false), 1);
    EXPECT_EQ(make(PMS_COUNTER64)->from_oid(oid.get(), false, -1), PMS_E_NOT_AVAILABLE);
}

struct FromOidCase {
    int kind;
    const char* oid;
    bool implied;
    int count;
    int rc;
    const char* text;
};

TEST(PmsValueIndex, ReadsIndexesAndRefusesOnesThatDoNotFit) {
    const FromOidCase cases[] = {
        {PMS_IP_ADDRESS, "4.10.0.0.1", false, -1, PMS_OK, "10.0.0.1"},
        {PMS_IP_ADDRESS, "5.10.0.0.1.2", false, -1, PMS_E_INDEX, "0.0.0.0"},
        {PMS_IP_ADDRESS, "4.10.0.0", false, -1, PMS_E_INDEX, "0.0.0.0"},  // too short
        {PMS_IP_ADDRESS, "4.10.0.0.256", false, -1, PMS_E_INDEX, "0.0.0.0"},
        {PMS_IP_ADDRESS, "10.0.0.1.9", true, -1, PMS_OK, "10.0.0.1"},
        {PMS_OCTET_STRING, "2.65.66.67", false, -1, PMS_OK, "AB"},
        {PMS_OCTET_STRING, "3.65.66", false, -1, PMS_E_INDEX, ""},  // length past the end
        {PMS_OCTET_STRING, "2.65.300", false, -1, PMS_E_INDEX, ""},
        {PMS_OCTET_STRING, "65.66", true, 1, PMS_OK, "A"},
        {PMS_OCTET_STRING, "65.66", true, -1, PMS_OK, "AB"},
        {PMS_OCTET_STRING, "65.66", true, 9, PMS_OK, "AB"},
        {PMS_OBJECT_ID, "2.1.3.9", false, -1, PMS_OK, "1.3"},
        {PMS_OBJECT_ID, "5.1.3", false, -1, PMS_E_INDEX, ""},
        {PMS_OBJECT_ID, "1.3.9", true, 2, PMS_OK, "1.3"},
        {PMS_UDP_ADDRESS, "1.6.10.0.0.1.0.161", false, -1, PMS_OK, "10.0.0.1/161"},
        {PMS_UDP_ADDRESS, "2.6.10.0.0.1.0.161", false, -1, PMS_E_INDEX, "0.0.0.0/0"},
        {PMS_UDP_ADDRESS, "1.7.10.0.0.1.0.161", false, -1, PMS_E_INDEX, "0.0.0.0/0"},
        {PMS_IPX_ADDRESS, "5.0.0.0.1.0.0.0.0.0.2.1.195", true, -1, PMS_OK,
         "00000001:000000000002/1c3"},
        {PMS_INTEGER, "7.1", false, -1, PMS_OK, "7"},
        {PMS_INTEGER, "", false, -1, PMS_E_INDEX, "0"},
        {PMS_TIME_TICKS, "4294967295", false, -1, PMS_OK, "4294967295"},
    };
    for (const FromOidCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.oid);
        Value value = make(c.kind);
        Oid oid = make_oid(c.oid);
        EXPECT_EQ(value->from_oid(oid.get(), c.implied, c.count), c.rc);
        EXPECT_EQ(text_of(value.get()), c.text);
        // Reading does not consume the index; pop_value is the operation that removes what it
        // read.
        EXPECT_STREQ(oid->text(), c.oid);  // from_oid leaves the OID as it was
    }
}

// The empty OID counts as valid. A leading zero is refused, but a component that is just 0, or
// ends in 0 as in 10.30, is fine.
TEST(PmsOid, Validity) {
    const std::pair<const char*, bool> cases[] = {
        {"1.3.6.1", true}, {"0.0", true},   {"", true},     {"01.3", false}, {".1", false},
        {"1.", false},     {"1..2", false}, {"1.a", false}, {"1.-2", false}, {"10.30", true},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(make_oid(text)->is_valid(), valid);
    }
}

// The result is seen from self. Lying under another OID needs a component boundary: 1.3.61 begins
// with the characters of 1.3.6 but only sorts after it. An empty OID sorts before a text and does
// not count as its parent.
TEST(PmsOid, ComparesCharacterByCharacter) {
    const struct {
        const char* self;
        const char* other;
        int result;
    } cases[] = {
        {"1.3.6", "1.3.6.1", PMS_OID_TEXT_UNDER},
        {"1.3.6.1", "1.3.6", PMS_OID_THIS_UNDER},
        {"1.3.7", "1.3.6", PMS_OID_AFTER},
        {"1.3.6", "1.3.6", PMS_OID_EQUAL},
        {"1.3.10", "1.3.9", PMS_OID_BEFORE},
        {"1.3.6", "1.3.61", PMS_OID_BEFORE},
        {"", "1", PMS_OID_BEFORE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.self) + " vs " + c.other);
        // Starts as a failure code, so the check below passes only if compare writes PMS_OK.
        int err = -1;
        EXPECT_EQ(make_oid(c.self)->compare(c.other, &err), c.result);
        EXPECT_EQ(err, PMS_OK);
        EXPECT_EQ(make_oid(c.self)->compare(make_oid(c.other).get(), &err), c.result);
    }
    int err = 0;
    // The failure result is -1 because 0 already means PMS_OID_EQUAL.
    EXPECT_EQ(make_oid("1")->compare(static_cast<const char*>(nullptr), &err), -1);
    EXPECT_EQ(err, PMS_E_ARG);
}

// A prefix must end at a component boundary: 5 is not stripped from 50. The dot after the prefix
// goes with it, an exact match leaves an empty OID, and a refusal leaves the text unchanged.
TEST(PmsOid, StripsPrefixes) {
    const struct {
        const char* self;
        const char* prefix;
        int rc;
        const char* rest;
    } cases[] = {
        {"1.3.6.1.2.1.25.3.2.1.5.1", "1.3.6.1.2.1.25.3.2.1.5", PMS_OK, "1"},
        {"1.3.6.1.2.1.25.3.2.1.50", "1.3.6.1.2.1.25.3.2.1.5", PMS_E_ARG, "1.3.6.1.2.1.25.3.2.1.50"},
        {"1.3.6", "1.3.6", PMS_OK, ""},
        {"1.3", "1.3.6", PMS_E_ARG, "1.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.self);
        Oid oid = make_oid(c.self);
        EXPECT_EQ(oid->strip_prefix(c.prefix), c.rc);
        EXPECT_STREQ(oid->text(), c.rest);
        EXPECT_EQ(oid->count(), c.rest[0] == '\0' ? 0 : oid->count());
    }
    EXPECT_EQ(make_oid("1.3")->strip_prefix(static_cast<const char*>(nullptr)), PMS_E_ARG);
}

// An empty OID and an index past the end have separate codes. 4294967295 is a legal component, so
// the returned number alone does not show a failure. get_uint32 reads the first component.
TEST(PmsOid, ComponentAccess) {
    int err = 0;
    EXPECT_EQ(make_oid("")->get_element(0, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, PMS_E_EMPTY);
    EXPECT_EQ(make_oid("1.3")->get_element(5, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, PMS_E_PAST_END);
    EXPECT_EQ(make_oid("1.3.4294967295")->get_element(2, &err), 4294967295u);
    EXPECT_EQ(make_oid("7.3")->get_uint32(&err), 7u);
    EXPECT_EQ(make_oid("")->count(), 0);
    EXPECT_EQ(make_oid("1.3.6.1")->count(), 4);
}

// Appending to an empty OID adds no leading dot, and appending an empty text adds no trailing one.
// The count is checked after edits because it has to follow the text.
TEST(PmsOid, EditsKeepTheCountRight) {
    Oid oid(pms_create_oid(nullptr));
    ASSERT_EQ(oid->append_text("1.3"), PMS_OK);
    ASSERT_EQ(oid->append_sub_id(6), PMS_OK);
    ASSERT_EQ(oid->append_oid(make_oid("1.2").get()), PMS_OK);
    ASSERT_EQ(oid->append_text(""), PMS_OK);
    EXPECT_STREQ(oid->text(), "1.3.6.1.2");
    EXPECT_EQ(oid->count(), 5);

    // Positions start at 0: from 1.3.6.1.2 this removes the 3 and the 6. With three components
    // left, a start of 3 is already outside and is refused.
    EXPECT_EQ(oid->erase(1, 2), PMS_OK);
    EXPECT_STREQ(oid->text(), "1.1.2");
    EXPECT_EQ(oid->count(), 3);
    EXPECT_EQ(oid->erase(3, 1), PMS_E_ARG);
    EXPECT_EQ(oid->erase(1, 0xFFFFFFFF), PMS_OK);
    EXPECT_STREQ(oid->text(), "1");
    EXPECT_EQ(oid->count(), 1);

    Oid walk = make_oid("1.3.6.1.2.1");
    int err = 0;
    // take_prefix moves the components out: the new OID gets 1.3.6 and walk keeps 1.2.1.
    Oid prefix(walk->take_prefix(3, &err));
    ASSERT_NE(prefix, nullptr);
    EXPECT_STREQ(prefix->text(), "1.3.6");
    EXPECT_STREQ(walk->text(), "1.2.1");
    EXPECT_EQ(walk->pop_front(&err), 1u);
    EXPECT_STREQ(walk->text(), "2.1");
    // Asking for nine components when two are left is no error; it takes both and empties the OID.
    Octets data(walk->take_prefix_data(9, &err));
    EXPECT_EQ(pms_view(data.get()), "2.1");
    EXPECT_STREQ(walk->text(), "");
    EXPECT_EQ(walk->pop_front(&err), 0xFFFFFFFFu);
    EXPECT_EQ(err, PMS_E_EMPTY);
}

TEST(PmsOid, PopsValuesOfATableIndex) {
    // An index of an IpAddress, an implied-length string of two bytes and an INTEGER.
    Oid index = make_oid("4.10.0.0.1.65.66.7");
    int err = 0;
    // The leading 4 is the length, so five sub-identifiers are removed for the four bytes of the
    // address.
    Value ip(index->pop_value(PMS_IP_ADDRESS, false, -1, &err));
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(text_of(ip.get()), "10.0.0.1");
    EXPECT_STREQ(index->text(), "65.66.7");
    // An implied string has no length of its own, so the count of 2 is what keeps the final 7 for
    // the INTEGER.
    Value text(index->pop_value(PMS_OCTET_STRING, true, 2, &err));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text_of(text.get()), "AB");
    Value peeked(index->peek_value(PMS_INTEGER, false, &err));
    EXPECT_EQ(peeked->get_int32(nullptr), 7);
    EXPECT_STREQ(index->text(), "7");
    // The 7 is read as a length, which an IpAddress refuses because it needs 4.
    EXPECT_EQ(index->pop_value(PMS_IP_ADDRESS, false, -1, &err), nullptr);
    EXPECT_EQ(err, PMS_E_INDEX);
    EXPECT_STREQ(index->text(), "7");  // nothing removed on failure

    Oid target = make_oid("9.9");
    Value value(pms_create_value_from_string("AB", PMS_OCTET_STRING, nullptr));
    // Replaces the old 9.9 instead of adding to it, unlike the append call that follows.
    ASSERT_EQ(target->assign_to(value.get(), false), PMS_OK);
    EXPECT_STREQ(target->text(), "2.65.66");
    // The text is parsed as the given kind first, then its index form is appended; implied leaves
    // out the 4 in front.
    ASSERT_EQ(target->append_value_text("1.2.3.4", PMS_IP_ADDRESS, true), PMS_OK);
    EXPECT_STREQ(target->text(), "2.65.66.1.2.3.4");
}

// An empty buffer has null data, both when new and after assigning null with length 0. Null with a
// positive length and a negative length are refused, while appending a null text succeeds and
// changes nothing.
TEST(PmsOctets, BufferOperations) {
    Octets buffer(pms_create_octets(nullptr));
    EXPECT_EQ(buffer->length(), 0);
    EXPECT_EQ(buffer->data(), nullptr);
    ASSERT_EQ(buffer->assign("abc"), PMS_OK);
    // The length limits what is taken: only the d is appended.
    ASSERT_EQ(buffer->append("de", 1), PMS_OK);
    ASSERT_EQ(buffer->append(static_cast<const char*>(nullptr)), PMS_OK);
    EXPECT_TRUE(buffer->equals("abcd"));
    EXPECT_EQ(buffer->data()[4], 0);  // always terminated
    IPmsOctets* copy = nullptr;
    ASSERT_EQ(buffer->clone(&copy), PMS_OK);
    // The caller owns the clone, so it goes into an owning pointer before the remaining checks.
    Octets owned(copy);
    EXPECT_TRUE(owned->equals(buffer.get()));
    ASSERT_EQ(owned->append(buffer.get()), PMS_OK);
    EXPECT_TRUE(owned->equals("abcdabcd"));
    EXPECT_EQ(buffer->assign(nullptr, 2), PMS_E_ARG);
    EXPECT_EQ(buffer->assign("x", -1), PMS_E_ARG);
    ASSERT_EQ(buffer->assign(nullptr, 0), PMS_OK);
    EXPECT_EQ(buffer->data(), nullptr);
    EXPECT_FALSE(buffer->equals(static_cast<const IPmsOctets*>(nullptr)));
}

}  // namespace
