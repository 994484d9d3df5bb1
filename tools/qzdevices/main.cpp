// qzdevices: finds devices of the printer family by SNMP broadcast, or reads one device's
// options and status, through qzdevmgr's exported C interface (as a host program does), and
// prints a readable report or JSON.
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devmgr/api/dmq_api.h"
#include "devmgr/api/dmq_seams.h"
#include "tools/common/conventions.h"
#include "tools/common/text_out.h"
#include "tools/qzdevices/agent_address.h"
#include "tools/qzdevices/snmp_cause.h"
#include "tools/qzdevices/status_names.h"

namespace {

// The six results are other names for the shared codes of the tools, and the "Exit status"
// paragraph of kUsage describes them in words. A code that changes its meaning has to change there
// as well.
constexpr int kExitOk = qztools::kExitDone;
constexpr int kExitFailed = qztools::kExitBroken;
constexpr int kExitUsage = qztools::kExitUsage;
constexpr int kExitBadAddress = qztools::kExitNotFound;
constexpr int kExitNoAnswer = qztools::kExitNoAnswer;
constexpr int kExitRefused = qztools::kExitRefused;
// Bounds of the waiting options: a try of at most a minute, at most 100 retries.
constexpr long long kMaxTimeout = 60000;
// Both limits are repeated as plain text in kUsage and in the messages of main, so a new value has
// to be put in those places too.
constexpr long long kMaxRetries = 100;

// usage() prints this text after a problem, and main hands the same text to StandardOption. The
// ranges and defaults in it are typed by hand: the checks themselves sit in main, valid_job_id and
// settle_version, and nothing ties the two together.
const char kUsage[] =
    "usage: qzdevices [options] discover [AGENT]\n"
    "       qzdevices [options] device AGENT\n"
    "\n"
    "discover   broadcasts an SNMP GET of sysObjectID (to 255.255.255.255, or ff02::1 with\n"
    "           --ipv6, unless an agent is given) and lists the devices of the family\n"
    "device     reads one device's options and status records\n"
    "\n"
    "AGENT is given as net-snmp's tools take it: [udp:|udp6:]HOST[:PORT], HOST a host name\n"
    "(localhost) or an address, an IPv6 address in brackets before a port\n"
    "(udp6:[::1]:16161). A name is looked up over IPv4 first, over IPv6 with udp6: or --ipv6.\n"
    "\n"
    "  -v 1|2c|3          SNMP version (default 1; 3 when -u is given)\n"
    "  -c COMMUNITY       read community of -v 1 and 2c, not empty (default public)\n"
    "  -u USER            SNMPv3 user (at most 63 characters)\n"
    "  -l LEVEL           SNMPv3 security level: noAuthNoPriv, authNoPriv or authPriv\n"
    "                     (default: authPriv with -X, authNoPriv with -A, else noAuthNoPriv)\n"
    "  -a MD5|SHA         SNMPv3 authentication protocol (default MD5)\n"
    "  -A PHRASE          SNMPv3 authentication pass phrase, 8 to 63 characters\n"
    "  -x DES|AES         SNMPv3 privacy protocol (default DES)\n"
    "  -X PHRASE          SNMPv3 privacy pass phrase, 8 to 63 characters\n"
    "  -n CONTEXT         SNMPv3 context name (default empty)\n"
    "  --json             print JSON instead of the readable report\n"
    "  --ipv6             discover over IPv6, look names up over IPv6\n"
    "  --timeout MS       time-out of each try, 1 to 60000 (default 1000)\n"
    "  --retries N        retries after the first try, 0 to 100 (default 1)\n"
    "  --write-community TEXT  community of job cancel, not empty (default private)\n"
    "  --filter PREFIX    keep only devices whose sysObjectID begins with PREFIX (repeatable)\n"
    "  --cancel JOB_ID    with device: cancel this job (its ID as the jobs list shows it:\n"
    "                     1 to 8 digits) instead of reading the device\n"
    "  --port N           SNMP port of the agents (default 161; for test agents), as :PORT\n"
    "  --community TEXT   the same as -c; --v2c the same as -v 2c\n"
    "  -h, --help         this text\n"
    "  --version          the version\n"
    "\n"
    "The one-letter options take their value as the next argument or joined to them (-v2c,\n"
    "-cpublic), as with net-snmp's tools. Pass phrases given with -A and -X are visible to\n"
    "other users of this machine in the process list, as with net-snmp's tools.\n"
    "Statuses are named as the Host Resources and Printer MIBs name them, with their number.\n"
    "Levels and capacities the Printer MIB reports as -1, -2 or -3 are shown by their\n"
    "meaning (\"no limit\", \"unknown\", \"some remaining\"); --json keeps the numbers.\n"
    "\n"
    "Texts from devices are shown as they are when they are printable; a value with\n"
    "control bytes or bytes that are not UTF-8 is shown in hexadecimal (\"Hex: 41 0A\"),\n"
    "and --json escapes them (a byte that is not UTF-8 as its Latin-1 character).\n"
    "\n"
    "Exit status: 0 done, 1 broken answer or other failure, 2 bad usage, 3 no such address\n"
    "(a name that does not resolve, an interface that is not there), 4 no answer within the\n"
    "time-out, 5 refused (not a device of the family, the request was refused, or the\n"
    "SNMPv3 user was not accepted: the reason as net-snmp gives it).\n";

// main fills this from the arguments, settle_version then derives v2c and the USM record, and
// resolve_agent adds the host, the numeric address and the port. From run onwards it is passed as
// const, so the commands rely on those steps having been done in that order.
struct Options {
    bool json = false;
    bool ipv6 = false;
    std::string version_text;  // -v as given ("2c" from --v2c)
    // Follows from version_text in settle_version; until that has run it holds false whatever was
    // given.
    bool v2c = false;
    // Milliseconds for one try, not for the whole request: with the defaults of 1000 and one retry
    // an unanswered request waits for two tries.
    uint32_t timeout = 1000;
    uint32_t retries = 1;
    // Empty means not given. The library is then told nothing and its own default applies, which
    // is why main refuses an empty value on the command line.
    std::string community;
    std::string write_community;
    std::vector<std::string> filters;
    std::string cancel;
    // Kept apart from the text so that an empty job ID (--cancel "") still counts as given and is
    // refused by valid_job_id, instead of silently turning into a read of the device.
    bool has_cancel = false;
    std::string command;
    std::string agent;       // as given
    std::string agent_host;  // the agent's host as given
    // Stays empty when discover has no agent; discover and where() take that as a broadcast. A
    // colon in it is what marks IPv6 in the rest of the program.
    std::string address;     // numeric, once resolved
    uint16_t port = 0;       // --port or the agent's :PORT; 0 for the default
    // SNMPv3: used when a user is given.
    bool v3 = false;
    // Zeroed at the start, so a pass phrase that the chosen level does not use stays an empty
    // string in the record.
    DMQUsmInfo usm{};
    std::string level;
    std::string auth_protocol;
    std::string priv_protocol;
    std::string auth_phrase;
    std::string priv_phrase;
    std::string context;

    // A user wins over v2c. Valid once settle_version has accepted the options, since that is
    // where v2c is set and where a user together with version 1 or 2c is refused.
    int32_t version() const {
        if (v3) return DMQ_SNMP_V3;
        return v2c ? DMQ_SNMP_V2C : DMQ_SNMP_V1;
    }
};

// Answers the exit status so that a caller can write "return usage(...)" and end with message and
// status in one step. The problem goes first, followed by the whole help text, both on stderr so
// that JSON on stdout is not mixed with it.
int usage(const char* problem) {
    std::fprintf(stderr, "qzdevices: %s\n%s", problem, kUsage);
    return kExitUsage;
}

bool parse_number(const char* text, long long min, long long max, uint32_t* out) {
    // The caller's range must fit 32 bits without a sign, because the result is narrowed below.
    // The ranges used here end at 65535 at the most.
    const auto v = qztools::ParseNumber(text, min, max);
    if (!v) return false;
    *out = static_cast<uint32_t>(*v);
    // `out` is written on success alone; after a refusal the caller's value is as it was.
    return true;
}

// A job ID as the device's job table gives it: the row index's octets, which the
// devices of the family fill with up to eight digits.
bool valid_job_id(const std::string& id) {
    // The size is tested first because the loop would accept an empty text: "" has no character
    // that is not a digit. "00000012" passes, "123456789" is too long and "12a" fails in the loop.
    if (id.empty() || id.size() > 8) return false;
    // Taken as unsigned char, since isdigit is undefined for the negative values a plain char can
    // have.
    for (unsigned char c : id)
        if (!std::isdigit(c)) return false;
    return true;
}

bool same_word(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The security level as net-snmp's tools take it: its name, number or short forms, in any
// letter case; -1 for anything else.
int security_level_of(const std::string& text) {
    // The results are the numbers of the USM record, 0 to 2, and so one below the numbers
    // net-snmp's users type: "3" and "authPriv" both give 2.
    for (const char* w : {"noAuthNoPriv", "1", "noauth", "nanp"})
        if (same_word(text, w)) return 0;
    for (const char* w : {"authNoPriv", "2", "auth", "anp"})
        if (same_word(text, w)) return 1;
    for (const char* w : {"authPriv", "3", "priv", "ap"})
        if (same_word(text, w)) return 2;
    // Negative so that settle_version can tell it from level 0, which is a valid level.
    return -1;
}

// Checks the version and SNMPv3 options together and fills the USM record; answers the
// problem, or null when they are usable.
const char* settle_version(Options& o) {
    // True when an SNMPv3 option other than the user was given. The user is left out because o.v3
    // already stands for it, and the two are needed apart to tell "options without a user" from a
    // proper SNMPv3 request.
    const bool any = !o.level.empty() || !o.auth_protocol.empty() || !o.priv_protocol.empty() ||
                     !o.auth_phrase.empty() || !o.priv_phrase.empty() || !o.context.empty();
    // Without a version on the command line the user decides: with -u it is SNMPv3, without it
    // version 1. A version that is given must agree with that, so "-v 3" without -u and "-v 2c -u
    // name" are both refused.
    if (!o.version_text.empty()) {
        if (o.version_text == "1") {
            o.v2c = false;
        } else if (same_word(o.version_text, "2c")) {
            o.v2c = true;
        } else if (o.version_text == "3") {
            if (!o.v3) return "-v 3 needs a user (-u USER)";
        } else {
            return "-v needs 1, 2c or 3";
        }
        if (o.version_text != "3" && (o.v3 || any))
            return "-v 1 and -v 2c take no SNMPv3 options (-u, -l, -a, -A, -x, -X, -n)";
    }
    // The way out for versions 1 and 2c. Below this line a user is certain, and the record gets
    // its level, protocols and phrases.
    if (!o.v3) return any ? "the SNMPv3 options need a user (-u)" : nullptr;
    // SNMPv3 identifies the sender by the user and has no community, so one given here would have
    // no effect; it is refused rather than ignored.
    if (!o.community.empty() || !o.write_community.empty())
        return "-c and --write-community go with -v 1 or 2c, not with SNMPv3";
    DMQUsmInfo& u = o.usm;
    // The level follows from the strongest phrase given. With -X alone it becomes 2, and the check
    // of the authentication phrase further down then asks for -A, because privacy is not possible
    // without authentication.
    if (o.level.empty())
        u.security_level = !o.priv_phrase.empty() ? 2 : !o.auth_phrase.empty() ? 1 : 0;
    else if ((u.security_level = security_level_of(o.level)) < 0)
        return "-l needs noAuthNoPriv, authNoPriv or authPriv";
    // The protocol names are checked at each level, even at noAuthNoPriv where they are not used,
    // so a misspelt name is reported in any case. No name means MD5, number 1 in the record.
    if (o.auth_protocol.empty() || same_word(o.auth_protocol, "MD5"))
        u.auth_protocol = 1;
    else if (same_word(o.auth_protocol, "SHA") || same_word(o.auth_protocol, "SHA1"))
        u.auth_protocol = 2;
    else
        return "-a needs MD5 or SHA (the devices of the family know no other)";
    // Numbered in the same way as the authentication protocol: 1 for the default DES, 2 for AES,
    // with "AES128" taken as another name for it.
    if (o.priv_protocol.empty() || same_word(o.priv_protocol, "DES"))
        u.priv_protocol = 1;
    else if (same_word(o.priv_protocol, "AES") || same_word(o.priv_protocol, "AES128"))
        u.priv_protocol = 2;
    else
        return "-x needs DES or AES (the devices of the family know no other)";
    // Pass phrases below eight characters are refused by the SNMPv3 key
    // localisation; longer than the record holds would be cut.
    auto phrase_ok = [](const std::string& p) { return p.size() >= 8 && p.size() <= 63; };
    // Tested from level 1 upwards, so authPriv needs both phrases. A phrase given with a level
    // that does not use it is neither checked nor copied.
    if (u.security_level >= 1 && !phrase_ok(o.auth_phrase))
        return "this security level needs an authentication pass phrase (-A) of 8 to 63 "
               "characters";
    if (u.security_level == 2 && !phrase_ok(o.priv_phrase))
        return "authPriv needs a privacy pass phrase (-X) of 8 to 63 characters";
    // Equal to the array's size is already too long, as the closing null byte needs a place.
    // Without this test snprintf would cut the name and the request would carry a different
    // context.
    if (o.context.size() >= sizeof u.context_name)
        return "-n needs a context name shorter than 512 characters";
    if (u.security_level >= 1)
        std::snprintf(u.auth_pass_phrase, sizeof u.auth_pass_phrase, "%s", o.auth_phrase.c_str());
    if (u.security_level == 2)
        std::snprintf(u.priv_pass_phrase, sizeof u.priv_pass_phrase, "%s", o.priv_phrase.c_str());
    // Copied at each level, since a context name does not depend on authentication; an empty one
    // is the default context.
    std::snprintf(u.context_name, sizeof u.context_name, "%s", o.context.c_str());
    return nullptr;
}

// ---- output ----

std::string json_text(const char* text) {
    return qztools::JsonString(text);
}

// A text from a device as the readable report shows it: as it is when it is
// printable, else its bytes in hexadecimal, as snmpget shows such values.
std::string shown(const std::string& text) {
    // The whole text goes one way or the other. One control byte turns all of it into hexadecimal,
    // so that the reader never has to guess which parts were converted.
    if (qztools::IsPrintable(text)) return text;
    std::string out = "Hex:";
    for (unsigned char c : text) {
        // Room for a space, two hexadecimal digits and the closing null byte. The unsigned loop
        // variable matters: a negative char would be widened and print as FFFFFFxx, cut to fit.
        char b[4];
        std::snprintf(b, sizeof b, " %02X", c);
        out += b;
    }
    return out;
}
// For the character arrays of the library's records. The text ends at its first null byte, and the
// pointer must not be null.
std::string shown(const char* text) {
    return shown(std::string(text));
}

// A level or capacity of the Printer MIB as the readable report shows it: the
// number, or the meaning of the MIB's special values (-1 "other", which the MIB
// defines as no restriction; -2 unknown; -3 "at least one unit remaining").
std::string mib_amount(int32_t value) {
    // Just these three negative values have a meaning of their own; another negative number is
    // shown as it came. The JSON output does not pass through here and keeps the numbers.
    switch (value) {
        case -1:
            return "no limit";
        case -2:
            return "unknown";
        case -3:
            return "some remaining";
        default:
            return std::to_string(value);
    }
}

// The option table's tray capacity and level: the sheets when the tray counts in
// sheets, the percentage when the device reported a level it can be made from.
std::string tray_capacity(int32_t sheets, int32_t percent) {
    // Zero is a real value in both places, hence the tests for >= 0. For example (500, 40) gives
    // "500 sheets  40%", (500, -1) gives "500 sheets  level unknown" and (-1, 0) gives "capacity
    // unknown  0%".
    std::string out = sheets >= 0 ? std::to_string(sheets) + " sheets" : "capacity unknown";
    out += percent >= 0 ? "  " + std::to_string(percent) + "%" : "  level unknown";
    return out;
}

// A status by its name and number ("running (2)"); the number alone when the MIB does not name
// it.
std::string named(const char* name, int32_t value) {
    // The number stays beside the name so that a reader can look it up; a null name leaves, say,
    // "7" alone.
    return name ? std::string(name) + " (" + std::to_string(value) + ")" : std::to_string(value);
}

// For the JSON fields: a number without a name gives an empty string, so the field is there in
// each record and a null pointer does not reach the writer.
const char* name_or_empty(const char* name) {
    return name ? name : "";
}

// A sub-unit status as the report shows it: "status available and idle (0)".
std::string subunit(int32_t value) {
    // Here an empty text, not a null pointer, means that no name is known, unlike the names that
    // go through named().
    const std::string text = qzdevices::subunit_status_text(value);
    return "status " +
           (text.empty() ? std::to_string(value) : text + " (" + std::to_string(value) + ")");
}

// A small writer of one JSON object tree.
class Json {
  public:
    // A null key is for the outermost object and for elements of an array, which have no name.
    // Setting first_ after the bracket keeps a comma from the first member inside.
    void open(const char* key, char bracket) {
        comma();
        if (key) out_ += json_text(key) + ":";
        out_ += bracket;
        first_ = true;
    }
    // Whatever encloses the closed part now has at least one member, so the next one needs a
    // comma. That is why one flag serves for any depth: {"a":[ then ] then "b" gives {"a":[],"b".
    void close(char bracket) {
        out_ += bracket;
        first_ = false;
    }
    void text(const char* key, const char* value) { field(key, json_text(value)); }
    void number(const char* key, long long value) { field(key, std::to_string(value)); }
    void boolean(const char* key, bool value) { field(key, value ? "true" : "false"); }
    const std::string& str() const { return out_; }

  private:
    // Called before each value or opening bracket and never before a closing one, so no comma is
    // left hanging at the end.
    void comma() {
        if (!first_) out_ += ",";
        first_ = false;
    }
    // The value is taken as finished JSON: text() has quoted it already, number() and boolean()
    // pass it bare.
    void field(const char* key, const std::string& value) {
        comma();
        if (key) out_ += json_text(key) + ":";
        out_ += value;
    }
    std::string out_;
    bool first_ = true;
};

// Words for the library's result codes as fail() prints them. The code itself is printed beside
// them, so an unlisted one that falls to the default can still be told apart.
const char* describe(int32_t code) {
    switch (code) {
        case -1:
            return "the network services or the address could not be used";
        case -2:
            return "refused (bad argument, wrong protocol, or not a device of the family)";
        case -3:
            return "out of memory";
        case -5:
            return "not available";
        case -7:
            return "the device refused the request or sent no value";
        case -8:
            return "no device opened";
        case -10:
            return "the socket library is missing";
        case -11:
            return "index out of range";
        case -201:
        case -202:
            return "no socket for this protocol";
        case -203:
            return "no answer within the time-out";
        case -204:
            return "no SNMP agent answers there (port unreachable), or the answer could not be "
                   "received";
        case -205:
            return "send failure";
        case -214:
            return "SNMPv3 security failure (an unknown user, a wrong pass phrase, or a security "
                   "level the user does not have)";
        case -250:
            return "the answer could not be decoded";
        default:
            return "SNMP failure";
    }
}

int exit_code_for(int32_t code) {
    // Port unreachable counts as no answer too: for a script both mean that no agent could be
    // reached there.
    if (code == -203 || code == -204) return kExitNoAnswer;
    // The device or the library said no, as opposed to saying nothing. Codes not named in these
    // two lines, among them the socket and decoding errors, end as a general failure.
    if (code == -2 || code == -7 || code == -214) return kExitRefused;
    return kExitFailed;
}

// The agent as the messages name it: its numeric address, after the name it was given as.
std::string where(const Options& o) {
    // The two broadcast addresses are written out here for the messages and for discover's JSON;
    // the call itself gets a null address and no text from here.
    if (o.address.empty()) return o.ipv6 ? "ff02::1" : "255.255.255.255";  // a broadcast
    const std::string& host = o.agent_host;
    if (host.empty() || host == o.address) return o.address;
    return qztools::Printable(host) + " (" + o.address + ")";
}

qzdevices::V3Request v3_request(const Options& o) {
    qzdevices::V3Request r;
    r.address = o.address;
    r.ipv6 = o.address.find(':') != std::string::npos;
    // The port is passed in the record, so the default has to be filled in: 0 means "none given"
    // in Options and is no port to send to.
    r.port = o.port ? o.port : 161;
    r.usm = o.usm;
    r.timeout_ms = o.timeout;
    r.retries = o.retries;
    return r;
}

// A failure of the device library, with its code's meaning; an SNMPv3 refusal with the
// reason net-snmp gives for the device's answer.
int fail(const Options& o, const char* what, int32_t code) {
    std::string reason = describe(code);
    // These are the two codes behind which net-snmp may know a closer reason. An empty cause
    // leaves the general words of describe() in place, so the message is never without a reason.
    if (o.v3 && (code == -214 || code == -7)) {
        if (const std::string cause = qzdevices::net_snmp_cause(v3_request(o)); !cause.empty())
            reason = std::string(code == -7 ? "the device refused the request: "
                                            : "the SNMPv3 request was refused: ") +
                     qztools::Printable(cause);
    }
    std::fprintf(stderr, "qzdevices: %s %s: %s (code %d)\n", what, where(o).c_str(), reason.c_str(),
                 code);
    // The first try is not a retry, hence the plus one: --retries 1 reports 2 tries.
    if (code == -203)
        std::fprintf(stderr, "qzdevices: waited %u ms for each of %u tries\n", o.timeout,
                     o.retries + 1);
    // The status follows from the library's code alone, whether or not a closer cause was found
    // for the message.
    return exit_code_for(code);
}

// An address as it is written: IPv4, or IPv6 with a zone ("%eth0", "%2") that names an
// interface that is there. `v6` tells which; false for anything else.
bool numeric_address(const std::string& address, bool* v6) {
    // Sixteen bytes hold an IPv6 address, the larger of the two that inet_pton may write; the
    // bytes are not used, just whether the text could be read.
    unsigned char buffer[16];
    *v6 = address.find(':') != std::string::npos;
    // inet_pton takes no zone, so the part from '%' on is cut off and judged by itself. Without a
    // '%' the substr below gets npos as its length and keeps the whole text.
    const size_t percent = address.find('%');
    const std::string numeric = address.substr(0, percent);
    bool ok = inet_pton(*v6 ? AF_INET6 : AF_INET, numeric.c_str(), buffer) == 1;
    if (ok && percent != std::string::npos) {
        const std::string zone = address.substr(percent + 1);
        const bool number = qztools::ParseNumber(zone, 1, 0xFFFFFFFFLL).has_value();
        ok = *v6 && !zone.empty() && (number || if_nametoindex(zone.c_str()) != 0);
    }
    return ok;
}

// The first address of `family` that `name` resolves to, numeric; empty with the resolver's
// reason when there is none.
std::string look_up(const std::string& name, int family, std::string* why) {
    addrinfo hints{};
    hints.ai_family = family;
    // One socket type keeps the resolver from listing the same address once for each type; the
    // library speaks SNMP over UDP.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int r = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (r != 0 || !found) {
        *why = gai_strerror(r);
        // A result may be there even on this way out, and freeaddrinfo is not to be called with
        // null, hence the test.
        if (found) freeaddrinfo(found);
        return {};
    }
    char text[NI_MAXHOST] = "";
    // NI_NUMERICHOST asks for the digits and not for a name looked up backwards. The text keeps
    // the zone of a link-local address, which is needed to reach it.
    const int n = getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST);
    // Freed before the result is looked at, so both ways out below release the list; `text` is a
    // copy of its own.
    freeaddrinfo(found);
    if (n != 0) {
        *why = gai_strerror(n);
        return {};
    }
    return text;
}

int no_such_address(const std::string& host, const std::string& why) {
    std::fprintf(stderr, "qzdevices: '%s' is no address and no host name that resolves: %s\n",
                 qztools::Printable(host).c_str(), why.c_str());
    return kExitBadAddress;
}

// Takes the agent apart and finds its numeric address and port (into `o`); 0, or the exit
// status after the message.
int resolve_agent(Options& o) {
    // Shared by the parser and by both look-ups. Each failure overwrites it, so the message gives
    // the reason of the last step that failed.
    std::string why;
    const auto agent = qzdevices::parse_agent(o.agent, &why);
    if (!agent)
        return usage(
            ("the agent '" + qztools::Printable(o.agent) + "' cannot be used: " + why).c_str());
    if (agent->port != 0) {
        // Naming the port twice is fine as long as it is the same one: "--port 1161" with
        // "host:1161" passes, with "host:161" it is refused. main must have set o.port before this
        // call for the comparison to work.
        if (o.port != 0 && o.port != agent->port)
            return usage("--port and the agent's :PORT name different ports");
        o.port = agent->port;
    }
    o.agent_host = agent->host;
    using Family = qzdevices::AgentText::Family;
    // Numeric addresses are settled first and never reach the resolver.
    bool v6 = false;
    if (numeric_address(agent->host, &v6)) {
        if ((agent->family == Family::IPv6 && !v6) || (agent->family == Family::IPv4 && v6))
            return usage(("the agent '" + qztools::Printable(o.agent) +
                          "' names a transport of the other IP version than its address")
                             .c_str());
        o.address = agent->host;
        return 0;
    }
    // What arrives here was no valid address. A colon or '%' shows that one was meant, such as
    // "fe80::1%nosuch", and with blanks or control bytes it cannot be a host name either, so the
    // resolver is not asked.
    for (unsigned char c : agent->host)
        if (c <= 0x20 || c == 0x7F || c == ':' || c == '%')
            return no_such_address(agent->host,
                                   "not an IPv4 or IPv6 address (with a zone, of an "
                                   "interface that is there), nor a host name");
    // The transport is stronger than --ipv6: "udp:printer" with --ipv6 is still looked up over
    // IPv4.
    const bool want6 = agent->family == Family::IPv6 || (agent->family == Family::Any && o.ipv6);
    o.address = look_up(agent->host, want6 ? AF_INET6 : AF_INET, &why);
    // The second look-up is for users who expressed no wish. With udp:, udp6: or --ipv6 the asked
    // version is final, and a name without such an address is an error.
    if (o.address.empty() && agent->family == Family::Any && !o.ipv6)
        o.address = look_up(agent->host, AF_INET6, &why);
    if (o.address.empty()) return no_such_address(agent->host, why);
    return 0;
}

// ---- commands ----

int discover(const Options& o, DMQHANDLE h) {
    int32_t protocol = o.ipv6 ? DMQ_PROTOCOL_IPV6 : DMQ_PROTOCOL_IPV4;
    // A given agent decides the protocol by its address; --ipv6 counts here for the broadcast
    // alone. So "discover ::1" goes over IPv6 without the option.
    if (!o.address.empty())
        protocol = o.address.find(':') != std::string::npos ? DMQ_PROTOCOL_IPV6 : DMQ_PROTOCOL_IPV4;
    if (!o.community.empty()) DMQCommandString(h, "CmdSetCommunityFind", o.community.c_str());
    // Filters must be handed over before the search is started. A refused one ends the command,
    // and the handle is still released because run() does that after this function returns.
    for (const std::string& f : o.filters) {
        if (DMQFindAddFilter(h, f.c_str()) != 0)
            return usage("a filter must be shorter than 64 characters");
    }
    int32_t count = 0;
    // A null address asks for the broadcast of the chosen protocol. The call gathers the answers;
    // they are then fetched one at a time by DMQGetDeviceNext.
    const int32_t r =
        DMQFindDeviceSNMPEx(h, o.address.empty() ? nullptr : o.address.c_str(), protocol,
                            o.version(), o.usm, o.timeout, o.retries, &count);
    if (r != 0) return fail(o, "discovery on", r);
    // The JSON field holds the bare address, while the readable line uses where() and adds the
    // name the agent was given by.
    const std::string broadcast = o.address.empty() ? where(o) : o.address;
    Json j;
    if (o.json) {
        j.open(nullptr, '{');
        j.text("broadcast", broadcast.c_str());
        j.open("devices", '[');
    } else {
        std::printf("Found %d device(s) on %s\n", count, where(o).c_str());
    }
    // The call below takes no sizes, so these arrays must keep the length its interface asks for;
    // do not shorten them.
    char address[64], model[64], reserved[64], oid[64];
    // Each call moves on to the next device found, and a zero result ends the list. When nothing
    // was found the JSON has an empty "devices" array and the status is still 0.
    while (DMQGetDeviceNext(h, address, model, reserved, oid)) {
        if (o.json) {
            j.open(nullptr, '{');
            j.text("address", address);
            j.text("model", model);
            j.text("sysObjectID", oid);
            j.close('}');
        } else {
            // The strings made by shown() live until the end of this statement, which is long
            // enough for printf to use their characters.
            std::printf("  %-40s %-16s %s\n", shown(address).c_str(), shown(model).c_str(),
                        shown(oid).c_str());
        }
    }
    if (o.json) {
        j.close(']');
        j.close('}');
        std::printf("%s\n", j.str().c_str());
    }
    return kExitOk;
}

std::string option_text(DMQHANDLE h, const char* name, uint16_t index = 0) {
    // Zeroed, and without a size passed to the call: the length is part of the interface. A failed
    // read gives an empty text, so the report goes on without that option.
    char buffer[256] = {};
    return DMQGetOptionValueString(h, name, index, buffer) == 0 ? buffer : "";
}

int32_t option_int(DMQHANDLE h, const char* name, uint16_t index = 0) {
    // The result code is not looked at. Starting from 0 gives a defined value when the call writes
    // nothing; in the report that looks the same as an option that really is 0.
    int32_t v = 0;
    DMQGetOptionValueInteger(h, name, index, &v);
    return v;
}

bool option_bool(DMQHANDLE h, const char* name) {
    // The interface hands out its truth values as 16-bit numbers; anything but 0 counts as yes.
    uint16_t v = 0;
    DMQGetOptionValueBoolean(h, name, 0, &v);
    return v != 0;
}

// "inputTrays" -> "Input trays".
std::string readable_title(const char* key) {
    std::string out;
    // The first letter is raised and each later capital becomes a space and its small letter. The
    // casts to unsigned char are needed because toupper and its relatives are undefined for
    // negative values.
    for (const char* p = key; *p; ++p) {
        if (p == key)
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        else if (std::isupper(static_cast<unsigned char>(*p)))
            out +=
                std::string(" ") + static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        else
            out += *p;
    }
    return out;
}

// Reads one status table; on failure reports it and returns false.
template <class Record, class Each>
bool table(const Options& o, DMQHANDLE h, const char* title,
           int32_t (*count_fn)(DMQHANDLE, int32_t*), int32_t (*get_fn)(DMQHANDLE, int32_t, Record*),
           Json& j, Each each, int* status) {
    // The count is asked first and `get_fn` is then called with the indexes 0 to n-1. `title` has
    // three uses: the JSON key, the heading by way of readable_title, and the words of the error
    // message.
    int32_t n = 0;
    const int32_t r = count_fn(h, &n);
    if (r != 0) {
        *status = fail(o, title, r);
        // The exit status is written on this way out alone; the caller returns it at once and
        // prints no further tables.
        return false;
    }
    if (o.json)
        j.open(title, '[');
    else
        std::printf("%s (%d)\n", readable_title(title).c_str(), n);
    for (int32_t i = 0; i < n; ++i) {
        Record rec{};
        // A record that cannot be read is left out and the rest still shown, so fewer lines than
        // the heading's number may follow. In JSON the test stands before open(), which keeps an
        // empty object out of the array.
        if (get_fn(h, i, &rec) != 0) continue;
        if (o.json) j.open(nullptr, '{');
        // The caller's function writes the fields, into the object just opened or as one line on
        // stdout. The brackets are handled here, so it must not open or close the record itself.
        each(rec);
        if (o.json) j.close('}');
    }
    if (o.json) j.close(']');
    return true;
}

int device(const Options& o, DMQHANDLE h) {
    // Taken from the numeric address and not from --ipv6, since a name may have resolved to either
    // version.
    const int32_t protocol =
        o.address.find(':') != std::string::npos ? DMQ_PROTOCOL_IPV6 : DMQ_PROTOCOL_IPV4;
    // Empty communities are not passed on, which leaves the library's defaults in force. Both are
    // set before the device is opened.
    if (!o.community.empty()) DMQCommandString(h, "CmdSetCommunityGetOption", o.community.c_str());
    if (!o.write_community.empty())
        DMQCommandString(h, "CmdSetCommunityWrite", o.write_community.c_str());
    int32_t r =
        DMQInitDeviceEx(h, o.address.c_str(), protocol, o.version(), o.usm, o.timeout, o.retries);
    // This code has its own message because here it nearly always has one meaning, while
    // describe() has to list the others as well. The exit status is the one exit_code_for gives
    // for -2.
    if (r == -2) {
        std::fprintf(stderr, "qzdevices: %s is not a device of the supported family\n",
                     where(o).c_str());
        return kExitRefused;
    }
    if (r != 0) return fail(o, "opening", r);
    // Cancelling needs the opened device but none of its options, so it is done and reported
    // before anything is read, and the command ends there.
    if (o.has_cancel) {
        r = DMQCancelJob(h, o.cancel.c_str());
        // The joined string is a temporary; it lasts until fail() has returned, so passing its
        // characters is sound.
        if (r != 0) return fail(o, ("cancelling job " + o.cancel + " on").c_str(), r);
        if (o.json)
            std::printf("{\"address\":%s,\"cancelled\":%s}\n", json_text(o.address.c_str()).c_str(),
                        json_text(o.cancel.c_str()).c_str());
        else
            std::printf("Cancelled job %s on %s\n", o.cancel.c_str(), where(o).c_str());
        return kExitOk;
    }
    // Fetches the options from the device; the option_* helpers below then ask the handle for them
    // by name. Keep this call ahead of them.
    r = DMQRefreshOptions(h);
    if (r != 0) return fail(o, "reading the options of", r);

    Json j;
    const bool js = o.json;
    // These three lambdas let one line serve both outputs: `key` is the JSON name, `label` the
    // readable one. Text is passed through shown() in the report and escaped by the writer in
    // JSON.
    auto text = [&](const char* key, const char* label, const std::string& value) {
        if (js)
            j.text(key, value.c_str());
        else
            std::printf("  %-18s %s\n", label, shown(value).c_str());
    };
    auto number = [&](const char* key, const char* label, long long value) {
        if (js)
            j.number(key, value);
        else
            std::printf("  %-18s %lld\n", label, value);
    };
    auto flag = [&](const char* key, const char* label, bool value) {
        if (js)
            j.boolean(key, value);
        else
            std::printf("  %-18s %s\n", label, value ? "yes" : "no");
    };
    if (js) {
        j.open(nullptr, '{');
        j.text("address", o.address.c_str());
        // The document has three parts: "address", an "options" object that ends with its input
        // trays, and a "status" object with the tables. The closing calls further down have to
        // match this nesting.
        j.open("options", '{');
    } else {
        std::printf("Device %s\n", where(o).c_str());
    }
    text("sysName", "System name:", option_text(h, "SysName"));
    text("sysLocation", "Location:", option_text(h, "SysLocation"));
    text("printerRomVersion", "Controller:", option_text(h, "PrinterRomVersion"));
    text("netWareSAPUnitName", "NetWare name:", option_text(h, "NetWareSAPUnitName"));
    number("memoryKB", "Memory (KB):", option_int(h, "MemorySizeInKByte"));
    number("memoryMB", "Memory (MB):", option_int(h, "MemorySizeInMByte"));
    flag("scanner", "Scanner:", option_bool(h, "Scanner"));
    flag("copier", "Copier:", option_bool(h, "Copier"));
    flag("fax", "Fax unit:", option_bool(h, "FAXUnit"));
    flag("duplex", "Duplex unit:", option_bool(h, "DuplexModule"));
    flag("manualFeed", "Manual feed tray:", option_bool(h, "InTrayMSI"));
    number("paperSizeGroup", "Paper size group:", option_int(h, "PaperSizeGroupSetting"));
    number("paperSize8K", "8K paper setting:", option_int(h, "PaperSize8KSetting"));
    // Used as the heading's number and as the loop's limit. An unreadable count is 0 and gives an
    // empty list.
    const int32_t trays = option_int(h, "NumberOfInputTray");
    if (js)
        j.open("inputTrays", '[');
    else
        std::printf("Input trays (%d)\n", trays);
    for (uint16_t i = 0; i < trays; ++i) {
        if (js) {
            // "InputTrayIndex" is read from the device's options and need not equal the loop's
            // `i`, which is just the position the options are asked by.
            j.open(nullptr, '{');
            j.number("index", option_int(h, "InputTrayIndex", i));
            j.text("name", option_text(h, "InputTrayName", i).c_str());
            j.text("model", option_text(h, "InputTrayModelName", i).c_str());
            j.number("type", option_int(h, "InputTrayType", i));
            j.number("mediaSize", option_int(h, "InputTrayMediaSize", i));
            j.number("mediaDirection", option_int(h, "InputTrayMediaDirection", i));
            j.number("maxSheets", option_int(h, "InputTrayMaxCapacityInSheets", i));
            j.number("levelPercent", option_int(h, "InputTrayCurrentLevelInPercent", i));
            j.text("mediaType", option_text(h, "InputTrayMediaType", i).c_str());
            j.text("description", option_text(h, "InputTrayDescription", i).c_str());
            j.close('}');
        } else {
            // The capacity and level are joined by tray_capacity here, while the JSON branch
            // writes the two numbers as they are, negative ones included.
            std::printf("  %d %-20s %-8s type %d  size %d dir %d  %s  %s\n",
                        option_int(h, "InputTrayIndex", i),
                        shown(option_text(h, "InputTrayName", i)).substr(0, 20).c_str(),
                        shown(option_text(h, "InputTrayModelName", i)).c_str(),
                        option_int(h, "InputTrayType", i), option_int(h, "InputTrayMediaSize", i),
                        option_int(h, "InputTrayMediaDirection", i),
                        tray_capacity(option_int(h, "InputTrayMaxCapacityInSheets", i),
                                      option_int(h, "InputTrayCurrentLevelInPercent", i))
                            .c_str(),
                        shown(option_text(h, "InputTrayMediaType", i)).c_str());
        }
    }
    if (js) {
        // Ends the tray array and then the "options" object. "status" has an "inputTrays" of its
        // own later on, which is allowed because it lies in a different object.
        j.close(']');
        j.close('}');
        j.open("status", '{');
    } else {
        std::printf("Status\n");
    }
    DMQPrinterInfo printer{};
    r = DMQGetPrinterInfo(h, &printer);
    // In JSON mode nothing has been printed up to here, so a failure gives no output but the
    // message. The readable report has already shown the options by then; this holds for the
    // failures below as well.
    if (r != 0) return fail(o, "reading the printer status of", r);
    const std::vector<std::string> errors =
        qzdevices::detected_error_names(printer.detected_error_state);
    if (js) {
        // Numbers and names stand side by side: programs can rely on the number, and the name is
        // empty when there is none for it.
        j.number("printerStatus", printer.printer_status);
        j.text("printerStatusName",
               name_or_empty(qzdevices::printer_status_name(printer.printer_status)));
        j.number("detectedErrorState", printer.detected_error_state);
        j.open("detectedErrors", '[');
        for (const std::string& e : errors) j.text(nullptr, e.c_str());
        j.close(']');
    } else {
        std::string list;
        // The separator goes before each name but the first, so two errors read "a, b" and none
        // leaves the list empty, which is printed as "none".
        for (const std::string& e : errors) list += (list.empty() ? "" : ", ") + e;
        std::printf(
            "  Printer status %s, detected errors %s (0x%08x)\n",
            named(qzdevices::printer_status_name(printer.printer_status), printer.printer_status)
                .c_str(),
            list.empty() ? "none" : list.c_str(), printer.detected_error_state);
    }
    int status = kExitOk;
    const char* indent = "  ";
    // The tables are read one after the other, and the first whose count cannot be read ends the
    // report with its own status. Record is named here because it picks the type that `get_fn`
    // fills; the lambda's type is deduced.
    if (!table<DMQStorageInfo>(
            o, h, "storage", DMQGetNumberOfStorageInfo, DMQGetStorageInfo, j,
            [&](const DMQStorageInfo& s) {
                if (js) {
                    j.number("type", s.storage_type);
                    j.number("allocationUnits", s.allocation_units);
                    j.number("size", s.size);
                    j.text("description", s.description);
                } else {
                    // The size is counted in allocation units, so the line reads as "number x
                    // bytes each". The product is left to the reader; it could exceed 32 bits.
                    std::printf("%s  type %d  %d x %d bytes  %s\n", indent, s.storage_type, s.size,
                                s.allocation_units, shown(s.description).c_str());
                }
            },
            &status))
        return status;
    if (!table<DMQDeviceInfo>(
            o, h, "devices", DMQGetNumberOfDeviceInfo, DMQGetDeviceInfo, j,
            [&](const DMQDeviceInfo& d) {
                if (js) {
                    j.number("type", d.device_type);
                    j.number("status", d.status);
                    j.text("statusName", name_or_empty(qzdevices::device_status_name(d.status)));
                    j.text("description", d.description);
                } else {
                    std::printf("%s  type %d  %s  %s\n", indent, d.device_type,
                                named(qzdevices::device_status_name(d.status), d.status).c_str(),
                                shown(d.description).c_str());
                }
            },
            &status))
        return status;
    if (!table<DMQInputTrayInfo>(
            o, h, "inputTrays", DMQGetNumberOfInputTrayInfo, DMQGetInputTrayInfo, j,
            [&](const DMQInputTrayInfo& t) {
                if (js) {
                    j.text("name", t.name);
                    j.number("type", t.input_type);
                    // The raw values, where -1, -2 and -3 keep their special meaning; the readable
                    // line below turns them into words with mib_amount.
                    j.number("maxCapacity", t.max_capacity);
                    j.number("currentLevel", t.current_level);
                    j.number("status", t.status);
                    j.text("statusName", qzdevices::subunit_status_text(t.status).c_str());
                    j.text("mediaName", t.media_name);
                } else {
                    // Padded and also cut to 20 characters, so that a long name does not push the
                    // columns after it out of line.
                    std::printf("%s  %-20.20s level %s of %s  %s  %s\n", indent,
                                shown(t.name).c_str(), mib_amount(t.current_level).c_str(),
                                mib_amount(t.max_capacity).c_str(), subunit(t.status).c_str(),
                                shown(t.media_name).c_str());
                }
            },
            &status))
        return status;
    if (!table<DMQOutputTrayInfo>(
            o, h, "outputTrays", DMQGetNumberOfOutputTrayInfo, DMQGetOutputTrayInfo, j,
            [&](const DMQOutputTrayInfo& t) {
                if (js) {
                    j.number("type", t.output_type);
                    j.number("status", t.status);
                    j.text("statusName", qzdevices::subunit_status_text(t.status).c_str());
                    j.text("name", t.name);
                } else {
                    std::printf("%s  %-20s type %d  %s\n", indent, shown(t.name).c_str(),
                                t.output_type, subunit(t.status).c_str());
                }
            },
            &status))
        return status;
    if (!table<DMQTonerInfo>(
            o, h, "toner", DMQGetNumberOfTonerInfo, DMQGetTonerInfo, j,
            [&](const DMQTonerInfo& t) {
                if (js) {
                    j.text("description", t.description);
                    j.number("level", t.level);
                    j.number("maxCapacity", t.max_capacity);
                    j.number("unit", t.supply_unit);
                } else {
                    // Level and capacity are in the supply's own unit, which the readable line
                    // leaves out and the JSON gives as "unit"; they are not percentages.
                    std::printf("%s  %-20s %s of %s\n", indent, shown(t.description).c_str(),
                                mib_amount(t.level).c_str(), mib_amount(t.max_capacity).c_str());
                }
            },
            &status))
        return status;
    if (!table<DMQAlertInfo>(
            o, h, "alerts", DMQGetNumberOfAlertInfo, DMQGetAlertInfo, j,
            [&](const DMQAlertInfo& a) {
                if (js) {
                    j.number("severity", a.severity_level);
                    j.text("severityName",
                           name_or_empty(qzdevices::alert_severity_name(a.severity_level)));
                    j.number("group", a.group);
                    j.number("code", a.code);
                    j.text("description", a.description);
                } else {
                    std::printf(
                        "%s  severity %s  code %d  %s\n", indent,
                        named(qzdevices::alert_severity_name(a.severity_level), a.severity_level)
                            .c_str(),
                        a.code, shown(a.description).c_str());
                }
            },
            &status))
        return status;
    // DMQGetNumberOfJobInfo takes one argument more than the count functions of the other tables,
    // so this wrapper fills it with 0. It must stay without captures: the plus sign at its use
    // turns it into the plain function pointer that table() takes.
    auto all_jobs = [](DMQHANDLE hh, int32_t* n) { return DMQGetNumberOfJobInfo(hh, 0, n); };
    if (!table<DMQJobInfo>(
            o, h, "jobs", +all_jobs, DMQGetJobInfo, j,
            [&](const DMQJobInfo& job) {
                char when[64];
                // The fields are padded with zeros, as in 2001-02-03 04:05:06, and an unset time
                // shows as 0000-00-00 00:00:00. snprintf bounds the text should a device send
                // absurd numbers.
                std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", job.time1.year,
                              job.time1.month, job.time1.day, job.time1.hour, job.time1.minutes,
                              job.time1.seconds);
                if (js) {
                    j.text("id", job.job_id);
                    j.number("state", job.job_state);
                    j.text("owner", job.text1);
                    j.text("document", job.text2);
                    j.text("kind", job.text3);
                    j.text("name", job.text4);
                    j.text("time", when);
                } else {
                    // The readable line leaves out text4; the JSON has it as "name".
                    std::printf("%s  %-10s state %d  %s  %s  %s  %s\n", indent,
                                shown(job.job_id).c_str(), job.job_state, shown(job.text1).c_str(),
                                shown(job.text2).c_str(), shown(job.text3).c_str(), when);
                }
            },
            &status))
        return status;
    int32_t cs0 = 0, cs1 = 0;
    r = DMQGetCharSet(h, 0, &cs0);
    // Asked for only when the first call succeeded, so that `r` keeps the first error and one
    // check serves both.
    if (r == 0) r = DMQGetCharSet(h, 1, &cs1);
    if (r != 0) return fail(o, "reading the character sets of", r);
    if (js) {
        j.number("charSet", cs0);
        j.number("privateCharSet", cs1);
        // Closes "status" and then the document. This is where the JSON is printed for the first
        // time, as one line.
        j.close('}');
        j.close('}');
        std::printf("%s\n", j.str().c_str());
    } else {
        std::printf("Character sets: %d (device), %d (private)\n", cs0, cs1);
    }
    return kExitOk;
}

int run(const Options& o) {
    DMQHANDLE h = nullptr;
    // One handle serves the whole run. When this fails there is nothing to release, so the early
    // return skips DMQUnInit.
    const int32_t r = DMQInit(&h);
    if (r != 0) {
        std::fprintf(stderr, "qzdevices: the library could not start (code %d)\n", r);
        return kExitFailed;
    }
    // main has let no other command through, so whatever is not "discover" is "device".
    const int status = o.command == "discover" ? discover(o, h) : device(o, h);
    // The commands return their status instead of calling exit, which is what makes this line
    // reached after their failures too. Keep it so when adding a way out to them.
    DMQUnInit(h);
    return status;
}

// Sets the version as -v or --v2c gives it; false when an earlier one named another.
bool set_version(Options& o, const std::string& text) {
    // Repeating a version is harmless: "-v 2c --v2c" passes, "-v 1 --v2c" is refused. Whether the
    // text names a version at all is tested later, in settle_version.
    if (!o.version_text.empty() && !same_word(o.version_text, text.c_str())) return false;
    o.version_text = text;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Arguments that are no options, in their order: the command and then its agent. They are
    // judged after the loop, so options may stand before or after them.
    std::vector<std::string> rest;
    // Wider than a port because parse_number writes 32 bits; it is narrowed after the loop.
    uint32_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves the loop past it, so call it at most once for each
        // option. It answers null at the end of the line, and it does not look at the text: "-c
        // --json" makes "--json" the community.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        // net-snmp's one-letter options, their value the next argument or joined to them.
        static const std::string kLetters = "vcuaAlxXn";
        // A long option cannot match, as its second character is '-', which is not among the
        // letters. Nor is 'h', so -h goes on to StandardOption.
        if (a.size() >= 2 && a[0] == '-' && kLetters.find(a[1]) != std::string::npos) {
            const std::string flag = a.substr(0, 2);
            // With "-v2c" the value is the rest of the same argument, "2c"; with "-v" alone it is
            // the next one. A joined value is therefore never empty, a separate one can be.
            const char* v = a.size() > 2 ? argv[i] + 2 : value();
            if (!v) return usage((flag + " needs a value").c_str());
            switch (a[1]) {
                case 'v':
                    if (!set_version(o, v))
                        return usage("the SNMP version is given twice, as two versions");
                    break;
                case 'c':
                    if (!*v) return usage("-c cannot be empty (public is the default)");
                    o.community = v;
                    break;
                case 'u':
                    o.v3 = true;
                    // The size counts the closing null byte, so 63 characters fit. A longer name
                    // is refused here because snprintf would cut it and another user would be
                    // asked for.
                    if (!*v || std::strlen(v) >= sizeof o.usm.user_name)
                        return usage("-u needs a user name of 1 to 63 characters");
                    std::snprintf(o.usm.user_name, sizeof o.usm.user_name, "%s", v);
                    break;
                case 'l':
                    o.level = v;
                    break;
                case 'a':
                    o.auth_protocol = v;
                    break;
                case 'A':
                    o.auth_phrase = v;
                    break;
                case 'x':
                    o.priv_protocol = v;
                    break;
                case 'X':
                    o.priv_phrase = v;
                    break;
                default:  // 'n'
                    o.context = v;
                    break;
            }
        } else if (auto code = qztools::StandardOption("qzdevices", a, kUsage)) {
            return *code;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--ipv6") {
            o.ipv6 = true;
        } else if (a == "--v2c") {
            if (!set_version(o, "2c"))
                return usage("the SNMP version is given twice, as two versions");
        } else if (a == "--timeout" || a == "--retries" || a == "--port") {
            // Read once for the three options, which all need a number; a missing value is null
            // and gets the same message as a bad one.
            const char* v = value();
            uint32_t n = 0;
            if (a == "--timeout") {
                if (!v || !parse_number(v, 1, kMaxTimeout, &n))
                    return usage("--timeout needs a number of milliseconds from 1 to 60000");
                o.timeout = n;
            } else if (a == "--retries") {
                if (!v || !parse_number(v, 0, kMaxRetries, &n))
                    return usage("--retries needs a number from 0 to 100");
                o.retries = n;
            } else {
                if (!v || !parse_number(v, 1, 65535, &n))
                    return usage("--port needs a port number from 1 to 65535");
                port = n;
            }
        } else if (a == "--community" || a == "--write-community" || a == "--filter" ||
                   a == "--cancel") {
            const char* v = value();
            if (!v) return usage((a + " needs a value").c_str());
            if (!*v && (a == "--community" || a == "--write-community"))
                return usage(
                    (a + " cannot be empty (public and private are the defaults)").c_str());
            if (a == "--community") o.community = v;
            if (a == "--write-community") o.write_community = v;
            // Adds to the list where the other options replace an earlier value, so --filter can
            // be repeated.
            if (a == "--filter") o.filters.push_back(v);
            if (a == "--cancel") {
                o.cancel = v;
                o.has_cancel = true;
            }
        } else if (!a.empty() && a[0] == '-') {
            // Comes after the known options, so whatever still begins with '-' is a mistake. This
            // also means that neither a command nor an agent can begin with '-'.
            return usage(("unknown option " + qztools::Printable(a)).c_str());
        } else {
            rest.push_back(a);
        }
    }
    if (rest.empty()) return usage("say discover or device");
    o.command = rest[0];
    if (o.command == "discover") {
        if (rest.size() > 2) return usage("discover takes at most one agent");
        if (rest.size() == 2) o.agent = rest[1];
    } else if (o.command == "device") {
        if (rest.size() != 2) return usage("device needs one agent (a host name or an address)");
        o.agent = rest[1];
    } else {
        return usage(("unknown command " + qztools::Printable(o.command) +
                      "; the commands are discover and device")
                         .c_str());
    }
    if (o.has_cancel && o.command != "device") return usage("--cancel goes with device");
    // Checked before any contact with a device, so a mistyped ID sends nothing.
    if (o.has_cancel && !valid_job_id(o.cancel))
        return usage(("--cancel needs a job ID of 1 to 8 digits, as the jobs list shows it, not " +
                      qztools::Printable(o.cancel))
                         .c_str());
    // Has to wait until the loop is done: -l, -A and -u depend on each other and may come in any
    // order.
    if (const char* problem = settle_version(o)) return usage(problem);
    if (o.community.size() > 255 || o.write_community.size() > 255)
        return usage("a community must be shorter than 256 characters");
    // Loses nothing, since the value is 0 or from 1 to 65535. It must stand before resolve_agent,
    // which compares it with the port in the agent's text.
    o.port = static_cast<uint16_t>(port);
    // Empty for a broadcast and for an agent given as "": neither is resolved.
    if (!o.agent.empty())
        if (const int status = resolve_agent(o)) return status;
    // The calls to the library have no parameter for the port, so it is handed over in the
    // environment, before run() starts the library. The last argument replaces a value already set
    // there; without a port that value is left as it is.
    if (o.port != 0) ::setenv(DMQ_SNMP_PORT_VARIABLE, std::to_string(o.port).c_str(), 1);
    return run(o);
}
