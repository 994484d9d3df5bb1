// RequestSession: SNMPv1/v2c exchanges over a DataGramSocket with the library's BER codec:
// request ids, time-outs and retries, answer matching, splitting of requests that are too big,
// and broadcast collection.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string_view>
#include <vector>

#include "devmgr/snmp/log.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/pms_transport_registry.h"
#include "devmgr/transport/datagram_socket.h"
#include "devmgr/transport/request_session_seams.h"
#include "devmgr/transport/session_dispatcher.h"

namespace {

// Sends SNMP requests over a datagram socket and matches the answers to them. The dispatcher
// chooses a session by the target's kind and version; the request session then opens a new socket,
// encodes the PDU and waits for an answer with the right sender and id. When a request or its
// answer is too big, exchange() hands over to fragment_process(), which calls exchange() for each
// part and merges the results into the caller's PDU. A broadcast collects one packet per sender
// instead. The id counter, tick source and v3 factory are shared by the process.
constexpr int kKindResponse = 2;

// Starting at 0x3fffffff or below leaves at least 0x40000000 steps, over a billion ids, before the
// signed value turns negative.
int32_t random_start() {
    std::random_device rd;
    std::uniform_int_distribution<int32_t> d(1, 0x3fffffff);
    return d(rd);
}

std::atomic<uint32_t>& request_counter() {
    // Starts one below a random value; unsigned arithmetic gives the signed wrap.
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(random_start()) - 1u};
    return counter;
}

PmcLogHandle& slog() {
    return pmc_snmp_log();
}

struct PduDeleter {
    void operator()(IPmsPdu* p) const {
        if (p) p->release();
    }
};
using PduPtr = std::unique_ptr<IPmsPdu, PduDeleter>;
struct TargetDeleter {
    void operator()(IPmsSnmpTarget* t) const {
        if (t) t->release();
    }
};
using TargetPtr = std::unique_ptr<IPmsSnmpTarget, TargetDeleter>;

int binding_count(const IPmsPdu* pdu) {
    const IPmsVarBindList* l = pdu->get_var_bind_list();
    return l ? l->count() : 0;
}

// Moves every binding of `from` to the end of `to`.
int move_bindings(IPmsPdu* from, IPmsPdu* to) {
    IPmsVarBindList* l = from->get_var_bind_list();
    if (!l) return 0;
    // A popped binding belongs to this function until add_var_bind() accepts it, hence the release
    // on failure. Bindings not yet popped stay in `from`.
    while (IPmsVarBind* b = l->pop_front()) {
        const int r = to->add_var_bind(b);
        if (r != 0) {
            b->release();
            return r;
        }
    }
    return 0;
}

std::atomic<PmsTickSource> g_tick_source{nullptr};

// The steady clock does not follow changes of the system time, so setting the clock cannot stretch
// or cut a wait. A tick source, when set, replaces it entirely.
int64_t now_ms() {
    if (const PmsTickSource source = g_tick_source.load()) return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds since `since`, clamped to an int.
int elapsed_ms(int64_t since) {
    // A tick source that runs backwards counts as 0 elapsed, so the time left in a wait can never
    // grow.
    const int64_t d = now_ms() - since;
    return d < 0 ? 0 : d > INT32_MAX ? INT32_MAX : static_cast<int>(d);
}

// A received datagram as a raw packet (its block from the C allocator, as received data is).
bool attach_datagram(PmsRawPacket& raw, const uint8_t* bytes, int length) {
    // malloc(0) may return null, which would look like a lack of memory, so an empty datagram
    // still gets one byte.
    auto* block = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (!block) return false;
    if (length > 0) std::memcpy(block, bytes, static_cast<size_t>(length));
    raw.attach(block, length, PMS_RAW_OWNER_CRT);
    return true;
}

class RequestSession final : public IPmsSession {
  public:
    ~RequestSession() override { close_socket(); }
    void destroy() override { delete this; }

    int send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override {
        if (!pdu || !target || !target->get_address()) return PMS_E_ARG;
        const int r = open_socket(target);
        if (r != 0) return r;
        const int x = exchange(pdu, target);
        // exchange() returns 0 for an answer with an error status so that split parts can be
        // merged. Only here, after merging, does it become an error, and the PDU then holds the
        // answer.
        if (x == 0 && pdu->get_error_status() != 0) return PMS_E_ERROR_STATUS;
        return x;
    }

    int send_sync(IPmsSnmpPacket* packet) override {
        if (!packet) return PMS_E_ARG;
        // PDU and target are lent to the other overload and put back whatever the result, so the
        // packet is whole again after a failure. A missing one is refused there with PMS_E_ARG.
        IPmsPdu* pdu = packet->take_pdu();
        IPmsSnmpTarget* target = packet->take_target();
        const int r = send_sync(pdu, target);
        packet->set_pdu(pdu);
        packet->set_target(target);
        return r;
    }

    int send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** list) override {
        if (!packet) return PMS_E_ARG;
        IPmsPdu* pdu = packet->take_pdu();
        IPmsSnmpTarget* target = packet->take_target();
        const int r = send_broad_cast_sync(pdu, target, list);
        packet->set_pdu(pdu);
        packet->set_target(target);
        return r;
    }

    int send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target,
                             IPmsSnmpPacketList** list) override;

  private:
    void close_socket() {
        if (socket_) socket_->destroy();
        socket_ = nullptr;
    }

    // Each request gets a new socket, so late datagrams waiting on the old one cannot be read as
    // answers, and a broadcast setting does not carry over.
    int open_socket(IPmsSnmpTarget* target) {
        close_socket();
        return pmc_create_datagram_socket(target->get_address()->get_protocol(),
                                          target->get_local_port(), &socket_);
    }

    // Exchange on the open socket, splitting where needed. 0 also for an answer with an
    // error status (the caller decides), so that split parts can be merged.
    int exchange(IPmsPdu* pdu, IPmsSnmpTarget* target) {
        // A count above 0 means "split into this many parts" and takes precedence over r, which
        // holds a too-big status in that case.
        int fragments = 0;
        const int r = send_and_receive(pdu, target, &fragments);
        if (fragments > 0) return fragment_process(pdu, target, fragments);
        return r;
    }

    int send_and_receive(IPmsPdu* pdu, IPmsSnmpTarget* target, int* fragments);
    int check_received_raw_packet(IPmsPdu* pdu, IPmsSnmpTarget* target, PmsRawPacket* raw);
    int fragment_process(IPmsPdu* pdu, IPmsSnmpTarget* target, int parts);
    int add_received_packet(IPmsSnmpPacketList* list, PmsRawPacket* raw,
                            const IPmcNetworkAddress* sender);

    DataGramSocket* socket_ = nullptr;
};

// Runs one request on the open socket. On 0 the answer has replaced the content of `pdu`. A
// too-big status comes with *fragments set, and an error of the socket ends the call at once. If
// all tries pass without a usable answer, the last status noted is returned, which may be a
// timeout, a mismatch or a decoding error.
int RequestSession::send_and_receive(IPmsPdu* pdu, IPmsSnmpTarget* target, int* fragments) {
    *fragments = 0;
    IPmsTransportRegistry* registry = pmc_get_transport_registry();
    // One id serves all tries of this call, so a late answer to the first try is still good during
    // the second. Split parts come through here one by one and get ids of their own.
    pdu->set_request_id(pms_next_request_id());
    PmsRawPacket raw;
    int fitted = 0;
    int r = registry->encode(pdu, target, &raw, &fitted);
    const int bindings = binding_count(pdu);
    if (r == PMS_E_REQUEST_TOO_BIG) {
        // No binding fitted at all: a split cannot help (one part per binding plus one
        // makes the per-part count 0, which ends in PMS_E_NO_SPLIT).
        if (fitted <= 0)
            *fragments = bindings + 1;
        else
            *fragments = fitted >= bindings ? 2 : (bindings + fitted - 1) / fitted;
        return r;
    }
    if (r != 0) return r;
    const int max = target->get_max_message_size();
    const int size = raw.message_length();
    // The encoded size is checked against the target's own limit as well; a limit of 0 or less
    // means none. Rounded up again, 3000 bytes with a limit of 1400 make (3000 + 1399) / 1400 = 3
    // parts.
    if (max > 0 && size > max) {
        *fragments = (size + max - 1) / max;
        return PMS_E_REQUEST_TOO_BIG;
    }
    const int timeout = target->get_timeout();
    const int retries = std::max(0, target->get_retries());
    const IPmcNetworkAddress* destination = target->get_address();
    slog().log(PMC_LOG_INFO, "_send_and_receive(): timeout= %d, retries=%d", timeout, retries);
    // With a timeout of 0 or less the receive loop never runs, and this value is then the result.
    int status = PMC_E_TIMEOUT;
    std::vector<uint8_t> buffer(PMS_RECEIVE_BUFFER_SIZE);
    for (PmsTries tries(retries); tries.more(); tries.next()) {
        slog().log(PMC_LOG_DEBUG, "_send_and_receive(): try %d, destination=%s", tries.attempt(),
                   destination->text());
        r = socket_->send(raw.mark(), size, destination);
        if (r != 0) return r;
        // The time belongs to the whole try, not to one receive. With a timeout of 1000, a stray
        // datagram after 300 ms leaves 700 ms for the next wait.
        int remaining = timeout;
        int64_t noted = now_ms();
        while (remaining > 0) {
            int got = 0;
            IPmcNetworkAddress* from = nullptr;
            r = socket_->receive(buffer.data(), static_cast<int>(buffer.size()), remaining, &got,
                                 &from);
            // Leaves only the inner loop, so the next try sends the same bytes again. The timeout
            // also replaces a mismatch noted earlier in this try.
            if (r == PMC_E_TIMEOUT) {
                slog().log(PMC_LOG_ERROR, "_send_and_receive(): receive timeout.");
                status = r;
                break;
            }
            if (r != 0) {
                slog().log(PMC_LOG_ERROR, "_send_and_receive(): error=%d.", r);
                return r;
            }
            PmcAddressPtr sender(from);
            slog().log(PMC_LOG_DEBUG, "_send_and_receive(): receive from %s", sender->text());
            // Only the peer the request went to may answer it: a datagram from any other
            // address or port is dropped, so that no other host can slip in an answer.
            if (!pms_is_answer_sender(destination, sender.get())) {
                slog().log(PMC_LOG_DEBUG,
                           "_send_and_receive(): answer from unexpected address %s:%d dropped.",
                           sender->text(), sender->get_port());
                status = PMS_E_ID_MISMATCH;
            } else {
                PmsRawPacket in;
                if (!attach_datagram(in, buffer.data(), got)) return PMC_E_MEMORY;
                r = check_received_raw_packet(pdu, target, &in);
                // The agent could not fit its answer into one message. Asking for two parts halves
                // the request, and a part that is still too big is halved again by the nested
                // exchange().
                if (r == PMS_E_AGENT_TOO_BIG) {
                    slog().log(PMC_LOG_DEBUG, "_send_and_receive(): receive packet is too big.");
                    *fragments = 2;
                    return r;
                }
                if (r == 0) {
                    // Decode into scratch objects: a malformed answer must not leave the
                    // request half overwritten.
                    int err = 0;
                    PduPtr answer(pms_create_pdu(&err));
                    TargetPtr scratch(target->clone(&err));
                    if (!answer || !scratch) return PMC_E_MEMORY;
                    r = pmc_get_transport_registry()->decode(&in, answer.get(), scratch.get(), -1);
                    // A well-formed message of another kind, such as a request, is treated like an
                    // undecodable one: noted in status while the wait goes on.
                    if (r == 0 && answer->get_kind() != kKindResponse) r = PMS_E_DECODE;
                    if (r == PMS_E_DECODE) {
                        status = r;  // dropped; keep waiting
                    } else {
                        if (r != 0) return r;
                        // Only a fully decoded response reaches the caller's PDU; until here it
                        // still holds the request, which further tries depend on.
                        r = pdu->assign(answer.get());
                        if (r != 0) return r;
                        // `destination` was obtained from this target, so it is not used after the
                        // address is replaced; the function returns at once.
                        target->set_address(sender.get());
                        return 0;
                    }
                } else {
                    status = r;
                }
            }
            // Takes off the time since the last reading, then starts a new measurement, so strays
            // use up the try instead of prolonging it.
            remaining -= elapsed_ms(noted);
            noted = now_ms();
        }
    }
    return status;
}

int RequestSession::check_received_raw_packet(IPmsPdu* pdu, IPmsSnmpTarget* target,
                                              PmsRawPacket* raw) {
    int error_status = 0, request_id = 0;
    const int r = pmc_get_transport_registry()->peek_header(raw, &error_status, &request_id,
                                                            target->get_target_kind());
    // Error status 1 is tooBig in SNMP. It counts only with the id of this request, so an old
    // tooBig answer cannot cause a split. An unreadable header ends up as PMS_E_ID_MISMATCH too.
    if (r == 0 && request_id == pdu->get_request_id())
        return error_status == 1 ? PMS_E_AGENT_TOO_BIG : 0;
    slog().log(PMC_LOG_DEBUG,
               "[RequestSession::check_received_raw_packet] request id not match. sended "
               "packet[%ud]:received packet[%ud].",
               static_cast<unsigned>(pdu->get_request_id()), static_cast<unsigned>(request_id));
    return PMS_E_ID_MISMATCH;
}

// Spreads the bindings over `parts` smaller PDUs, exchanges them in turn and gathers everything
// back into `pdu`. The parts may be split again through exchange(). That ends because a split into
// two or more parts leaves each with fewer bindings, and a single binding can't be split.
int RequestSession::fragment_process(IPmsPdu* pdu, IPmsSnmpTarget* target, int parts) {
    const int bindings = binding_count(pdu);
    // Rounded down, so 0 means there are more parts than bindings: one binding in two parts gives
    // 1 / 2 = 0 and ends in PMS_E_NO_SPLIT.
    const int per = parts > 0 ? bindings / parts : 0;
    if (per == 0) {
        slog().log(PMC_LOG_ERROR,
                   "[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.",
                   pdu->get_request_id());
        return PMS_E_NO_SPLIT;
    }
    std::vector<PduPtr> pieces;
    int err = 0;
    for (int i = 0; i < parts; ++i) {
        PduPtr part(pms_create_pdu(&err));
        if (!part) return PMC_E_MEMORY;
        part->assign_header(pdu);
        // The first bindings % parts pieces take one extra: 10 bindings in 3 parts become 4, 3 and
        // 3.
        const int take = per + (i < bindings % parts ? 1 : 0);
        for (int k = 0; k < take; ++k) {
            IPmsVarBind* b = pdu->pop_var_bind();
            if (!b || part->add_var_bind(b) != 0) {
                if (b) b->release();
                return PMC_E_MEMORY;
            }
        }
        pieces.push_back(std::move(part));
    }
    // The shares add up to the count taken at the start, so anything left means that the list
    // changed its count along the way.
    if (binding_count(pdu) != 0) {
        slog().log(PMC_LOG_ERROR,
                   "[RequestSession::fragment_pdu] vb size of a fragmented packet is zero.");
        return PMC_E_SYSTEM;
    }
    slog().log(PMC_LOG_INFO, "[RequestSession::fragment_process] packet[%d] is fragmented to %d.",
               pdu->get_request_id(), parts);
    int result = 0;
    // Stops at the first part that fails to be exchanged. An answer with an error status does not
    // stop it, since exchange() returns 0 for that, and the remaining parts are still sent.
    for (auto& part : pieces) {
        result = exchange(part.get(), target);
        if (result != 0) break;
    }
    // Merge (on failure the bindings still go back, so the caller's PDU is never emptied).
    if (result == 0) {
        // `per` was not 0, so there is at least one part and front() exists.
        pdu->set_kind(pieces.front()->get_kind());
        pdu->set_error_status(0);
        pdu->set_error_index(0);
    }
    int before = 0;
    for (auto& part : pieces) {
        // Only the first error is kept, with its index counted over the whole request: index 2 in
        // the second part, after a first part of 4 bindings, becomes 4 + 2 = 6.
        if (result == 0 && pdu->get_error_status() == 0 && part->get_error_status() != 0) {
            pdu->set_error_status(part->get_error_status());
            pdu->set_error_index(before + part->get_error_index());
        }
        // Must be counted before the move below empties the part.
        before += binding_count(part.get());
        const int m = move_bindings(part.get(), pdu);
        // The first failure is remembered, but the loop goes on so that the other parts return
        // their bindings too.
        if (m != 0 && result == 0) result = m;
    }
    return result;
}

// Decodes one broadcast answer into a PDU and target of its own and appends them as a packet.
// Nothing is added to the list unless every step succeeds.
int RequestSession::add_received_packet(IPmsSnmpPacketList* list, PmsRawPacket* raw,
                                        const IPmcNetworkAddress* sender) {
    int err = 0;
    TargetPtr target(pms_create_community_target(&err));
    PduPtr pdu(pms_create_pdu(&err));
    if (!target || !pdu) return PMC_E_MEMORY;
    int r = pmc_get_transport_registry()->decode(raw, pdu.get(), target.get(), -1);
    if (r != 0) return r;
    // Set after decoding, so the stored address is that of the actual sender; is_known() later
    // compares against it.
    r = target->set_address(sender);
    if (r != 0) return r;
    IPmsSnmpPacket* packet = pms_create_snmp_packet(&err);
    if (!packet) return PMC_E_MEMORY;
    // release() gives PDU and target over to the packet, so from here on releasing the packet is
    // enough to clean up.
    packet->set_pdu(pdu.release());
    packet->set_target(target.release());
    r = list->push_back(packet);
    if (r != 0) packet->release();
    return r;
}

namespace {

// For IPX the first eight characters of the text are the network number: "0000000a:00004c3a5b2f"
// lies in network 0000000a. A destination network of 00000000 stands for the local network and
// accepts any sender. Other protocols are not filtered here.
bool is_same_network(const IPmcNetworkAddress* destination, const IPmcNetworkAddress* sender) {
    if (destination->get_protocol() != IPmcNetworkAddress::PROTOCOL_IPX) return true;
    const std::string_view d = destination->text(), s = sender->text();
    if (d.substr(0, 8) == "00000000") return true;
    return d.size() >= 8 && s.size() >= 8 && d.substr(0, 8) == s.substr(0, 8);
}

// Tells whether a packet from this sender is already listed. False has two meanings, so the caller
// must look at *status: 0 for a new sender, otherwise the list could not be searched.
bool is_known(IPmsSnmpPacketList* list, const IPmcNetworkAddress* sender, int* status) {
    int err = 0;
    IPmsListIterator* it = list->create_iterator(&err);
    if (!it) {
        *status = err ? err : PMC_E_MEMORY;
        return false;
    }
    bool known = false;
    // A null item ends the walk, and so does the first match. Both ways lead to release_iterator()
    // below.
    for (void* item; !known && (item = list->current(it)) != nullptr; list->next(it)) {
        const auto* packet = static_cast<IPmsSnmpPacket*>(item);
        const IPmsSnmpTarget* t = packet->get_target();
        if (t && t->get_address() && t->get_address()->equals(sender)) known = true;
    }
    list->release_iterator(it);
    *status = 0;
    return known;
}

}  // namespace

// Sends one request to a broadcast address and lists the first answer of each sender. The same id
// is used for all tries, so a device that answers every try still appears once. Silence is no
// error: the call returns 0 with a list, perhaps an empty one, which the caller then owns. A
// request that is too big is not split, and the encoder's error is returned.
int RequestSession::send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target,
                                         IPmsSnmpPacketList** list) {
    PmcLogTrace trace(slog(), "RequestSession::send_broad_cast_sync");
    if (!pdu || !target || !list || !target->get_address()) return PMS_E_ARG;
    *list = nullptr;
    int r = open_socket(target);
    if (r != 0) return r;
    // Sockets refuse to send to a broadcast address until this is set, and the socket is new for
    // each call.
    r = socket_->set_broadcast(true);
    if (r != 0) return r;
    pdu->set_request_id(pms_next_request_id());
    PmsRawPacket raw;
    r = pmc_get_transport_registry()->encode(pdu, target, &raw, nullptr);
    if (r != 0) return r;
    int err = 0;
    IPmsSnmpPacketList* answers = pms_create_snmp_packet_list(&err);
    if (!answers) return PMC_E_MEMORY;
    const IPmcNetworkAddress* destination = target->get_address();
    const int timeout = target->get_timeout();
    const int retries = std::max(0, target->get_retries());
    slog().log(PMC_LOG_INFO, "broad cast: timeout= %d, retries=%d, destination=%s", timeout,
               retries, destination->text());
    std::vector<uint8_t> buffer(PMS_RECEIVE_BUFFER_SIZE);
    int status = 0;
    // `answers` is a plain pointer, so errors inside the loops must not return directly. They
    // break out of the inner loop and use `end` to stop the outer one, leaving the code after the
    // loops to hand over or release the list.
    bool end = false;
    for (PmsTries tries(retries); tries.more() && !end; tries.next()) {
        slog().log(PMC_LOG_DEBUG, "broad cast: try %d.", tries.attempt());
        status = socket_->send(raw.mark(), raw.message_length(), destination);
        if (status != 0) break;
        int remaining = timeout;
        int64_t noted = now_ms();
        while (remaining > 0) {
            int got = 0;
            IPmcNetworkAddress* from = nullptr;
            status = socket_->receive(buffer.data(), static_cast<int>(buffer.size()), remaining,
                                      &got, &from);
            // Ends this try only. Answers do not end the tries early, because a device that missed
            // one send may hear the next.
            if (status == PMC_E_TIMEOUT) break;
            if (status != 0) {
                end = true;
                break;
            }
            PmcAddressPtr sender(from);
            if (is_same_network(destination, sender.get())) {
                PmsRawPacket in;
                if (!attach_datagram(in, buffer.data(), got)) {
                    status = PMC_E_MEMORY;
                    end = true;
                    break;
                }
                // Answers must carry this request's id: stray datagrams are not devices.
                int error_status = 0, id = 0;
                // The id is compared only once peek_header() has succeeded and filled it in; the
                // order around && matters.
                const bool ours = pmc_get_transport_registry()->peek_header(
                                      &in, &error_status, &id, target->get_target_kind()) == 0 &&
                                  id == pdu->get_request_id();
                // Stays 0 when the list is not searched at all, so a stray datagram is skipped and
                // not taken for a failed search.
                int search = 0;
                const bool known = ours && is_known(answers, sender.get(), &search);
                if (search != 0) {
                    slog().log(PMC_LOG_ERROR,
                               "[RequestSession::send_broad_cast_sync] fail search_new_packet().");
                    status = search;
                    end = true;
                    break;
                }
                if (ours && !known) {
                    // Bounds the memory that a large or noisy network can use up. Answers over the
                    // limit are dropped and status stays 0.
                    if (answers->count() >= PMS_BROADCAST_MAX_ANSWERS) {
                        slog().log(PMC_LOG_WARN, "broad cast: too many answers; %s dropped.",
                                   sender->text());
                    } else {
                        slog().log(PMC_LOG_DEBUG, "broad cast: receive from new address:%s",
                                   sender->text());
                        // The answer's status becomes the current status: an answer that
                        // cannot be decoded is not listed, and when it is the last event of
                        // the time given, the broadcast ends with its error.
                        status = add_received_packet(answers, &in, sender.get());
                        // Running out of memory is the only failure here that stops the broadcast
                        // at once. After any other, the next receive() overwrites status while
                        // time remains.
                        if (status == PMC_E_MEMORY) {
                            end = true;
                            break;
                        }
                    }
                }
            }
            remaining -= elapsed_ms(noted);
            noted = now_ms();
            // The time ran out right after an answer that could not be added: the tries still open
            // are skipped and its error becomes the result.
            if (remaining <= 0 && status != 0 && status != PMC_E_TIMEOUT) end = true;
        }
    }
    // A timeout is how a broadcast normally ends, so it counts as success here, unlike in
    // send_and_receive().
    if (status == 0 || status == PMC_E_TIMEOUT) {
        *list = answers;
        return 0;
    }
    slog().log(PMC_LOG_ERROR, "broad cast: error=%d.", status);
    answers->release();
    return status;
}

// ---- dispatcher ----

std::atomic<PmsV3SessionFactory> g_v3_factory{nullptr};

// Forwards each call to the session that fits the target. It owns up to two sessions, one for
// v1/v2c and one for v3, both made on first need and kept until the dispatcher is destroyed.
class CSessionDispatcher final : public IPmsSession {
  public:
    ~CSessionDispatcher() override {
        if (request_) request_->destroy();
        if (v3_) v3_->destroy();
    }
    void destroy() override { delete this; }

    int send_sync(IPmsPdu* pdu, IPmsSnmpTarget* target) override {
        IPmsSession* s = nullptr;
        const int r = get_session(target, &s);
        return r != 0 ? r : s->send_sync(pdu, target);
    }
    int send_sync(IPmsSnmpPacket* packet) override {
        if (!packet) return PMS_E_ARG;
        IPmsSession* s = nullptr;
        // The target is only looked at and stays in the packet. A packet without one is refused in
        // get_session().
        const int r = get_session(packet->get_target(), &s);
        return r != 0 ? r : s->send_sync(packet);
    }
    int send_broad_cast_sync(IPmsSnmpPacket* packet, IPmsSnmpPacketList** list) override {
        if (!packet) return PMS_E_ARG;
        IPmsSession* s = nullptr;
        const int r = get_session(packet->get_target(), &s);
        return r != 0 ? r : s->send_broad_cast_sync(packet, list);
    }
    int send_broad_cast_sync(IPmsPdu* pdu, IPmsSnmpTarget* target,
                             IPmsSnmpPacketList** list) override {
        PmcLogTrace trace(slog(), "SessionDispatcher::send_broad_cast_sync");
        if (!pdu || !target || !list) return PMS_E_ARG;
        IPmsSession* s = nullptr;
        const int r = get_session(target, &s);
        return r != 0 ? r : s->send_broad_cast_sync(pdu, target, list);
    }

  private:
    int get_session(IPmsSnmpTarget* target, IPmsSession** out) {
        if (!target || !out) return PMS_E_ARG;
        const int kind = target->get_target_kind();
        const int version = target->get_version();
        // Covers the test and the creation together, so two threads with a first request cannot
        // each make a session.
        std::lock_guard lock(lock_);
        int err = 0;
        if (kind == PMS_TARGET_COMMUNITY && (version == PMS_SNMP_V1 || version == PMS_SNMP_V2C)) {
            // A failed creation leaves the pointer null, so the next call tries again.
            if (!request_) request_ = pms_create_request_session(&err);
            *out = request_;
            return request_ ? 0 : PMC_E_MEMORY;
        }
        if (kind == PMS_TARGET_USM && version == PMS_SNMP_V3) {
            const PmsV3SessionFactory factory = g_v3_factory.load();
            // Tested before v3_, so with no factory registered v3 targets are refused even if this
            // dispatcher has already made a v3 session.
            if (!factory) return PMS_E_NOT_AVAILABLE;
            if (!v3_) v3_ = factory(&err);
            *out = v3_;
            // The factory's own error goes first; lack of memory is assumed only when it returned
            // null without giving one.
            return v3_ ? 0 : (err ? err : PMC_E_MEMORY);
        }
        // Kind and version must agree: a community target with version 3, for example, is refused
        // here.
        return PMS_E_ARG;
    }

    std::mutex lock_;
    IPmsSession* request_ = nullptr;
    IPmsSession* v3_ = nullptr;
};

}  // namespace

// Passing null goes back to the steady clock.
void pms_set_session_tick_source(PmsTickSource source) {
    g_tick_source.store(source);
}

// With a destination at port 161, a sender with port 0 would pass equals() but fails here, as 0 is
// not 161.
bool pms_is_answer_sender(const IPmcNetworkAddress* destination, const IPmcNetworkAddress* sender) {
    // equals() passes any port when the sender's is 0: the port is compared on its own.
    return destination != nullptr && sender != nullptr && destination->equals(sender) &&
           sender->get_port() == destination->get_port();
}

int32_t pms_next_request_id() {
    // fetch_add() returns the old value, so 1 is added again: with a random start of 500 the
    // counter begins at 499 and the ids are 500, 501 and so on. The atomic step keeps threads from
    // getting the same id.
    return static_cast<int32_t>(request_counter().fetch_add(1) + 1u);
}

IPmsSession* pms_create_request_session(int* err) {
    // The nothrow form makes a lack of memory show up as null and PMC_E_MEMORY instead of an
    // exception.
    IPmsSession* s = new (std::nothrow) RequestSession();
    if (err) *err = s ? 0 : PMC_E_MEMORY;
    return s;
}

SessionDispatcher* pms_create_session_dispatcher(int* err) {
    IPmsSession* s = new (std::nothrow) CSessionDispatcher();
    if (err) *err = s ? 0 : PMC_E_MEMORY;
    return s;
}

// Holds for all dispatchers of the process. One that has already made its v3 session keeps using
// it after another factory is registered; null turns v3 targets away with PMS_E_NOT_AVAILABLE.
void pms_register_v3_session_factory(PmsV3SessionFactory factory) {
    g_v3_factory.store(factory);
}
