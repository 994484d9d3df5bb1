// The document events each core's configuration plug-in takes, and the
// escape gate that opens only while an outside program holds the core's
// named mutex.
#include "framework/jobheader/doc_event_gates.h"

#include <gtest/gtest.h>

#include "platform/gdi/docevent.h"
#include "platform/kernel/mutex.h"
#include "testing/machine_fixture.h"

namespace Qzpf {
namespace {

class DocEventGates : public qztest::MachineTest {};

TEST_F(DocEventGates, EventsByCoreKindAndTheEscapeMutex) {
    struct Case {
        INT event;
        bool ps, uni;
    };
    const Case cases[] = {
        {0, false, false}, {1, true, true},  {2, false, false},  {4, true, true},
        {5, true, true},   {6, true, false}, {7, false, true},   {8, false, true},
        {9, false, false}, {10, true, true}, {11, false, false}, {12, false, false},
        {13, true, true},  {14, true, true}, {15, false, false}, {-1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDocEventAllowed(kDocEventCorePS, c.event), c.ps) << c.event;
        EXPECT_EQ(IsDocEventAllowed(kDocEventCoreUnidrv, c.event), c.uni) << c.event;
        EXPECT_FALSE(IsDocEventAllowed(2, c.event));
        EXPECT_FALSE(IsDocEventAllowed(0, c.event));
    }
    // The escape is let through while the core's own mutex exists.
    HANDLE held = CreateMutexW(nullptr, TRUE, kEscapeMutexUni);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(IsDocEventAllowed(kDocEventCoreUnidrv, DOCUMENTEVENT_ESCAPE));
    EXPECT_FALSE(IsDocEventAllowed(kDocEventCorePS, DOCUMENTEVENT_ESCAPE));
    ReleaseMutex(held);
    CloseHandle(held);
    EXPECT_FALSE(IsDocEventAllowed(kDocEventCoreUnidrv, DOCUMENTEVENT_ESCAPE));
    // Asking leaves no mutex behind.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, kEscapeMutexUni), nullptr);
}

}  // namespace
}  // namespace Qzpf
