// A device that answers from fuzz input: each walk gets rows made from the next bytes (bindings
// under the asked columns, with the indexes, kinds and values the bytes choose; some left out,
// some under another column), each GET a text, integers or a failure. Header only, for the
// fuzz targets of the records and options built from a device's answers.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "devmgr/api/dmq_connection.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/testing/fake_device_reads.h"

namespace qztest {

class FuzzDeviceReads : public IDmqDeviceReads {
  public:
    explicit FuzzDeviceReads(FuzzedDataProvider& in) : in_(in) {}

    int walk(const char* const* columns, int count, PmcRowList* rows) const override {
        if (Fails()) return Failure();
        const int n = in_.ConsumeIntegralInRange<int>(0, 6);
        for (int r = 0; r < n; ++r) {
            int err = 0;
            PmcRow row(pms_create_var_bind_list(&err));
            if (!row) return err;
            const std::string index = Index();
            for (int c = 0; c < count; ++c) {
                const int shape = in_.ConsumeIntegralInRange<int>(0, 15);
                if (shape == 0) continue;  // a binding the device left out
                FakeCell cell;
                // Mostly the column's own instance; sometimes another column's, or the column.
                cell.oid = shape == 1   ? std::string(columns[(c + 1) % count]) + "." + index
                           : shape == 2 ? std::string(columns[c])
                                        : std::string(columns[c]) + "." + index;
                Value(&cell);
                IPmsOid* name = pms_create_oid_from_string(cell.oid.c_str(), &err);
                if (!name) continue;
                if (row->add(name, MakeFakeValue(cell)) != 0) return -2;
            }
            rows->push_back(std::move(row));
        }
        return 0;
    }

    int get_text(const char*, bool, char* buffer, size_t size) const override {
        if (Fails()) return Failure();
        dmq_copy_text(buffer, size, in_.ConsumeRandomLengthString(600));
        return 0;
    }

    int get_integers(const char* const*, int count, bool, int32_t* values) const override {
        if (Fails()) return Failure();
        for (int i = 0; i < count; ++i) values[i] = Number32();
        return 0;
    }

  private:
    bool Fails() const { return in_.ConsumeIntegralInRange<int>(0, 7) == 0; }
    int Failure() const { return -in_.ConsumeIntegralInRange<int>(1, 260); }

    int32_t Number32() const {
        switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                return in_.ConsumeIntegralInRange<int32_t>(-2, 300);
            case 1:
                return in_.PickValueInArray<int32_t>({INT32_MIN, INT32_MAX, -1, 17, 3, 106});
            default:
                return in_.ConsumeIntegral<int32_t>();
        }
    }

    // One to ten sub-identifiers (octets of a job identifier among them), or none.
    std::string Index() const {
        const int n = in_.ConsumeIntegralInRange<int>(0, 10);
        std::string index;
        for (int i = 0; i < n; ++i) {
            if (i) index += ".";
            const bool small = in_.ConsumeBool();
            index += std::to_string(small ? in_.ConsumeIntegralInRange<uint32_t>(0, 300)
                                          : in_.ConsumeIntegral<uint32_t>());
        }
        return index;
    }

    void Value(FakeCell* cell) const {
        cell->kind = in_.PickValueInArray<int>(
            {PMS_INTEGER, PMS_INTEGER, PMS_OCTET_STRING, PMS_OCTET_STRING, PMS_OBJECT_ID,
             PMS_GAUGE32, PMS_COUNTER32, PMS_TIME_TICKS, PMS_COUNTER64, PMS_NULL, PMS_OPAQUE,
             PMS_IP_ADDRESS, PMS_NO_SUCH_OBJECT, PMS_NO_SUCH_INSTANCE, PMS_END_OF_MIB_VIEW});
        cell->number = in_.ConsumeBool() ? Number32() : in_.ConsumeIntegral<int64_t>();
        if (cell->kind == PMS_OBJECT_ID) {
            cell->bytes = in_.PickValueInArray<std::string>(
                {"1.3.6.1.2.1.25.2.1.", "1.3.6.1.2.1.25.3.1.", "1.3.6.1.4.1.32473.8.52.2.",
                 "1.3.6.1.4.1.32473.8.58.2.", "1.3.6.1.4.1.32473.8.1.", "0."});
            cell->bytes += Index();
            if (cell->bytes.back() == '.') cell->bytes += "0";
        } else {
            cell->bytes = in_.ConsumeRandomLengthString(400);
        }
    }

    FuzzedDataProvider& in_;
};

}  // namespace qztest
