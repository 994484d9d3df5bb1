// The sample driver package's description files parse, merge as intended and
// name only strings that its string table has.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_outline.h"
#include "framework/description/dqd_tree.h"
#include "testing/temp_dir.h"

namespace {

using Qzpf::CDqdTree;
using Qzpf::CParseNode;

const std::filesystem::path kPackage = qztest::sourceDir() / "samples" / "qzsample";

// Returns the first node matching both keyword and value, or null, looking one level deep only.
// For a placeholder parent the candidates are the nodes that follow it, otherwise its real
// children. The parent itself must not be null.
const CParseNode* Child(const CParseNode* parent, std::string_view keyword,
                        std::string_view value) {
    const CParseNode* first =
        parent->IsPlaceholder() ? parent->GetNext() : parent->GetFirstRealChild();
    for (const CParseNode* n = first; n; n = n->GetNext()) {
        if (n->GetKeyword() == keyword && n->GetValue() == value) return n;
    }
    return nullptr;
}

std::string Value(const CParseNode* parent, std::string_view keyword) {
    const CParseNode* first =
        parent->IsPlaceholder() ? parent->GetNext() : parent->GetFirstRealChild();
    for (const CParseNode* n = first; n; n = n->GetNext()) {
        if (n->GetKeyword() == keyword) return std::string(n->GetValue());
    }
    return "<none>";
}

// Binary mode keeps every carriage return, which the line-end test depends on. A file that cannot
// be opened reads as an empty string, so callers assert that the text is not empty.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a fresh tree with the three description files merged into it.
class SamplePackage : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: a later file replaces or extends what earlier ones defined, so the
        // main file comes first, then the model file, then the site file.
        for (const char* name : {"qzsample.dqd", "qzsample.dqdt", "qzsample.dqds"}) {
            tree_.Load((kPackage / name).u16string());
        }
    }
    CDqdTree tree_;
};

TEST_F(SamplePackage, LaterFilesMergeAsIntended) {
    const CParseNode* root = tree_.GetRoot();
    // Simple values of the main file replaced by the model file.
    EXPECT_EQ(Value(root, "*ModelID:"), "0x0803");
    EXPECT_EQ(Value(root, "*DQDSpecVersion:"), "6.5");
    // Defines of the include apply in the main file.
    const CParseNode* paper = Child(root, "*Feature:", "PaperSize");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(Value(paper, "*rcNameID:"), "RESDLL.StringRes.1100");
    // Options added to the existing feature, its default replaced.
    EXPECT_NE(Child(paper, "*Option:", "A4"), nullptr);
    EXPECT_NE(Child(paper, "*Option:", "Tabloid"), nullptr);
    EXPECT_NE(Child(paper, "*Option:", "B4"), nullptr);
    EXPECT_EQ(Value(paper, "*DefaultOption:"), "Letter");
    // The resource set of the include.
    const CParseNode* strings = Child(Child(root, "*Feature:", "RESDLL"), "*Option:", "StringRes");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(Value(strings, "*Name:"), "qzsample_res.dll");
    // The site file's feature, its replaced tab and its replaced hierarchy.
    EXPECT_NE(Child(root, "*Feature:", "EcoMode"), nullptr);
    const CParseNode* basic = Child(root, "*Tab:", "TAB_T001_Basic");
    ASSERT_NE(basic, nullptr);
    EXPECT_NE(Child(basic, "*CheckBox:", "CHK_T001_EcoMode"), nullptr);
    // Null here shows that the site file's tab replaced the earlier one whole instead of being
    // merged with it.
    EXPECT_EQ(Child(basic, "*ComboBox:", "CMB_T001_OutputPaperSize"), nullptr);
    const CParseNode* docprop = Child(root, "*LayoutHierarchy:", "DOCPROP");
    ASSERT_NE(docprop, nullptr);
    EXPECT_NE(Child(docprop, "*Tab:", "TAB_T007_Eco"), nullptr);
    EXPECT_NE(Child(root, "*LayoutHierarchy:", "DEVPROP"), nullptr);

    // The summary is matched by fragments that include indentation and line ends, so nesting and
    // neighbouring lines are checked as well as names.
    const std::string summary = Qzpf::DqdSummary(tree_);
    EXPECT_NE(summary.find("  PaperSize (PickOne)\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("    * Letter\n"), std::string::npos);
    EXPECT_NE(
        summary.find("  *Tab: TAB_T001_Basic\n    *ComboBox: CMB_T001_PaperSize -> PaperSize\n"),
        std::string::npos);
    EXPECT_NE(summary.find("    *CheckBox: CHK_T001_EcoMode -> EcoMode\n"), std::string::npos);
    EXPECT_NE(
        summary.find("    *Tab: TAB_T003_Finishing\n      *Dialog: DLG_T003_FinishingDetails\n"),
        std::string::npos);
    // These totals describe the merged package; adding or removing a constraint in the sample
    // files means updating them.
    EXPECT_NE(summary.find("Constraints: 41 rules in 26 arrays (2 forced)\n"), std::string::npos);
}

// Collects the ids from the resource script's text, then walks the merged tree and looks up each
// StringRes reference among them. Ids are compared as text, so "01100" would not match "1100".
TEST_F(SamplePackage, EveryStringIdIsInTheStringTable) {
    std::set<std::string> table;
    const std::string rc = ReadFile(kPackage / "qzsample_res.rc");
    // A row is leading space, digits, a comma, space and an opening quote: from a line such as
    // 1100, "A4" the capture is 1100.
    const std::regex row(R"(^\s+(\d+),\s+")", std::regex::multiline);
    for (auto it = std::sregex_iterator(rc.begin(), rc.end(), row); it != std::sregex_iterator();
         ++it) {
        table.insert((*it)[1]);
    }
    // An unreadable script or a changed row layout stops here, instead of reporting every
    // reference as missing.
    ASSERT_FALSE(table.empty());
    size_t used = 0;
    tree_.Walk([&](const CParseNode& node, int) {
        const std::string_view prefix = "RESDLL.StringRes.";
        std::string_view value = node.GetValue();
        // substr stops at the end of a short value, so no length check is needed first. Values
        // without the prefix are not counted.
        if (value.substr(0, prefix.size()) != prefix) return;
        ++used;
        std::string id(value.substr(prefix.size()));
        EXPECT_TRUE(table.count(id)) << node.GetKeyword() << " " << value;
    });
    // Without a lower bound the test would pass if the walk found no references at all.
    EXPECT_GT(used, 50u);
}

TEST_F(SamplePackage, ItsImageLoadsBackIntoTheSameTree) {
    // The compiled form of the main file merges like the text: image of the
    // main file, then the two text files, gives the tree of the three texts.
    qztest::TempDir dir;
    // Only the main file goes into the image; the other two are loaded as text on top of it later.
    CDqdTree mainOnly((kPackage / "qzsample.dqd").u16string());
    Qzpf::BinaryDescription image;
    ASSERT_TRUE(image.BuildFromTree(mainOnly)) << image.LastError();
    const std::u16string imagePath = (dir.path() / "qzsample.dqdb").u16string();
    ASSERT_TRUE(image.SaveToFile(imagePath.c_str()));

    // Must come before the image is loaded, because it supplies the loader for binary files.
    Qzpf::RegisterBinaryDescriptionLoader();
    CDqdTree fromImage;
    ASSERT_TRUE(fromImage.IsBinaryImageFile(imagePath));
    fromImage.Load(imagePath);
    // Compared before the text files are added, so a fault in the image round trip shows up
    // separately from one in merging.
    EXPECT_EQ(Qzpf::DqdOutline(fromImage), Qzpf::DqdOutline(mainOnly));
    fromImage.Load((kPackage / "qzsample.dqdt").u16string());
    fromImage.Load((kPackage / "qzsample.dqds").u16string());
    EXPECT_EQ(Qzpf::DqdOutline(fromImage), Qzpf::DqdOutline(tree_));
    // The loader was registered without reference to a particular tree, so an empty one is set at
    // the end to keep it from later tests.
    Qzpf::SetDqdImageLoader({});
}

// Counts all line feeds and those preceded by a carriage return; equal counts mean no bare line
// feed. For "a\r\nb\n" they are 2 and 1, which fails.
TEST(SamplePackageFiles, DescriptionFilesKeepCrLfLineEnds) {
    for (const std::string& name : qztest::sampleDescriptionFiles()) {
        const std::string text = ReadFile(kPackage / name);
        // An empty text would compare 0 with 0 and pass.
        ASSERT_FALSE(text.empty()) << name;
        size_t lf = 0, crlf = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n') continue;
            ++lf;
            if (i > 0 && text[i - 1] == '\r') ++crlf;
        }
        EXPECT_EQ(lf, crlf) << name;
    }
}

}  // namespace
