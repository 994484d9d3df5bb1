// CPmcNetworkAddress: an address text with its protocol and port.
#include "devmgr/transport/network_address.h"

#include <new>
#include <string>

#include "platform/net/winsock.h"

namespace {

// Keeps an address text together with its protocol number and port; the text lives in an octets
// object that init() creates and the destructor frees. What a text means (its protocol, validity,
// equality and normal form) is asked of the process-wide utility. The factories hand out only
// objects whose init() succeeded, which is why the methods use text_ without testing it. Two
// mappings between protocol numbers and socket families close the code.
std::string lower_hex_letters(const char* text) {
    std::string s(text);
    // Only A to F change: "FE80::1" becomes "fe80::1", while a G keeps its case.
    for (char& c : s)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

class CPmcNetworkAddress final : public IPmcNetworkAddress {
  public:
    bool init() {
        int err = 0;
        text_ = pms_create_octets(&err);
        return text_ != nullptr;
    }
    ~CPmcNetworkAddress() override {
        if (text_) text_->destroy();
    }

    void destroy() override { delete this; }

    // The protocol is found from the text. An object with protocol 0 takes any text the utility
    // can classify; later texts must have the same protocol and are refused before anything is
    // stored. The port is left alone.
    int set_address(const char* text) override {
        if (!text) return PMC_E_ARG;
        int err = 0;
        IPmcNetUtil* util = pmc_get_net_util(&err);
        if (!util) return err;
        int protocol = 0;
        const int r = util->get_protocol(text, &protocol);
        if (r != 0) return r;
        if (protocol_ != 0 && protocol != protocol_) return PMC_E_ARG;
        const int s = text_->assign(lower_hex_letters(text).c_str());
        if (s != 0) return s;
        protocol_ = protocol;
        return 0;
    }

    // Stores the text without asking the utility about it. A zero protocol or port means "keep the
    // present value", so clearing one needs set_protocol() or set_port().
    int set(const char* text, int protocol, uint16_t port) override {
        if (!text) return PMC_E_ARG;
        const int s = text_->assign(lower_hex_letters(text).c_str());
        if (s != 0) return s;
        if (protocol != 0) protocol_ = protocol;
        if (port != 0) port_ = port;
        return 0;
    }

    const IPmsOctets* text_object() const override { return text_; }

    int get(IPmsOctets** text, int* protocol, uint16_t* port) const override {
        if (!text) return PMC_E_ARG;
        const int r = text_->clone(text);
        if (r != 0) return r;
        if (protocol) *protocol = protocol_;
        if (port) *port = port_;
        return 0;
    }

    void set_protocol(int protocol) override { protocol_ = protocol; }
    void set_port(uint16_t port) override { port_ = port; }
    int get_protocol() const override { return protocol_; }
    uint16_t get_port() const override { return port_; }

    // Not symmetric: a port of 0 in `other` matches any port here, but a port of 0 here matches
    // only 0. An error of the utility counts as "not equal".
    bool equals(const IPmcNetworkAddress* other) const override {
        if (!other) return false;
        int err = 0;
        IPmcNetUtil* util = pmc_get_net_util(&err);
        if (!util) return false;
        bool same = false;
        if (util->is_same_address(text(), other->text(), &same) != 0 || !same) return false;
        if (protocol_ != other->get_protocol()) return false;
        return other->get_port() == 0 || other->get_port() == port_;
    }

    int clone(IPmcNetworkAddress** out) const override {
        if (!out) return PMC_E_ARG;
        int err = 0;
        IPmcNetworkAddress* copy = pmc_create_network_address(&err);
        if (!copy) return PMC_E_ARG;
        // set() skips zero values, which is harmless here because a new object already has
        // protocol 0 and port 0.
        const int r = copy->set(text(), protocol_, port_);
        if (r != 0) {
            copy->destroy();
            return r;
        }
        *out = copy;
        return 0;
    }

    bool is_valid() const override {
        int err = 0;
        IPmcNetUtil* util = pmc_get_net_util(&err);
        return util && util->is_address(text());
    }

    int normalize() override {
        int err = 0;
        IPmcNetUtil* util = pmc_get_net_util(&err);
        if (!util) return err;
        IPmsOctets* normal = nullptr;
        const int r = util->normalize_address_text(text(), &normal);
        if (r != 0) return r;
        // The normal form arrives in an object of its own, so it is copied into text_ before that
        // object is destroyed. An empty result is stored as "" without reading data().
        const int s = text_->assign(
            lower_hex_letters(normal->length() ? reinterpret_cast<const char*>(normal->data()) : "")
                .c_str());
        normal->destroy();
        return s;
    }

    const char* text() const override {
        return text_->length() ? reinterpret_cast<const char*>(text_->data()) : "";
    }

  private:
    IPmsOctets* text_ = nullptr;
    int protocol_ = 0;
    uint16_t port_ = 0;
};

}  // namespace

IPmcNetworkAddress* pmc_create_network_address(int* err) {
    auto* a = new (std::nothrow) CPmcNetworkAddress();
    // When init() fails the object exists without its text; the destructor allows for that, and
    // deleting null does nothing.
    if (!a || !a->init()) {
        delete a;
        if (err) *err = PMC_E_MEMORY;
        return nullptr;
    }
    if (err) *err = 0;
    return a;
}

IPmcNetworkAddress* pmc_create_network_address_from_string(const char* text, uint16_t port,
                                                           int* err) {
    int e = 0;
    if (!text) {
        if (err) *err = PMC_E_ARG;
        return nullptr;
    }
    IPmcNetUtil* util = pmc_get_net_util(&e);
    int protocol = 0;
    if (util) e = util->get_protocol(text, &protocol);
    // Catches both failures: e holds the error of making the utility or that of get_protocol().
    if (e != 0) {
        if (err) *err = e;
        return nullptr;
    }
    IPmcNetworkAddress* a = pmc_create_network_address(&e);
    if (a && (e = a->set(text, protocol, port)) != 0) {
        a->destroy();
        a = nullptr;
    }
    if (err) *err = e;
    return a;
}

int pmc_protocol_to_family(int protocol) {
    switch (protocol) {
        case IPmcNetworkAddress::PROTOCOL_UNKNOWN:
            return AF_UNSPEC;
        case IPmcNetworkAddress::PROTOCOL_IPV4:
            return AF_INET;
        case IPmcNetworkAddress::PROTOCOL_IPX:
            return AF_IPX;
        case IPmcNetworkAddress::PROTOCOL_IPV6:
            return AF_INET6;
        default:
            return protocol;  // passed through unchanged
    }
}

// Not a full inverse of pmc_protocol_to_family(): a protocol of 17 passes through there as 17 but
// comes back from here as PROTOCOL_UNKNOWN.
int pmc_family_to_protocol(int family) {
    switch (family) {
        case AF_INET:
            return IPmcNetworkAddress::PROTOCOL_IPV4;
        case AF_IPX:
            return IPmcNetworkAddress::PROTOCOL_IPX;
        case AF_INET6:
            return IPmcNetworkAddress::PROTOCOL_IPV6;
        default:
            return IPmcNetworkAddress::PROTOCOL_UNKNOWN;
    }
}
