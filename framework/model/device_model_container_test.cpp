// The container of a session's device models: keys taken only once, the
// GPD flag, the setters that create a missing model or re-point the present
// one, the plug-in model made through the registered factory, and ownership.
#include "framework/model/device_model_container.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/model/device_model_gpdppd.h"
#include "framework/model/device_model_plugin.h"
#include "framework/model/device_model_public.h"
#include "framework/model/testing/fake_core_helper.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

// What a fake model was told.
struct Seen {
    int destroyed = 0;
    DEVMODEW* publicDevmode = nullptr;
    int publicCalls = 0;
    // A span copies no bytes, so tests can compare its data pointer with their own buffer. The
    // factory writes this field too, whereas blockCalls counts only the model's calls.
    std::span<BYTE> block;
    int blockCalls = 0;
    IPrintCoreHelperPS* ps = nullptr;
    IPrintCoreHelperUni* uni = nullptr;
    // What the fake's SetPrivateDevmode returns; tests change it to see that the container passes
    // the answer on.
    HRESULT blockAnswer = S_OK;
    // Arguments the factory got.
    CDeviceDescription_PlugIn* description = nullptr;
    HANDLE printer = nullptr;
    int made = 0;
};

// Overrides just the calls that the container forwards and leaves the rest to the base answers. It
// keeps a reference to the record, which therefore has to outlive the model.
class FakeModel : public CDeviceModel {
  public:
    explicit FakeModel(Seen& seen) : seen_(seen) {}
    ~FakeModel() override { ++seen_.destroyed; }
    void SetPublicDevmode(DEVMODEW* devmode) override {
        seen_.publicDevmode = devmode;
        ++seen_.publicCalls;
    }
    HRESULT SetPrivateDevmode(std::span<BYTE> block) override {
        seen_.block = block;
        ++seen_.blockCalls;
        return seen_.blockAnswer;
    }
    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override { seen_.ps = helper; }
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override { seen_.uni = helper; }

  private:
    Seen& seen_;
};

// The factory's view of the test's record (factories are plain functions).
Seen* g_seen = nullptr;
// Chooses how FakeFactory ends; SetUp puts it back to kMake so that one test's choice does not
// reach the next.
enum class FactoryMode { kMake, kNull, kThrow, kNoMemory } g_mode = FactoryMode::kMake;

// The arguments are recorded before the mode is looked at, so made also counts attempts that end
// in null or an exception.
std::unique_ptr<CDeviceModel> FakeFactory(CDeviceDescription_PlugIn* description,
                                          std::span<BYTE> block, HANDLE printer) {
    ++g_seen->made;
    g_seen->description = description;
    g_seen->printer = printer;
    g_seen->block = block;
    switch (g_mode) {
        case FactoryMode::kNull:
            return nullptr;
        case FactoryMode::kThrow:
            // Any exception type other than bad_alloc would do, as it has to reach the container's
            // general handler.
            throw std::invalid_argument("description");
        case FactoryMode::kNoMemory:
            throw std::bad_alloc();
        case FactoryMode::kMake:
            break;
    }
    return std::make_unique<FakeModel>(*g_seen);
}

class ModelContainer : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen = &seen_;
        g_mode = FactoryMode::kMake;
        // This changes the fixture's container alone. Other containers built inside a test start
        // with the registered factory.
        container_.SetPlugInFactory(&FakeFactory);
    }
    // The container is destroyed after this call, but its fake models write through their own
    // reference and not through this pointer.
    void TearDown() override { g_seen = nullptr; }

    // Declared before the container and so destroyed after it: the fakes still count their
    // destruction in a live record.
    Seen seen_;
    CDeviceModelContainer container_;
    modeltest::FakeCoreHelperUni uni_;
    modeltest::FakeCoreHelperPS ps_;
};

TEST_F(ModelContainer, KeysAreTakenOnce) {
    for (int key : {kModelKeyPlugIn, kModelKeyCore, kModelKeyPublic, 7, -1})
        EXPECT_EQ(container_.GetModel(key), nullptr) << key;

    // A separate record keeps the refused model's destruction apart from that of the model that
    // stays.
    Seen other;
    auto first = std::make_unique<FakeModel>(seen_);
    // Taken before the move, which leaves the unique_ptr null.
    CDeviceModel* kept = first.get();
    ASSERT_TRUE(container_.SetModel(kModelKeyCore, std::move(first)));
    EXPECT_FALSE(container_.SetModel(kModelKeyCore, std::make_unique<FakeModel>(other)));
    EXPECT_EQ(other.destroyed, 1) << "a refused model is not leaked";
    EXPECT_EQ(container_.GetModel(kModelKeyCore), kept);
    EXPECT_EQ(seen_.destroyed, 0);
    // A null model is refused even though the key is free.
    EXPECT_FALSE(container_.SetModel(kModelKeyPublic, nullptr));
    EXPECT_EQ(container_.GetModel(kModelKeyPublic), nullptr);
}

// Mixes keys served by the array (0, 1, 2) with keys found in the map (3, 7, -1, -2), and checks
// all seven after each insertion.
TEST_F(ModelContainer, EachKeyAnswersItsOwnModel) {
    // The session's keys and others, in and out of the order they are read.
    const int keys[] = {kModelKeyPublic, 3, kModelKeyPlugIn, -1, 7, kModelKeyCore, -2};
    std::vector<CDeviceModel*> made;
    for (int key : keys) {
        auto model = std::make_unique<FakeModel>(seen_);
        made.push_back(model.get());
        ASSERT_TRUE(container_.SetModel(key, std::move(model))) << key;
        // made runs parallel to keys. After the second insertion it has two entries, so keys 2 and
        // 3 answer their models and the other five answer null.
        for (size_t i = 0; i < std::size(keys); ++i)
            EXPECT_EQ(container_.GetModel(keys[i]), i < made.size() ? made[i] : nullptr)
                << "after " << key << ", key " << keys[i];
    }
    // Neighbours of used keys that were never filled must not answer another key's model.
    for (int key : {4, 8, -3}) EXPECT_EQ(container_.GetModel(key), nullptr) << key;
    container_.Clear();
    EXPECT_EQ(seen_.destroyed, static_cast<int>(std::size(keys)));
    for (int key : keys) EXPECT_EQ(container_.GetModel(key), nullptr) << key;
}

TEST_F(ModelContainer, CoreModelKindAndFlag) {
    container_.CreateGpdModel(&uni_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Gpd*>(container_.GetModel(kModelKeyCore)), nullptr);
    EXPECT_TRUE(container_.IsGpd());
    // The core key is taken, so this returns before it touches the flag; the model and the flag
    // stay GPD.
    container_.CreatePpdModel(&ps_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Gpd*>(container_.GetModel(kModelKeyCore)), nullptr);
    EXPECT_TRUE(container_.IsGpd());

    CDeviceModelContainer ps;
    // The flag starts as false, so false alone does not show that a PPD model is present.
    EXPECT_FALSE(ps.IsGpd());
    ps.CreatePpdModel(&ps_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Ppd*>(ps.GetModel(kModelKeyCore)), nullptr);
    EXPECT_FALSE(ps.IsGpd());
    ps.CreateGpdModel(&uni_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Ppd*>(ps.GetModel(kModelKeyCore)), nullptr);
    EXPECT_FALSE(ps.IsGpd());

    // The model made works over the helper it was given.
    uni_.AddFeature("Duplex", {"NONE"});
    PCSTR option = nullptr;
    // The feature was added after the model was made, so this answer shows that the model reads
    // through the helper instead of keeping an earlier copy.
    ASSERT_EQ(container_.GetModel(kModelKeyCore)->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "NONE");
}

TEST_F(ModelContainer, CoreHelperSettersMakeTheModelOrRepointIt) {
    container_.SetCoreHelperPS(&ps_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Ppd*>(container_.GetModel(kModelKeyCore)), nullptr);
    EXPECT_FALSE(container_.IsGpd());

    CDeviceModelContainer uni;
    uni.SetCoreHelperUni(&uni_);
    EXPECT_NE(dynamic_cast<CDeviceModel_Gpd*>(uni.GetModel(kModelKeyCore)), nullptr);
    EXPECT_TRUE(uni.IsGpd());

    CDeviceModelContainer present;
    // With a fake under the core key, both setters have to forward to it, as the container does
    // not check which kind of core model it holds.
    ASSERT_TRUE(present.SetModel(kModelKeyCore, std::make_unique<FakeModel>(seen_)));
    present.SetCoreHelperPS(&ps_);
    present.SetCoreHelperUni(&uni_);
    EXPECT_EQ(seen_.ps, &ps_);
    EXPECT_EQ(seen_.uni, &uni_);
    // SetModel does not touch the flag, and forwarding a Uni helper to a present model does not
    // either.
    EXPECT_FALSE(present.IsGpd());
}

TEST_F(ModelContainer, PublicDevmodeMakesTheModelOrRepointsIt) {
    DEVMODEW first{};
    first.dmSize = sizeof(DEVMODEW);
    first.dmCopies = 3;
    container_.SetPublicDevmode(&first);
    CDeviceModel* model = container_.GetModel(kModelKeyPublic);
    ASSERT_NE(dynamic_cast<CDeviceModel_public*>(model), nullptr);
    PCSTR option = nullptr;
    // The answer comes from dmCopies, although dmFields is still 0 in this structure.
    ASSERT_EQ(model->GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "3");

    DEVMODEW second = first;
    second.dmCopies = 8;
    container_.SetPublicDevmode(&second);
    // The same object must remain: the setter re-points the model, so pointers obtained earlier
    // stay usable.
    EXPECT_EQ(container_.GetModel(kModelKeyPublic), model);
    ASSERT_EQ(model->GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "8");
    container_.CreatePublicModel(&first);  // key taken: nothing
    ASSERT_EQ(model->GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "8");
    // Null is forwarded like any other pointer. The model keeps its key and reports the missing
    // DEVMODE when it is read.
    container_.SetPublicDevmode(nullptr);
    EXPECT_EQ(model->GetOption("Copies", &option), E_INVALIDARG);

    CDeviceModelContainer present;
    ASSERT_TRUE(present.SetModel(kModelKeyPublic, std::make_unique<FakeModel>(seen_)));
    present.SetPublicDevmode(&first);
    EXPECT_EQ(seen_.publicDevmode, &first);
    EXPECT_EQ(seen_.publicCalls, 1);
}

TEST_F(ModelContainer, PlugInModelThroughTheFactory) {
    BYTE bytes[40] = {};
    std::span<BYTE> block(bytes);
    // Arbitrary pointer values serve here, because the container only passes them on and
    // FakeFactory only stores them.
    auto* description = reinterpret_cast<CDeviceDescription_PlugIn*>(0x1000);
    HANDLE printer = reinterpret_cast<HANDLE>(0x2000);
    // S_FALSE differs from the S_OK the container could give by itself, so seeing it proves that
    // the model's own answer came through.
    seen_.blockAnswer = S_FALSE;

    EXPECT_EQ(container_.CreatePlugInModel(description, block, printer), S_FALSE)
        << "the model's SetPrivateDevmode answers";
    EXPECT_EQ(seen_.made, 1);
    EXPECT_EQ(seen_.description, description);
    EXPECT_EQ(seen_.printer, printer);
    // The block goes to the factory and then once more through SetPrivateDevmode, which is the one
    // call counted here.
    EXPECT_EQ(seen_.blockCalls, 1);
    EXPECT_EQ(seen_.block.data(), bytes);
    EXPECT_EQ(seen_.block.size(), 40u);
    CDeviceModel* model = container_.GetModel(kModelKeyPlugIn);
    ASSERT_NE(model, nullptr);

    // Key taken: no second model, but the new block reaches the present one.
    BYTE other[8] = {};
    // A failing answer is chosen to show that it is returned and yet the present model is kept.
    seen_.blockAnswer = E_INVALIDARG;
    EXPECT_EQ(container_.CreatePlugInModel(description, std::span<BYTE>(other), printer),
              E_INVALIDARG);
    EXPECT_EQ(seen_.made, 1);
    EXPECT_EQ(seen_.blockCalls, 2);
    EXPECT_EQ(seen_.block.data(), other);
    EXPECT_EQ(container_.GetModel(kModelKeyPlugIn), model);

    seen_.blockAnswer = S_OK;
    EXPECT_EQ(container_.SetPrivateDevmode(block), S_OK);
    // Two calls came from CreatePlugInModel and the third from the setter, which went to the same
    // model.
    EXPECT_EQ(seen_.blockCalls, 3);
    EXPECT_EQ(seen_.block.data(), bytes);
}

TEST_F(ModelContainer, PlugInModelThatCannotBeMade) {
    const struct {
        FactoryMode mode;
        HRESULT expected;
    } cases[] = {{FactoryMode::kNull, E_FAIL},
                 {FactoryMode::kThrow, E_FAIL},
                 {FactoryMode::kNoMemory, E_OUTOFMEMORY}};
    for (const auto& c : cases) {
        g_mode = c.mode;
        // The cases share one container: each failure leaves key 0 free, so the next round asks
        // the factory again.
        EXPECT_EQ(container_.CreatePlugInModel(nullptr, {}, nullptr), c.expected);
        EXPECT_EQ(container_.GetModel(kModelKeyPlugIn), nullptr);
    }
    CDeviceModelContainer noFactory;
    // An explicit null replaces the factory taken at construction, and creation fails before
    // anything is called.
    noFactory.SetPlugInFactory(nullptr);
    EXPECT_EQ(noFactory.CreatePlugInModel(nullptr, {}, nullptr), E_FAIL);
    EXPECT_EQ(noFactory.GetModel(kModelKeyPlugIn), nullptr);
    // Without a plug-in model there is nothing to hand a block to.
    BYTE bytes[4] = {};
    EXPECT_EQ(noFactory.SetPrivateDevmode(std::span<BYTE>(bytes)), S_OK);
}

TEST_F(ModelContainer, NewContainersTakeTheRegisteredFactory) {
    // The registration is shared by the whole process, so the previous factory is kept here and
    // put back at the end.
    const PlugInModelFactory before = SetPlugInModelFactory(&FakeFactory);
    {
        // Built after the registration on purpose, as a container copies the factory in its
        // constructor.
        CDeviceModelContainer fresh;
        EXPECT_EQ(fresh.CreatePlugInModel(nullptr, {}, nullptr), S_OK);
        EXPECT_EQ(seen_.made, 1);
    }
    EXPECT_EQ(SetPlugInModelFactory(nullptr), &FakeFactory);
    CDeviceModelContainer none;
    EXPECT_EQ(none.CreatePlugInModel(nullptr, {}, nullptr), E_FAIL);
    // Still 1: the container built with a null factory failed without reaching FakeFactory.
    EXPECT_EQ(seen_.made, 1);
    SetPlugInModelFactory(before);
    EXPECT_EQ(GetPlugInModelFactory(), before);
}

TEST_F(ModelContainer, ClearAndDestructionDeleteEveryModel) {
    {
        // The inner scope makes the destructor run before the last count is checked.
        CDeviceModelContainer owner;
        owner.SetPlugInFactory(&FakeFactory);
        ASSERT_EQ(owner.CreatePlugInModel(nullptr, {}, nullptr), S_OK);
        ASSERT_TRUE(owner.SetModel(kModelKeyCore, std::make_unique<FakeModel>(seen_)));
        ASSERT_TRUE(owner.SetModel(kModelKeyPublic, std::make_unique<FakeModel>(seen_)));
        owner.Clear();
        EXPECT_EQ(seen_.destroyed, 3);
        for (int key : {kModelKeyPlugIn, kModelKeyCore, kModelKeyPublic})
            EXPECT_EQ(owner.GetModel(key), nullptr);
        // Keys are free again after Clear.
        ASSERT_TRUE(owner.SetModel(kModelKeyCore, std::make_unique<FakeModel>(seen_)));
        // Key 5 is outside the array, which shows that destruction also covers models held in the
        // map alone.
        ASSERT_TRUE(owner.SetModel(5, std::make_unique<FakeModel>(seen_)));
    }
    // Three models went with Clear and two with the destructor.
    EXPECT_EQ(seen_.destroyed, 5);
}

// The store fixture supplies a real description and printer, and no fake factory is set, so the
// registered one is used.
class ModelContainerOnSample : public storetest::StoreTest {};

TEST_F(ModelContainerOnSample, PlugInModelOverTheDescriptionByDefault) {
    std::vector<BYTE> dm = MakeDevmode(64);
    CDeviceModelContainer container;
    EXPECT_EQ(container.CreatePlugInModel(nullptr, PrivateBlock(dm), printer_), E_FAIL)
        << "no model without a description";
    EXPECT_EQ(container.GetModel(kModelKeyPlugIn), nullptr);
    // The failed attempt above left the key free, so the same container can now make its model.
    ASSERT_EQ(container.CreatePlugInModel(description_, PrivateBlock(dm), printer_), S_OK);
    auto* model = dynamic_cast<CDeviceModel_PlugIn*>(container.GetModel(kModelKeyPlugIn));
    ASSERT_NE(model, nullptr);
    const PCSTR* names = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model->EnumFeatures(&names, &count), S_OK);
    // The base EnumFeatures would also answer S_OK but leave count at 0, so a larger count shows
    // that the plug-in model itself answered.
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace Qzpf
