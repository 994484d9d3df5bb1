/*
 * Tests the SNMP object model through its public factories: bindings, binding lists, PDUs,
 * targets, the generic list, packets and the raw packet. Most objects sit in Owned holders, while
 * raw pointers are passed straight to calls that take them over. A recurring pattern is to clone
 * an object, compare the two, change one side and compare again, which shows both that the copy is
 * deep and which fields equality counts. Other checks cover index limits, refused arguments and
 * who owns an object after a take, pop or remove.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "devmgr/snmp/pms_list.h"
#include "devmgr/snmp/pms_packet.h"
#include "devmgr/snmp/pms_raw_packet.h"
#include "devmgr/snmp/pms_status.h"
#include "devmgr/snmp/testing/owned.h"
#include "devmgr/transport/network_address.h"

namespace {

using qztest::Owned;

// The result has no holder, so pass it to a call that takes it over or put it in an Owned at once.
// No error code is requested, so the text must be a valid OID.
IPmsOid* oid(const char* text) {
    return pms_create_oid_from_string(text, nullptr);
}

Owned<IPmsVarBindList> list_of(int n) {
    Owned<IPmsVarBindList> list(pms_create_var_bind_list(nullptr));
    for (int i = 0; i < n; ++i) {
        IPmsOid* name = oid("1.3.6.1.2.1.1.1");
        name->append_sub_id(static_cast<uint32_t>(i));
        list->add(name, nullptr);
    }
    return list;
}

TEST(PmsVarBind, SetWithoutValueStoresNull) {
    Owned<IPmsVarBind> binding(pms_create_var_bind(nullptr));
    ASSERT_EQ(binding->set(oid("1.3.6.1"), nullptr), PMS_OK);
    // A missing value becomes a value object of kind PMS_NULL, so readers of a set binding need
    // not handle a null pointer.
    ASSERT_NE(binding->get_value(), nullptr);
    EXPECT_EQ(binding->get_value()->get_kind(), PMS_NULL);

    binding->set_status(4);
    Owned<IPmsVarBind> copy(binding->clone(nullptr));
    EXPECT_EQ(copy->get_status(), 0);  // a clone starts with status 0
    // Status counts in equality: 4 against 0 differs although name and value match.
    EXPECT_FALSE(copy->equals(binding.get()));
    copy->set_status(4);
    EXPECT_TRUE(copy->equals(binding.get()));

    IPmsOid* name = nullptr;
    binding->take(&name, nullptr);  // the value is released, the OID handed over
    Owned<IPmsOid> owned(name);
    EXPECT_STREQ(owned->text(), "1.3.6.1");
    EXPECT_EQ(binding->get_oid(), nullptr);
    EXPECT_EQ(binding->get_value(), nullptr);
}

TEST(PmsVarBindList, MarksErrorsByIndexFromOne) {
    Owned<IPmsVarBindList> list = list_of(3);
    // The error index counts from one and get() from zero, so index 2 marks get(1) with 5; the
    // other two bindings receive 100.
    list->mark_error(5, 2);
    EXPECT_EQ(list->get(0)->get_status(), 100);
    EXPECT_EQ(list->get(1)->get_status(), 5);
    EXPECT_EQ(list->get(2)->get_status(), 100);
    list->set_status_all(0);
    EXPECT_EQ(list->get(1)->get_status(), 0);
}

TEST(PmsVarBindList, SplitsAndCopiesParts) {
    Owned<IPmsVarBindList> list = list_of(4);
    int err = 0;
    // Copies two bindings starting at position 1 and leaves the source with all four, as the later
    // split shows.
    Owned<IPmsVarBindList> sub(list->sub_list(1, 2, &err));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->count(), 2);
    EXPECT_STREQ(sub->get(0)->get_oid()->text(), "1.3.6.1.2.1.1.1.1");
    // With four bindings the last valid start is 3, so a start of 4 yields null and an error code.
    EXPECT_EQ(list->sub_list(4, 1, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);

    // Asking for more than there is takes what there is: all 4 bindings move to the new list and
    // the source ends up empty.
    Owned<IPmsVarBindList> front(list->split_front(10, &err));
    EXPECT_EQ(front->count(), 4);
    EXPECT_EQ(list->count(), 0);

    IPmsVarBind* removed = nullptr;
    // With an out pointer the removed binding is handed over, so the test must hold it.
    ASSERT_EQ(front->remove_at(1, &removed), PMS_OK);
    Owned<IPmsVarBind> owned(removed);
    EXPECT_STREQ(owned->get_oid()->text(), "1.3.6.1.2.1.1.1.1");
    // Three bindings are left after the removal, at positions 0 to 2, so 3 is out of range.
    EXPECT_EQ(front->remove_at(3, nullptr), PMS_E_ARG);
    EXPECT_EQ(front->add(nullptr, pms_create_value(PMS_NULL, nullptr)), PMS_E_ARG);
    ASSERT_EQ(front->add_front(oid("1.3"), nullptr), PMS_OK);
    EXPECT_STREQ(front->get(0)->get_oid()->text(), "1.3");
    EXPECT_EQ(front->get(-1), nullptr);

    Owned<IPmsVarBindList> copy(front->clone(nullptr));
    EXPECT_TRUE(copy->equals(front.get()));
    // List equality reaches into each binding's status, and changing the copy leaves the original
    // alone.
    copy->get(0)->set_status(1);
    EXPECT_FALSE(copy->equals(front.get()));
}

TEST(PmsPdu, NewResetAndPop) {
    Owned<IPmsPdu> pdu(pms_create_pdu(nullptr));
    EXPECT_EQ(pdu->get_kind(), PMS_PDU_UNSET);
    EXPECT_EQ(pdu->pop_var_bind(), nullptr);
    // A marker address that is never dereferenced: if pop wrote anything, even null, the
    // comparison below would fail.
    IPmsOid* name = reinterpret_cast<IPmsOid*>(1);
    pdu->pop_var_bind(&name, nullptr);  // no list: nothing happens
    EXPECT_EQ(name, reinterpret_cast<IPmsOid*>(1));

    pdu->set_request_id(42);
    pdu->set_kind(PMS_PDU_GET);
    pdu->add_var_bind(oid("1.3.6.1"), nullptr);
    pdu->reset();
    EXPECT_EQ(pdu->get_error_status(), -1);
    // The request id is not among the fields that reset clears, so 42 survives.
    EXPECT_EQ(pdu->get_request_id(), 42);
    EXPECT_EQ(pdu->get_kind(), PMS_PDU_UNSET);
    EXPECT_EQ(pdu->get_var_bind_list(), nullptr);
}

TEST(PmsPdu, TrapFieldsTakeOnlyTheirKinds) {
    Owned<IPmsPdu> pdu(pms_create_pdu(nullptr));
    // The refused value is released by the setter, so the test needs no holder for it.
    EXPECT_EQ(pdu->set_time_stamp(pms_create_value(PMS_GAUGE32, nullptr)), PMS_E_ARG);
    EXPECT_EQ(pdu->set_time_stamp(pms_create_value(PMS_TIME_TICKS, nullptr)), PMS_OK);
    EXPECT_EQ(pdu->set_trap_oid(pms_create_value(PMS_OCTET_STRING, nullptr)), PMS_E_ARG);
    EXPECT_EQ(pdu->set_trap_oid(oid("1.3.6.1.4.1.32473.0.3")), PMS_OK);
    pdu->set_kind(PMS_PDU_TRAP);

    Owned<IPmsPdu> copy(pdu->clone(nullptr));
    EXPECT_TRUE(copy->equals(pdu.get()));
    // Changing the copy's trap OID must not reach the original; the two then differ, which also
    // shows that equality counts this OID.
    copy->get_trap_oid()->append_sub_id(1);
    EXPECT_FALSE(copy->equals(pdu.get()));
    Owned<IPmsValue> stamp(copy->take_time_stamp());
    EXPECT_EQ(copy->get_time_stamp(), nullptr);
}

TEST(PmsPdu, EqualityNeedsAKind) {
    Owned<IPmsPdu> a(pms_create_pdu(nullptr));
    Owned<IPmsPdu> b(pms_create_pdu(nullptr));
    // Two new PDUs match in all fields but are still unequal, because an unset kind equals
    // nothing, not even another unset kind.
    EXPECT_FALSE(a->equals(b.get()));
    a->set_kind(PMS_PDU_GET);
    b->set_kind(PMS_PDU_GET);
    EXPECT_TRUE(a->equals(b.get()));
    b->set_error_index(1);
    EXPECT_FALSE(a->equals(b.get()));
}

TEST(PmsTarget, CommunityTargetsCompareByCommunityOnly) {
    Owned<IPmsCommunityTarget> a(pms_create_community_target(nullptr));
    Owned<IPmsCommunityTarget> b(pms_create_community_target(nullptr));
    EXPECT_EQ(a->get_version(), PMS_VERSION_UNSET);
    EXPECT_EQ(a->get_timeout(), -1);
    EXPECT_EQ(a->get_community(), nullptr);
    // Two unset communities count as equal.
    EXPECT_TRUE(a->equals(b.get()));
    a->set_community("public");
    b->set_community("public");
    a->set_version(PMS_SNMP_V1);
    b->set_timeout(900);
    // Version and timeout now differ between the two, yet only the community decides.
    EXPECT_TRUE(a->equals(b.get()));
    b->set_community(nullptr);
    EXPECT_FALSE(a->equals(b.get()));

    Owned<IPmsSnmpTarget> copy(a->clone(nullptr));
    EXPECT_TRUE(copy->equals(a.get()));
    // Cloning still copies the version, although equality ignores it.
    EXPECT_EQ(copy->get_version(), PMS_SNMP_V1);
    void* out = nullptr;
    EXPECT_EQ(copy->query_interface(2, &out), PMS_OK);
    // Id 4 asks for the other target kind. out still holds the pointer from the query before, so
    // finding null shows that a refusal clears it.
    EXPECT_EQ(copy->query_interface(4, &out), PMS_E_ARG);
    EXPECT_EQ(out, nullptr);
    a->clear();
    EXPECT_EQ(a->get_community(), nullptr);
}

TEST(PmsTarget, CreationReportsSuccessThroughItsErrorCode) {
    // Callers check the code, not the pointer: a made target must say PMS_OK.
    int err = PMS_E_ARG;
    // err starts as a failure code, so PMS_OK can only be there because the factory wrote it.
    Owned<IPmsCommunityTarget> community(pms_create_community_target(&err));
    ASSERT_NE(community.get(), nullptr);
    EXPECT_EQ(err, PMS_OK);
    err = PMS_E_ARG;
    Owned<IPmsUsmTarget> usm(pms_create_usm_target(&err));
    ASSERT_NE(usm.get(), nullptr);
    EXPECT_EQ(err, PMS_OK);
}

TEST(PmsTarget, KeepsItsOwnCopyOfThePeerAddress) {
    Owned<IPmsCommunityTarget> target(pms_create_community_target(nullptr));
    int err = 0;
    IPmcNetworkAddress* address = pmc_create_network_address_from_string("127.0.0.1", 161, &err);
    ASSERT_NE(address, nullptr);
    ASSERT_EQ(target->set_address(address), PMS_OK);
    // The caller's address goes away before the target's is read, so a target that had merely kept
    // the pointer would be reading a destroyed object.
    address->destroy();
    ASSERT_NE(target->get_address(), nullptr);
    EXPECT_STREQ(target->get_address()->text(), "127.0.0.1");
    EXPECT_EQ(target->get_address()->get_port(), 161);
    Owned<IPmsSnmpTarget> copy(target->clone(nullptr));
    EXPECT_NE(copy->get_address(), target->get_address());
    EXPECT_STREQ(copy->get_address()->text(), "127.0.0.1");
    ASSERT_EQ(target->set_address(nullptr), PMS_OK);
    EXPECT_EQ(target->get_address(), nullptr);
}

TEST(PmsTarget, UsmUserNamesAreAtMost32Characters) {
    Owned<IPmsUsmTarget> usm(pms_create_usm_target(nullptr));
    // 33 characters is one over the limit and 32 is the longest name accepted.
    EXPECT_EQ(usm->set_user_name(std::string(33, 'u').c_str()), PMS_E_ARG);
    EXPECT_EQ(usm->set_user_name(std::string(32, 'u').c_str()), PMS_OK);
    EXPECT_EQ(usm->set_user_name(nullptr), PMS_OK);
    EXPECT_STREQ(usm->get_user_name(), "");
    usm->set_auth_pass_phrase("authentication");
    // The middle byte is zero, so the length has to be passed; counting up to a terminator would
    // stop after one byte.
    usm->set_engine_id("\x80\x00\x1f", 3);
    EXPECT_EQ(usm->get_engine_id()->length(), 3);
    // Null bytes empty the engine id whatever length comes with them.
    usm->set_engine_id(nullptr, 3);
    EXPECT_EQ(usm->get_engine_id()->length(), 0);

    Owned<IPmsSnmpTarget> copy(usm->clone(nullptr));
    EXPECT_TRUE(copy->equals(usm.get()));
    Owned<IPmsCommunityTarget> community(pms_create_community_target(nullptr));
    EXPECT_FALSE(copy->equals(community.get()));
    // A target takes over settings only from its own kind.
    EXPECT_EQ(copy->assign(community.get()), PMS_E_ARG);
    int err = 0;
    // The argument is compared with the community target kind, and 1 is not that kind.
    EXPECT_EQ(pms_create_community_target_for_version(1, &err), nullptr);
    EXPECT_EQ(err, PMS_E_ARG);
}

TEST(PmsList, RemoveKeepsTheItemAlivePopReleasesIt) {
    int released = 0;
    // The release function is a lambda without captures, so it reaches the local count through
    // this static pointer, which is set anew on each run.
    static int* counter = nullptr;
    counter = &released;
    Owned<IPmsList> list(pms_create_list(
        [](void* item) {
            ++*counter;
            delete static_cast<int*>(item);
        },
        nullptr));
    for (int i = 0; i < 3; ++i) list->push_back(new int(i));
    EXPECT_EQ(list->push_back(nullptr), PMS_E_ARG);

    IPmsListIterator* it = list->create_iterator(nullptr);
    // The iterator starts on item 0, so one step puts it on item 1.
    list->next(it);
    int* removed = static_cast<int*>(list->current(it));
    list->remove_at(it);
    // remove_at does not call the release function; the item now belongs to the test, which
    // deletes it below.
    EXPECT_EQ(released, 0);
    EXPECT_EQ(*static_cast<int*>(list->current(it)), 2);  // moved on to the following item
    delete removed;
    list->next(it);
    EXPECT_EQ(list->current(it), nullptr);
    list->remove_at(it);  // at the end: nothing happens
    list->release_iterator(it);

    // Items 0 and 2 remain; popping releases item 0 through the list's function and leaves one.
    list->pop_front();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(list->count(), 1);
}

TEST(PmsPacket, OwnsAndHandsOverItsParts) {
    Owned<IPmsSnmpPacket> packet(pms_create_snmp_packet(nullptr));
    Owned<IPmsSnmpPacket> other(pms_create_snmp_packet(nullptr));
    EXPECT_TRUE(packet->equals(other.get()));
    packet->set_pdu(pms_create_pdu(nullptr));
    packet->get_pdu()->set_kind(PMS_PDU_GET);
    packet->set_target(pms_create_community_target(nullptr));
    Owned<IPmsSnmpPacket> copy(packet->clone(nullptr));
    EXPECT_TRUE(copy->equals(packet.get()));
    // The PDU moves from the copy to this holder. The copy then has none while the original still
    // does, so they are no longer equal.
    Owned<IPmsPdu> pdu(copy->take_pdu());
    EXPECT_EQ(copy->get_pdu(), nullptr);
    EXPECT_FALSE(copy->equals(packet.get()));
}

TEST(PmsRawPacket, BlockMarkAndOwners) {
    PmsRawPacket raw;
    EXPECT_EQ(raw.block(), nullptr);
    EXPECT_EQ(raw.message_length(), 0);
    ASSERT_TRUE(raw.allocate(484));
    // The message runs from the mark to the end of the block: 484 - 440 = 44 bytes. A mark of 9999
    // is clamped to 484, which leaves 0.
    raw.set_mark(440);
    EXPECT_EQ(raw.message_length(), 44);
    raw.set_mark(9999);
    EXPECT_EQ(raw.message_length(), 0);

    // A received datagram comes from malloc and is freed with free (ASan checks the match).
    auto* datagram = static_cast<uint8_t*>(std::malloc(57));
    raw.attach(datagram, 57, PMS_RAW_OWNER_CRT);
    EXPECT_EQ(raw.message_length(), 57);
    int size = 0;
    // After detach the packet no longer frees the block, so it is attached again with the same
    // owner kind for release to free.
    uint8_t* detached = raw.detach(&size);
    EXPECT_EQ(size, 57);
    EXPECT_EQ(raw.block(), nullptr);
    raw.attach(detached, size, PMS_RAW_OWNER_CRT);
    raw.release();
    EXPECT_EQ(raw.capacity(), 0);
}

}  // namespace
