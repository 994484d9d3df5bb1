#include "config/favorites/favorite_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/testing/display_fixture.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/util/printer_id.h"
#include "platform/kernel/profile.h"

namespace qztest {
namespace {

std::string TestData(const std::string& name) {
    std::ifstream in(std::filesystem::path(QZ_SOURCE_DIR) / "config/favorites/testdata" / name,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Values = std::map<std::string, std::u16string>;

class FavoriteFileTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Qzpf::ReleaseFavoriteFeatureLists();
    }
    void TearDown() override {
        Qzpf::ReleaseFavoriteFeatureLists();
        DisplayTest::TearDown();
    }
    static constexpr const char16_t* kFile = u"C:\\Users\\Public\\fav.qzv";

    Qzpf::CFavoriteEntry Sample() {
        Qzpf::CFavoriteEntry entry;
        entry.storedName = entry.name = u"B\u00FCro 2";
        entry.comment = u"line one\r\nline two\r\nline three";
        entry.values = {{"TonerSave", u"On"},
                        {"Duplex", u"DuplexLongEdge"},
                        {"JobOwnerNamePassword_Admin", u"1234"},
                        {"MultipleUp", u"2Up"}};
        return entry;
    }
};

// The file an export writes, byte for byte: ANSI text, sections in the order
// written, values in byte order of their keywords, the secret left out; and
// the import reads the same favourite back.
TEST_F(FavoriteFileTest, ExportWritesTheGoldenFileAndImportReadsItBack) {
    Qzpf::CDataMgr& data = Bind();
    writeFile(kFile, "old file");
    Qzpf::CFavoriteINIFileInfo out(kFile, &data);
    ASSERT_TRUE(out.Write(Sample())) << qz::ToUtf8(Qzpf::FavoriteFileMessage(out));
    EXPECT_EQ(out.DroppedFeatures(), std::vector<std::string>{"JobOwnerNamePassword_Admin"});
    EXPECT_EQ(readFile(kFile), TestData("exported.qzv"));

    Qzpf::CFavoriteINIFileInfo in(kFile, &data);
    EXPECT_TRUE(in.IsSameModel());
    Qzpf::CFavoriteEntry read;
    ASSERT_TRUE(in.Read(read));
    Qzpf::CFavoriteEntry want = Sample();
    want.values.erase("JobOwnerNamePassword_Admin");
    EXPECT_EQ(read.storedName, want.name);
    EXPECT_EQ(read.name, want.name);
    EXPECT_EQ(read.comment, want.comment);
    EXPECT_EQ(read.values, want.values);
    EXPECT_TRUE(in.DroppedFeatures().empty());
}

TEST_F(FavoriteFileTest, CommentsAreOneKeyPerLine) {
    Qzpf::CDataMgr& data = Bind();
    const struct {
        const char16_t* comment;
        const char* section;
    } cases[] = {
        {u"", "[Sel Comment]\r\nString1=\r\n"},
        {u"one", "[Sel Comment]\r\nString1=one\r\n"},
        {u"a\r\nb\r\nc", "[Sel Comment]\r\nString1=a\r\nString2=b\r\nString3=c\r\n"},
        {u"a\r\n", "[Sel Comment]\r\nString1=a\r\nString2=\r\n"},
        {u"a\nb", "[Sel Comment]\r\nString1=a\nb\r\n"},  // refused by the file: no value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        Qzpf::CFavoriteEntry entry;
        entry.name = u"N";
        entry.comment = c.comment;
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        if (std::u16string_view(c.comment).find(u'\n') != std::u16string_view::npos &&
            std::u16string_view(c.comment).find(u"\r\n") == std::u16string_view::npos) {
            // A lone line break cannot be written: the export says so, naming the text.
            EXPECT_FALSE(file.Write(entry));
            EXPECT_EQ(file.LastError(), Qzpf::FavoriteFileError::NotInCodePage);
            EXPECT_EQ(file.OffendingText(), c.comment);
            continue;
        }
        ASSERT_TRUE(file.Write(entry));
        EXPECT_NE(readFile(kFile).find(c.section), std::string::npos) << readFile(kFile);
        Qzpf::CFavoriteEntry read;
        ASSERT_TRUE(file.Read(read));
        EXPECT_EQ(read.comment, c.comment);
    }
}

// Hand-written files: what an import takes from each, and what it leaves out.
TEST_F(FavoriteFileTest, ImportKeepsOnlyWhatAFavoriteMayStore) {
    Qzpf::CDataMgr& data = Bind();
    // A bitmap the user has, and files that are none.
    writeFile(u"C:\\Users\\Public\\logo.bmp", std::string("BM") + std::string(60, '\0'));
    writeFile(u"C:\\Users\\Public\\notes.txt", "not a bitmap");
    const struct {
        const char* file;
        bool read;
        Qzpf::FavoriteFileError error;
        const char16_t* name;
        const char16_t* comment;
        Values values;
        std::vector<std::string> dropped;
    } cases[] = {
        {"hostile.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Hostile",
         u"",
         {{"Duplex", u"DuplexShortEdge"}, {"TonerSave", u"Off"}},
         {"DocProp", "JobOwnerNamePassword_Admin", "NoSuchFeature", "pfsst_FeatureSet",
          "MultipleUp", "wmBitmap"}},
        // Values their readers refuse: a LOGFONT of two bytes, a special-pages summary
        // larger than the feature, a text too long; a local temporary file name.
        {"shapes.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Shapes",
         u"",
         {{"Duplex", u"DuplexLongEdge"}},
         {"wmLogfont", "SpecialPagesSummary", "DocPropFileName", "SecurePrintUserID"}},
        {"shapes_whole.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Whole",
         u"",
         {{"SecurePrintUserID", std::u16string(64, u'u')},
          {"wmLogfont",
           u"3000000000000000000000000000000090010000000000010000000043006F00690061006C000000000"
           u"00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
           u"000000000000000000"}},
         {}},
        {"bitmap_local.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Logo",
         u"",
         {{"wmBitmap", u"C:\\Users\\Public\\logo.bmp"}},
         {}},
        {"bitmap_not_a_bitmap.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Notes",
         u"",
         {},
         {"wmBitmap"}},
        {"ansi_name.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"Caf\u00E9 \u00E0 la carte",
         u"D\u00E9j\u00E0 vu",
         Values{{"Duplex", u"None"}},
         {}},
        {"long_name.qzv",
         true,
         Qzpf::FavoriteFileError::None,
         u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
         u"",
         {},
         {}},
        {"no_name.qzv", false, Qzpf::FavoriteFileError::NoName, u"", u"", {}, {}},
        {"empty_name.qzv", false, Qzpf::FavoriteFileError::NoName, u"", u"", {}, {}},
        {"empty_section.qzv",
         false,
         Qzpf::FavoriteFileError::EmptySection,
         u"Half",
         u"",
         Values{{"Duplex", u"None"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(kFile, TestData(c.file));
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        Qzpf::CFavoriteEntry entry;
        EXPECT_EQ(file.Read(entry), c.read);
        EXPECT_EQ(file.LastError(), c.error);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.comment, c.comment);
        EXPECT_EQ(entry.values, c.values);
        EXPECT_EQ(file.DroppedFeatures(), c.dropped);
        if (!c.read) EXPECT_FALSE(Qzpf::FavoriteFileMessage(file).empty());
    }
}

// Long values are read whole (the first form of the format cut them at 2048
// characters); a section beyond the bound is refused, not cut.
TEST_F(FavoriteFileTest, LongValuesAreReadWholeAndHugeSectionsRefused) {
    Qzpf::CDataMgr& data = Bind();
    const std::string head = "[Header]\r\nSel Name=Big\r\n[MultipleUp]\r\nKeyword=";
    const std::string longValue(300000, '7');
    writeFile(kFile, head + longValue + "\r\n");
    Qzpf::CFavoriteEntry entry;
    // Every value taken: only the reading of the file is looked at here.
    class TakesAll : public Qzpf::CFavoriteINIFileInfo {
      public:
        using CFavoriteINIFileInfo::CFavoriteINIFileInfo;
        bool IsImportable(const std::string&, const std::u16string&) override { return true; }
    } file(kFile, &data);
    ASSERT_TRUE(file.Read(entry));
    EXPECT_EQ(entry.values["MultipleUp"], qz::ToUtf16(longValue));

    writeFile(kFile, head + std::string(Qzpf::kMaxFavoriteSectionUnits, '7') + "\r\n");
    Qzpf::CFavoriteEntry huge;
    EXPECT_FALSE(file.Read(huge));
    EXPECT_EQ(file.LastError(), Qzpf::FavoriteFileError::TooLarge);
    EXPECT_TRUE(huge.values.empty());
}

// The file's size is checked before it is read: one byte past the bound is refused whole; a
// file that cannot be read names no favourite.
TEST_F(FavoriteFileTest, FilesPastTheBoundOrUnreadableAreRefused) {
    Qzpf::CDataMgr& data = Bind();
    const std::string tail = "[Duplex]\r\nKeyword=None\r\n";
    auto ofSize = [&](uint64_t bytes) {
        std::string text = "[Header]\r\nSel Name=Big\r\n";
        // Lines of the header no reader asks for, up to the size wanted.
        for (int i = 0; text.size() + tail.size() + 40 < bytes; ++i)
            text += "Pad" + std::to_string(i) + "=" + std::string(30, 'p') + "\r\n";
        text += std::string(bytes - text.size() - tail.size() - 2, 'q') + "\r\n" + tail;
        return text;
    };
    const struct {
        const char* what;
        uint64_t size;
        bool read;
        Qzpf::FavoriteFileError error;
    } cases[] = {
        {"at the bound", Qzpf::kMaxFavoriteFileBytes, true, Qzpf::FavoriteFileError::None},
        {"one byte past it", Qzpf::kMaxFavoriteFileBytes + 1, false,
         Qzpf::FavoriteFileError::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = ofSize(c.size);
        ASSERT_EQ(bytes.size(), c.size);
        writeFile(kFile, bytes);
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        Qzpf::CFavoriteEntry entry;
        EXPECT_EQ(file.Read(entry), c.read);
        EXPECT_EQ(file.LastError(), c.error);
        EXPECT_EQ(entry.values, (c.read ? Values{{"Duplex", u"None"}} : Values{}));
        if (!c.read)
            EXPECT_NE(Qzpf::FavoriteFileMessage(file).find(u"too large"), std::u16string::npos);
    }
    // A folder where the file should be: no name can be read from it.
    const std::filesystem::path native = writeFile(kFile, "");
    std::filesystem::remove(native);
    std::filesystem::create_directory(native);
    Qzpf::CFavoriteINIFileInfo folder(kFile, &data);
    Qzpf::CFavoriteEntry entry;
    EXPECT_FALSE(folder.Read(entry));
    EXPECT_EQ(folder.LastError(), Qzpf::FavoriteFileError::NoName);
    EXPECT_TRUE(entry.values.empty());
}

// An export the file system refuses says so, and leaves what was there and no file of its
// own beside it: a folder that does not exist, a folder where the file should be.
TEST_F(FavoriteFileTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNothing) {
    Qzpf::CDataMgr& data = Bind();
    const std::filesystem::path publicFolder = writeFile(kFile, "").parent_path();
    std::filesystem::remove(publicFolder / "fav.qzv");
    std::filesystem::create_directory(publicFolder / "fav.qzv");
    for (const char16_t* path : {u"C:\\Users\\Public\\missing\\fav.qzv", kFile}) {
        SCOPED_TRACE(qz::ToUtf8(path));
        Qzpf::CFavoriteINIFileInfo file(path, &data);
        EXPECT_FALSE(file.Write(Sample()));
        EXPECT_EQ(file.LastError(), Qzpf::FavoriteFileError::WriteFailed);
        EXPECT_EQ(Qzpf::FavoriteFileMessage(file), u"The favorite file could not be written.");
    }
    EXPECT_FALSE(std::filesystem::exists(publicFolder / "missing"));
    EXPECT_TRUE(std::filesystem::is_directory(publicFolder / "fav.qzv"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(publicFolder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"fav.qzv"});
}

// A name read from a file with half a surrogate pair takes U+FFFD in its place, so it is a
// name the tools and dialogs can show and type (and delete); whole pairs stay.
TEST_F(FavoriteFileTest, HalfASurrogatePairInANameBecomesTheReplacementCharacter) {
    Qzpf::CDataMgr& data = Bind();
    const struct {
        std::u16string stored, read;
    } cases[] = {
        {u"A\xD800"
         u"B",
         u"A\uFFFDB"},
        {u"\xDC00z", u"\uFFFDz"},
        {u"z\xDBFF", u"z\uFFFD"},
        {u"\xDC00\xD800", u"\uFFFD\uFFFD"},
        {u"ok\xD83D\xDE00", u"ok\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.read));
        // A UTF-16 file (byte-order mark FF FE) holds any unit.
        const std::u16string text =
            u"[Header]\r\nSel Name=" + c.stored + u"\r\n[Duplex]\r\nKeyword=DuplexLongEdge\r\n";
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        writeFile(kFile, bytes);
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        Qzpf::CFavoriteEntry entry;
        ASSERT_TRUE(file.Read(entry));
        EXPECT_EQ(entry.name, c.read);
        EXPECT_EQ(entry.storedName, c.read);
    }
}

// A name in a double-byte code page is cut to the name limit in bytes, a
// character that would cross it dropped whole.
TEST_F(FavoriteFileTest, NamesAreCutByBytesInTheCodePage) {
    setAnsiCodePage(932);
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CFavoriteEntry entry;
    entry.name = std::u16string(20, u'\u65E5');  // 40 bytes in code page 932
    Qzpf::CFavoriteINIFileInfo file(kFile, &data);
    ASSERT_TRUE(file.Write(entry));
    Qzpf::CFavoriteEntry read;
    ASSERT_TRUE(file.Read(read));
    EXPECT_EQ(read.name, std::u16string(15, u'\u65E5'));  // 30 of the 31 bytes
}

// A text the ANSI code page cannot hold would travel as '?': the export is
// refused with a message, and an older file of that name stays.
TEST_F(FavoriteFileTest, TextsOutsideTheCodePageAreRefused) {
    Qzpf::CDataMgr& data = Bind();
    writeFile(kFile, "old file");
    const struct {
        const char* what;
        std::function<void(Qzpf::CFavoriteEntry&)> change;
        const char16_t* offending;
    } cases[] = {
        {"name", [](Qzpf::CFavoriteEntry& e) { e.name = u"\u65E5\u672C"; }, u"\u65E5\u672C"},
        {"comment", [](Qzpf::CFavoriteEntry& e) { e.comment = u"ok\r\n\u0416"; }, u"ok\r\n\u0416"},
        {"value", [](Qzpf::CFavoriteEntry& e) { e.values["TonerSave"] = u"\u2603"; }, u"\u2603"},
        // The secret is left out before the check: its text does not matter.
        {"secret",
         [](Qzpf::CFavoriteEntry& e) { e.values["JobOwnerNamePassword_Admin"] = u"\u2603"; },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Qzpf::CFavoriteEntry entry = Sample();
        c.change(entry);
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        if (!c.offending) {
            EXPECT_TRUE(file.Write(entry));
            writeFile(kFile, "old file");
            continue;
        }
        EXPECT_FALSE(file.Write(entry));
        EXPECT_EQ(file.LastError(), Qzpf::FavoriteFileError::NotInCodePage);
        EXPECT_EQ(file.OffendingText(), c.offending);
        EXPECT_NE(Qzpf::FavoriteFileMessage(file).find(c.offending), std::u16string::npos);
        EXPECT_EQ(readFile(kFile), "old file");
    }
}

// The model and customisation check, over a model whose customisation the test sets.
TEST_F(FavoriteFileTest, OnlyFilesOfTheSameModelAndCustomisationMatch) {
    FakeDeviceModelMgr model;
    model.printer = printer_;
    Qzpf::CDataMgr data;
    data.SetDeviceModelMgr(&model);
    const std::string driver = "QZ Sample 5500 PCL/PS-Series";
    std::u16string prnid;
    ASSERT_TRUE(Qzpf::GetOrCreatePrinterId(printer_, prnid));
    const struct {
        const char* what;
        bool customized;
        const char* pdctid;  // null: none in the description
        std::string header;
        bool same;
    } cases[] = {
        {"plain driver, plain file", false, nullptr, "Model Name=" + driver, true},
        {"plain driver, customised file", false, nullptr,
         "Model Name=" + driver + "\r\nCustomizeID=X1", false},
        {"customised driver, plain file", true, "X1", "Model Name=" + driver, false},
        {"customised driver, same id", true, "X1", "Model Name=" + driver + "\r\nCustomizeID=X1",
         true},
        {"customised driver, other id", true, "X2", "Model Name=" + driver + "\r\nCustomizeID=X1",
         false},
        {"customised driver, the printer's id", true, nullptr,
         "Model Name=" + driver + "\r\nCustomizeID=" + qz::ToUtf8(prnid), true},
        {"other model", false, nullptr, "Model Name=QZ Sample 5500 PCL/PS-Serie", false},
        {"model name in other case", false, nullptr, "Model Name=qz sample 5500 PCL/PS-Series",
         false},
        {"longer model name", false, nullptr, "Model Name=" + driver + " XL", false},
        {"no model name", false, nullptr, "Sel Name=x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.customized = c.customized;
        model.globals.clear();
        if (c.pdctid) model.globals["*PDCTID:"] = c.pdctid;
        writeFile(kFile, "[Header]\r\n" + c.header + "\r\nSel Name=F\r\n");
        Qzpf::CFavoriteINIFileInfo file(kFile, &data);
        EXPECT_EQ(file.IsSameModel(), c.same);
    }
    // What an export of a customised driver writes: the id after the language.
    model.customized = true;
    model.globals["*PDCTID:"] = "X1";
    Qzpf::CFavoriteINIFileInfo file(kFile, &data);
    std::u16string id;
    EXPECT_TRUE(file.GetCustomizeID(id));
    EXPECT_EQ(id, u"X1");
    Qzpf::CFavoriteEntry entry;
    entry.name = u"F";
    ASSERT_TRUE(file.Write(entry));
    EXPECT_NE(readFile(kFile).find("\r\nCustomizeID=X1\r\nSel Name=F\r\n"), std::string::npos);
    EXPECT_TRUE(file.IsSameModel());
    model.customized = false;
    EXPECT_FALSE(file.GetCustomizeID(id));
    EXPECT_TRUE(id.empty());
}

// Without a printer there is no model to write for or to compare with.
TEST_F(FavoriteFileTest, WithoutAPrinterNothingIsWrittenOrMatched) {
    FakeDeviceModelMgr model;
    Qzpf::CDataMgr data;
    data.SetDeviceModelMgr(&model);
    writeFile(kFile, "[Header]\r\nModel Name=\r\nSel Name=F\r\n");
    Qzpf::CFavoriteINIFileInfo file(kFile, &data);
    EXPECT_FALSE(file.IsSameModel());
    Qzpf::CFavoriteEntry entry;
    entry.name = u"F";
    EXPECT_FALSE(file.Write(entry));
    EXPECT_EQ(file.LastError(), Qzpf::FavoriteFileError::NoDriverName);
    EXPECT_EQ(readFile(kFile), "[Header]\r\nModel Name=\r\nSel Name=F\r\n");
}

TEST_F(FavoriteFileTest, SectionLines) {
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    const struct {
        std::u16string text;
        Pairs pairs;
    } cases[] = {
        {std::u16string(u"Keyword=A\0", 10), {{u"Keyword", u"A"}}},
        {std::u16string(u"K=a=b\0X=\0", 9), {{u"K", u"a=b"}, {u"X", u""}}},
        {std::u16string(u"A=1\0no equals\0B=2\0", 18), {{u"A", u"1"}}},
        {std::u16string(u"A=1\0\0B=2\0", 9), {{u"A", u"1"}}},
        {u"=v", {{u"", u"v"}}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        Pairs pairs;
        Qzpf::CFavoriteINIFileInfo::ParseSectionLines(c.text, pairs);
        EXPECT_EQ(pairs, c.pairs) << qz::ToUtf8(c.text);
    }
}

}  // namespace
}  // namespace qztest
