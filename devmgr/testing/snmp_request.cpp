// Request builders for the session tests.
#include "devmgr/testing/snmp_request.h"

#include "devmgr/snmp/pms_value.h"
#include "devmgr/snmp/pms_varbind.h"
#include "devmgr/transport/network_address.h"

namespace qztest {

// Each OID becomes one binding with a NULL value, in the order given. The handle releases the PDU
// when it goes out of scope.
PduHandle make_pdu(int kind, const std::vector<std::string>& oids) {
    int err = 0;
    PduHandle pdu(pms_create_pdu(&err));
    pdu->set_kind(kind);
    for (const auto& oid : oids)
        pdu->add_var_bind(pms_create_oid_from_string(oid.c_str(), &err),
                          pms_create_value(PMS_NULL, &err));
    return pdu;
}

PduHandle make_set_pdu(const std::vector<std::pair<std::string, std::string>>& values) {
    int err = 0;
    PduHandle pdu(pms_create_pdu(&err));
    pdu->set_kind(kSetRequest);
    // The text is parsed as an OCTET STRING whatever type the object has, so other types cannot be
    // set through this builder.
    for (const auto& [oid, text] : values)
        pdu->add_var_bind(pms_create_oid_from_string(oid.c_str(), &err),
                          pms_create_value_from_string(text.c_str(), PMS_OCTET_STRING, &err));
    return pdu;
}

TargetHandle make_target(const char* host, uint16_t port, int timeout_ms, int retries,
                         const char* community, int max_size, int version) {
    int err = 0;
    IPmsCommunityTarget* t = pms_create_community_target(&err);
    t->set_community(community);
    t->set_version(version);
    t->set_timeout(timeout_ms);
    t->set_retries(retries);
    t->set_max_message_size(max_size);
    PmcAddressPtr address(pmc_create_network_address_from_string(host, port, &err));
    // When no address can be made from the host, the target is still returned, only without an
    // address.
    if (address) t->set_address(address.get());
    return TargetHandle(t);
}

std::vector<std::string> binding_oids(const IPmsPdu* pdu) {
    std::vector<std::string> out;
    const IPmsVarBindList* l = pdu->get_var_bind_list();
    // A PDU without a binding list gives an empty result instead of failing.
    for (int i = 0; l && i < l->count(); ++i) {
        const IPmsOid* oid = l->get(i)->get_oid();
        // A missing OID becomes an empty string, so position i in the result still stands for
        // binding i. binding_texts does the same, and the two results can be compared side by
        // side.
        out.push_back(oid ? oid->text() : "");
    }
    return out;
}

std::vector<std::string> binding_texts(const IPmsPdu* pdu) {
    std::vector<std::string> out;
    const IPmsVarBindList* l = pdu->get_var_bind_list();
    for (int i = 0; l && i < l->count(); ++i) {
        const IPmsValue* v = l->get(i)->get_value();
        int err = 0;
        IPmsOctets* text = v ? v->to_string(&err) : nullptr;
        out.push_back(text ? std::string(pms_view(text)) : "");
        // The text object made by to_string belongs to this function, so it is destroyed once its
        // content has been copied into the result.
        if (text) text->destroy();
    }
    return out;
}

}  // namespace qztest
