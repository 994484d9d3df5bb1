// Request sessions against a scripted fake agent (retries, matching, splitting, bad answers)
// and against a real snmpd on 127.0.0.1 and ::1 (GET, GETNEXT walk, SET).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devmgr/snmp/pms_status.h"
#include "devmgr/testing/fake_agent.h"
#include "devmgr/testing/snmp_request.h"
#include "devmgr/testing/snmpd_runner.h"
#include "devmgr/transport/datagram_socket.h"
#include "devmgr/transport/request_session_seams.h"
#include "devmgr/transport/session_dispatcher.h"

using namespace qztest;

namespace {

// Lets a unique_ptr end a session through its own destroy() instead of delete. unique_ptr skips
// its deleter for a null pointer, so the check matters just for a direct call.
struct SessionRelease {
    void operator()(IPmsSession* s) const {
        if (s) s->destroy();
    }
};
using SessionHandle = std::unique_ptr<IPmsSession, SessionRelease>;

SessionHandle dispatcher() {
    int err = 0;
    return SessionHandle(pms_create_session_dispatcher(&err));
}

// Answers every request with the OIDs' last component as an OCTET STRING value ("v<n>").
std::vector<wire::Binding> echo_values(const wire::Message& m) {
    std::vector<wire::Binding> out;
    // The text after the last dot becomes the value: an OID ending in ".9.3" is answered with
    // "v3". For an OID without a dot, rfind gives npos, npos + 1 wraps to 0, and the whole string
    // is used.
    for (const auto& b : m.bindings)
        out.push_back(wire::octets(b.oid, std::string("v").append(b.oid, b.oid.rfind('.') + 1)));
    return out;
}

// Copies the request's bindings into the answer whatever the error status, so a scripted error
// still carries the OIDs it was asked for. The defaults give a successful answer.
AgentReply answer(const AgentRequest& r, int error_status = 0, int error_index = 0) {
    return {wire::response(*r.message, echo_values(*r.message), error_status, error_index)};
}

// Pairs with values(): an agent that uses echo_values answers oids(n) with exactly values(n), in
// order. The tests that split a request lean on this to show that no binding was lost, doubled or
// moved. The length of these OIDs also enters the byte counts of the tests that limit the message
// size, so a longer prefix would change the expected parts there.
std::vector<std::string> oids(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("1.3.6.1.4.1.32473.9." + std::to_string(i));
    return out;
}

std::vector<std::string> values(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(std::string("v").append(std::to_string(i)));
    return out;
}

// Gives each test its own agent and session. Without a script the agent stays silent, which the
// time-out test uses. Members are destroyed in reverse order, so the session goes before the agent
// it talks to.
class FakeAgentSession : public ::testing::Test {
  protected:
    FakeAgent agent;
    SessionHandle session = dispatcher();
    // No retries by default: a dropped answer then shows up as a time-out instead of being hidden
    // by a second try. A test that needs retries asks for them.
    TargetHandle target(int timeout_ms = 150, int retries = 0, int max_size = 1400) {
        return make_target(agent.host(), agent.port(), timeout_ms, retries, "public", max_size);
    }
};

}  // namespace

TEST_F(FakeAgentSession, SilentPeerGetsEveryRetryWithTheSameMessageThenTimesOut) {
    auto pdu = make_pdu(kGetRequest, oids(1));
    auto t = target(100, 2);
    EXPECT_EQ(session->send_sync(pdu.get(), t.get()), PMC_E_TIMEOUT);
    const auto requests = agent.requests();
    // Two retries after the first send make three requests. This must be an ASSERT, because the
    // lines below index the vector.
    ASSERT_EQ(requests.size(), 3u);
    // A retry resends the encoded message unchanged, request id included.
    EXPECT_EQ(requests[1].bytes, requests[0].bytes);
    EXPECT_EQ(requests[2].bytes, requests[0].bytes);
}

TEST_F(FakeAgentSession, AnswerAndRequestIdsMatch) {
    agent.set_script([](const AgentRequest& r) { return std::vector{answer(r)}; });
    auto first = make_pdu(kGetRequest, oids(2));
    auto t = target();
    ASSERT_EQ(session->send_sync(first.get(), t.get()), 0);
    EXPECT_EQ(first->get_kind(), kResponse);
    EXPECT_EQ(binding_texts(first.get()), values(2));
    auto second = make_pdu(kGetRequest, oids(1));
    ASSERT_EQ(session->send_sync(second.get(), t.get()), 0);
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Ids come from one counter that does not start at 0 and adds one per message.
    EXPECT_NE(requests[0].message->request_id, 0);
    // Holds because the two exchanges directly follow each other and need no retry. Another
    // session sending at the same time would take ids from the same counter and open a gap.
    EXPECT_EQ(requests[1].message->request_id, requests[0].message->request_id + 1);
}

// Each case sends a stray datagram first and the proper answer right after it. The exchange has to
// skip the former and go on waiting within the same try, since the target allows no retry. The
// strays with a readable body carry the value "bad", so taking one by mistake would show in the
// bindings as well.
TEST_F(FakeAgentSession, StrayAnswersAreDroppedAndTheRealOneIsTaken) {
    struct Case {
        const char* name;
        std::function<AgentReply(const AgentRequest&)> stray;
    };
    const std::vector<Case> cases = {
        {"wrong request id",
         [](const AgentRequest& r) {
             wire::Message m = *r.message;
             m.request_id += 7;
             return AgentReply{wire::response(m, {wire::octets("1.3.6.1.4.1.32473.9.1", "bad")})};
         }},
        {"other port",
         [](const AgentRequest& r) {
             AgentReply a{
                 wire::response(*r.message, {wire::octets("1.3.6.1.4.1.32473.9.1", "bad")})};
             a.from = AgentReply::From::OtherPort;
             return a;
         }},
        {"other address",
         [](const AgentRequest& r) {
             AgentReply a{
                 wire::response(*r.message, {wire::octets("1.3.6.1.4.1.32473.9.1", "bad")})};
             a.from = AgentReply::From::OtherAddress;
             return a;
         }},
        {"malformed bytes",
         [](const AgentRequest&) {
             return AgentReply{{0x30, 0x03, 0x02}};
         }},
        {"own request reflected", [](const AgentRequest& r) { return AgentReply{r.bytes}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh agent for each case keeps the request count below at one per case instead of
        // adding up over the loop. It also ends before the next case, so its script never outlives
        // the case it refers to.
        FakeAgent peer;
        if (std::string(c.name) == "other address" && !peer.has_other_address()) {
            // An unusable second address is reported as a failure and not passed over, so the
            // sender check cannot go untested unnoticed. The remaining cases still run.
            ADD_FAILURE() << "127.0.0.2 cannot be bound here; the case did not run";
            continue;
        }
        peer.set_script([&](const AgentRequest& r) { return std::vector{c.stray(r), answer(r)}; });
        auto pdu = make_pdu(kGetRequest, oids(1));
        auto t = make_target(peer.host(), peer.port(), 1000, 0);
        ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
        EXPECT_EQ(binding_texts(pdu.get()), values(1));
        // The target must still name the agent it was made for, also after a datagram from another
        // port or address has arrived.
        EXPECT_STREQ(t->get_address()->text(), "127.0.0.1");
        EXPECT_EQ(t->get_address()->get_port(), peer.port());
        // Within the same try: no second request went out.
        EXPECT_EQ(peer.requests().size(), 1u);
    }
}

TEST_F(FakeAgentSession, OnlyStrayAnswersEndInTimeout) {
    agent.set_script([](const AgentRequest& r) {
        AgentReply a = answer(r);
        a.from = AgentReply::From::OtherPort;
        return std::vector{a};
    });
    auto pdu = make_pdu(kGetRequest, oids(1));
    // One retry gives two tries, and the agent must see exactly two requests: a stray answer
    // neither ends a try early nor causes an extra send.
    auto t = target(150, 1);
    EXPECT_EQ(session->send_sync(pdu.get(), t.get()), PMC_E_TIMEOUT);
    EXPECT_EQ(agent.requests().size(), 2u);
    // The request is untouched by the dropped answers.
    EXPECT_EQ(pdu->get_kind(), kGetRequest);
}

TEST_F(FakeAgentSession, TooBigAnswersSplitTheRequestAndTheAnswersAreMergedInOrder) {
    // The agent answers tooBig for more than two bindings: 5 -> 3 + 2 -> (2 + 1) + 2.
    agent.set_script([](const AgentRequest& r) {
        // Status 1 is the tooBig answer that makes the session split the request; it concerns the
        // message as a whole, so the index is 0.
        if (r.message->bindings.size() > 2) return std::vector{answer(r, 1, 0)};
        return std::vector{answer(r)};
    });
    auto pdu = make_pdu(kGetRequest, oids(5));
    auto t = target();
    ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
    EXPECT_EQ(binding_oids(pdu.get()), oids(5));
    EXPECT_EQ(binding_texts(pdu.get()), values(5));
    EXPECT_EQ(pdu->get_error_status(), 0);
    std::vector<size_t> sizes;
    for (const auto& r : agent.requests()) sizes.push_back(r.message->bindings.size());
    // The order shows that splitting goes depth first, larger half first: 5 is refused, its first
    // half of 3 is refused and goes as 2 and 1, and only then does the second half of 2 go out.
    // Merging in this order keeps the bindings in their original places.
    EXPECT_EQ(sizes, (std::vector<size_t>{5, 3, 2, 1, 2}));
    // Every part is a new message with a new id.
    const auto requests = agent.requests();
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].message->request_id, requests[i - 1].message->request_id + 1);
}

// Splitting needs at least two bindings, so here it ends with its own error code instead of
// sending the same request again. The caller's binding must still be in the PDU afterwards.
TEST_F(FakeAgentSession, OneBindingThatIsStillTooBigCannotBeSplit) {
    agent.set_script([](const AgentRequest& r) { return std::vector{answer(r, 1, 0)}; });
    auto pdu = make_pdu(kGetRequest, oids(1));
    auto t = target();
    EXPECT_EQ(session->send_sync(pdu.get(), t.get()), PMS_E_NO_SPLIT);
    EXPECT_EQ(binding_oids(pdu.get()), oids(1));
}

TEST_F(FakeAgentSession, RequestsLargerThanTheMaximumSizeGoInPartsThatFit) {
    agent.set_script([](const AgentRequest& r) { return std::vector{answer(r)}; });
    auto pdu = make_pdu(kGetRequest, oids(7));
    // By the byte counts given in the next test, the 7 bindings take 112 bytes and fit in 120, but
    // the whole message needs more. It therefore goes in halves of 4 and 3 bindings, which take 93
    // and 77 bytes.
    auto t = target(500, 0, 120);
    ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
    EXPECT_EQ(binding_texts(pdu.get()), values(7));
    ASSERT_GT(agent.requests().size(), 1u);
    for (const auto& r : agent.requests()) EXPECT_LE(r.bytes.size(), 120u);
}

TEST_F(FakeAgentSession, PartsOfATooBigRequestFollowTheFittedCount) {
    // Each binding takes 16 bytes and a message of k bindings 16k + 29. The encoder fills the
    // buffer from the end: with n of 7 fitted the request goes in ceil(7 / n) parts, and a part
    // whose bindings all fitted but not its header goes in two halves.
    const struct {
        // Worked through for 85: 5 bindings take 80 bytes and fit, so ceil(7 / 5) = 2 parts of 4
        // and 3. The part of 4 needs 64 + 29 = 93 bytes, too many, and is halved; the part of 3
        // needs 77 and goes as it is. For 70 that part of 3 is too long as well and goes as 2 and
        // 1.
        int max_size;
        std::vector<size_t> sizes;
    } cases[] = {
        {85, {2, 2, 3}},     // 5 fit: 4 + 3; 4 fit of 4: 2 + 2
        {70, {2, 2, 2, 1}},  // 4 fit: 4 + 3; then 2 + 2 and 2 + 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_size);
        FakeAgent peer;
        peer.set_script([](const AgentRequest& r) { return std::vector{answer(r)}; });
        auto pdu = make_pdu(kGetRequest, oids(7));
        auto t = make_target(peer.host(), peer.port(), 500, 0, "public", c.max_size);
        ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
        EXPECT_EQ(binding_oids(pdu.get()), oids(7));
        EXPECT_EQ(binding_texts(pdu.get()), values(7));
        std::vector<size_t> sizes;
        for (const auto& r : peer.requests()) {
            sizes.push_back(r.message->bindings.size());
            EXPECT_LE(r.bytes.size(), static_cast<size_t>(c.max_size));
        }
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(FakeAgentSession, AnErrorInASplitPartIsReportedAtItsPlaceInTheWhole) {
    // More than 3 bindings are tooBig: 6 -> 3 + 3; the second part reports noSuchName at 1.
    agent.set_script([](const AgentRequest& r) {
        if (r.message->bindings.size() > 3) return std::vector{answer(r, 1, 0)};
        // Recognises the second half by its first OID, the fourth of the six. The error index 1
        // counts within that part; with the 3 bindings before it the caller must see 1 + 3 = 4.
        if (r.message->bindings.front().oid == oids(4).back()) return std::vector{answer(r, 2, 1)};
        return std::vector{answer(r)};
    });
    auto pdu = make_pdu(kGetRequest, oids(6));
    auto t = target();
    EXPECT_EQ(session->send_sync(pdu.get(), t.get()), PMS_E_ERROR_STATUS);
    EXPECT_EQ(pdu->get_error_status(), 2);
    EXPECT_EQ(pdu->get_error_index(), 4);
    // Although the first half was answered, the PDU must still hold all six bindings in order, so
    // that the reported index points at the right one.
    EXPECT_EQ(binding_oids(pdu.get()), oids(6));
}

TEST_F(FakeAgentSession, AnAnswerWithAnErrorStatusIsAnError) {
    // Status 1 is left out on purpose: it leads to splitting, not to a reported error status.
    for (int status : {2, 5, 6, 18}) {
        SCOPED_TRACE(status);
        agent.set_script([&](const AgentRequest& r) { return std::vector{answer(r, status, 1)}; });
        auto pdu = make_pdu(kGetRequest, oids(1));
        auto t = target();
        EXPECT_EQ(session->send_sync(pdu.get(), t.get()), PMS_E_ERROR_STATUS);
        EXPECT_EQ(pdu->get_error_status(), status);
    }
}

// An answer longer than 2048 bytes (a long location or description) is read whole.
TEST_F(FakeAgentSession, ALongAnswerIsReadWholeNotCut) {
    // The target keeps its default maximum size of 1400, which bounds the requests sent and not
    // the answers received. Even the longer value, with its headers, still fits in a single UDP
    // datagram.
    for (size_t length : {size_t{3000}, size_t{60000}}) {
        agent.set_script([length](const AgentRequest& r) {
            std::vector<wire::Binding> big{
                wire::octets("1.3.6.1.4.1.32473.9.1", std::string(length, 'x'))};
            return std::vector{AgentReply{wire::response(*r.message, big)}};
        });
        auto pdu = make_pdu(kGetRequest, oids(1));
        auto t = target(1000, 0);
        ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0) << length;
        const auto texts = binding_texts(pdu.get());
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].size(), length);
    }
}

TEST_F(FakeAgentSession, ALateAnswerToTheFirstTryIsTakenDuringTheSecond) {
    // The first copy is answered after the first try's time is up; a retry carries the same
    // id, so the late answer completes the exchange.
    agent.set_script([](const AgentRequest& r) {
        AgentReply a = answer(r);
        // Half way through the second try, so a busy machine's late
        // scheduling of either side still lands it there.
        if (r.index == 0) a.delay_ms = 900;
        return std::vector{a};
    });
    auto pdu = make_pdu(kGetRequest, oids(1));
    // With 600 ms per try the first try covers 0 to 600 ms and the second 600 to 1200 ms, so a
    // delay of 900 ms falls in the middle of the second. Change the delay along with this limit.
    auto t = target(600, 1);
    ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
    EXPECT_EQ(binding_texts(pdu.get()), values(1));
}

// The refusals must come back as argument errors and not as time-outs, which tells a target
// rejected beforehand from one that was tried and stayed silent.
TEST(SessionDispatcher, RefusesTargetsItCannotServe) {
    auto session = dispatcher();
    auto pdu = make_pdu(kGetRequest, oids(1));
    auto v3_on_community = make_target("127.0.0.1", 9, 100, 0, "public", 1400, 2);
    EXPECT_EQ(session->send_sync(pdu.get(), v3_on_community.get()), PMC_E_ARG);
    auto no_address = make_target("not an address", 9, 100, 0);
    EXPECT_EQ(session->send_sync(pdu.get(), no_address.get()), PMC_E_ARG);
    EXPECT_EQ(session->send_sync(nullptr, no_address.get()), PMC_E_ARG);
    IPmsSnmpPacketList* list = nullptr;
    EXPECT_EQ(session->send_broad_cast_sync(pdu.get(), nullptr, &list), PMC_E_ARG);
}

// ---- against snmpd ----

class SnmpdSession : public ::testing::TestWithParam<const char*> {
  protected:
    // Starts one snmpd for the whole suite, shared by the IPv4 and IPv6 runs, so a value set in
    // one test stays visible to later ones. If it does not start, snmpd_ goes back to null and the
    // reason is kept; that null is what SetUp tests.
    static void SetUpTestSuite() {
        snmpd_ = new SnmpdRunner();
        std::string why;
        if (!snmpd_->start("", &why)) {
            skip_reason_ = new std::string(why);
            delete snmpd_;
            snmpd_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete snmpd_;
        snmpd_ = nullptr;
    }
    void SetUp() override {
        // Skips instead of failing where snmpd cannot be started. The reason is set whenever
        // snmpd_ is null, so it can be dereferenced here.
        if (!snmpd_) GTEST_SKIP() << *skip_reason_;
    }
    TargetHandle target(const char* community = "public") {
        return make_target(GetParam(), snmpd_->port(), 1000, 1, community);
    }
    static inline SnmpdRunner* snmpd_ = nullptr;
    static inline std::string* skip_reason_ = nullptr;
    SessionHandle session = dispatcher();
};

TEST_P(SnmpdSession, ARequestToAClosedPortFailsAtOnceAndTheNextOneWorks) {
    DataGramSocket* probe = nullptr;
    const int protocol = std::string(GetParam()) == "::1" ? 4 : 1;
    ASSERT_EQ(pmc_create_datagram_socket(protocol, 0, &probe), 0);
    // Binding to port 0 lets the system pick a free port. Its number has to be read before the
    // socket is destroyed; after that nothing listens on it, and a request sent there is refused.
    const uint16_t closed = probe->local_address()->get_port();
    probe->destroy();
    auto pdu = make_pdu(kGetRequest, {"1.3.6.1.2.1.1.5.0"});
    // A time-out far longer than the test may take: the failure comes from the unreachable port.
    auto nobody = make_target(GetParam(), closed, 60000, 3);
    // Four tries of 60 seconds would take four minutes, so a time-out cannot be mistaken for this
    // result. The same session and PDU are used again below: the failed exchange must leave both
    // usable.
    EXPECT_EQ(session->send_sync(pdu.get(), nobody.get()), PMC_E_RECEIVE);
    auto t = target();
    ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
    EXPECT_EQ(binding_texts(pdu.get()), (std::vector<std::string>{"qz-test-device"}));
}

TEST_P(SnmpdSession, GetReadsTheSystemGroup) {
    auto pdu = make_pdu(kGetRequest, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.2.0"});
    auto t = target();
    ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
    EXPECT_EQ(binding_texts(pdu.get()),
              (std::vector<std::string>{"qz-test-device", kTestSysObjectId}));
}

TEST_P(SnmpdSession, GetNextWalksTheSystemGroupInOrder) {
    std::string oid = "1.3.6.1.2.1.1";
    std::vector<std::string> seen;
    auto t = target();
    // Each step asks for the successor of the OID returned last. The bound of 50 ends the loop
    // even if the agent's answers went round in a circle, which the check against the previous OID
    // alone would not notice.
    for (int step = 0; step < 50; ++step) {
        auto pdu = make_pdu(kGetNextRequest, {oid});
        ASSERT_EQ(session->send_sync(pdu.get(), t.get()), 0);
        const std::string next = binding_oids(pdu.get()).at(0);
        // The trailing dot in the prefix matters: without it, an OID under 1.3.6.1.2.1.10 would
        // still count as part of the group.
        if (next.rfind("1.3.6.1.2.1.1.", 0) != 0) break;
        ASSERT_NE(next, oid) << "the walk must advance";
        seen.push_back(next);
        oid = next;
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), "1.3.6.1.2.1.1.5.0"), seen.end());
    EXPECT_GE(seen.size(), 5u);
}

TEST_P(SnmpdSession, SetChangesAValueOnlyWithTheWriteCommunity) {
    // The two address families share one snmpd, so each writes a text of its own, "ops@v4" or
    // "ops@v6". Reading it back then shows that this run's SET took effect and not the one before
    // it.
    const std::string contact = std::string("ops@") + (GetParam()[0] == ':' ? "v6" : "v4");
    auto set = make_set_pdu({{"1.3.6.1.2.1.1.4.0", contact}});
    auto rw = target("private");
    ASSERT_EQ(session->send_sync(set.get(), rw.get()), 0);
    auto get = make_pdu(kGetRequest, {"1.3.6.1.2.1.1.4.0"});
    auto ro = target("public");
    ASSERT_EQ(session->send_sync(get.get(), ro.get()), 0);
    EXPECT_EQ(binding_texts(get.get()), std::vector<std::string>{contact});
    auto refused = make_set_pdu({{"1.3.6.1.2.1.1.4.0", "nobody"}});
    // A write with the read-only community must be answered with an error status. Which one is
    // left open; it only has to differ from 0.
    EXPECT_EQ(session->send_sync(refused.get(), ro.get()), PMS_E_ERROR_STATUS);
    EXPECT_NE(refused->get_error_status(), 0);
}

// GoogleTest allows only letters, digits and underscores in a parameter's test name, so the
// addresses themselves cannot serve as names.
INSTANTIATE_TEST_SUITE_P(Loopback, SnmpdSession, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) {
                             return std::string(info.param[0] == ':' ? "IPv6" : "IPv4");
                         });

TEST(RequestIds, StayDistinctAcrossThreads) {
    FakeAgent agent;
    agent.set_script([](const AgentRequest& r) { return std::vector{answer(r)}; });
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each thread has a session of its own, so the ids can stay distinct only if the
            // sessions share one counter. Failures are counted in an atomic and checked after the
            // join.
            auto session = dispatcher();
            auto target = make_target(agent.host(), agent.port(), 2000, 1);
            for (int i = 0; i < kEach; ++i) {
                auto pdu = make_pdu(kGetRequest, oids(1));
                if (session->send_sync(pdu.get(), target.get()) != 0) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<int32_t> ids;
    for (const auto& r : agent.requests()) ids.insert(r.message->request_id);
    // A retry repeats its id, so equality also requires that no exchange needed one. The 2000 ms
    // limit leaves ample room for that; a much shorter one could break this check on a busy
    // machine.
    EXPECT_EQ(ids.size(), agent.requests().size());
    EXPECT_GE(ids.size(), static_cast<size_t>(kThreads * kEach));
}

// ---- loop limits and the sender rule ----

TEST(RequestSessionRules, TriesAreOneMoreThanTheRetriesWithoutOverflow) {
    const struct {
        int retries;
        int tries;
    } cases[] = {{0, 1}, {2, 3}, {-1, 1}, {INT32_MIN, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retries);
        int n = 0;
        // Also checks that attempts are numbered from 0 without gaps: 2 retries give attempts 0, 1
        // and 2, and the following next() ends the loop.
        for (PmsTries t(c.retries); t.more(); t.next()) EXPECT_EQ(t.attempt(), n++);
        EXPECT_EQ(n, c.tries);
    }
    // The last tries of INT_MAX retries: the count stops at INT_MAX instead of wrapping.
    PmsTries t(INT32_MAX, INT32_MAX - 1);
    // Starts one short of the end, as counting up from 0 would take about two thousand million
    // steps. The first next() reaches INT32_MAX; the second only marks the end and leaves the
    // number as it is.
    ASSERT_TRUE(t.more());
    t.next();
    ASSERT_TRUE(t.more());
    EXPECT_EQ(t.attempt(), INT32_MAX);
    t.next();
    EXPECT_FALSE(t.more());
    EXPECT_EQ(t.attempt(), INT32_MAX);
}

// Port 0 is no wildcard: it matches only another 0, as the case with 0 on both sides shows. The
// last case has equal ports but another address family.
TEST(RequestSessionRules, AnAnswerComesFromTheAddressAndPortAsked) {
    const struct {
        const char* sender;
        uint16_t sender_port;
        uint16_t destination_port;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", 161, 161, true},  {"127.0.0.2", 161, 161, false},
        {"127.0.0.1", 162, 161, false}, {"127.0.0.1", 0, 161, false},
        {"127.0.0.1", 161, 0, false},   {"127.0.0.1", 0, 0, true},
        {"::1", 161, 161, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + ":" + std::to_string(c.sender_port) + " to port " +
                     std::to_string(c.destination_port));
        int err = 0;
        PmcAddressPtr destination(
            pmc_create_network_address_from_string("127.0.0.1", c.destination_port, &err));
        PmcAddressPtr sender(pmc_create_network_address_from_string(c.sender, c.sender_port, &err));
        ASSERT_TRUE(destination && sender);
        EXPECT_EQ(pms_is_answer_sender(destination.get(), sender.get()), c.accepted);
    }
    // Two null pointers are equal to each other and still do not count as a match.
    EXPECT_FALSE(pms_is_answer_sender(nullptr, nullptr));
}

// ---- broadcast against the fake agent (loopback unicast: the same code path) ----

namespace {

struct ListRelease {
    void operator()(IPmsSnmpPacketList* l) const {
        if (l) l->release();
    }
};

// An answer with the request's id whose binding has a value tag the codec does not know: its
// header reads, its body does not decode.
AgentReply undecodable(const AgentRequest& r) {
    return {wire::response(*r.message, {wire::Binding{"1.3.6.1.4.1.32473.9.1", 0x47, {1}}})};
}

// A clock that jumps by a second on every reading: each wait uses up a one-second limit.
int64_t jumping_clock() {
    // The first reading gives 1000 and the next 2000, so a limit of 1000 ms is used up by the
    // second reading however little real time has passed. The value is not reset between tests;
    // only the differences matter.
    static std::atomic<int64_t> now{0};
    return now += 1000;
}

// The clock is shared by the sessions of the whole process. Restoring it in the destructor keeps
// the jumping clock out of later tests, also when a failed ASSERT leaves the test early.
struct TickSourceScope {
    explicit TickSourceScope(PmsTickSource s) { pms_set_session_tick_source(s); }
    ~TickSourceScope() { pms_set_session_tick_source(nullptr); }
};

}  // namespace

TEST(Broadcast, AnUndecodableAnswerAtTheEndOfTheTimeEndsTheBroadcastWithItsError) {
    FakeAgent agent;
    agent.set_script([](const AgentRequest& r) { return std::vector{undecodable(r)}; });
    auto session = dispatcher();
    auto pdu = make_pdu(kGetRequest, oids(1));
    // The limit equals one jump of the clock, so the time is already up when the bad answer is
    // handled. Two retries are allowed so that the request count below can show they were given
    // up.
    auto t = make_target(agent.host(), agent.port(), 1000, 2);
    TickSourceScope clock(jumping_clock);
    // A pointer that is not null and is never followed: only a value written by the call can make
    // the check for null below succeed.
    IPmsSnmpPacketList* list = reinterpret_cast<IPmsSnmpPacketList*>(1);
    EXPECT_EQ(session->send_broad_cast_sync(pdu.get(), t.get(), &list), PMS_E_DECODE);
    EXPECT_EQ(list, nullptr);
    // The error ended the broadcast: the retries were not sent.
    EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(Broadcast, AnUndecodableAnswerWithTimeLeftIsDroppedAndTheOthersAreListed) {
    FakeAgent agent;
    if (!agent.has_other_address()) GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    agent.set_script([](const AgentRequest& r) {
        AgentReply bad = undecodable(r);
        bad.from = AgentReply::From::OtherAddress;
        return std::vector{bad, answer(r)};
    });
    auto session = dispatcher();
    auto pdu = make_pdu(kGetRequest, oids(1));
    auto t = make_target(agent.host(), agent.port(), 300, 1);
    IPmsSnmpPacketList* raw_list = nullptr;
    // The list is wrapped only after success, and from then on the handle releases it. With the
    // real clock and 300 ms per try, the answer that does not decode arrives while there is still
    // time to wait for others.
    ASSERT_EQ(session->send_broad_cast_sync(pdu.get(), t.get(), &raw_list), 0);
    std::unique_ptr<IPmsSnmpPacketList, ListRelease> list(raw_list);
    // The device answers both tries properly, yet it is listed once: a repeated answer adds no
    // second entry.
    ASSERT_EQ(list->count(), 1);
    // Every try is made although the device answered the first.
    EXPECT_EQ(agent.requests().size(), 2u);
}
