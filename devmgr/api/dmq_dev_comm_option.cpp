// Option classes.
#include "devmgr/api/dmq_dev_comm_option.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "devmgr/api/dmq_family.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/snmp/log.h"

namespace {

// The get_option overloads share three failure codes: -2 for a null name or value pointer, this
// one for a name the overload for that value type does not know, and kIndexRange for a bad tray
// index. Asking for "SysName" through the int32_t overload therefore gives -5, although the text
// overload knows it. On failure *value is left as the caller had it.
constexpr int kUnknownName = -5;
// Returned when a tray index is negative or not below tray_count_, so with no trays stored every
// index fails, 0 included.
constexpr int kIndexRange = -11;

// One known sheet size. Each row must keep short_side no larger than long_side, because
// MediaDimensionToMediumSize sorts the measured sides before comparing and would never match a row
// written the other way round.
struct PaperSize {
    int32_t code;
    int32_t short_side;
    int32_t long_side;
};

// Paper sizes in micrometres, in the order they are tried.
constexpr PaperSize kPaperSizes[] = {
    {1, 215900, 279400},     {2, 215900, 355600},     {3, 254000, 330200},
    {4, 228600, 304800},     {5, 104775, 241300},     {6, 177800, 228600},
    {7, 228600, 279400},     {8, 254000, 355600},     {10, 152400, 228600},
    {11, 254000, 381000},    {15, 431800, 558800},    {16, 558800, 863600},
    {17, 863600, 1117600},   {21, 841000, 1189000},   {22, 594000, 841000},
    {23, 420000, 594000},    {24, 297000, 420000},    {25, 210000, 297000},
    {26, 148000, 210000},    {27, 105000, 148000},    {28, 74000, 105000},
    {29, 52000, 74000},      {30, 37000, 52000},      {31, 26000, 37000},
    {41, 1000000, 1414000},  {42, 707000, 1000000},   {43, 500000, 707000},
    {44, 353000, 500000},    {45, 250000, 353000},    {46, 176000, 250000},
    {47, 125000, 176000},    {48, 88000, 125000},     {49, 62000, 88000},
    {50, 44000, 62000},      {51, 31000, 44000},      {61, 917000, 1297000},
    {62, 648000, 917000},    {63, 458000, 648000},    {64, 324000, 458000},
    {65, 229000, 324000},    {66, 162000, 229000},    {67, 114000, 162000},
    {68, 81000, 114000},     {69, 57000, 81000},      {70, 110000, 220000},
    {81, 1030000, 1456000},  {82, 728000, 1030000},   {83, 515000, 728000},
    {84, 364000, 515000},    {85, 257000, 364000},    {86, 182000, 257000},
    {87, 128000, 182000},    {88, 91000, 128000},     {89, 64000, 91000},
    {90, 45000, 64000},      {91, 32000, 45000},      {10001, 279400, 431800},
    {10002, 215900, 330200}, {10003, 100000, 148000}, {10005, 267000, 388000},
    {10006, 194000, 267000}, {10007, 140000, 215900}, {10008, 203200, 254000},
    {10009, 304800, 457200}, {10010, 304800, 482600}, {10011, 320000, 457200},
    {10012, 320000, 450000}, {10013, 120000, 235000}, {10014, 184200, 266700},
    {10015, 270000, 390000}, {10016, 195000, 270000}, {10018, 223000, 297000},
    {10019, 226000, 310000}, {10020, 328000, 453000}, {10021, 148000, 200000},
    {10022, 320000, 487700}, {10023, 330200, 457200}, {10024, 330200, 482600},
    {10025, 215000, 351000},
};
// Adding or removing a row stops the build until this number is changed too, which catches a row
// lost by accident.
static_assert(std::size(kPaperSizes) == 79);

// These standard MIB objects are written without an instance suffix and are read with the flag
// true, while the enterprise OIDs in this code are read with false. Keep OID and flag together
// when adding a read.
constexpr const char* kSysName = "1.3.6.1.2.1.1.5";
constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6";
constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2";
constexpr const char* kMemorySize = "1.3.6.1.2.1.25.2.2";
constexpr const char* kNetWareName = "1.3.6.1.4.1.32473.8.64.4.2.1.7.10.19159104";

// The match is exact and case-sensitive. Neither argument may be null, which is why the get_option
// overloads test their pointers before the first call.
bool name_is(const char* name, const char* known) {
    return std::strcmp(name, known) == 0;
}

}  // namespace

// ---- life ----

CDMQDevCommOption::CDMQDevCommOption() {
    // Answers asked for before the first refresh_options are thus empty strings, zeros and false
    // rather than indeterminate memory.
    initialize_data();
}
// Copying is memberwise, so the cached text is duplicated. A pointer obtained earlier from
// get_option still refers to the source object, not to the copy.
CDMQDevCommOption::CDMQDevCommOption(const CDMQDevCommOption& other) = default;
CDMQDevCommOption& CDMQDevCommOption::operator=(const CDMQDevCommOption& other) = default;
CDMQDevCommOption::~CDMQDevCommOption() = default;

// The object must have been created with new, and the caller must not use it or any text pointer
// obtained from it afterwards.
void CDMQDevCommOption::destroy() {
    delete this;
}

void CDMQDevCommOption::SetCommunityStr(const char* community) {
    connection_.set_read_community(community);
}

// Clears the cached answers but leaves connection_ alone, so address and community survive a
// refresh. The refresh steps rely on this: most flags are only ever raised by them, and table rows
// are appended at the current count. Without the reset, a duplex unit that has been removed would
// still be reported and trays would pile up.
void CDMQDevCommOption::initialize_data() {
    printer_rom_version_[0] = 0;
    std::memset(printer_rom_version_, 0, sizeof printer_rom_version_);
    std::memset(sys_name_, 0, sizeof sys_name_);
    std::memset(sys_location_, 0, sizeof sys_location_);
    std::memset(netware_sap_unit_name_, 0, sizeof netware_sap_unit_name_);
    duplex_unit_ = manual_feed_tray_ = offset_stacking_ = false;
    device105_running_ = device108_running_ = fixed_disk_ = ram_disk_ = false;
    last_output_not_center_ = false;
    memory_size_kb_ = 0;
    controller_version_[0] = controller_version_[1] = controller_version_[2] = 0;
    paper_size_group_setting_ = paper_size_8k_setting_ = 0;
    device_count_ = tray_count_ = output_tray_count_ = 0;
    // Clearing raw bytes is valid only while the entry types stay plain data. Giving one a
    // std::string member would break these three calls.
    std::memset(devices_, 0, sizeof devices_);
    std::memset(trays_, 0, sizeof trays_);
    std::memset(output_trays_, 0, sizeof output_trays_);
}

// Only prepares the connection and hands back its result; nothing is read into the cache until
// refresh_options runs.
int CDMQDevCommOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address,
                            IDMQPluginUSM* usm, uint32_t timeout_ms, uint32_t retries,
                            int max_message_size) {
    return connection_.setup(protocol, address, usm, timeout_ms, retries, max_message_size);
}

// ---- reads ----

int CDMQDevCommOption::refresh_options() {
    // Old data goes before the first request, so after a failed refresh the earlier answers are
    // gone too.
    initialize_data();
    using Step = int (CDMQDevCommOption::*)();
    // A new table or value needs a step here as well as its own method, and each step must return
    // 0 on success to let the following ones run.
    static constexpr Step steps[] = {
        &CDMQDevCommOption::refresh_system_attributes,
        &CDMQDevCommOption::get_sysLocation,
        &CDMQDevCommOption::refresh_hrdevice_table,
        &CDMQDevCommOption::refresh_input_tray_table,
        &CDMQDevCommOption::refresh_output_tray_table,
        &CDMQDevCommOption::refresh_memory_size,
        &CDMQDevCommOption::refresh_storage_info,
        &CDMQDevCommOption::refresh_prt_media_table,
        &CDMQDevCommOption::refresh_papersize_setting,
        &CDMQDevCommOption::refresh_netware_attributes,
    };
    for (Step step : steps) {
        const int r = (this->*step)();
        // The first failure ends the refresh and its code goes to the caller. What earlier steps
        // stored stays, and later items keep their cleared values: if the input tray walk fails,
        // the system name and devices are filled but the memory size is 0.
        if (r != 0) return r;
    }
    return 0;
}

int CDMQDevCommOption::refresh_system_attributes() {
    return connection_.get_text(kSysName, true, sys_name_, sizeof sys_name_);
}

int CDMQDevCommOption::get_sysLocation() {
    return connection_.get_text(kSysLocation, true, sys_location_, sizeof sys_location_);
}

// Reads index, description and status of each hrDeviceTable row. The numbers given to row->get
// follow the order of columns, so the two must change together.
int CDMQDevCommOption::refresh_hrdevice_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.25.3.2.1.1", "1.3.6.1.2.1.25.3.2.1.3",
                                          "1.3.6.1.2.1.25.3.2.1.5"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 3, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        const int32_t index = pmc_value_int32(row->get(0));
        const int32_t status = pmc_value_int32(row->get(2));
        // Status 2 is "running" in the Host Resources MIB. A device 105 that reports 3, a warning,
        // leaves its flag false even though it is present.
        if (index == 105 && status == 2) device105_running_ = true;
        if (index == 108 && status == 2) device108_running_ = true;
        // The description of device 1 doubles as the controller's version text, which
        // parse_version_value later takes apart.
        if (index == 1)
            pmc_value_text(row->get(1), printer_rom_version_, sizeof printer_rom_version_);
        // The limit applies only to the stored table. Rows past kMaxDevices still set the flags
        // and version text above, but has_device_index cannot find them.
        if (device_count_ < kMaxDevices) {
            DeviceEntry& e = devices_[device_count_++];
            e = DeviceEntry{};
            e.index = index;
            e.status = status;
            pmc_value_text(row->get(1), e.description, sizeof e.description);
        }
    }
    return 0;
}

// Turns each prtInputTable row into a TrayEntry, using the two converters for paper size and fill
// level. The get indices 0 to 10 follow the order of columns, so a column inserted in the middle
// shifts all the later ones.
int CDMQDevCommOption::refresh_input_tray_table() {
    static const char* const columns[] = {
        "1.3.6.1.2.1.43.8.2.1.2",  "1.3.6.1.2.1.43.8.2.1.3",  "1.3.6.1.2.1.43.8.2.1.6",
        "1.3.6.1.2.1.43.8.2.1.7",  "1.3.6.1.2.1.43.8.2.1.8",  "1.3.6.1.2.1.43.8.2.1.9",
        "1.3.6.1.2.1.43.8.2.1.10", "1.3.6.1.2.1.43.8.2.1.13", "1.3.6.1.2.1.43.8.2.1.15",
        "1.3.6.1.2.1.43.8.2.1.18", "1.3.6.1.2.1.43.8.2.1.21"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 11, &rows);
    if (r != 0) return r;
    int32_t row_number = 0;
    for (const PmcRow& row : rows) {
        // Counts rows from 1 in walk order and is not the index reported by the device. Since
        // trays are stored without gaps, the tray at position 0 has row 1.
        ++row_number;
        const int32_t type = pmc_value_int32(row->get(0));
        const int32_t unit = pmc_value_int32(row->get(1));
        const int32_t feed = pmc_value_int32(row->get(2));
        const int32_t xfeed = pmc_value_int32(row->get(3));
        // These are the answers for a tray that cannot be interpreted. The converters return
        // without writing when the unit is not the one they handle or no size matches, so the
        // values must be set anew for every row.
        int32_t size = 10000, direction = 1, sheets = -1, percent = -1;
        MediaDimensionToMediumSize(unit, feed, xfeed, &size, &direction);
        ConvertMediumLevel(pmc_value_int32(row->get(4)), pmc_value_int32(row->get(5)),
                           pmc_value_int32(row->get(6)), &sheets, &percent);
        // Type 5 is the manual sheet feeder in the Printer MIB. The test stands before the
        // capacity check so that a manual tray beyond kMaxTrays still counts.
        if (type == 5) manual_feed_tray_ = true;
        if (tray_count_ >= kMaxTrays) continue;
        TrayEntry& t = trays_[tray_count_++];
        t = TrayEntry{};
        t.row = row_number;
        t.type = type;
        t.media_size = size;
        t.media_direction = direction;
        t.max_sheets = sheets;
        t.level_percent = percent;
        t.feed_chosen = feed;
        t.xfeed_chosen = xfeed;
        pmc_value_text(row->get(7), t.name, sizeof t.name);
        pmc_value_text(row->get(8), t.model, sizeof t.model);
        pmc_value_text(row->get(9), t.description, sizeof t.description);
        pmc_value_text(row->get(10), t.media_type, sizeof t.media_type);
    }
    return 0;
}

// Gathers two facts about the output side, offset stacking on any tray and the model of the last
// tray, besides storing the rows that fit.
int CDMQDevCommOption::refresh_output_tray_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.43.9.2.1.2", "1.3.6.1.2.1.43.9.2.1.7",
                                          "1.3.6.1.2.1.43.9.2.1.9", "1.3.6.1.2.1.43.9.2.1.24"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 4, &rows);
    if (r != 0) return r;
    int32_t row_number = 0;
    for (const PmcRow& row : rows) {
        ++row_number;
        char model[256] = {};
        pmc_value_text(row->get(2), model, sizeof model);
        // Assigned on every row, so the last one decides: "Center Tray" followed by another model
        // gives true, the reverse order gives false. Letter case is ignored, and with no rows the
        // flag stays false.
        last_output_not_center_ = strcasecmp(model, "CENTER TRAY") != 0;
        const int32_t stacking = pmc_value_int32(row->get(3));
        // In the Printer MIB 3 means the feature is on. One such tray is enough, and later rows do
        // not lower the flag.
        if (stacking == 3) offset_stacking_ = true;
        if (output_tray_count_ < kMaxOutputTrays)
            output_trays_[output_tray_count_++] = {row_number, pmc_value_int32(row->get(0)),
                                                   stacking};
    }
    return 0;
}

// The value arrives in kilobytes; get_option derives the megabyte figure from it on demand.
int CDMQDevCommOption::refresh_memory_size() {
    const char* oids[] = {kMemorySize};
    return connection_.get_integers(oids, 1, true, &memory_size_kb_);
}

// Looks only at the storage types, to learn whether a fixed disk or a RAM disk exists; sizes are
// not read.
int CDMQDevCommOption::refresh_storage_info() {
    static const char* const columns[] = {"1.3.6.1.2.1.25.2.3.1.1", "1.3.6.1.2.1.25.2.3.1.2"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 2, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        char type[256] = {};
        pmc_value_text(row->get(1), type, sizeof type);
        // The type is itself an OID, compared here as text, so it must be rendered as dotted
        // decimal without a leading dot. Ending .4 is a fixed disk and .8 a RAM disk.
        if (std::strcmp(type, "1.3.6.1.2.1.25.2.1.4") == 0) fixed_disk_ = true;
        if (std::strcmp(type, "1.3.6.1.2.1.25.2.1.8") == 0) ram_disk_ = true;
    }
    return 0;
}

int CDMQDevCommOption::refresh_prt_media_table() {
    static const char* const columns[] = {"1.3.6.1.2.1.43.13.4.1.9"};
    PmcRowList rows;
    const int r = connection_.walk(columns, 1, &rows);
    if (r != 0) return r;
    for (const PmcRow& row : rows) {
        const int32_t type = pmc_value_int32(row->get(0));
        // Media path types 3 and 4 are long-edge and short-edge duplex. A single such path marks
        // the printer as able to print on both sides.
        if (type == 3 || type == 4) duplex_unit_ = true;
    }
    return 0;
}

int CDMQDevCommOption::refresh_papersize_setting() {
    const char* oids[] = {"1.3.6.1.4.1.32473.8.53.13.2.1.6.1.1.1",
                          "1.3.6.1.4.1.32473.8.53.13.2.1.6.1.1.2"};
    // The -1 seeds mark "no answer". A value still negative after the read is skipped below, so
    // the setting keeps the 0 given by initialize_data.
    int32_t values[2] = {-1, -1};
    const int r = connection_.get_integers(oids, 2, false, values);
    if (r != 0) return r;
    if (values[0] >= 0) paper_size_group_setting_ = values[0];
    if (values[1] >= 0) paper_size_8k_setting_ = values[1];
    return 0;
}

int CDMQDevCommOption::refresh_netware_attributes() {
    return connection_.get_text(kNetWareName, false, netware_sap_unit_name_,
                                sizeof netware_sap_unit_name_);
}

// Splits the text kept by refresh_hrdevice_table, so that step must have run first. "Printer
// Controller v1.20.3 - Processor" yields 1, 20 and 3.
int CDMQDevCommOption::parse_version_value() {
    int a = 0, b = 0, c = 0;
    // Parsing goes into locals so that a partial match, such as "v1.20" with two numbers, returns
    // -1 without touching controller_version_.
    if (std::sscanf(printer_rom_version_, "Printer Controller v%d.%d.%d - Processor", &a, &b, &c) !=
        3) {
        pmc_log("DMQ", PMC_LOG_ERROR, "invalid PrinterROMVersion format error=%d", -1);
        return -1;
    }
    controller_version_[0] = a;
    controller_version_[1] = b;
    controller_version_[2] = c;
    return 0;
}

// Tells whether the device was listed, whatever its status, so a unit that is down still counts as
// present.
bool CDMQDevCommOption::has_device_index(int32_t index) const {
    for (int i = 0; i < device_count_; ++i)
        if (devices_[i].index == index) return true;
    return false;
}

// Finds the paper code and feed direction for a measured sheet. A feed of 297000 and a cross feed
// of 210000 sort to 210000 by 297000, match code 25 and give direction 3; with the two swapped the
// code is the same and the direction is 2.
void CDMQDevCommOption::MediaDimensionToMediumSize(int32_t unit, int32_t feed, int32_t xfeed,
                                                   int32_t* size, int32_t* direction) {
    // Unit 4 is micrometres, the unit of kPaperSizes. Negative dimensions are how the Printer MIB
    // says "other" or "unknown". In these cases the caller's defaults stand.
    if (unit != 4 || feed < 0 || xfeed < 0) return;
    const int64_t short_side = feed < xfeed ? feed : xfeed;
    const int64_t long_side = feed < xfeed ? xfeed : feed;
    for (const PaperSize& p : kPaperSizes) {
        const int64_t ds = short_side - p.short_side, dl = long_side - p.long_side;
        // Each side may be off by up to 2000, that is 2 mm, inclusive. Tolerances of neighbouring
        // rows can overlap, and then the earlier row wins: 268500 by 389000 fits both 10005 and
        // 10015 and gives 10005. Reordering the table can thus change answers.
        if (ds >= -2000 && ds <= 2000 && dl >= -2000 && dl <= 2000) {
            *size = p.code;
            *direction = feed >= xfeed ? 3 : 2;
            return;
        }
    }
}

// Fills sheet capacity and fill level, for example 500 sheets and 50 percent for a level of 250
// out of 500. A negative level, the MIB's way of saying it is not known exactly, gives -1 percent
// while the capacity is still passed on.
void CDMQDevCommOption::ConvertMediumLevel(int32_t unit, int32_t max_capacity, int32_t level,
                                           int32_t* sheets, int32_t* percent) {
    // Unit 8 means sheets. For any other unit the capacity would not be a sheet count, so both
    // outputs keep the caller's -1.
    if (unit != 8) return;
    *sheets = max_capacity;
    // In 64 bits: a device may report levels whose hundredfold does not fit 32 bits.
    if (level >= 0 && max_capacity > 0)
        *percent = static_cast<int32_t>((static_cast<int64_t>(level) * 100 + 50) / max_capacity);
    else
        *percent = -1;
}

// ---- answers ----

int CDMQDevCommOption::get_option(const char* name, const char** value, int index) const {
    // The text returned by this overload is not copied: *value points into this object. The next
    // refresh_options overwrites it, and it ends with the object, so callers that keep it must
    // copy it.
    if (!name || !value) return -2;
    if (name_is(name, "PrinterRomVersion")) {
        *value = printer_rom_version_;
        return 0;
    }
    if (name_is(name, "SysName")) {
        *value = sys_name_;
        return 0;
    }
    if (name_is(name, "SysLocation")) {
        *value = sys_location_;
        return 0;
    }
    if (name_is(name, "NetWareSAPUnitName")) {
        *value = netware_sap_unit_name_;
        return 0;
    }
    const bool by_tray = name_is(name, "InputTrayName") || name_is(name, "InputTrayModelName") ||
                         name_is(name, "InputTrayDescription") ||
                         name_is(name, "InputTrayMediaType");
    // The name is settled before the index, so an unknown name gives kUnknownName even when the
    // index is bad too. The device-wide names above ignore the index.
    if (!by_tray) return kUnknownName;
    if (index < 0 || index >= tray_count_) return kIndexRange;
    const TrayEntry& t = trays_[index];
    if (name_is(name, "InputTrayName"))
        *value = t.name;
    else if (name_is(name, "InputTrayModelName"))
        *value = t.model;
    else if (name_is(name, "InputTrayDescription"))
        *value = t.description;
    else
        *value = t.media_type;
    return 0;
}

// No option is offered as uint32_t, so after the pointer check every name is unknown.
int CDMQDevCommOption::get_option(const char* name, uint32_t* value, int) const {
    if (!name || !value) return -2;
    return kUnknownName;
}

int CDMQDevCommOption::get_option(const char* name, int32_t* value, int index) const {
    if (!name || !value) return -2;
    if (name_is(name, "MemorySizeInKByte")) {
        *value = memory_size_kb_;
        return 0;
    }
    if (name_is(name, "MemorySizeInMByte")) {
        *value = memory_size_kb_ / 1024;
        return 0;
    }
    if (name_is(name, "NumberOfInputTray")) {
        *value = tray_count_;
        return 0;
    }
    if (name_is(name, "PaperSizeGroupSetting")) {
        *value = paper_size_group_setting_;
        return 0;
    }
    if (name_is(name, "PaperSize8KSetting")) {
        *value = paper_size_8k_setting_;
        return 0;
    }
    // Maps each per-tray name to the TrayEntry member holding its answer, so a further int32_t
    // tray option needs only a row here.
    static constexpr struct {
        const char* name;
        int32_t TrayEntry::*field;
    } by_tray[] = {
        {"InputTrayIndex", &TrayEntry::row},
        {"InputTrayType", &TrayEntry::type},
        {"InputTrayMaxCapacityInSheets", &TrayEntry::max_sheets},
        {"InputTrayCurrentLevelInPercent", &TrayEntry::level_percent},
        {"InputTrayMediaSize", &TrayEntry::media_size},
        {"InputTrayMediaDirection", &TrayEntry::media_direction},
        {"InputTrayMediaDimFeedDirChosen", &TrayEntry::feed_chosen},
        {"InputTrayMediaDimXFeedDirChosen", &TrayEntry::xfeed_chosen},
    };
    for (const auto& option : by_tray) {
        if (!name_is(name, option.name)) continue;
        // The index counts stored trays from 0, unlike the value of "InputTrayIndex", which is the
        // row number: index 0 answers 1.
        if (index < 0 || index >= tray_count_) return kIndexRange;
        *value = trays_[index].*option.field;
        return 0;
    }
    return kUnknownName;
}

// Scanner, copier and fax are inferred from device indices 102, 103 and 104 being in the stored
// table, while the other two come from flags raised during the refresh. Before a refresh all five
// answer false with return code 0.
int CDMQDevCommOption::get_option(const char* name, bool* value, int) const {
    if (!name || !value) return -2;
    if (name_is(name, "Scanner"))
        *value = has_device_index(102);
    else if (name_is(name, "Copier"))
        *value = has_device_index(103);
    else if (name_is(name, "FAXUnit"))
        *value = has_device_index(104);
    else if (name_is(name, "DuplexModule"))
        *value = duplex_unit_;
    else if (name_is(name, "InTrayMSI"))
        *value = manual_feed_tray_;
    else
        return kUnknownName;
    return 0;
}

// ---- the supported family ----

CDMQMirrow3TNQOption::CDMQMirrow3TNQOption() : sys_object_id_{} {}
CDMQMirrow3TNQOption::CDMQMirrow3TNQOption(const CDMQMirrow3TNQOption& other) = default;
CDMQMirrow3TNQOption& CDMQMirrow3TNQOption::operator=(const CDMQMirrow3TNQOption& other) = default;
CDMQMirrow3TNQOption::~CDMQMirrow3TNQOption() = default;

// Adds a family check to the base setup, so unlike the base version it sends a request and fails
// if the device does not answer. A non-zero result does not undo the connection setup.
int CDMQMirrow3TNQOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address,
                               IDMQPluginUSM* usm, uint32_t timeout_ms, uint32_t retries,
                               int max_message_size) {
    const int r =
        CDMQDevCommOption::Init(protocol, address, usm, timeout_ms, retries, max_message_size);
    if (r != 0) return r;
    // Must come after the base Init, because the check reads address and protocol from the
    // connection and queries the device through it.
    return is_supported_device();
}

int CDMQMirrow3TNQOption::is_supported_device() {
    int protocol = 0;
    int r = connection_.address_protocol(connection_.address(), &protocol);
    if (r != 0) return r;
    // Compares the protocol derived from the address with the configured one before anything is
    // sent, so a mismatch gives -2 without waiting for the network.
    if (protocol != connection_.protocol()) return -2;
    char oid[256] = {};
    r = connection_.get_text(kSysObjectId, true, oid, sizeof oid);
    if (r != 0) return r;
    // Stored before the family test, so is_supported_OID can compare against the device's identity
    // even when this method returns -2.
    dmq_copy_text(sys_object_id_, oid);
    return dmq_oid_in_subtree(oid, DMQ_FAMILY_OID_PREFIX) ? 0 : -2;
}

// Asks whether the stored sysObjectID begins with the given text; a null argument counts as a
// match. Until is_supported_device has read an identity the stored text is empty, and any
// non-empty OID is refused.
bool CDMQMirrow3TNQOption::is_supported_OID(const char* oid) {
    if (!oid) return true;
    const size_t n = std::strlen(oid);
    return std::strncmp(sys_object_id_, oid, n) == 0;
}

// Declaring get_option in a derived class hides the base overloads of that name, so all four value
// types are forwarded here and below. A new value type in the base needs a forwarder too.
int CDMQMirrow3TNQOption::get_option(const char* name, const char** value, int index) const {
    if (!name || !value) return -2;
    return CDMQDevCommOption::get_option(name, value, index);
}

int CDMQMirrow3TNQOption::get_option(const char* name, uint32_t* value, int index) const {
    if (!name || !value) return -2;
    return CDMQDevCommOption::get_option(name, value, index);
}

int CDMQMirrow3TNQOption::get_option(const char* name, int32_t* value, int index) const {
    if (!name || !value) return -2;
    return CDMQDevCommOption::get_option(name, value, index);
}

int CDMQMirrow3TNQOption::get_option(const char* name, bool* value, int index) const {
    if (!name || !value) return -2;
    return CDMQDevCommOption::get_option(name, value, index);
}
