// Reads and writes of one device.
#include "devmgr/api/dmq_connection.h"

#include <cstring>

#include "devmgr/api/dmq_connection_seams.h"
#include "devmgr/api/dmq_family.h"
#include "devmgr/api/dmq_text.h"
#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_wipe.h"

// Carries out the reads and writes of one device with settings stored once. setup() and the
// community setters fill the fields, open() turns them into a fresh access object for each
// request, and the read and write methods add their OIDs to it, run it and return the first
// failing code. The settings are shared by the requests, but no request state survives from one
// call to the next. When answers are installed, the three read methods go to them before open() is
// reached, while writes still go to the device.
void dmq_log_step(const char* step, int result) {
    // Only the step's name and code: never addresses with credentials, communities or pass
    // phrases.
    pmc_log("DMQ", PMC_LOG_ERROR, "%s error=%d", step, result);
}

// Each copy of a connection has its own pass phrase buffers, so each copy wipes its own when it
// ends.
DmqConnection::~DmqConnection() {
    pms_wipe(auth_pass_phrase_, sizeof auth_pass_phrase_);
    pms_wipe(priv_pass_phrase_, sizeof priv_pass_phrase_);
}

int DmqConnection::setup(int protocol, const char* address, const IDMQPluginUSM* usm,
                         uint32_t timeout_ms, uint32_t retries, int max_message_size) {
    // The length is checked before anything is stored: 63 characters fit with the terminator,
    // while 64 give -2 and leave the earlier settings untouched.
    if (!address || std::strlen(address) >= sizeof address_) return -2;
    protocol_ = protocol;
    dmq_copy_text(address_, address);
    port_ = dmq_snmp_port(protocol);
    // Port 0 marks a protocol without SNMP support. Protocol and address are already stored by
    // now, but timing and SNMPv3 values are not.
    if (port_ == 0) return -2;
    timeout_ms_ = timeout_ms;
    retries_ = retries;
    max_message_size_ = max_message_size;
    // Without a settings object the SNMPv3 fields keep what they held, which on a new connection
    // is version -1 and empty texts.
    if (usm) {
        version_ = usm->get_version();
        security_level_ = usm->get_security_level();
        auth_protocol_ = usm->get_auth_protocol();
        priv_protocol_ = usm->get_priv_protocol();
        dmq_copy_text(user_name_, usm->get_user_name());
        dmq_copy_text(auth_pass_phrase_, usm->get_auth_pass_phrase());
        dmq_copy_text(priv_pass_phrase_, usm->get_priv_pass_phrase());
        dmq_copy_text(context_name_, usm->get_context_name());
    }
    return 0;
}

// Null changes nothing, but an empty text counts as a community that was set, which is why a flag
// is kept instead of testing the text.
void DmqConnection::set_read_community(const char* text) {
    if (!text) return;
    dmq_copy_text(read_community_, text);
    read_community_set_ = true;
}

void DmqConnection::set_write_community(const char* text) {
    if (text) dmq_copy_text(write_community_, text);
}

DmqConnection::GetDataPtr DmqConnection::open(bool write, int* err) const {
    GetDataPtr g(pmc_create_get_data(err));
    if (!g) {
        dmq_log_step("pmc_create_get_data()", *err);
        return nullptr;
    }
    // A write uses the write community, which starts as "private". A read without a community of
    // its own leaves the access object's default in place.
    if (write)
        g->set_community(write_community_);
    else if (read_community_set_)
        g->set_community(read_community_);
    PmcAccessSettings s;
    s.address = address_;
    s.protocol = protocol_;
    s.port = port_;
    s.version = version_;
    s.user_name = user_name_;
    s.security_level = security_level_;
    s.auth_protocol = auth_protocol_;
    s.priv_protocol = priv_protocol_;
    s.auth_pass_phrase = auth_pass_phrase_;
    s.priv_pass_phrase = priv_pass_phrase_;
    s.context_name = context_name_;
    s.timeout_ms = timeout_ms_;
    s.retries = retries_;
    s.max_message_size = max_message_size_;
    *err = g->init(s);
    // Returning null here also destroys the half-prepared object through the pointer's deleter.
    if (*err != 0) {
        dmq_log_step("pGetData->init()", *err);
        return nullptr;
    }
    return g;
}

void dmq_answer_reads_with(DmqConnection& connection, const IDmqDeviceReads* answers) {
    connection.answers_ = answers;
}

// Needs at least one column, because the first is handed to get_data() again. A column that cannot
// be added ends the walk before any request is sent.
int DmqConnection::walk(const char* const* columns, int count, PmcRowList* rows) const {
    if (answers_) return answers_->walk(columns, count, rows);
    int r = 0;
    GetDataPtr g = open(false, &r);
    if (!g) return r;
    for (int i = 0; i < count; ++i) {
        r = g->add_oid_string(columns[i], false);
        if (r != 0) {
            dmq_log_step("pGetData->add_oid_string()", r);
            return r;
        }
    }
    r = g->get_data(rows, columns[0]);
    if (r != 0) dmq_log_step("pGetData->get_data()", r);
    return r;
}

int DmqConnection::get_text(const char* oid, bool scalar, char* buffer, size_t size) const {
    if (answers_) return answers_->get_text(oid, scalar, buffer, size);
    int r = 0;
    GetDataPtr g = open(false, &r);
    if (!g) return r;
    r = g->add_oid_string(oid, scalar);
    if (r != 0) {
        dmq_log_step("pGetData->add_oid_string()", r);
        return r;
    }
    r = g->get_data_string(buffer, size);
    if (r != 0) dmq_log_step("pGetData->get_data()", r);
    return r;
}

// One scalar flag applies to the whole list, and `values` needs room for `count` numbers.
int DmqConnection::get_integers(const char* const* oids, int count, bool scalar,
                                int32_t* values) const {
    if (answers_) return answers_->get_integers(oids, count, scalar, values);
    int r = 0;
    GetDataPtr g = open(false, &r);
    if (!g) return r;
    for (int i = 0; i < count; ++i) {
        r = g->add_oid_string(oids[i], scalar);
        if (r != 0) {
            dmq_log_step("pGetData->add_oid_string()", r);
            return r;
        }
    }
    r = g->get_data_integers(values, count);
    if (r != 0) dmq_log_step("pGetData->get_data()", r);
    return r;
}

int DmqConnection::set_integer(const char* oid, const char* index, int32_t value) const {
    int r = 0;
    GetDataPtr g = open(true, &r);
    if (!g) return r;
    r = g->add_oid_value(oid, index, value);
    if (r != 0) {
        dmq_log_step("pGetData->add_oid_string()", r);
        return r;
    }
    r = g->set_data();
    if (r != 0) dmq_log_step("pGetData->set_data()", r);
    return r;
}

// Skips open(), so it works before setup().
int DmqConnection::address_protocol(const char* address, int* protocol) const {
    int r = 0;
    GetDataPtr g(pmc_create_get_data(&r));
    if (!g) {
        dmq_log_step("pmc_create_get_data()", r);
        return r;
    }
    return g->get_address_protocol(address, protocol);
}
