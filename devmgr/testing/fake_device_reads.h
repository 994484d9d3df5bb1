// A device's answers given by a test or a fuzz target instead of asked over the network: the
// rows of its tables (by their first column), the texts and integers of single GETs, and the
// GETs asked, in order. Header only, so that fuzz targets use it too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devmgr/api/dmq_connection.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/snmp/pms_value.h"
#include "devmgr/snmp/pms_varbind.h"

namespace qztest {

// One binding of a row: its whole OID text and its value.
struct FakeCell {
    std::string oid;
    int kind = PMS_INTEGER;  // PMS_NULL, numbers, PMS_OCTET_STRING, PMS_OBJECT_ID, ...
    int64_t number = 0;
    std::string bytes;  // an octet string's bytes, or an OBJECT IDENTIFIER's text
};
using FakeRow = std::vector<FakeCell>;

// A value of the library made from a cell; null when the cell cannot be one.
inline IPmsValue* MakeFakeValue(const FakeCell& cell) {
    int err = 0;
    if (cell.kind == PMS_OBJECT_ID) return pms_create_oid_from_string(cell.bytes.c_str(), &err);
    IPmsValue* v = pms_create_value(cell.kind, &err);
    if (!v) return nullptr;
    switch (cell.kind) {
        case PMS_INTEGER:
            err = v->set_int32(static_cast<int32_t>(cell.number));
            break;
        case PMS_COUNTER32:
        case PMS_GAUGE32:
        case PMS_TIME_TICKS:
            err = v->set_uint32(static_cast<uint32_t>(cell.number));
            break;
        case PMS_COUNTER64:
            err = v->set_high(static_cast<uint32_t>(static_cast<uint64_t>(cell.number) >> 32));
            if (err == 0) err = v->set_low(static_cast<uint32_t>(cell.number));
            break;
        case PMS_OCTET_STRING:
        case PMS_OPAQUE:
        case PMS_IP_ADDRESS:
            err = v->set_data(cell.bytes.data(), static_cast<int>(cell.bytes.size()));
            break;
        default:
            break;
    }
    if (err != 0) {
        v->release();
        return nullptr;
    }
    return v;
}

class FakeDeviceReads : public IDmqDeviceReads {
  public:
    std::map<std::string, std::vector<FakeRow>> tables;  // rows by the table's first column
    std::map<std::string, std::string> texts;            // GET answers by OID ("" when missing)
    std::map<std::string, int32_t> integers;             // GET answers by OID (-1 when missing)
    std::map<std::string, int> failing;                  // GETs that fail, with their codes
    int walk_result = 0;
    mutable std::vector<std::string> asked;  // the OIDs of the GETs, in order

    int walk(const char* const* columns, int count, PmcRowList* rows) const override {
        if (walk_result != 0) return walk_result;
        if (count <= 0) return -2;
        const auto table = tables.find(columns[0]);
        if (table == tables.end()) return 0;
        for (const FakeRow& cells : table->second) {
            int err = 0;
            PmcRow row(pms_create_var_bind_list(&err));
            if (!row) return err;
            for (const FakeCell& cell : cells) {
                IPmsOid* name = pms_create_oid_from_string(cell.oid.c_str(), &err);
                if (!name) continue;  // an OID the library cannot hold: no binding
                if (row->add(name, MakeFakeValue(cell)) != 0) return -2;
            }
            rows->push_back(std::move(row));
        }
        return 0;
    }

    int get_text(const char* oid, bool, char* buffer, size_t size) const override {
        asked.push_back(oid);
        if (const auto f = failing.find(oid); f != failing.end()) return f->second;
        const auto t = texts.find(oid);
        dmq_copy_text(buffer, size, t == texts.end() ? std::string() : t->second);
        return 0;
    }

    int get_integers(const char* const* oids, int count, bool, int32_t* values) const override {
        for (int i = 0; i < count; ++i) {
            asked.push_back(oids[i]);
            if (const auto f = failing.find(oids[i]); f != failing.end()) return f->second;
            const auto n = integers.find(oids[i]);
            values[i] = n == integers.end() ? -1 : n->second;
        }
        return 0;
    }
};

}  // namespace qztest
