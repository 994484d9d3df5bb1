/*
 * Activates a test class through the whole path: the registry names qzcom_server.dll, a builtin
 * module answers to that name, GetClassObject hands out the factory, and the factory makes a
 * Thing. gLive counts the living Things and is what CanUnloadNow answers from. Register must come
 * before Create in a test that expects the class to be found, and each CoInitialize needs its
 * CoUninitialize, since the count belongs to the thread and not to the fixture.
 */
#include "platform/com/combase.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/modules/module.h"
#include "platform/registry/registry.h"
#include "testing/spooler_fixture.h"

namespace {

constexpr CLSID kClsid = {
    0xF2A5AEC9, 0x686E, 0x4C95, {0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40, 0xE3, 0xA7}};
constexpr IID kIid = {0x1111, 0x2222, 0x3333, {4, 4, 4, 4, 5, 5, 5, 5}};

int gLive = 0;

struct Thing : IUnknown {
    // The maker holds the first reference.
    ULONG refs = 1;
    Thing() { ++gLive; }
    virtual ~Thing() { --gLive; }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != kIid) return E_NOINTERFACE;
        *object = this;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
};

// The factory is a static object, so its counts are constant and Release never deletes it.
struct Factory : IClassFactory {
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** object) override {
        auto* thing = new Thing;
        const HRESULT hr = thing->QueryInterface(iid, object);
        // Gives up the maker's reference: on success the count goes 1, 2, 1 and the caller owns
        // the object; for an unknown iid it goes 1, 0 and the Thing is deleted.
        thing->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
} gFactory;

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(iid, object);
}
HRESULT CanUnloadNow() {
    return gLive == 0 ? S_OK : S_FALSE;
}

class ComActivationTest : public qztest::FreshMachineTest {
  protected:
    void SetUp() override {
        FreshMachineTest::SetUp();
        qz::RegisterBuiltinModule(u"qzcom_server.dll", {{"DllGetClassObject", &GetClassObject},
                                                        {"DllCanUnloadNow", &CanUnloadNow}});
    }
    void TearDown() override {
        qz::UnregisterBuiltinModule(u"qzcom_server.dll");
        FreshMachineTest::TearDown();
    }
    static void Register(const std::u16string& module) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                                  u"CLSID\\{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}\\InprocServer32",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts the NUL: the 16 characters of qzcom_server.dll give 34 bytes.
        ASSERT_EQ(
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                           static_cast<DWORD>((module.size() + 1) * 2)),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static HRESULT Create(DWORD context = CLSCTX_INPROC_SERVER) {
        void* object = nullptr;
        const HRESULT hr = CoCreateInstance(kClsid, nullptr, context, kIid, &object);
        // Drops the only reference, so no Thing outlives the call.
        if (object != nullptr) static_cast<IUnknown*>(object)->Release();
        return hr;
    }
};

TEST_F(ComActivationTest, CreatesARegisteredInprocServer) {
    Register(u"qzcom_server.dll");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(Create(), S_OK);
    EXPECT_EQ(gLive, 0);
    CoUninitialize();
    // The call that answered S_FALSE counted too, so a second one is due.
    CoUninitialize();
}

TEST_F(ComActivationTest, RefusesWhatItCannotActivate) {
    // The thread check comes before the class lookup, so the missing registration does not show
    // yet.
    EXPECT_EQ(Create(), CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(Create(), REGDB_E_CLASSNOTREG);  // nothing registered
    Register(u"qzcom_server.dll");
    EXPECT_EQ(Create(CLSCTX_LOCAL_SERVER), REGDB_E_CLASSNOTREG);
    // Replaces the default value, so the key now names a module that cannot be loaded.
    Register(u"qzcom_absent.dll");
    EXPECT_EQ(Create(), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    CoUninitialize();
}

TEST_F(ComActivationTest, GuidTextIsBracedUpperCase) {
    WCHAR text[39] = {};
    // One unit short: 38 characters fit but their NUL does not.
    EXPECT_EQ(StringFromGUID2(kClsid, text, 38), 0);
    ASSERT_EQ(StringFromGUID2(kClsid, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}");
}

}  // namespace
