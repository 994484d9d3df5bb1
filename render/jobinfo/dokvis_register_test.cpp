/*
 * Checks the record bytes, statuses and client calls of job registration against a recording
 * client. The fixture installs that client, a fixed clock and a small string table, and Register
 * runs BuildDokvisJobRequest with the fixture's request and device. Tests then read fields at
 * their byte offsets from the request and job records the client kept.
 */
#include "render/jobinfo/dokvis_register.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/modules/module.h"
#include "render/testing/output_fixture.h"
#include "render/testing/recording_dokvis.h"

namespace {

// Reads in host byte order, as the records are written. The record must reach four bytes past the
// offset.
uint32_t U32(const std::vector<uint8_t>& r, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, r.data() + offset, 4);
    return v;
}
// strnlen keeps the read inside the field even when its NUL is missing.
std::string Text(const std::vector<uint8_t>& r, size_t offset, size_t width) {
    const char* p = reinterpret_cast<const char*>(r.data() + offset);
    return std::string(p, strnlen(p, width));
}

class FaxStore : public FaxDestinationStore {
  public:
    // Indexes start at 0, and *out is left alone when there is no such entry.
    bool GetEntry(uint32_t index, FAX_DESTINATION* out) override {
        if (index >= entries.size()) return false;
        *out = entries[index];
        return true;
    }
    std::vector<FAX_DESTINATION> entries;
};

class DokvisTest : public qztest::OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        // The process keeps its client between tests: put back afterwards.
        previousClient_ = GetDokvisClient();
        SetDokvisClient(&client_);
        // The third value is the weekday field and the fourth the day, so this is the fifth of
        // March. The delay test also needs local time to agree with this clock.
        SYSTEMTIME now{2026, 3, 1, 5, 8, 0, 0, 0};  // 08:00:00 UTC
        setClock(now);
        request_.printerName = u"Office";
        request_.portName = u"IP_10.0.0.5";
        request_.documentName = u"report.txt";
        request_.userName = u"alice";
        core_.optionNames["OutputBin"] = u"Tray 1\r\nupper";
        // The strings are written as an .rc file and loaded under the .dll name with the same
        // base, so the two paths must stay in step.
        writeFile(u"C:\\res\\dokvis.rc",
                  "STRINGTABLE\nBEGIN\n  26100, \" no. \"\n  0, \"(+%d)\"\nEND\n");
        resources_ = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"C:\\res\\dokvis.dll"));
        ASSERT_NE(resources_, nullptr);
        core_.resourceModule = resources_;
        request_.resources = resources_;
    }
    void TearDown() override {
        // client_ is a member of the fixture, so the global pointer must leave it before the
        // fixture is destroyed.
        SetDokvisClient(previousClient_);
        if (resources_) FreeLibrary(resources_);
        OutputTest::TearDown();
    }
    HMODULE resources_ = nullptr;
    DokvisClient* previousClient_ = nullptr;
    // Starts from an empty ID and a zero handle, so a failed build can't show the results of an
    // earlier one.
    int Register() {
        char id[64] = {};
        uintptr_t handle = 0;
        const int r = BuildDokvisJobRequest(request_, &pdev_, id, &handle);
        id_ = id;
        handle_ = handle;
        return r;
    }
    qztest::RecordingDokvis client_;
    DOKVIS_JOB_REQUEST request_;
    std::string id_;
    uintptr_t handle_ = 0;
};

TEST_F(DokvisTest, RecordsOfAPrintJob) {
    core_.settings[326] = 1;
    ASSERT_EQ(Register(), 1);
    // The client ID, a dot and the job ID. The job record further down holds the job ID alone.
    EXPECT_EQ(id_, "CL.J");
    // The recording client numbers its sessions from 0x7700, so the first one is 0x7701.
    EXPECT_EQ(handle_, 0x7701u);
    ASSERT_EQ(client_.requests.size(), 1u);
    const auto& request = client_.requests[0];
    EXPECT_EQ(U32(request, 0), 600u);
    EXPECT_EQ(U32(request, 4), 1u);
    EXPECT_EQ(U32(request, 8), 3u);
    EXPECT_EQ(U32(request, 12), 11u);
    EXPECT_EQ(Text(request, 16, 260), "IP_10.0.0.5");
    EXPECT_EQ(Text(request, 276, 256), "Office");
    EXPECT_EQ(Text(request, 532, 64), "alice");
    // The job record, found through the token while the request was handed over.
    ASSERT_EQ(client_.jobs[0].size(), 812u);
    const auto& job = client_.jobs[0];
    EXPECT_EQ(U32(job, 0), 812u);
    // Item 334 is not set, which gives job kind 0.
    EXPECT_EQ(U32(job, 4), 0u);
    EXPECT_EQ(U32(job, 8), 1772697600u);  // 2026-03-05 08:00:00 UTC
    EXPECT_EQ(Text(job, 12, 260), "IP_10.0.0.5");
    EXPECT_EQ(Text(job, 272, 64), "J");
    EXPECT_EQ(Text(job, 336, 260), "report.txt");
    EXPECT_EQ(U32(job, 660), 1u);
    EXPECT_EQ(Text(job, 732, 80), "Tray 1");  // the display name's first line
    // Bytes 668 to 731 lie between the delay field and the output text; nothing writes them, so
    // they show that the record starts zeroed.
    EXPECT_EQ(std::vector<uint8_t>(job.begin() + 668, job.begin() + 732),
              std::vector<uint8_t>(64, 0));
    // The token is gone once the request was handed over.
    uint32_t token = 0;
    std::memcpy(&token, request.data() + 596, 4);
    EXPECT_EQ(ResolveDokvisJobRecord(token), nullptr);
}

TEST_F(DokvisTest, JobKindsBySettings) {
    core_.featureNames["MailboxNumber"] = u"Box";
    core_.texts = {{338, u"form-A"}, {435, u"12"}};
    // `code` is expected at offset 4 of the job record and `output` at 732. The fourth row sets
    // both 336 and 334 to show that 336 decides; the last shows a fax request that item 381 turns
    // into a print job.
    struct Case {
        std::map<uint32_t, int32_t> items;
        bool fax;
        uint32_t code;
        std::string output;
    } cases[] = {
        {{{334, 1}}, false, 3, "Tray 1"},
        {{{334, 2}}, false, 4, "Tray 1"},
        {{{334, 3}}, false, 9, "Box no. 12"},
        {{{336, 1}, {334, 1}}, false, 8, "form-A"},
        {{}, true, 1, ""},
        {{{1800, 1}}, true, 6, ""},
        {{{381, 1}}, true, 0, "Tray 1"},  // a fax job registered as print
    };
    // Kind 0 and a single destination keep the texts plain: no string 0 before the number and no
    // count after the name.
    FaxStore store;
    store.entries = {{0, u"Head office", u"0123"}};
    request_.destinations = &store;
    request_.destinationCount = 1;
    for (const Case& c : cases) {
        // Replaces the whole map, so no setting of an earlier row carries over.
        core_.settings = c.items;
        request_.fax = c.fax;
        // Clearing first makes jobs[0] the record of this row.
        client_.jobs.clear();
        ASSERT_EQ(Register(), 1) << c.code;
        EXPECT_EQ(U32(client_.jobs[0], 4), c.code);
        EXPECT_EQ(Text(client_.jobs[0], 732, 80), c.output) << c.code;
        // The row with code 0 went down the print path, so its fax fields hold nothing to compare.
        if (c.fax && c.code != 0) {
            EXPECT_EQ(Text(client_.jobs[0], 596, 32), "Head office");
            EXPECT_EQ(Text(client_.jobs[0], 628, 32), "0123");
        }
    }
}

TEST_F(DokvisTest, DelayedJobsWaitForTheirTime) {
    core_.settings = {{334, 4}, {451, 8}, {452, 0}};
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(U32(client_.jobs.back(), 664), 86400u);  // 08:00 at 08:00:00: tomorrow
    // With the clock half a minute earlier the moment is still ahead, so the delay stays within
    // today.
    setClock(SYSTEMTIME{2026, 3, 1, 5, 7, 59, 30, 0});
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(U32(client_.jobs.back(), 664), 30u);
}

TEST_F(DokvisTest, LongTextsAndIdsAreRefused) {
    // 256 characters are one more than the printer field can hold beside its NUL.
    DOKVIS_TEXTS t{"port", std::string(256, 'p'), "doc", "user", "out", "", "", {}};
    uintptr_t handle = 0;
    char id[64] = {};
    EXPECT_EQ(RegisterDokvisJob(&handle, id, 0, 0, 0, t), DOKVIS_TOO_LONG);
    t.printerName = std::string(255, 'p');
    EXPECT_EQ(RegisterDokvisJob(&handle, id, 0, 0, 0, t), DOKVIS_OK);
    EXPECT_EQ(RegisterDokvisJob(&handle, id, 2, 0, 0, t), DOKVIS_BAD_KIND);
    EXPECT_EQ(RegisterDokvisJob(nullptr, id, 0, 0, 0, t), DOKVIS_MISSING);
    // A client ID of 30 and a job ID of 20 characters: 51 with the dot.
    client_.clientId = std::string(30, 'c');
    client_.jobId = std::string(20, 'j');
    // Drops the calls of the registrations above, so the list below covers one session.
    client_.calls.clear();
    EXPECT_EQ(RegisterDokvisJob(&handle, id, 0, 0, 0, t), DOKVIS_TOO_LONG);
    // The session is released again.
    EXPECT_EQ(
        client_.calls,
        (std::vector<std::string>{
            "Initialize", "UnInitialize(" + std::to_string(0x7700 + client_.sessions) + ")"}));
    client_.available = false;
    // The long IDs are still set, yet the status is DOKVIS_FAILED: an unavailable client ends the
    // registration before their joined length is checked.
    EXPECT_EQ(RegisterDokvisJob(&handle, id, 0, 0, 0, t), DOKVIS_FAILED);
}

TEST_F(DokvisTest, ReleasingAndStartingTheMonitor) {
    EXPECT_EQ(StartDokvisAndRelease(0), DOKVIS_MISSING);
    EXPECT_EQ(ReleaseDokvis(0), DOKVIS_MISSING);
    EXPECT_EQ(StartDokvisAndRelease(5), DOKVIS_OK);
    client_.execResult = 0;
    EXPECT_EQ(StartDokvisAndRelease(6), DOKVIS_FAILED);
    // The list starts with Exec(5), so the calls with a zero handle did not reach the client. The
    // failed Exec(6) is still followed by its release.
    EXPECT_EQ(client_.calls, (std::vector<std::string>{"Exec(5)", "UnInitialize(5)", "Exec(6)",
                                                       "UnInitialize(6)"}));
    EXPECT_EQ(IsDokvisAvailable(), 1);
    client_.available = false;
    EXPECT_EQ(IsDokvisAvailable(), 0);
}

TEST_F(DokvisTest, FaxTextsOfSeveralDestinations) {
    FaxStore store;
    store.entries = {{1, u"A long destination name here", u"0049 30 123456789012345678"}};
    request_.destinations = &store;
    // Three destinations leave two further ones, hence the "+2" in the first text.
    request_.destinationCount = 3;
    std::string first, second;
    ASSERT_EQ(BuildFaxDestinationTexts(request_, &first, &second), 1);
    // String 0 formats the count of the further destinations over the name
    // from byte 20.
    EXPECT_EQ(first, "A long destination n(+2)");
    // Kind 1: string 0 first, then the number; longer than 28 bytes, so cut
    // to 25 and string 0 appended.
    EXPECT_EQ(second, "(+%d)0049 30 123456789012(+%d)");
    // A string 0 that is no format of one number is not used as one.
    writeFile(u"C:\\res\\bad.rc", "STRINGTABLE\nBEGIN\n  0, \"%s%n\"\nEND\n");
    HMODULE bad = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"C:\\res\\bad.dll"));
    request_.resources = bad;
    ASSERT_EQ(BuildFaxDestinationTexts(request_, &first, &second), 1);
    EXPECT_EQ(first, "A long destination n+2");
    FreeLibrary(bad);
    // The store has one entry, so the lookup fails before any string is loaded and the module just
    // freed is not touched.
    request_.destinationIndex = 4;
    EXPECT_EQ(BuildFaxDestinationTexts(request_, &first, &second), 0);
}

}  // namespace
