// The generic list: items kept and dropped, and iterators that never stand on an erased item.
#include "devmgr/snmp/pms_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Items are ints; a drop records which item left the list.
std::vector<int>* g_dropped = nullptr;
void record_drop(void* item) {
    g_dropped->push_back(*static_cast<int*>(item));
}

class ListTest : public testing::Test {
  protected:
    void SetUp() override {
        g_dropped = &dropped;
        list = pms_create_list(record_drop, nullptr);
        for (int& item : items) ASSERT_EQ(list->push_back(&item), 0);
    }
    void TearDown() override {
        list->release();
        g_dropped = nullptr;
    }
    int at(IPmsListIterator* it) const {
        void* item = list->current(it);
        return item == nullptr ? -1 : *static_cast<int*>(item);
    }

    int items[4] = {10, 20, 30, 40};
    std::vector<int> dropped;
    IPmsList* list = nullptr;
};

}  // namespace

TEST_F(ListTest, IteratorsOnARemovedItemMoveOnToTheNextOne) {
    IPmsListIterator* a = list->create_iterator(nullptr);
    IPmsListIterator* b = list->create_iterator(nullptr);
    list->next(a);
    list->next(b);
    ASSERT_EQ(at(a), 20);
    // Removed through a: both a and b stand on the item after it; the item is not dropped.
    list->remove_at(a);
    EXPECT_EQ(at(a), 30);
    EXPECT_EQ(at(b), 30);
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(list->count(), 3);
    // Popped under an iterator: it moves on as well, and the item is dropped.
    IPmsListIterator* front = list->create_iterator(nullptr);
    list->pop_front();
    EXPECT_EQ(at(front), 30);
    list->pop_back();
    list->next(a);
    EXPECT_EQ(at(a), -1) << "40 was the last item; a is at the end";
    EXPECT_EQ(dropped, (std::vector<int>{10, 40}));
    // Cleared: every iterator is at the end and stays usable.
    list->clear();
    EXPECT_EQ(at(b), -1);
    list->next(b);
    list->remove_at(b);
    EXPECT_EQ(at(front), -1);
    ASSERT_EQ(list->push_back(&items[0]), 0);
    list->reset_iterator(front);
    EXPECT_EQ(at(front), 10);
    for (IPmsListIterator* it : {a, b, front}) list->release_iterator(it);
}

TEST_F(ListTest, AnIteratorWorksOnlyWithItsOwnList) {
    IPmsList* other = pms_create_list(nullptr, nullptr);
    int item = 5;
    ASSERT_EQ(other->push_back(&item), 0);
    IPmsListIterator* foreign = other->create_iterator(nullptr);
    EXPECT_EQ(list->current(foreign), nullptr);
    list->next(foreign);
    list->remove_at(foreign);
    list->reset_iterator(foreign);
    list->release_iterator(foreign);  // not this list's: nothing happens
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(*static_cast<int*>(other->current(foreign)), 5);
    other->release_iterator(foreign);
    other->release();
}

TEST_F(ListTest, IteratorsLeftAtReleaseGoWithTheList) {
    list->create_iterator(nullptr);  // never released by its user: the leak check watches
    EXPECT_EQ(list->count(), 4);
}
