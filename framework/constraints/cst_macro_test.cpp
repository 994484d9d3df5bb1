// Macros of the sample package evaluated without a constraint handler, over
// a real settings session of each core: the engine reads the description and
// the manager's current settings.
#include "framework/constraints/cst_macro.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/constraints/cst_dmm.h"
#include "framework/constraints/cst_target.h"
#include "framework/description/dqd_access.h"
#include "framework/model/testing/settings_session.h"
#include "framework/storage/testing/store_fixture.h"

namespace Qzpf {
namespace {

using qztest::SessionCore;
using qztest::SettingsSession;

class SampleMacros : public storetest::StoreTest,
                     public ::testing::WithParamInterface<SessionCore> {};

TEST_P(SampleMacros, DuplexPaperFollowsTheInputTray) {
    SettingsSession session;
    std::string error;
    ASSERT_TRUE(session.Open(printer_, description_, GetParam(), &error)) << error;
    CDeviceModelMgr& manager = session.Manager();
    ASSERT_EQ(manager.SetOption("InputBin", "Auto"), S_OK);
    CstOptionSet options;
    EXPECT_TRUE(EvaluateCstMacro(description_, &manager, "@CM_DuplexPaper", "PaperSize", options));
    EXPECT_EQ(options, (CstOptionSet{"A4", "A3", "B5", "Letter", "Legal"}));

    ASSERT_EQ(manager.SetOption("InputBin", "Bypass"), S_OK);
    options.clear();
    EXPECT_TRUE(EvaluateCstMacro(description_, &manager, "@CM_DuplexPaper", "PaperSize", options));
    EXPECT_EQ(options, (CstOptionSet{"A4", "Letter"}));

    // The rule subject over the engine's view: an assumed tray counts.
    CDQDAccess access(description_);
    CCstDMM view(&manager);
    auto subject = BuildCstTarget("PaperSize", ".!@CM_DuplexPaper", &access, &view);
    EXPECT_TRUE(subject->Matches("A3"));
    EXPECT_FALSE(subject->Matches("A4"));
    view.SetOverlay("InputBin", "Auto");
    EXPECT_FALSE(subject->Matches("A3"));
    EXPECT_TRUE(subject->Matches("A5"));

    // Macros the sample lacks.
    options.clear();
    EXPECT_FALSE(EvaluateCstMacro(description_, &manager, "@CM_PaperSize", "PaperSize", options));
    EXPECT_TRUE(options.empty());
}

INSTANTIATE_TEST_SUITE_P(BothCores, SampleMacros,
                         ::testing::Values(SessionCore::Unidrv, SessionCore::PostScript));

}  // namespace
}  // namespace Qzpf
