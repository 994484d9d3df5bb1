// Fuzz target: the status reader's records built from a device's answers (storage, devices,
// printer status, input and output trays, toner, alerts, jobs with their texts, identifiers and
// dates, character sets). Every record copied out must keep its texts terminated inside their
// fields, and no count may disagree with the records there are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devmgr/api/dmq_connection_seams.h"
#include "devmgr/api/dmq_device_status.h"
#include "devmgr/testing/fuzz_device_reads.h"

// Drives CDMQDeviceStatus with device answers made from the fuzz input, going through each kind of
// record as a caller would: first the count, then the records by index. answer_with must run
// before the first count, so that the reads go to the fuzzed device. A broken rule ends in
// abort(), which the fuzzer reports as a crash.
class DmqStatusTestAccess {
  public:
    static void answer_with(CDMQDeviceStatus& status, const IDmqDeviceReads* reads) {
        dmq_answer_reads_with(status.connection_, reads);
    }
};

namespace {

template <size_t N>
void check_text(const char (&field)[N]) {
    // N is deduced from the array, so the limit is the field's own size; strnlen returns N just
    // when no zero byte lies inside it.
    if (strnlen(field, N) == N) std::abort();
}

// Every record of a count: present up to it, absent after.
template <class Record, class Get, class Check>
void check_records(int r, int32_t count, Get get, Check check) {
    // After a failed count, `count` may still hold the number of an earlier kind, so nothing is
    // checked against it.
    if (r != 0) return;
    for (int32_t i = 0; i < count; ++i) {
        Record record;
        if (get(i, &record) != 0) std::abort();
        check(record);
    }
    Record past;
    // Both neighbours of the valid range must answer -11; with a count of 0, index 0 is already
    // past the end.
    if (get(count, &past) != -11 || get(-1, &past) != -11) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 65536 bytes are skipped to keep each run short.
    if (size > 1 << 16) return 0;
    FuzzedDataProvider in(data, size);
    qztest::FuzzDeviceReads device(in);
    // Declared after `in` and `device`, so it is destroyed before the objects it reads from.
    CDMQDeviceStatus status;
    DmqStatusTestAccess::answer_with(status, &device);
    int32_t n = 0;
    int r = status.get_number_of_storage_info(&n);
    check_records<DMQStorageInfo>(
        r, n, [&](int32_t i, DMQStorageInfo* x) { return status.get_storage_info(i, x); },
        [](const DMQStorageInfo& x) { check_text(x.description); });
    r = status.get_number_of_device_info(&n);
    check_records<DMQDeviceInfo>(
        r, n, [&](int32_t i, DMQDeviceInfo* x) { return status.get_device_info(i, x); },
        [](const DMQDeviceInfo& x) { check_text(x.description); });
    DMQPrinterInfo printer;
    // The result is ignored and no field is checked: this call is here for crashes and memory
    // errors alone.
    status.get_printer_info(&printer);
    r = status.get_number_of_input_tray_info(&n);
    check_records<DMQInputTrayInfo>(
        r, n, [&](int32_t i, DMQInputTrayInfo* x) { return status.get_input_tray_info(i, x); },
        [](const DMQInputTrayInfo& x) {
            check_text(x.media_name);
            check_text(x.name);
            check_text(x.description);
            check_text(x.media_type);
            check_text(x.media_color);
        });
    r = status.get_number_of_output_tray_info(&n);
    check_records<DMQOutputTrayInfo>(
        r, n, [&](int32_t i, DMQOutputTrayInfo* x) { return status.get_output_tray_info(i, x); },
        [](const DMQOutputTrayInfo& x) {
            check_text(x.name);
            check_text(x.description);
        });
    r = status.get_number_of_toner_info(&n);
    check_records<DMQTonerInfo>(
        r, n, [&](int32_t i, DMQTonerInfo* x) { return status.get_toner_info(i, x); },
        [](const DMQTonerInfo& x) { check_text(x.description); });
    r = status.get_number_of_alert_info(&n);
    check_records<DMQAlertInfo>(
        r, n, [&](int32_t i, DMQAlertInfo* x) { return status.get_alert_info(i, x); },
        [](const DMQAlertInfo& x) { check_text(x.description); });
    for (int32_t kind = 0; kind <= 2; ++kind) {
        r = status.get_number_of_job_info(kind, &n);
        // get_job_info takes no kind, so the records are read right after the count of their own
        // kind, before the next round asks for another.
        check_records<DMQJobInfo>(
            r, n, [&](int32_t i, DMQJobInfo* x) { return status.get_job_info(i, x); },
            [kind](const DMQJobInfo& x) {
                check_text(x.text1);
                check_text(x.text2);
                check_text(x.text3);
                check_text(x.text4);
                check_text(x.job_id);
                // Tighter than the terminator check: an identifier has at most 8 characters.
                // check_text has already run, so strlen stops inside the field.
                if (std::strlen(x.job_id) > 8) std::abort();
                // Kind 1 must hold no job whose value1 is 17 and kind 2 no other; kind 0 may hold
                // both.
                if ((kind == 1 && x.value1 == 17) || (kind == 2 && x.value1 != 17)) std::abort();
            });
    }
    int32_t set = 0;
    // Both selectors are run whatever they return; `set` is not examined.
    status.get_char_set(0, &set);
    status.get_char_set(1, &set);
    return 0;
}
