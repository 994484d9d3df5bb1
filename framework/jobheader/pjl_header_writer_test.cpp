/*
 * Runs the header writer against a fake settings manager and a real job-information record, then
 * searches the resulting text for lines that must or must not be there. The fixture's Header
 * helper sets the language, builds a writer and returns the header, so a test only changes
 * settings between calls. Settings stay in the shared manager until a test erases or overwrites
 * them, which makes the order of steps within a test matter. The first group of tests covers
 * languages, families, page information and the trailer; the second feeds hostile-looking texts
 * through many settings and record entries and checks the form of each line.
 */
#include "framework/jobheader/pjl_header_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/jobheader/job_info_record.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "platform/base/text.h"
#include "testing/machine_fixture.h"

namespace {

using namespace Qzpf;

// Counts the settings read, so a test can see that nothing was asked.
class CountingManager : public qztest::FakeDeviceModelMgr {
  public:
    int reads = 0;
    // Counts the call before delegating, so reads that fail are counted as well.
    HRESULT GetOption(const std::string& feature, std::string& option) override {
        ++reads;
        return FakeDeviceModelMgr::GetOption(feature, option);
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches would be counted
    // too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class HeaderWriterTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Month 12, then weekday 1, then day 14: the clock stands at Monday, 14 December 2026,
        // which the date comment shows as 12/14/2026.
        setClock({2026, 12, 1, 14, 9, 30, 0, 0});
        record_.SetString(kJiDocumentName, "Quarterly report");
        record_.SetString(kJiJobType, "SecurePrint");
        manager_.options = {
            {"JobType", "SecurePrint"}, {"TonerSave", "On"}, {"SizeSubstitution", "On"}};
    }
    std::string Header(const char* pdl, std::string out = {}) {
        // Has to be set before the writer is built, because the constructor reads it. The value
        // remains in manager_ after the call.
        manager_.options["PDLKind"] = pdl;
        CPjlHeaderWriter writer(&manager_, &record_, &pageInfo_);
        EXPECT_TRUE(writer.WriteHeader(out));
        return out;
    }
    CountingManager manager_;
    CJobInfoRecord record_;
    // The two numbers differ so that a test can tell which one reached the header: 3 is expected
    // behind "@BKTP=" and 5 behind "IWASIDE2START=".
    PjlPageInfo pageInfo_{3, 5};
};

TEST_F(HeaderWriterTest, PdlKindsAndTheirTerminators) {
    // The last two rows are the fallback: "ps" fails on case and "PDF" is not listed, so both end
    // as kind 0, PostScript.
    const struct {
        const char* option;
        int kind;
    } kinds[] = {{"PS", 0}, {"PCL", 1}, {"ZLT", 2}, {"RXPL", 3}, {"ps", 0}, {"PDF", 0}};
    for (const auto& k : kinds) {
        manager_.options["PDLKind"] = k.option;
        EXPECT_EQ(CPjlHeaderWriter(&manager_, &record_, nullptr).PdlKind(), k.kind) << k.option;
    }
    manager_.options.erase("PDLKind");
    EXPECT_EQ(CPjlHeaderWriter(&manager_, &record_, nullptr).PdlKind(), 0);

    const std::string ps = Header("PS");
    EXPECT_EQ(ps.rfind("\x1B%-12345X@PJL", 0), 0u);
    EXPECT_NE(ps.find("@PJL JOB MODE=PRINTER\r\n"), std::string::npos);
    // Equal counts mean that each line feed has a carriage return before it; a single bare "\n"
    // would make the first count larger.
    EXPECT_EQ(Count(ps, "\n"), Count(ps, "\r\n"));
    EXPECT_TRUE(ps.ends_with("@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"));
    const std::string zlt = Header("ZLT");
    // ZLT lines end in a bare line feed, so one carriage return anywhere would be a wrong
    // terminator.
    EXPECT_EQ(Count(zlt, "\r"), 0u);
    EXPECT_TRUE(zlt.ends_with("@PJL ENTER LANGUAGE=ZLT\n"));
}

TEST_F(HeaderWriterTest, CommentsByFamilyAndLanguage) {
    manager_.options["pfsst_DevicePF"] = "Brillen";
    const std::string brillen = Header("PS");
    // One date comes from the head and one from the end of the PostScript body.
    EXPECT_EQ(Count(brillen, "@PJL COMMENT DATE=12/14/2026\r\n"), 2u);
    EXPECT_EQ(Count(brillen, "@PJL COMMENT DNAME=Quarterly report\r\n"), 1u);
    // The head's date comes before the job mode line; the body's name and date come last but
    // the job-information block (which this family does not write).
    EXPECT_LT(brillen.find("COMMENT DATE"), brillen.find("HOLD=STORE"));
    // The job mode command writes nothing for PostScript on Brillen, so the HOLD=STORE line serves
    // as the mark between the head and the closing comments.
    EXPECT_GT(brillen.find("COMMENT DNAME"), brillen.find("HOLD=STORE"));
    EXPECT_EQ(brillen.find("QZJOBINFO"), std::string::npos);

    manager_.options["pfsst_DevicePF"] = "Other";
    // The writer still runs the document-name group in this case; the test expects that group to
    // leave no line.
    const std::string other = Header("PS");
    EXPECT_EQ(other.find("COMMENT DATE"), std::string::npos);
    EXPECT_EQ(other.find("COMMENT DNAME"), std::string::npos);
    EXPECT_NE(other.find("@PJL COMMENT QZJOBINFO BEGIN"), std::string::npos);

    const std::string pcl = Header("PCL");
    // For PCL the expected order is date, name, job mode, the order of the Append calls in
    // WriteHeader.
    EXPECT_LT(pcl.find("COMMENT DATE"), pcl.find("COMMENT DNAME"));
    EXPECT_LT(pcl.find("COMMENT DNAME"), pcl.find("JOB MODE"));
    const std::string zlt = Header("ZLT");
    // ZLT runs neither comment group in the head, and the job-information block belongs to the
    // PostScript body.
    EXPECT_EQ(zlt.find("COMMENT"), std::string::npos);
}

TEST_F(HeaderWriterTest, GroupsByLanguageFamilyAndReducedHeader) {
    // insert leaves existing keys alone, so the JobType, TonerSave and SizeSubstitution values
    // from SetUp stay in force.
    manager_.options.insert({{"PrintAsGray", "On"},
                             {"VerdaPrint", "On"},
                             {"Sharpness", "Low"},
                             {"SubstituteTray", "Nearest"},
                             {"Separators", "Tray2"},
                             {"Punch", "On"},
                             {"PunchHoleInMenu", "2Hole"},
                             {"InterposerPaperType", "TabStock"},
                             {"TransparentProcessing", "ROP"},
                             {"PaperColor", "Blue"},
                             {"pfsst_ZW8813", "On"},
                             {"TWBMName", "Tw"},
                             {"PrintingPeelingPreventionMode", "On"}});
    // ZLT runs each group gated by language, so all the codes appear here; the PCL and RXPL checks
    // below then show which of them drop out.
    const std::string zlt = Header("ZLT");
    for (const char* code : {"@PBLK=ON", "@EMOD=ON", "@MSCF=ON", "@IDFT=2", "@UNPP=ON"})
        EXPECT_NE(zlt.find(code), std::string::npos) << code;
    const std::string pcl = Header("PCL");
    EXPECT_NE(pcl.find("@PBLK=ON"), std::string::npos);
    EXPECT_EQ(pcl.find("@EMOD"), std::string::npos);
    EXPECT_EQ(pcl.find("@MSCF"), std::string::npos);
    EXPECT_NE(pcl.find("@IDFT=2"), std::string::npos);
    manager_.options["pfsst_DevicePF"] = "Brillen";
    // Sharpness is skipped only when PCL and Brillen meet, hence the same PCL header with and
    // without the family. The family is erased afterwards so that it does not reach the checks
    // below.
    EXPECT_EQ(Header("PCL").find("@IDFT"), std::string::npos);
    manager_.options.erase("pfsst_DevicePF");

    // Despite the name, these are the texts that the reduced header lacks. The full RXPL header
    // has to contain each one first, otherwise their absence later would prove nothing.
    const char* reducedOnly[] = {
        "@SPSE=", "@SPRT=", "@PNHN=", "@TABD=", "@FSCM=", "OID_ATT_DEFAULT_MEDIUM_COLOUR"};
    const std::string rxpl = Header("RXPL");
    EXPECT_EQ(rxpl.find("@PBLK"), std::string::npos);
    EXPECT_EQ(rxpl.find("@EMOD"), std::string::npos);
    for (const char* part : reducedOnly) EXPECT_NE(rxpl.find(part), std::string::npos) << part;
    // Only with both settings in place does RXPL turn to the reduced form.
    manager_.options["pfsst_DeviceType"] = "Printer";
    manager_.options["pfsst_OEM"] = "Pellor";
    const std::string reduced = Header("RXPL");
    for (const char* part : reducedOnly) EXPECT_EQ(reduced.find(part), std::string::npos) << part;
    // The job type group is outside the `full` blocks, so the held job keeps its line even in the
    // reduced header.
    EXPECT_NE(reduced.find("HOLD=STORE"), std::string::npos);
    EXPECT_NE(Header("PCL").find("@SPSE="), std::string::npos);  // only RXPL is reduced
}

TEST_F(HeaderWriterTest, PageInfoReachesItsGroups) {
    manager_.options.insert({{"pfsst_ManualDuplex", "True"},
                             {"ManualDuplex", "True"},
                             {"PageLayout", "Booklet"},
                             {"Divide", "AutoSubsets"},
                             {"FoldingType", "BiFoldMutiple"}});
    EXPECT_NE(Header("PCL").find("@PJL SET IWASIDE2START=5\n"), std::string::npos);
    EXPECT_NE(Header("PCL").find("@BKTP=3"), std::string::npos);
    // PDLKind is still "PCL" from the Header call above, so this writer differs from the previous
    // one only in its null page information.
    CPjlHeaderWriter noInfo(&manager_, &record_, nullptr);
    std::string out;
    noInfo.WriteHeader(out);
    EXPECT_EQ(out.find("IWASIDE2START"), std::string::npos);
    EXPECT_EQ(out.find("@BKTP"), std::string::npos);
}

TEST_F(HeaderWriterTest, TrailerAndDialectZero) {
    for (const auto& [pdl, expected] : std::map<std::string, std::string>{
             {"PS", "\x1B%-12345X@PJL EOJ\r\n"}, {"PCL", "\x1B%-12345X@PJL EOJ\n"}}) {
        manager_.options["PDLKind"] = pdl;
        CPjlHeaderWriter writer(&manager_, &record_, nullptr);
        // The starting text shows that the trailer is appended behind the pages and replaces
        // nothing.
        std::string out = "pages";
        EXPECT_TRUE(writer.WriteTrailer(out));
        EXPECT_EQ(out, "pages" + expected);
    }
    CPjlHeaderWriter writer(&manager_, &record_, nullptr);
    writer.SetDialect(0);
    // Reset after construction, because the constructor has already read PDLKind once. From here
    // on, dialect 0 must leave the count at zero.
    manager_.reads = 0;
    std::string out = "kept";
    EXPECT_TRUE(writer.WriteHeader(out));
    EXPECT_TRUE(writer.WriteTrailer(out));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(manager_.reads, 0);
    EXPECT_TRUE(Header("PS", "prefix").starts_with("prefix\x1B%-12345X"));
}

}  // namespace

namespace {

// Every line of a header (after its opening exit) is a PJL line of its own,
// and a quoted value's quotes are the line's own: two, or none.
void ExpectEveryLineKeepsItsForm(const std::string& header) {
    // The header's own exit supplies the one escape character; a second would mean that an exit
    // sequence inside a job text got through.
    EXPECT_EQ(Count(header, "\x1B"), 1u);
    // The opening exit has no line end, so the first PJL line starts in the middle of the physical
    // line and has to be searched for.
    size_t start = header.find("@PJL");
    while (start < header.size()) {
        const size_t end = header.find('\n', start);
        // A fatal check, because `end` is used as a position right after it. It leaves only this
        // helper, and the calling test goes on.
        ASSERT_NE(end, std::string::npos);
        const std::string line = header.substr(start, end - start);
        EXPECT_EQ(line.rfind("@PJL ", 0), 0u) << line;
        const size_t quotes = Count(line, "\"");
        EXPECT_TRUE(quotes == 0 || quotes == 2) << line;
        start = end + 1;
    }
}

// Every text a job carries into its header, each holding a line end, a quote
// and control characters: the header keeps one line per line it meant to
// write, and no value starts a command of its own.
TEST_F(HeaderWriterTest, NoJobTextCanAddALineOrCommand) {
    // Combines a closing quote, line ends, whole PJL commands and a second exit sequence, so a
    // value that loses only some of them still fails one of the checks.
    const std::string evil = "x\"\r\n@PJL SET HOLD=OFF\n\x01\x1b%-12345X@PJL ENTER LANGUAGE=PCL\ry";
    const int entries[] = {
        kJiDocumentName, kJiUserName,    kJiHostName,    kJiMonitorClientId, kJiHostAddressString,
        kJiSecureUserId, kJiMailAddress, kJiAccountJoau, kJiAccountJoep,     kJiAccountAcid,
        kJiAccountAcep,  kJiAccountDaid, kJiAccountLuna, kJiAccountAcna};
    record_.SetString(kJiJobType, "SecurePrint");
    record_.SetShort(kJiAccountReleaseFlags, 0x7F);
    for (int entry : entries) record_.SetString(entry, evil.c_str());
    manager_.options.insert({{"AccountingSystem", "UseDevice"},
                             {"AccountMode", "User"},
                             {"SpecifyJobOwnerName_User", "EnterName"},
                             {"JobOwnerName_User", evil},
                             {"MailNotify", "On"},
                             {"JobID", evil},
                             {"NumberInSequence", evil},
                             {"MailboxNumber", evil},
                             {"FinishingSizeShift_HeadTail", evil},
                             {"RetrieveDocType", "Manual"},
                             {"RetrieveDocName", evil}});
    manager_.globals["*CapSupport_BANNERPRINT:"] = "True";
    for (const auto& [k, v] : std::map<std::string, std::string>{
             {"PJLInfo", "CNAM"}, {"PJLInfo", "ACNA"}, {"PJLInfo", "JOAU"}, {"PJLInfo", "JOBNAME"}})
        manager_.optionAttributes[{k, v, "*MaxLength:"}] = {"200"};
    for (const char* pdl : {"PS", "PCL", "ZLT", "RXPL"}) {
        SCOPED_TRACE(pdl);
        // The injected texts are searched with a line feed in front, since the same words may
        // remain harmlessly inside a quoted value. The header's own PCL hand-over names PCLXL, so
        // "LANGUAGE=PCL" followed directly by a line end can come only from a job text.
        const std::string header = Header(pdl);
        // Only the header's own exit opens it; no injected command survives as a line.
        for (const char* injected :
             {"\n@PJL SET HOLD=OFF", "\n@PJL ENTER LANGUAGE=PCL\r", "\n@PJL ENTER LANGUAGE=PCL\n"})
            EXPECT_EQ(header.find(injected), std::string::npos) << injected;
        ExpectEveryLineKeepsItsForm(header);
    }
}

// UTF-16 texts with full-width and look-alike characters, through the whole
// header: what the ANSI conversion makes of them (U+FF02 and U+2033 become a
// quote, U+FF20 an at-sign, U+FF05 a percent sign) is guarded in the bytes
// that go out, and the line and paragraph separators go nowhere, in ANSI and
// in UTF-8 alike.
TEST_F(HeaderWriterTest, LookAlikeCharactersCannotLeaveTheirQuotes) {
    const std::u16string evil =
        u"x\uFF02\u2033\r\n@PJL EOJ\u2028\uFF20PJL EOJ\u2029\uFF05\uFF02y";  // 26 characters
    const std::u16string password = u"p\uFF02\r\n\u2033q";
    record_.SetShort(kJiAccountReleaseFlags, 0);
    for (int entry : {kJiDocumentName, kJiUserName, kJiSecureUserId, kJiMailAddress})
        ASSERT_TRUE(record_.SetStringW(entry, evil.c_str())) << entry;
    // The account record's texts are UTF-16 and reach the header as they are.
    std::vector<BYTE> account(JobAccountRecord::kSize, 0);
    // Stores UTF-16 with the low byte first: U+FF02 becomes 02 FF at offset + 2 * i. The buffer
    // starts zeroed, so zeros follow each text.
    auto put = [&](DWORD offset, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            account[offset + 2 * i] = static_cast<BYTE>(text[i]);
            account[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
        }
    };
    put(JobAccountRecord::kAccountId, evil);
    put(JobAccountRecord::kBillingId, evil);
    put(JobAccountRecord::kOwnerPassword, password);
    put(JobAccountRecord::kBillingPassword, password);
    ASSERT_TRUE(record_.SetBytes(kJiAccountRecord, account.data()));
    const std::string evilUtf8 = qz::ToUtf8(evil);
    manager_.options.insert({{"AccountingSystem", "UseDevice"},
                             {"AccountIDSelection", "UseAll"},
                             {"RetrieveDocType", "Manual"},
                             {"RetrieveDocName", evilUtf8},
                             {"pfsst_ZW8813", "On"},
                             {"TWBMName", evilUtf8},
                             {"PLORName", evilUtf8}});
    for (const char* capability : {"*CapSupport_RBQ:", "*CapSupport_RBQ_CHARGE:"})
        manager_.globals[capability] = "True";
    // The text is 26 characters, or 40 bytes in UTF-8, so a limit of 200 does not cut it by either
    // count.
    for (const char* feature : {"TWBMName", "PLORName"})
        manager_.featureAttributes[{feature, "*MaxLength:"}] = {"200"};

    // The path of the text in ANSI: U+FF02 and U+2033 turn into quotes and then apostrophes, the
    // line end and both separators vanish, U+FF20 gives "@" and U+FF05 gives "%".
    const std::string ansi = "x''@PJL EOJ@PJL EOJ%'y";
    const std::string utf8 =
        "x\xEF\xBC\x82\xE2\x80\xB3@PJL EOJ\xEF\xBC\xA0PJL EOJ\xEF\xBC\x85\xEF\xBC\x82y";
    // In UTF-8 the look-alikes stay as their three-byte sequences, because there they are not the
    // ASCII quote. Only the line end and the two separators are lost.
    for (const bool toUtf8 : {false, true}) {
        manager_.globals["*CapSupport_UTF8:"] = toUtf8 ? "True" : "False";
        // Does not shorten these headers: the reduced form needs RXPL, and only PCL and ZLT run
        // here.
        manager_.options["pfsst_OEM"] = "Pellor";
        const std::string& value = toUtf8 ? utf8 : ansi;
        for (const char* pdl : {"PCL", "ZLT"}) {
            SCOPED_TRACE(std::string(pdl) + (toUtf8 ? " UTF-8" : " ANSI"));
            const std::string header = Header(pdl);
            ExpectEveryLineKeepsItsForm(header);
            // The UTF-8 bytes of U+2028 and U+2029.
            for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"})
                EXPECT_EQ(header.find(separator), std::string::npos) << separator;
            // Each UTF-16 source is written, guarded, within its own quotes.
            std::vector<std::string> lines = {"@PJL SET JOBNAME=\"" + value + "\"",
                                              "@PJL SET JOBATTR=\"@DAID=" + value + "\"",
                                              "@PJL SET JOBATTR=\"@ACID=" + value + "\""};
            // The name groups behind these two codes are run for ZLT only.
            if (std::string(pdl) == "ZLT")
                for (const char* code : {"SSNA", "SFNA"})
                    lines.push_back("@PJL SET JOBATTR=\"@" + std::string(code) + "=" + value +
                                    "\"");
            // The line feeds on both sides require a whole line, so nothing may follow the closing
            // quote. This works because PCL and ZLT end their lines with a bare "\n".
            for (const std::string& line : lines)
                EXPECT_NE(header.find("\n" + line + "\n"), std::string::npos) << line;
        }
    }
}

}  // namespace
