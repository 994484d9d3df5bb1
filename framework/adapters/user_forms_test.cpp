// The user forms the function IDs number, read from the real forms store:
// the offered common forms of the forms database, then the user's local
// forms.
#include "framework/adapters/user_forms.h"

#include <gtest/gtest.h>

#include "framework/features/paper_forms.h"
#include "framework/features/testing/forms_printer.h"
#include "platform/base/text.h"

namespace Qzpf {
namespace {

class UserFormsTest : public formstest::FormsPrinterTest {};

TEST_F(UserFormsTest, CommonFormsThenLocalForms) {
    EXPECT_TRUE(ListUserForms(nullptr).empty());
    EXPECT_TRUE(ListUserForms(&manager_).empty());
    AddSpoolerForm(u"Card", 100000, 150000);
    CForm* store = CForm::GetInstance(&manager_);
    store->ReloadAll();  // the spooler form is new; no local key exists yet
    FormEntry local;
    local.formName = u"Mine";
    local.kind = kFormLocal;
    local.width = 210000;
    local.length = 99000;
    ASSERT_TRUE(store->AddForm(local));
    const std::vector<FormEntry> forms = ListUserForms(&manager_);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].formName, u"Card");
    EXPECT_EQ(forms[0].optionName.rfind("QZC_", 0), 0u);
    EXPECT_EQ(forms[1].formName, u"Mine");
    EXPECT_EQ(forms[1].optionName, "QZL_1");
    EXPECT_EQ(forms[1].width, 210000u);
    EXPECT_EQ(qz::ToUtf8(forms[1].displayName), "Mine (210 x 99 mm)");
}

}  // namespace
}  // namespace Qzpf
