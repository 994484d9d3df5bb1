// Status reader.
#include "devmgr/api/dmq_device_status.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "devmgr/api/dmq_family.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/api/dmq_type_tables.h"
#include "devmgr/snmp/pms_status.h"

namespace {

// Reads a device's status tables over SNMP and stores them as vectors of records. A get_number_of
// call clears its vector, walks the table and fills it again; the matching get_..._info call
// copies one record out without asking the device. The count therefore has to come first, and has
// to be repeated to see newer values. Printer status and character sets are fetched on each call
// instead. Job texts are looked up by char_set_[1], so the job count makes sure that it has been
// read.
constexpr int kIndexRange = -11;

// The sub-identifiers of `oid` after `column` ("" when it does not lie under it).
std::string_view index_after(std::string_view oid, std::string_view column) {
    if (oid.size() <= column.size() + 1 || oid.substr(0, column.size()) != column ||
        oid[column.size()] != '.')
        return {};
    return oid.substr(column.size() + 1);
}

// The view does not own its text, so it must not outlive the rows that the binding came from.
std::string_view binding_oid(const IPmsVarBind* b) {
    return b && b->get_oid() ? std::string_view(b->get_oid()->text()) : std::string_view();
}

// Dotted decimal sub-identifiers; false for anything else.
bool parse_sub_ids(std::string_view text, std::vector<uint32_t>* out) {
    out->clear();
    // No text is a valid, empty list; callers that need an index have to check for that
    // themselves.
    if (text.empty()) return true;
    size_t i = 0;
    while (true) {
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        // Stops at an empty part, as in "1..2" or "1.2.", at a sign, and at a number above
        // 4294967295. The numbers read before it stay in the list.
        if (ec != std::errc()) return false;
        out->push_back(v);
        i = static_cast<size_t>(p - text.data());
        if (i == text.size()) return true;
        if (text[i] != '.') return false;
        ++i;
    }
}

std::string text_of(const IPmsVarBind* b) {
    // Starts zeroed, so a conversion that writes nothing yields an empty text.
    char buffer[256] = {};
    pmc_value_text(b, buffer, sizeof buffer);
    return buffer;
}

DMQDateTime date_of(const IPmsVarBind* b) {
    const std::vector<uint8_t> bytes = pmc_value_bytes(b);
    return dmq_decode_date_time(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

int CDMQDeviceStatus::init(int protocol, const char* address, const IDMQPluginUSM* usm,
                           uint32_t timeout_ms, uint32_t retries, int max_message_size) {
    return connection_.setup(protocol, address, usm, timeout_ms, retries, max_message_size);
}

template <class Record>
int CDMQDeviceStatus::copy_record(const std::vector<Record>& records, int32_t index, Record* out) {
    if (!out) return -2;
    // As an unsigned number, -1 becomes 4294967295, so the one comparison below refuses negative
    // indexes as well as those past the end.
    const uint32_t i = static_cast<uint32_t>(index);
    if (records.empty() || i >= records.size()) return kIndexRange;
    *out = records[i];
    return 0;
}

// ---- counts ----

#define DMQ_COUNT(method, array, reader)             \
    int CDMQDeviceStatus::method(int32_t* count) {   \
        if (!count) return -2;                       \
        array.clear();                               \
        const int r = reader();                      \
        if (r != 0) return r;                        \
        *count = static_cast<int32_t>(array.size()); \
        return 0;                                    \
    }

// The generated methods clear the array before they read. After a failed walk it is therefore
// empty, *count is unchanged, and the info call answers -11 until a later count succeeds.
DMQ_COUNT(get_number_of_storage_info, storage_, read_storage_table)
DMQ_COUNT(get_number_of_device_info, devices_, read_device_table)
DMQ_COUNT(get_number_of_input_tray_info, input_trays_, read_input_tray_table)
DMQ_COUNT(get_number_of_output_tray_info, output_trays_, read_output_tray_table)
DMQ_COUNT(get_number_of_toner_info, toners_, read_toner_table)
DMQ_COUNT(get_number_of_alert_info, alerts_, read_alert_table)
#undef DMQ_COUNT

int CDMQDeviceStatus::get_number_of_job_info(int32_t kind, int32_t* count) {
    if (!count || kind < 0 || kind > 2) return -2;
    // 0 stands for not read yet. The value is needed before the rows are read, because it is the
    // last part of the OID of each job text. Once it is other than 0, later calls reuse it without
    // asking the device.
    if (char_set_[1] == 0) {
        int32_t cs = 0;
        const int r = get_char_set(1, &cs);
        if (r != 0) return r;
    }
    // Comes after the character set, so a failure there leaves the earlier jobs in place.
    jobs_.clear();
    const int r = read_job_table(kind);
    if (r != 0) return r;
    *count = static_cast<int32_t>(jobs_.size());
    return 0;
}

int CDMQDeviceStatus::get_storage_info(int32_t index, DMQStorageInfo* info) const {
    return copy_record(storage_, index, info);
}
int CDMQDeviceStatus::get_device_info(int32_t index, DMQDeviceInfo* info) const {
    return copy_record(devices_, index, info);
}
int CDMQDeviceStatus::get_input_tray_info(int32_t index, DMQInputTrayInfo* info) const {
    return copy_record(input_trays_, index, info);
}
int CDMQDeviceStatus::get_output_tray_info(int32_t index, DMQOutputTrayInfo* info) const {
    return copy_record(output_trays_, index, info);
}
int CDMQDeviceStatus::get_toner_info(int32_t index, DMQTonerInfo* info) const {
    return copy_record(toners_, index, info);
}
int CDMQDeviceStatus::get_alert_info(int32_t index, DMQAlertInfo* info) const {
    return copy_record(alerts_, index, info);
}
int CDMQDeviceStatus::get_job_info(int32_t index, DMQJobInfo* info) const {
    return copy_record(jobs_, index, info);
}

int CDMQDeviceStatus::get_printer_info(DMQPrinterInfo* info) {
    if (!info) return -2;
    // Reset first, because a walk without rows succeeds and would otherwise report the state of an
    // earlier call.
    printer_status_ = 0;
    detected_error_state_ = 0;
    const int r = read_printer_status();
    if (r != 0) return r;
    info->printer_status = printer_status_;
    info->detected_error_state = detected_error_state_;
    return 0;
}

int CDMQDeviceStatus::get_char_set(int32_t kind, int32_t* value) {
    if (!value || kind < 0 || kind > 1) return -2;
    // Reads straight into the member, so that later job texts use the new number. The caller's
    // value is written on success only.
    const int r = read_char_set(kind, &char_set_[kind]);
    if (r != 0) return r;
    *value = char_set_[kind];
    return 0;
}

// ---- readers ----

int CDMQDeviceStatus::read_storage_table() {
    // The order here sets the numbers used with row->get below: the description comes last, as
    // cell 3, although its column number is lower than those of the units and the size. A change
    // of this list needs the same change in the cells and in the count passed to walk.
    static const char* const columns[] = {"1.3.6.1.2.1.25.2.3.1.2", "1.3.6.1.2.1.25.2.3.1.4",
                                          "1.3.6.1.2.1.25.2.3.1.5", "1.3.6.1.2.1.25.2.3.1.3"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 4, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        DMQStorageInfo s{};
        s.storage_type = dmq_storage_type(text_of(row->get(0)));
        s.allocation_units = pmc_value_int32(row->get(1));
        // The size is in allocation units, not bytes: 2048 units of 1024 make 2097152 bytes. The
        // two numbers are passed on without multiplying, as the product may not fit 32 bits.
        s.size = pmc_value_int32(row->get(2));
        pmc_value_text(row->get(3), s.description, sizeof s.description);
        storage_.push_back(s);
    }
    return 0;
}

int CDMQDeviceStatus::read_device_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.25.3.2.1.2", "1.3.6.1.2.1.25.3.2.1.5",
                                          "1.3.6.1.2.1.25.3.2.1.3"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 3, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        DMQDeviceInfo d{};
        // The type arrives as an OID, so its text is mapped to a number through the type table.
        d.device_type = dmq_device_type(text_of(row->get(0)));
        d.status = pmc_value_int32(row->get(1));
        pmc_value_text(row->get(2), d.description, sizeof d.description);
        devices_.push_back(d);
    }
    return 0;
}

int CDMQDeviceStatus::read_printer_status() {
    static const char* const columns[] = {"1.3.6.1.2.1.25.3.5.1.1", "1.3.6.1.2.1.25.3.5.1.2"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 2, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        // With more than one printer row, the last one decides both values.
        printer_status_ = pmc_value_int32(row->get(0));
        // The error state is a string of bits, so it is taken as raw bytes and packed into a
        // number; read as text it could not be relied on.
        const std::vector<uint8_t> bytes = pmc_value_bytes(row->get(1));
        detected_error_state_ = dmq_pack_error_state(bytes.data(), static_cast<int>(bytes.size()));
    }
    return 0;
}

int CDMQDeviceStatus::read_input_tray_table() {
    // The first ten columns are numbers and the last five are texts. The loop and the text lines
    // below rely on that split.
    static const char* const columns[] = {
        "1.3.6.1.2.1.43.8.2.1.2",  "1.3.6.1.2.1.43.8.2.1.3",  "1.3.6.1.2.1.43.8.2.1.4",
        "1.3.6.1.2.1.43.8.2.1.5",  "1.3.6.1.2.1.43.8.2.1.6",  "1.3.6.1.2.1.43.8.2.1.7",
        "1.3.6.1.2.1.43.8.2.1.8",  "1.3.6.1.2.1.43.8.2.1.9",  "1.3.6.1.2.1.43.8.2.1.10",
        "1.3.6.1.2.1.43.8.2.1.11", "1.3.6.1.2.1.43.8.2.1.12", "1.3.6.1.2.1.43.8.2.1.13",
        "1.3.6.1.2.1.43.8.2.1.18", "1.3.6.1.2.1.43.8.2.1.21", "1.3.6.1.2.1.43.8.2.1.22"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 15, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        DMQInputTrayInfo t{};
        // The pointers stand in the order of columns 0 to 9. For example, cell 8 is the column
        // ending in .10 and goes to current_level; a field moved here without its column would
        // receive the wrong number.
        int32_t* numbers[] = {&t.input_type,
                              &t.dimension_unit,
                              &t.declared_feed_dimension,
                              &t.declared_xfeed_dimension,
                              &t.chosen_feed_dimension,
                              &t.chosen_xfeed_dimension,
                              &t.capacity_unit,
                              &t.max_capacity,
                              &t.current_level,
                              &t.status};
        for (int i = 0; i < 10; ++i) *numbers[i] = pmc_value_int32(row->get(i));
        pmc_value_text(row->get(10), t.media_name, sizeof t.media_name);
        pmc_value_text(row->get(11), t.name, sizeof t.name);
        pmc_value_text(row->get(12), t.description, sizeof t.description);
        pmc_value_text(row->get(13), t.media_type, sizeof t.media_type);
        pmc_value_text(row->get(14), t.media_color, sizeof t.media_color);
        input_trays_.push_back(t);
    }
    return 0;
}

int CDMQDeviceStatus::read_output_tray_table() {
    // The walk skips the columns between .2 and .6, so cell numbers follow this list and not the
    // column numbers.
    static const char* const columns[] = {"1.3.6.1.2.1.43.9.2.1.2", "1.3.6.1.2.1.43.9.2.1.6",
                                          "1.3.6.1.2.1.43.9.2.1.7", "1.3.6.1.2.1.43.9.2.1.12"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 4, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        DMQOutputTrayInfo o{};
        o.output_type = pmc_value_int32(row->get(0));
        o.status = pmc_value_int32(row->get(1));
        pmc_value_text(row->get(2), o.name, sizeof o.name);
        pmc_value_text(row->get(3), o.description, sizeof o.description);
        output_trays_.push_back(o);
    }
    return 0;
}

int CDMQDeviceStatus::read_toner_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.43.11.1.1.5", "1.3.6.1.2.1.43.11.1.1.7",
                                          "1.3.6.1.2.1.43.11.1.1.8", "1.3.6.1.2.1.43.11.1.1.9",
                                          "1.3.6.1.2.1.43.11.1.1.6"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 5, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        // The supplies table also holds other kinds of supply, and 3 is toner. Skipped rows take
        // no index: if two other supplies come first, the toner after them is record 0.
        if (pmc_value_int32(row->get(0)) != 3) continue;
        DMQTonerInfo t{};
        t.supply_unit = pmc_value_int32(row->get(1));
        t.max_capacity = pmc_value_int32(row->get(2));
        // Passed on as the device sent it, so a negative number, which stands for a level without
        // an exact amount, reaches the caller unchanged.
        t.level = pmc_value_int32(row->get(3));
        pmc_value_text(row->get(4), t.description, sizeof t.description);
        toners_.push_back(t);
    }
    return 0;
}

int CDMQDeviceStatus::read_alert_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.43.18.1.1.2", "1.3.6.1.2.1.43.18.1.1.4",
                                          "1.3.6.1.2.1.43.18.1.1.5", "1.3.6.1.2.1.43.18.1.1.6",
                                          "1.3.6.1.2.1.43.18.1.1.7", "1.3.6.1.2.1.43.18.1.1.8"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 6, &rows);
    if (r != 0) return r;
    // The records are a snapshot: an alert that the device has cleared since stays in alerts_
    // until the next count call.
    for (const PmcRow& row : rows) {
        DMQAlertInfo a{};
        a.severity_level = pmc_value_int32(row->get(0));
        a.group = pmc_value_int32(row->get(1));
        a.group_index = pmc_value_int32(row->get(2));
        a.location = pmc_value_int32(row->get(3));
        a.code = pmc_value_int32(row->get(4));
        pmc_value_text(row->get(5), a.description, sizeof a.description);
        alerts_.push_back(a);
    }
    return 0;
}

int CDMQDeviceStatus::read_job_table(int32_t kind) {
    // The columns come from three different tables. Cells 5, 6 and 7 must stay together in this
    // order, as the text loop reaches both the cell and its column through 5 + c.
    static const char* const columns[] = {
        "1.3.6.1.4.1.32473.8.59.6.1.1.4",  "1.3.6.1.4.1.32473.8.59.6.1.1.9",
        "1.3.6.1.4.1.32473.8.59.6.1.1.10", "1.3.6.1.4.1.32473.8.59.16.1.1.5",
        "1.3.6.1.4.1.32473.8.59.16.1.1.6", "1.3.6.1.4.1.32473.8.59.6.1.1.5",
        "1.3.6.1.4.1.32473.8.59.6.1.1.6",  "1.3.6.1.4.1.32473.8.59.10.1.1.7",
        "1.3.6.1.4.1.32473.8.59.6.1.1.3",  "1.3.6.1.4.1.32473.8.59.10.1.1.10",
        "1.3.6.1.4.1.32473.8.59.16.1.1.4", "1.3.6.1.4.1.32473.8.59.16.1.1.7"};
    PmcRowList rows;
    int r = connection_.walk(columns, 12, &rows);
    if (r != 0) return r;
    size_t read = 0;
    for (const PmcRow& row : rows) {
        // Limits the rows read, not the jobs kept: with kind 1 or 2 fewer than kMaxJobs can be
        // returned although further rows exist.
        if (read++ >= kMaxJobs) break;
        DMQJobInfo j{};
        j.job_state = dmq_job_state(text_of(row->get(0)));
        j.value1 = pmc_value_int32(row->get(1));
        j.value2 = pmc_value_int32(row->get(2));
        j.value3 = pmc_value_uint32(row->get(3));
        j.value4 = pmc_value_uint32(row->get(4));
        pmc_value_text(row->get(8), j.text4, sizeof j.text4);
        j.time1 = date_of(row->get(9));
        j.time2 = date_of(row->get(10));
        j.time3 = date_of(row->get(11));
        // Every row's texts are looked up before the kind is looked at: a lookup that fails
        // ends the reading, whichever rows the kind keeps.
        char* texts[] = {j.text1, j.text2, j.text3};
        for (int c = 0; c < 3; ++c) {
            const IPmsVarBind* b = row->get(5 + c);
            // The index is not a cell of its own; it is what remains of the cell's OID once the
            // column is cut off.
            const std::string_view index = index_after(binding_oid(b), columns[5 + c]);
            std::vector<uint32_t> ids;
            if (!parse_sub_ids(index, &ids)) return -2;
            // A cell that does not lie under its column has no index. Its text stays empty, and
            // for the third cell the job id does too, without failing the read.
            if (ids.empty()) continue;
            // The first part of the index and the cell's number together name the text. The size
            // is written out because texts holds plain pointers, so it must be kept in step with
            // the length of the three fields.
            r = read_indexed_text(ids[0], pmc_value_int32(b), texts[c], 256);
            // Ends the whole read. Jobs kept from earlier rows remain in jobs_, but the caller's
            // count is not written.
            if (r != 0) return r;
            // The job id is taken from the index of the third cell, not from those of the other
            // two.
            if (c == 2) {
                r = decode_job_id(std::string(index).c_str(), j.job_id, sizeof j.job_id);
                if (r != 0) return r;
            }
        }
        // Kinds 1 and 2 divide the jobs by whether value1 is 17, so for the same rows their
        // numbers add up to that of kind 0.
        const bool keep =
            kind == 0 || (kind == 1 && j.value1 != 17) || (kind == 2 && j.value1 == 17);
        if (keep) jobs_.push_back(j);
    }
    return 0;
}

int CDMQDeviceStatus::read_indexed_text(uint32_t a, int32_t b, char* field, size_t size) {
    // A negative text number names no text (and would make no OID).
    if (b < 0 || char_set_[1] < 0) return 0;
    // For a = 1, b = 5 and character set 3 the OID ends in .1.5.3.
    const std::string oid = "1.3.6.1.4.1.32473.8.51.5.1.1.4." + std::to_string(a) + "." +
                            std::to_string(b) + "." + std::to_string(char_set_[1]);
    return connection_.get_text(oid.c_str(), false, field, size);
}

// Works in two steps: the index column gives the number of a row in a second table, and the value
// is then fetched from there. kind must be 0 or 1, as it indexes both lists unchecked;
// get_char_set makes sure of that.
int CDMQDeviceStatus::read_char_set(int32_t kind, int32_t* value) {
    static const char* const index_columns[] = {"1.3.6.1.2.1.43.5.1.1.2",
                                                "1.3.6.1.4.1.32473.8.51.3.1.1.1"};
    static const char* const value_columns[] = {"1.3.6.1.2.1.43.7.1.1.4",
                                                "1.3.6.1.4.1.32473.8.51.4.1.1.7"};
    PmcRowList rows;
    int r = connection_.walk(&index_columns[kind], 1, &rows);
    if (r != 0) return r;
    // Each row names a character set; the last row's is the result. A device without the
    // table keeps the value it had.
    for (const PmcRow& row : rows) {
        const IPmsVarBind* b = row->get(0);
        std::vector<uint32_t> ids;
        // A row that cannot be placed under its column is an error here, whereas the job reader
        // skips such a cell.
        if (!parse_sub_ids(index_after(binding_oid(b), index_columns[kind]), &ids) || ids.empty())
            return -2;
        const int32_t v = pmc_value_int32(b);
        // A negative number names none (and would make no OID).
        if (v < 0) continue;
        // A row of kind 0 with index 1 and value 4 leads to 1.3.6.1.2.1.43.7.1.1.4.1.4.
        const std::string oid = std::string(value_columns[kind]) + "." + std::to_string(ids[0]) +
                                "." + std::to_string(v);
        const char* oids[] = {oid.c_str()};
        r = connection_.get_integers(oids, 1, false, value);
        if (r != 0) return r;
    }
    return 0;
}

int CDMQDeviceStatus::cancel_job(const char* job_id) {
    if (!job_id) return -2;
    const std::string index = make_cancel_index(job_id);
    // The job is named by the index alone; the number written is the same for each job.
    return connection_.set_integer("1.3.6.1.4.1.32473.8.76.3.2.1.1", index.c_str(), 1414);
}

std::string CDMQDeviceStatus::make_cancel_index(const char* job_id) {
    const std::string_view id = job_id ? job_id : "";
    std::string index = "101." + std::to_string(id.size());
    // unsigned char matters here: a byte of 0xE9 has to give 233, as a negative number would make
    // no OID.
    for (unsigned char c : id) index += "." + std::to_string(c);
    return index;
}

// Goes the opposite way to make_cancel_index, from an index to the characters of the id. An index
// with two numbers or fewer gives an empty id and still returns 0.
int CDMQDeviceStatus::decode_job_id(const char* index, char* out, size_t size) {
    if (!index || !out || size == 0) return -2;
    std::vector<uint32_t> ids;
    if (!parse_sub_ids(index, &ids)) return -2;
    std::string id;
    for (size_t i = 2; i < ids.size() && i < 10; ++i) {
        // A number above 255 is no byte. It is refused rather than cut down to a wrong character,
        // and out is then left unwritten.
        if (ids[i] > 255) return PMS_E_INDEX;
        id += static_cast<char>(ids[i]);
    }
    dmq_copy_text(out, size, id);
    return 0;
}
