/*
 * Runs InprocServer against a fake COM server built into the test program and registered under a
 * module name, so that Load finds its exports as it would those of a real DLL. A creation goes
 * from FakeGetClassObject to the static factory, which makes a ServerThing. The objects and locks
 * are counted in globals that FakeCanUnloadNow reads to decide whether the module may go. No setup
 * resets these counters, so a test must release each object it receives.
 */
#include "platform/com/inproc_server.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/modules/module.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr CLSID kServerClsid = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kIidThing = {0x4321, 0x8765, 0xcba9, {8, 7, 6, 5, 4, 3, 2, 1}};

std::atomic<int> gObjects{0};
std::atomic<int> gLocks{0};
// A failure code stored here makes the factory return it before an object is made or *object is
// written.
HRESULT gCreateResult = S_OK;

struct ServerThing : IUnknown {
    ULONG refs = 1;
    ServerThing() { ++gObjects; }
    virtual ~ServerThing() { --gObjects; }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == kIidThing) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
};

struct ServerFactory : IClassFactory {
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object: its references are not counted, and Release must not delete
    // it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        if (FAILED(gCreateResult)) return gCreateResult;
        // The object is born with one reference; QueryInterface adds the caller's and Release
        // drops the first, so the count runs 1, 2, 1. When the interface is refused it runs 1, 0
        // and the object deletes itself.
        auto* thing = new ServerThing;
        HRESULT hr = thing->QueryInterface(iid, object);
        thing->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        gLocks += lock ? 1 : -1;
        return S_OK;
    }
} gServerFactory;

HRESULT FakeGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    // Leaves *object unwritten, so the null the test expects for an unknown class has to come from
    // InprocServer.
    if (clsid != kServerClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gServerFactory.QueryInterface(iid, object);
}

HRESULT FakeCanUnloadNow() {
    return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

class InprocServerTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        // A test may leave a failure code here, which would make creations in the next test fail.
        gCreateResult = S_OK;
        qz::RegisterBuiltinModule(u"qztest_server.dll", {{"DllGetClassObject", &FakeGetClassObject},
                                                         {"DllCanUnloadNow", &FakeCanUnloadNow}});
        qz::RegisterBuiltinModule(u"qztest_noexports.dll", {{"Other", &FakeCanUnloadNow}});
    }
    ~InprocServerTest() override {
        qz::UnregisterBuiltinModule(u"qztest_server.dll");
        qz::UnregisterBuiltinModule(u"qztest_noexports.dll");
    }
};

TEST_F(InprocServerTest, CreatesAnObjectAndStaysLoadedWhileItLives) {
    qz::InprocServer server;
    ASSERT_EQ(server.Load(u"qztest_server.dll"), S_OK);
    IUnknown* thing = nullptr;
    ASSERT_EQ(server.CreateInstance(kServerClsid, kIidThing, reinterpret_cast<void**>(&thing)),
              S_OK);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(server.CanUnloadNow(), S_FALSE);
    EXPECT_FALSE(server.Release());
    EXPECT_TRUE(server.Loaded());
    thing->Release();
    EXPECT_EQ(server.CanUnloadNow(), S_OK);
    EXPECT_TRUE(server.Release());
    EXPECT_FALSE(server.Loaded());
}

TEST_F(InprocServerTest, FailuresComeBackAsCodesWithANullObject) {
    qz::InprocServer server;
    EXPECT_EQ(server.Load(u"qztest_missing.dll"), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(server.Load(u"qztest_noexports.dll"), HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(server.Loaded());

    void* object = reinterpret_cast<void*>(1);
    // With no module loaded the call still has to overwrite the non-null marker in `object`.
    EXPECT_EQ(server.CreateInstance(kServerClsid, kIidThing, &object), E_FAIL);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(server.Load(u"qztest_server.dll"), S_OK);
    constexpr CLSID kOther = {0x1, 0x2, 0x3, {0}};
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.CreateInstance(kOther, kIidThing, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    constexpr IID kOtherIid = {0x9, 0x9, 0x9, {0}};
    EXPECT_EQ(server.CreateInstance(kServerClsid, kOtherIid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    gCreateResult = E_OUTOFMEMORY;
    EXPECT_EQ(server.CreateInstance(kServerClsid, kIidThing, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    // gCreateResult still holds E_OUTOFMEMORY, and the fakes do not return E_POINTER themselves,
    // so this code shows the binding checking the pointer on its own.
    EXPECT_EQ(server.CreateInstance(kServerClsid, kIidThing, nullptr), E_POINTER);
    EXPECT_EQ(gObjects, 0);
}

TEST_F(InprocServerTest, AMovedBindingOwnsTheModule) {
    qz::InprocServer a;
    ASSERT_EQ(a.Load(u"qztest_server.dll"), S_OK);
    qz::InprocServer b(std::move(a));
    // The source must give up its handle, or both destructors would try to free one module.
    EXPECT_FALSE(a.Loaded());
    EXPECT_TRUE(b.Loaded());
    void* object = nullptr;
    EXPECT_EQ(b.CreateInstance(kServerClsid, kIidThing, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
}

}  // namespace
