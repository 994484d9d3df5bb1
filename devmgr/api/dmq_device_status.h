// The status reader of an opened device: reads its status tables into arrays of the exported
// records (storage, devices, trays, toner, alerts, jobs), the printer status pair and the
// character sets, and cancels jobs with an SNMP SET.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devmgr/api/dmq_connection.h"
#include "devmgr/api/dmq_records.h"

class CDMQDeviceStatus {
  public:
    // A job table with more rows is read only this far: every job costs three more requests.
    static constexpr size_t kMaxJobs = 256;

    CDMQDeviceStatus() = default;
    virtual ~CDMQDeviceStatus() = default;

    int init(int protocol, const char* address, const IDMQPluginUSM* usm, uint32_t timeout_ms,
             uint32_t retries, int max_message_size);
    void set_community(const char* text) { connection_.set_read_community(text); }
    void set_write_community(const char* text) { connection_.set_write_community(text); }

    int get_number_of_storage_info(int32_t* count);
    int get_number_of_device_info(int32_t* count);
    int get_number_of_input_tray_info(int32_t* count);
    int get_number_of_output_tray_info(int32_t* count);
    int get_number_of_toner_info(int32_t* count);
    int get_number_of_alert_info(int32_t* count);
    int get_number_of_job_info(int32_t kind, int32_t* count);
    int get_storage_info(int32_t index, DMQStorageInfo* info) const;
    int get_device_info(int32_t index, DMQDeviceInfo* info) const;
    int get_input_tray_info(int32_t index, DMQInputTrayInfo* info) const;
    int get_output_tray_info(int32_t index, DMQOutputTrayInfo* info) const;
    int get_toner_info(int32_t index, DMQTonerInfo* info) const;
    int get_alert_info(int32_t index, DMQAlertInfo* info) const;
    int get_job_info(int32_t index, DMQJobInfo* info) const;
    int get_printer_info(DMQPrinterInfo* info);
    int get_char_set(int32_t kind, int32_t* value);
    int cancel_job(const char* job_id);
    void release() { delete this; }

    // The index of the cancel SET for a job identifier: "101.n.o1....on".
    static std::string make_cancel_index(const char* job_id);
    // The job identifier of a job row index (the sub-identifiers after the column); -401 for a
    // sub-identifier above 255.
    static int decode_job_id(const char* index, char* out, size_t size);

  private:
    int read_storage_table();
    int read_device_table();
    int read_printer_status();
    int read_input_tray_table();
    int read_output_tray_table();
    int read_toner_table();
    int read_alert_table();
    int read_job_table(int32_t kind);
    int read_char_set(int32_t kind, int32_t* value);
    int read_indexed_text(uint32_t a, int32_t b, char* field, size_t size);

    template <class Record>
    static int copy_record(const std::vector<Record>& records, int32_t index, Record* out);

    friend class DmqStatusTestAccess;  // reaches the connection to answer in the device's place

    DmqConnection connection_;
    std::vector<DMQStorageInfo> storage_;
    std::vector<DMQDeviceInfo> devices_;
    int32_t printer_status_ = 0;
    uint32_t detected_error_state_ = 0;
    std::vector<DMQInputTrayInfo> input_trays_;
    std::vector<DMQOutputTrayInfo> output_trays_;
    std::vector<DMQTonerInfo> toners_;
    std::vector<DMQAlertInfo> alerts_;
    std::vector<DMQJobInfo> jobs_;
    int32_t char_set_[2] = {0, 0};
};
