/*
 * Compares the job description block with expected text for whole jobs and for single settings.
 * Options are set on a fake manager, the command is built in dialect 3, and the result is checked
 * either against a complete block, which also fixes the order of the items, or by searching for
 * one item. The job type here is a manager option; the record stays empty.
 */
#include "framework/jobheader/pjl_job_info_comment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;

class JobInfoCommentTest : public qztest::MachineTest {
  protected:
    // The dialect is fixed at 3; only the page-language kind varies, with PostScript as the
    // default because PCL XL and vector jobs get no block.
    std::string Build(int kind = kPdlPostScript) {
        CPjlCommand_JobInfoComment command(&manager_, &record_);
        std::string out;
        return command.BuildForPdl(out, 3, kind);
    }
    // Puts the expected items into the fixed frame, with the version line ahead of BEGIN. An empty
    // list gives the frame alone, which is what a job without readable options should produce.
    static std::string Block(std::initializer_list<const char*> items) {
        std::string out =
            "@PJL COMMENT QZJOBINFO VERSION=1.3.0\r\n@PJL COMMENT QZJOBINFO BEGIN\r\n";
        for (const char* item : items)
            out += std::string("@PJL COMMENT QZJOBINFO ") + item + "\r\n";
        return out + "@PJL COMMENT QZJOBINFO END\r\n";
    }
    qztest::FakeDeviceModelMgr manager_;
    CJobInfoRecord record_;
};

TEST_F(JobInfoCommentTest, ACompletePrintJob) {
    // "Collate" on with device collation puts the 3 into JOBCOPIES and leaves PAGECOPIES at 1.
    // "Sheets_15" supplies the 15 of the booklet threshold.
    manager_.options = {{"OutputPSLevel", "3"},
                        {"JobType", "NormalPrint"},
                        {"Copies", "3"},
                        {"Collate", "On"},
                        {"DeviceCollate", "True"},
                        {"Duplex", "DuplexLongEdge"},
                        {"OutputColor", "DualColorRed"},
                        {"MultipleUp", "4Up"},
                        {"PageLayout", "Booklet"},
                        {"Divide", "AutoSubsets"},
                        {"MaxBookletNumber", "Sheets_15"},
                        {"StapleInMenu", "TopLeft"},
                        {"PunchHoleInMenu", "None"}};
    EXPECT_EQ(Build(),
              Block({"PDLTYPE=PDL[POSTSCRIPT]:VERSION[3]", "JOBTYPE=PRINT", "JOBCOPIES=3",
                     "PAGECOPIES=1", "DUPLEXTYPE=DUPLEX", "COLORMODE=BICOLOR", "NUP=4",
                     "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[15]", "STAPLE=ON", "PUNCH=OFF"}));
    EXPECT_EQ(Build(kPdlPclXl), "");
    EXPECT_EQ(Build(kPdlVector), "");
    // Host-based jobs are checked only for having a block, not for its contents.
    EXPECT_NE(Build(kPdlHostBased), "");
    manager_.options["pfsst_DevicePF"] = "Brillen";
    EXPECT_EQ(Build(), "");
}

TEST_F(JobInfoCommentTest, FaxAndFormJobsLeaveOutThePrintItems) {
    // Copies, duplex and staple are set on purpose: their absence below then comes from the job
    // type and not from missing options.
    manager_.options = {{"JobType", "Fax"},        {"Copies", "3"},        {"Collate", "Off"},
                        {"DeviceCollate", "True"}, {"Duplex", "None"},     {"OutputColor", "Auto"},
                        {"MultipleUp", "None"},    {"StapleInMenu", "Off"}};
    EXPECT_EQ(Build(), Block({"JOBTYPE=DIRECTFAX", "COLORMODE=COLOR", "NUP=1"}));
    manager_.options["JobType"] = "Form";
    EXPECT_EQ(Build(), Block({"JOBTYPE=FORMREGISTRATION", "COLORMODE=COLOR", "NUP=1"}));
    // No job type: not special, no item.
    manager_.options.erase("JobType");
    // Uncollated copies move the 3 to PAGECOPIES. Page layout and punch are not set, so they have
    // no items.
    EXPECT_EQ(Build(), Block({"JOBCOPIES=1", "PAGECOPIES=3", "DUPLEXTYPE=SIMPLEX",
                              "COLORMODE=COLOR", "NUP=1", "STAPLE=OFF"}));
}

TEST_F(JobInfoCommentTest, ItemsByTheirSettings) {
    struct Case {
        std::map<std::string, std::string> options;
        const char* item;
    };
    // Each row names just the options its item needs. Several rows pin a fallback: "8Up" gives
    // NUP=1, "Mono" gives UNICOLOR, and a "MaxBookletNumber" without an underscore gives no
    // threshold.
    const Case cases[] = {
        {{{"Copies", "3"}, {"Collate", "On"}, {"DeviceCollate", "False"}}, "JOBCOPIES=1"},
        {{{"BookletLayout", "On"}, {"Duplex", "None"}}, "DUPLEXTYPE=TUMBLE"},
        {{{"Duplex", "DuplexShortEdge"}}, "DUPLEXTYPE=TUMBLE"},
        {{{"OutputColor", "Gray"}}, "COLORMODE=GRAYSCALE"},
        {{{"OutputColor", "Mono"}}, "COLORMODE=UNICOLOR"},
        {{{"OutputColor", "Color"}}, "COLORMODE=COLOR"},
        {{{"OutputColor", "Auto"}}, "COLORMODE=COLOR"},
        {{{"OutputColor", "DualColorCyan"}}, "COLORMODE=BICOLOR"},
        {{{"MultipleUp", "16Up"}}, "NUP=16"},
        {{{"MultipleUp", "8Up"}}, "NUP=1"},
        {{{"PageLayout", "Normal"}}, "BOOKLETTYPE=TYPE[NOBOOKLET]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "AutoSubsets"}, {"MaxBookletNumber", "15"}},
         "BOOKLETTYPE=TYPE[AUTODIVIDE]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "CustomSubsets"}, {"SheetsPerSubsets", "5"}},
         "BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[5]"},
        {{{"PageLayout", "Booklet"}, {"Divide", "None"}}, "BOOKLETTYPE=TYPE[NONEDIVIDE]"},
        {{{"PunchHoleInMenu", "2Holes"}}, "PUNCH=ON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The whole map is replaced, so no option of an earlier row can affect this one.
        manager_.options = c.options;
        // The search text includes the prefix and the line end; without the line end, "NUP=1"
        // would also be found in "NUP=16".
        EXPECT_NE(Build().find(std::string("QZJOBINFO ") + c.item + "\r\n"), std::string::npos);
    }
    // A booklet without "Divide": no booklet item; nothing readable: an empty block.
    manager_.options = {{"PageLayout", "Booklet"}};
    EXPECT_EQ(Build(), Block({}));
}

}  // namespace
