#include "render/marking/veritag_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/fileapi.h"
#include "render/host/output_state.h"
#include "render/testing/output_fixture.h"
#include "render/testing/recording_dokvis.h"

namespace {

// The marking module and the job's outputs: a marked copy is a header line
// and the stored job; each output is kept as its own byte stream.
class RecordingMarking : public MarkingServices {
  public:
    RecordingMarking(std::function<std::string(const std::u16string&)> read,
                     std::function<void(const std::u16string&, const std::string&)> write)
        : read_(std::move(read)), write_(std::move(write)) {}
    int IsVeritagUsable(RENDER_PDEV*, const std::u16string& path) override {
        modulePath = path;
        return usable;
    }
    int OpenVeritag(const std::u16string&, const std::u16string&, int pdl,
                    uintptr_t* handle) override {
        calls.push_back("Open(" + std::to_string(pdl) + ")");
        *handle = 0x51;
        return 1;
    }
    int GetVeritagCopyCount(uintptr_t, uint32_t* count) override {
        *count = moduleCopies;
        return 1;
    }
    int CreateVeritagSettings(uintptr_t, RENDER_PDEV*, void** settings) override {
        *settings = &settings_;
        return 1;
    }
    int LetVeritagTakeSettings(HWND, uintptr_t, void*) override { return 1; }
    int CommitVeritagSettings(uintptr_t, void*) override { return 1; }
    int SetVeritagPageInfo(uintptr_t, int kind, RENDER_PDEV*) override {
        calls.push_back("PageInfo(" + std::to_string(kind) + ")");
        return 1;
    }
    int AddVeritagMarks(uintptr_t, uint32_t copy, const std::u16string& source,
                        const std::u16string& output, const char* text) override {
        calls.push_back("AddMarks(" + std::to_string(copy) + ", " + (text ? text : "-") + ")");
        if (copy > moduleCopies) return -11;
        std::string marked = "MARK " + std::to_string(copy) + "\n" + read_(source);
        if (markedSize) marked.resize(markedSize, 'x');
        write_(output, marked);
        temp = output;
        return 1;
    }
    int FreeVeritagSettings(void*) override {
        calls.push_back("FreeSettings");
        return 1;
    }
    int CloseVeritag(uintptr_t) override {
        calls.push_back("Close");
        return 1;
    }
    int CopyJobInfoStrings(RENDER_PDEV*) override { return 1; }
    int StartCopyOutput(RENDER_PDEV*) override {
        outputs.emplace_back();
        return 0;
    }
    int WriteJobOutputData(RENDER_PDEV*, uint32_t length, const uint8_t* bytes) override {
        if (outputs.empty()) outputs.emplace_back();
        outputs.back().append(reinterpret_cast<const char*>(bytes), length);
        writes.push_back(length);
        return 0;
    }
    int EndCopyOutput(RENDER_PDEV*, bool succeeded) override {
        calls.push_back(succeeded ? "End(ok)" : "End(failed)");
        return 0;
    }

    int usable = 1;
    uint32_t moduleCopies = 3;
    size_t markedSize = 0;
    std::u16string modulePath, temp;
    std::vector<std::string> calls, outputs;
    std::vector<uint32_t> writes;

  private:
    std::function<std::string(const std::u16string&)> read_;
    std::function<void(const std::u16string&, const std::string&)> write_;
    int settings_ = 0;
};

class MarkingTest : public qztest::OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        marking_ = std::make_unique<RecordingMarking>(
            [this](const std::u16string& path) { return readFile(path); },
            [this](const std::u16string& path, const std::string& bytes) {
                writeFile(path, bytes);
            });
        state_->marking = marking_.get();
        state_->storedJobFile = u"C:\\jobs\\stored.prn";
        state_->markedCopies = 3;
        writeFile(u"C:\\jobs\\stored.prn", "JOB");
        core_.texts[259] = u"C:\\vtg\\module.dll";
        // The process keeps its client between tests: put back afterwards.
        previousClient_ = GetDokvisClient();
        SetDokvisClient(&client_);
    }
    void TearDown() override {
        SetDokvisClient(previousClient_);
        OutputTest::TearDown();
    }
    std::unique_ptr<RecordingMarking> marking_;
    DokvisClient* previousClient_ = nullptr;
    qztest::RecordingDokvis client_;
};

TEST_F(MarkingTest, EachCopyIsMarkedAndSentAsItsOwnOutput) {
    state_->jobMonitorText = "CL.JOB";
    core_.settings = {{8201, 1}, {1321, 1}};
    client_.numberJobs = true;
    ASSERT_EQ(RunVeritagPass(&pdev_), 0);
    EXPECT_EQ(marking_->modulePath, u"C:\\vtg\\module.dll");
    // The first copy carries the job's own registration; the others get
    // their own, and their monitor is started after they were sent.
    EXPECT_EQ(marking_->calls,
              (std::vector<std::string>{"Open(0)", "PageInfo(1)", "FreeSettings",
                                        "AddMarks(1, CL.JOB)", "End(ok)", "AddMarks(2, CL.J2)",
                                        "End(ok)", "AddMarks(3, CL.J4)", "End(ok)", "Close"}));
    EXPECT_EQ(marking_->outputs,
              (std::vector<std::string>{"MARK 1\nJOB", "MARK 2\nJOB", "MARK 3\nJOB"}));
    EXPECT_NE(std::find(client_.calls.begin(), client_.calls.end(), "Exec(30468)"),
              client_.calls.end());
    // The temporary file is gone.
    EXPECT_EQ(GetFileAttributesW(reinterpret_cast<LPCWSTR>(marking_->temp.c_str())),
              INVALID_FILE_ATTRIBUTES);
}

TEST_F(MarkingTest, ACopyCountThatDiffersSendsNothing) {
    marking_->moduleCopies = 2;
    EXPECT_EQ(RunVeritagPass(&pdev_), -1);
    EXPECT_TRUE(marking_->outputs.empty());
    EXPECT_EQ(marking_->calls.back(), "Close");
    state_->markedCopies = 0;
    EXPECT_EQ(RunVeritagPass(&pdev_), -1);
    marking_->usable = 0;
    state_->markedCopies = 2;
    EXPECT_EQ(RunVeritagPass(&pdev_), -1);
}

TEST_F(MarkingTest, AMarkedFileIsReadInWholeBlocks) {
    state_->markedCopies = 1;
    marking_->moduleCopies = 1;
    marking_->markedSize = 65536;
    ASSERT_EQ(RunVeritagPass(&pdev_), 0);
    // Two full blocks and an empty read; one copy is the job's own output.
    EXPECT_EQ(marking_->writes, (std::vector<uint32_t>{32768, 32768}));
    EXPECT_EQ(marking_->outputs.size(), 1u);
}

TEST_F(MarkingTest, ReadyMonitorTextsAndReleasing) {
    state_->monitorTexts.resize(2);
    std::memcpy(state_->monitorTexts[1].data() + 4, "READY-2", 8);
    uintptr_t monitor = 9;
    EXPECT_EQ(GetCopyMonitorText(1, &pdev_, &monitor), "READY-2");
    EXPECT_EQ(monitor, 0u);
    EXPECT_EQ(GetCopyMonitorText(5, &pdev_, &monitor), "");
    // Without the settings that ask for it, no new registration is made.
    state_->monitorTexts.clear();
    EXPECT_EQ(GetCopyMonitorText(1, &pdev_, &monitor), "");
    EXPECT_TRUE(client_.requests.empty());
    uintptr_t held = 0x42;
    EXPECT_EQ(EndCopyMonitorText(&held, false), 0);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(client_.calls.back(), "UnInitialize(66)");
    EXPECT_EQ(EndCopyMonitorText(&held, true), 0);  // nothing held: nothing done
}

}  // namespace
