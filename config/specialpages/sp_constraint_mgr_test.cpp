#include "config/specialpages/sp_constraint_mgr.h"

#include <gtest/gtest.h>

#include "config/specialpages/testing/sp_test_data.h"

namespace {

using namespace Qzpf;
using qztest::Back;
using qztest::Exception;
using qztest::Front;
using qztest::Insert;
using qztest::Paper;

// The options the rules make unavailable while the add dialogs are open:
// this data manager answers them only while all three dialog features are "True".
class DialogRulesDataMgr : public qztest::SPDataMgr {
  public:
    std::map<std::string, std::vector<std::pair<std::string, LONG>>> whileOpen;
    HRESULT GetConstrainedOptions(DWORD c1, DWORD c2, const char* feature,
                                  CCstOptionsInfo& states) override {
        for (const char* f :
             {"IsOpenAddCoversDialog", "IsOpenAddInsertsDialog", "IsOpenAddExceptionsDialog"})
            if (options[f] != "True")
                return FakeDataMgr::GetConstrainedOptions(c1, c2, feature, states);
        auto it = whileOpen.find(feature);
        if (it != whileOpen.end())
            for (const auto& [option, state] : it->second) states.Add(option, state, {});
        return S_OK;
    }
};

TEST(SPConstraintMgr, NothingIsConstrainedBeforeTheFirstRefresh) {
    CSPConstraintMgr manager;
    qztest::SPDataMgr data;
    for (auto* e : {Front().release(), Insert(3).release(), Exception(1, 2).release()}) {
        EXPECT_FALSE(manager.IsElementConstrained(&data, e));
        delete e;
    }
    EXPECT_FALSE(manager.IsElementConstrained(&data, nullptr));
}

TEST(SPConstraintMgr, ElementsUsingUnavailableOptions) {
    DialogRulesDataMgr data;
    data.options = {{"IsOpenAddCoversDialog", "False"}, {"IsOpenAddInsertsDialog", "True"}};
    data.whileOpen["CoverOptions"] = {{"FrontOnly", 10}, {"A3", 9}};
    data.whileOpen["CoverPrintingOptions"] = {{"Printed", 9}, {"Blank", 6}};
    data.whileOpen["ExceptionDuplex"] = {{"DuplexShortEdge", 10}};
    data.whileOpen["SPPaperSize"] = {{"B5", 9}, {"Letter", 1}};
    data.whileOpen["SPPaperType"] = {{"Thick", 10}, {"Plain", 3}};
    // Only the dialogs' rules count: with them closed nothing is unavailable.
    data.optionStates["SPPaperSize"] = {{"A4", 9}};
    CSPConstraintMgr manager;
    manager.Refresh(&data);
    EXPECT_EQ(manager.RefreshCount(), 1);
    EXPECT_EQ(manager.CoverOptions(), (std::set<std::string>{"A3", "FrontOnly"}));
    EXPECT_EQ(manager.PrintingOptions(), (std::set<std::string>{"Printed"}));
    EXPECT_EQ(manager.DuplexOptions(), (std::set<std::string>{"DuplexShortEdge"}));
    EXPECT_EQ(manager.PaperSizes(), (std::set<std::string>{"B5"}));
    EXPECT_EQ(manager.PaperTypes(), (std::set<std::string>{"Thick"}));
    // The dialog features hold what they held; one that could not be read is written empty.
    EXPECT_EQ(data.options["IsOpenAddCoversDialog"], "False");
    EXPECT_EQ(data.options["IsOpenAddInsertsDialog"], "True");
    EXPECT_EQ(data.options["IsOpenAddExceptionsDialog"], "");

    struct Case {
        std::unique_ptr<CSPElement> element;
        bool constrained;
    };
    Case cases[] = {
        {Front(), false},
        {Front(Paper(), "Blank", "FrontOnly"), true},
        {Back(Paper(), "Printed"), true},  // the front cover's list serves both
        {Front(Paper("B5")), true},
        {Back(Paper("A4", "White", "Thick")), true},
        {Insert(3), false},
        {Insert(3, 1, Paper("B5")), true},
        {Insert(3, 1, Paper("A3")), false},  // "A3" is a cover option here, not a size
        {Insert(3, 1, Paper("A4", "White", "Thick")), true},
        {Exception(1, 2), false},
        {Exception(1, 2, Paper(), "DuplexShortEdge"), true},
        {Exception(1, 2, Paper("B5")), true},
        {Exception(1, 2, Paper("A4", "White", "Thick")), true},
        {Exception(1, 2, Paper("Letter", "White", "Plain")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.IsElementConstrained(&data, c.element.get()), c.constrained)
            << c.element->GetKind() << " " << c.element->GetPaperSize();

    // A refresh without those rules empties the sets.
    data.whileOpen.clear();
    manager.Refresh(&data);
    EXPECT_TRUE(manager.PaperSizes().empty());
    EXPECT_FALSE(manager.IsElementConstrained(&data, Insert(3, 1, Paper("B5")).get()));
}

}  // namespace
