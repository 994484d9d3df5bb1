#include "config/printtime/doc_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "config/printtime/doc_event_pclzlt.h"
#include "config/printtime/doc_event_registry.h"
#include "config/printtime/print_time_services.h"
#include "config/testing/config_fixture.h"
#include "framework/devmode/private_devmode.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/docevent.h"
#include "platform/kernel/mutex.h"

namespace qztest {
namespace {

// A QUERYFILTER answer into a record that allocates `allocated` entries and
// gives room for `room`, with guard values after the room.
struct FilterAnswer {
    INT result;
    std::vector<DWORD> events;
    UINT needed;
    bool guardsIntact;
};

FilterAnswer AskFilter(int coreKind, UINT allocated, UINT room) {
    constexpr DWORD kGuard = 0xA5A5A5A5;
    const size_t head = offsetof(DOCEVENT_FILTER, aDocEventCall);
    std::vector<BYTE> buffer(head + (room + 4) * sizeof(DWORD), 0);
    auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer.data());
    filter->cbSize = static_cast<UINT>(buffer.size());
    filter->cElementsAllocated = allocated;
    for (UINT i = room; i < room + 4; ++i) DocEventCalls(filter)[i] = kGuard;
    const INT result = Qzpf::DispatchDocumentEvent(
        nullptr, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
        static_cast<ULONG>(head + room * sizeof(DWORD)), filter, nullptr, coreKind);
    FilterAnswer answer{result, {}, filter->cElementsNeeded, true};
    for (UINT i = 0; i < filter->cElementsReturned; ++i)
        answer.events.push_back(DocEventCalls(filter)[i]);
    for (UINT i = room; i < room + 4; ++i)
        if (DocEventCalls(filter)[i] != kGuard) answer.guardsIntact = false;
    return answer;
}

TEST(QueryFilter, ListsEachCoresEventsWithinTheCallersRoom) {
    using V = std::vector<DWORD>;
    struct Case {
        int core;
        const char16_t* mutex;
        UINT allocated, room;
        V events;
        UINT needed;
    };
    const Case cases[] = {
        {1, nullptr, 14, 14, V{1, 4, 5, 6, 10, 13, 14}, 7},
        {3, nullptr, 14, 14, V{1, 4, 5, 7, 8, 10, 13, 14}, 8},
        {1, Qzpf::kEscapeMutexPS, 14, 14, V{1, 4, 5, 6, 10, 11, 13, 14}, 8},
        {3, Qzpf::kEscapeMutexUni, 14, 14, V{1, 4, 5, 7, 8, 10, 11, 13, 14}, 9},
        // The other core's mutex does not count.
        {3, Qzpf::kEscapeMutexPS, 14, 14, V{1, 4, 5, 7, 8, 10, 13, 14}, 8},
        // Fewer allocated than wanted: the first ones, and the count needed.
        {3, nullptr, 3, 14, V{1, 4, 5}, 8},
        // A record shorter than it says it allocates: its bytes count.
        {1, nullptr, 14, 2, V{1, 4}, 7},
        {1, nullptr, 0, 0, V{}, 7},
    };
    for (const Case& c : cases) {
        HANDLE mutex = c.mutex ? CreateMutexW(nullptr, TRUE, c.mutex) : nullptr;
        const FilterAnswer answer = AskFilter(c.core, c.allocated, c.room);
        EXPECT_EQ(answer.result, DOCUMENTEVENT_SUCCESS);
        EXPECT_EQ(answer.events, c.events) << c.core << " " << c.allocated << " " << c.room;
        EXPECT_EQ(answer.needed, c.needed);
        EXPECT_TRUE(answer.guardsIntact);
        if (mutex) {
            CloseHandle(mutex);
            // The test left no mutex of its own behind: the escape is gone again.
            const FilterAnswer after = AskFilter(c.core, 14, 14);
            EXPECT_EQ(std::count(after.events.begin(), after.events.end(), 11u), 0);
        }
    }
    EXPECT_EQ(Qzpf::DispatchDocumentEvent(nullptr, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr,
                                          4, nullptr, nullptr, 3),
              DOCUMENTEVENT_FAILURE);
}

class DocEventObjects : public ConfigTest {
  protected:
    void TearDown() override {
        for (HANDLE h : {Handle(1), Handle(2)}) Qzpf::RemoveDocEventObject(h);
        ConfigTest::TearDown();
    }
    static HANDLE Handle(uintptr_t n) { return reinterpret_cast<HANDLE>(0x7000 + n); }
    INT Event(HANDLE printer, INT event, ULONG inSize = 0, LPVOID in = nullptr) {
        return Qzpf::DispatchDocumentEvent(printer, nullptr, event, inSize, in, 0, nullptr, nullptr,
                                           3);
    }
};

TEST_F(DocEventObjects, OneObjectPerPrinterHandleFromCreationToDeletion) {
    DOCEVENT_CREATEDCPRE information{nullptr, nullptr, nullptr, TRUE};
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_CREATEDCPRE, sizeof information, &information), 1);
    EXPECT_EQ(Qzpf::FindDocEventObject(Handle(1)), nullptr);
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_STARTPAGE), 0);

    DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, nullptr, FALSE};
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre), 1);
    std::shared_ptr<Qzpf::CDocEvent> first = Qzpf::FindDocEventObject(Handle(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre), 1);
    std::shared_ptr<Qzpf::CDocEvent> second = Qzpf::FindDocEventObject(Handle(1));
    EXPECT_NE(second, first);
    EXPECT_EQ(Qzpf::CountDocEventObjects(), 1u);
    // The replaced object is still whole for the one who holds it.
    EXPECT_EQ(first->Printer(), Handle(1));
    EXPECT_EQ(first.use_count(), 1);

    // DELETEDC's "not handled" is answered as done; the handle is then unknown.
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_DELETEDC), 1);
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_ENDPAGE), 0);
    EXPECT_EQ(Event(Handle(2), DOCUMENTEVENT_STARTDOC), 0);
    // An object made for a kind other than the two cores' is none.
    EXPECT_EQ(Qzpf::CreateDocEventObject(Handle(2), 2), nullptr);
    EXPECT_EQ(Qzpf::CountDocEventObjects(), 0u);
}

TEST_F(DocEventObjects, AnObjectInUseOnAnotherThreadOutlivesItsRemoval) {
    DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, nullptr, FALSE};
    Event(Handle(2), DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre);
    std::shared_ptr<Qzpf::CDocEvent> inUse = Qzpf::FindDocEventObject(Handle(2));
    std::thread other([&] {
        Event(Handle(2), DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre);
        Event(Handle(2), DOCUMENTEVENT_DELETEDC);
    });
    other.join();
    // The thread that was running an event on it still has a whole object.
    EXPECT_EQ(inUse->Dispatch(DOCUMENTEVENT_ENDDOC, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(Qzpf::FindDocEventObject(Handle(2)), nullptr);
}

TEST_F(DocEventObjects, TheApplicationsEscapeIsNotServedWithoutTheRequestInterface) {
    DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, nullptr, FALSE};
    Event(Handle(1), DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre);
    BYTE request[32] = {};
    DOCEVENT_ESCAPE escape{Qzpf::kSettingsRequestEscape, sizeof request, request};
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_ESCAPE, sizeof escape, &escape), 0);
    EXPECT_EQ(Event(Handle(1), DOCUMENTEVENT_ESCAPE, 4, &escape), 0);
}

// A whole DEVMODE: the public part, a core part of `coreSize` bytes whose
// size word sits where the core keeps it, and a private block of
// `blockSize` bytes (none for 0).
std::vector<BYTE> MakeDevmode(bool postScript, WORD driverExtra, WORD coreSize, DWORD blockSize,
                              BYTE fill = 0x11) {
    std::vector<BYTE> bytes(220 + driverExtra, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = driverExtra;
    const size_t word = postScript ? 114 : 8;
    if (driverExtra >= word + 2) std::memcpy(bytes.data() + 220 + word, &coreSize, 2);
    if (blockSize >= 32 && 220u + coreSize + blockSize <= bytes.size()) {
        BYTE* block = bytes.data() + 220 + coreSize;
        std::memset(block + 32, fill, blockSize - 32);
        Qzpf::InitPrivateDevmodeHeader(*reinterpret_cast<Qzpf::QzPrivateDevmode*>(block),
                                       blockSize);
    }
    return bytes;
}

TEST(KeepDevmode, TheCopyAndItsPrivateBlockStayWithinTheBytesGiven) {
    struct Case {
        bool postScript;
        WORD driverExtra, coreSize;
        DWORD blockSize;
        size_t given;  // bytes readable; 0: the DEVMODE's own sizes
        DWORD kept;
        size_t block;
    };
    const Case cases[] = {
        {false, 96, 12, 64, 0, 316, 64},
        {false, 96, 12, 64, 315, 0, 0},    // the sizes claim more than was given
        {false, 96, 96, 0, 0, 316, 0},     // the core part fills the driver-extra area
        {false, 96, 200, 0, 0, 316, 0},    // a core part larger than the area
        {false, 10, 0, 0, 0, 230, 0},      // no size word: no block either
        {false, 44, 12, 32, 0, 264, 32},   // the least block
        {false, 43, 12, 0, 0, 263, 0},     // one byte short of it
        {true, 116, 0, 0, 0, 336, 0},      // no PostScript size word
        {true, 200, 120, 80, 0, 420, 80},  // PostScript: the word at 114
        {false, 96, 12, 64, 60, 0, 0},     // not even dmSize and dmDriverExtra given
    };
    for (const Case& c : cases) {
        std::vector<BYTE> dm = MakeDevmode(c.postScript, c.driverExtra, c.coreSize, c.blockSize);
        std::unique_ptr<Qzpf::CDocEvent> event;
        if (c.postScript)
            event = std::make_unique<Qzpf::CDocEventPS>(nullptr);
        else
            event = std::make_unique<Qzpf::CDocEventPCLZLT>(nullptr);
        const size_t given = c.given ? c.given : dm.size();
        // Exactly the bytes given, so that a read past them is seen.
        dm = std::vector<BYTE>(dm.begin(), dm.begin() + static_cast<std::ptrdiff_t>(given));
        EXPECT_EQ(event->KeepDevmode(reinterpret_cast<DEVMODEW*>(dm.data()), given, false), c.kept)
            << c.driverExtra << " " << c.coreSize;
        EXPECT_EQ(event->KeptBytes().size(), c.kept);
        EXPECT_EQ(event->PrivateBlock().size(), c.block) << c.driverExtra << " " << c.coreSize;
    }
}

TEST(KeepDevmode, ANewDevmodeOfTheSameShapeKeepsThePrivateSettingsWhenAsked) {
    Qzpf::CDocEventPCLZLT event(nullptr);
    std::vector<BYTE> first = MakeDevmode(false, 96, 12, 64, 0x11);
    std::vector<BYTE> second = MakeDevmode(false, 96, 12, 64, 0x22);
    reinterpret_cast<DEVMODEW*>(second.data())->dmCopies = 7;
    event.KeepDevmode(reinterpret_cast<DEVMODEW*>(first.data()), first.size(), false);
    event.KeepDevmode(reinterpret_cast<DEVMODEW*>(second.data()), second.size(), true);
    // The public part is the new one, the private block the old one.
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(event.KeptBytes().data())->dmCopies, 7);
    ASSERT_EQ(event.PrivateBlock().size(), 64u);
    EXPECT_EQ(event.PrivateBlock()[40], 0x11);
    // Another shape replaces everything.
    std::vector<BYTE> third = MakeDevmode(false, 100, 12, 64, 0x33);
    event.KeepDevmode(reinterpret_cast<DEVMODEW*>(third.data()), third.size(), true);
    ASSERT_EQ(event.PrivateBlock().size(), 64u);
    EXPECT_EQ(event.PrivateBlock()[40], 0x33);
}

}  // namespace
}  // namespace qztest
