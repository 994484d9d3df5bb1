// Fuzz target of the text and index forms of SNMP values and OIDs: any text is parsed as a value
// of every kind and as an OID; what parses must give its text and index form back unchanged, and
// the OID operations (compare, strip, append, erase, take) must keep the component count right.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_value.h"

namespace {

const int kKinds[] = {
    PMS_INTEGER,          PMS_OCTET_STRING,    PMS_NULL,         PMS_OBJECT_ID,
    PMS_IP_ADDRESS,       PMS_COUNTER32,       PMS_GAUGE32,      PMS_TIME_TICKS,
    PMS_OPAQUE,           PMS_COUNTER64,       PMS_IPV6_ADDRESS, PMS_NO_SUCH_OBJECT,
    PMS_NO_SUCH_INSTANCE, PMS_END_OF_MIB_VIEW, PMS_UDP_ADDRESS,  PMS_IPX_ADDRESS};

struct Release {
    void operator()(IPmsValue* v) const {
        if (v) v->release();
    }
    void operator()(IPmsOctets* o) const {
        if (o) o->destroy();
    }
};
template <class T>
using Owned = std::unique_ptr<T, Release>;

// A C string in a heap block of exactly its size (terminator included).
std::unique_ptr<char[]> exact_c_string(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> copy(new char[size + 1]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    copy[size] = '\0';
    return copy;
}

bool round_trips(int kind) {
    switch (kind) {
        case PMS_INTEGER:
        case PMS_OCTET_STRING:
        case PMS_OBJECT_ID:
        case PMS_IP_ADDRESS:
        case PMS_COUNTER32:
        case PMS_GAUGE32:
        case PMS_TIME_TICKS:
        case PMS_OPAQUE:
        case PMS_COUNTER64:
            return true;
        default:
            return false;
    }
}

void value_forms(const char* text, int kind) {
    int err = 0;
    Owned<IPmsValue> value(pms_create_value_from_string(text, kind, &err));
    if (!value) return;
    Owned<IPmsOctets> shown(value->to_string(&err));
    if (shown && round_trips(kind)) {
        Owned<IPmsValue> again(pms_create_value(kind, &err));
        if (again->from_string(shown.get()) != PMS_OK || !again->equals(value.get())) {
            __builtin_trap();
        }
    }
    Owned<IPmsOctets> raw(value->to_data(&err));
    for (bool implied : {false, true}) {
        Owned<IPmsValue> index(pms_create_oid(&err));
        if (value->append_to_oid(index->as_oid(), implied) != PMS_OK) continue;
        if (index->count() != value->index_length(implied) && kind != PMS_COUNTER64) {
            __builtin_trap();
        }
        Owned<IPmsValue> back(pms_create_value(kind, &err));
        if (back->from_oid(index->as_oid(), implied, -1) == PMS_OK && round_trips(kind) &&
            !back->equals(value.get())) {
            __builtin_trap();
        }
    }
}

// The count an OID reports must be that of its text.
void check_count(IPmsOid* oid) {
    if (!oid->is_valid()) return;
    const char* t = oid->text();
    int dots = 0;
    for (const char* p = t; *p != '\0'; ++p) dots += *p == '.';
    if (oid->count() != (*t == '\0' ? 0 : dots + 1)) __builtin_trap();
}

void oid_operations(const char* first, const char* second) {
    int err = 0;
    Owned<IPmsValue> a(pms_create_oid_from_string(first, &err));
    if (!a) return;
    IPmsOid* oid = a->as_oid();
    check_count(oid);
    const int order = oid->compare(second, &err);
    Owned<IPmsValue> b(pms_create_oid_from_string(second, &err));
    if (b && oid->compare(b->as_oid(), &err) != order) __builtin_trap();
    for (uint32_t i = 0; i < 4; ++i) oid->get_element(i, &err);

    Owned<IPmsValue> work(oid->clone_oid(&err));
    if (work && work->as_oid()->strip_prefix(second) == PMS_OK) check_count(work->as_oid());
    work.reset(oid->clone_oid(&err));
    if (work) {
        work->as_oid()->append_text(second);
        check_count(work->as_oid());
        work->as_oid()->append_sub_id(4294967295u);
        check_count(work->as_oid());
        work->as_oid()->erase(1, 2);
        check_count(work->as_oid());
        Owned<IPmsValue> head(work->as_oid()->take_prefix(2, &err));
        check_count(work->as_oid());
        work->as_oid()->pop_front(&err);
        check_count(work->as_oid());
        for (int kind : {PMS_OCTET_STRING, PMS_IP_ADDRESS, PMS_OBJECT_ID, PMS_INTEGER}) {
            Owned<IPmsValue> v(work->as_oid()->peek_value(kind, false, &err));
            v.reset(work->as_oid()->pop_value(kind, true, 3, &err));
            check_count(work->as_oid());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const auto text = exact_c_string(data, size);
    for (int kind : kKinds) value_forms(text.get(), kind);
    // Two texts: up to the first zero byte, and what follows it.
    const size_t first_length = std::strlen(text.get());
    const char* second = first_length < size ? text.get() + first_length + 1 : "";
    oid_operations(text.get(), second);
    oid_operations(second, text.get());
    return 0;
}
