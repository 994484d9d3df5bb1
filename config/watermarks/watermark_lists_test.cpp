#include "config/watermarks/watermark_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "config/printtime/ddm_interface.h"
#include "config/testing/display_fixture.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/watermarks/testing/registry_golden.h"
#include "framework/description/user_registry_path.h"
#include "framework/util/hex_text.h"
#include "platform/kernel/testing/writer_processes.h"
#include "platform/registry/registry.h"

namespace qztest {
namespace {

class WaterMarkListsTest : public DisplayTest {
  protected:
    void UseSite() { UseVariant(u"Watermark Printer"); }
    std::u16string Base() const { return Qzpf::GetUserRegistryPath(printer_) + u"\\WaterMark"; }
    std::u16string Sub(const std::u16string& name) const {
        return Base() + u"\\" + Qzpf::WideToHexString(name);
    }
    void AddUserWatermark(const std::u16string& name, DWORD order) {
        ASSERT_TRUE(
            SetUserValue(Sub(name), u"Order", REG_DWORD,
                         {BYTE(order), BYTE(order >> 8), BYTE(order >> 16), BYTE(order >> 24)}));
    }
    std::vector<std::u16string> UserNames(Qzpf::CWaterMarkUserDef& user) {
        std::vector<std::u16string> names;
        EXPECT_EQ(user.GetNames(names), S_OK);
        return names;
    }
    std::string Text(const char* feature) {
        std::u16string text;
        if (SUCCEEDED(ui_->Data().GetOptionW(feature, text))) return qz::ToUtf8(text);
        std::string narrow;  // an empty text reads only in its narrow form
        if (FAILED(ui_->Data().GetOption(feature, narrow))) return "<unreadable>";
        return narrow;
    }
    // Installs the sample as a driver model of its own ("QZ " + `model`, its
    // site file `model`.dqds holding `site`) beside the others, its features
    // of `site` taking the place of the sample's; the printer opened.
    HANDLE InstallModel(const std::u16string& printer, const std::string& model,
                        const std::string& site) {
        return InstallVariant(printer, site, {}, [&](const std::filesystem::path& package) {
            DropRedefinedFeatures(package, site);
            std::filesystem::rename(package / "qzsample.dqds", package / (model + ".dqds"));
            std::string manifest = ReadText(package / "driver.ini");
            const auto replace = [&](const std::string& from, const std::string& to) {
                const size_t at = manifest.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                manifest.replace(at, from.size(), to);
            };
            replace("Name=QZ Sample 5500 PCL/PS-Series", "Name=QZ " + model);
            replace("qzsample.dqds,", model + ".dqds,");
            std::ofstream(package / "driver.ini", std::ios::binary | std::ios::trunc) << manifest;
        });
    }
    LOGFONTW Font() {
        LOGFONTW font{};
        DWORD size = sizeof font;
        EXPECT_EQ(ui_->Data().GetFeatureValue("wmLogfont", reinterpret_cast<BYTE*>(&font), &size),
                  S_OK);
        return font;
    }
};

TEST_F(WaterMarkListsTest, TheCombinedListCountsBothLists) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    AddUserWatermark(u"Geheim", 0);
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    ASSERT_NE(list, nullptr);
    // The site predefines three watermarks and offers eight user ones.
    EXPECT_EQ(list->PreDefined()->GetCount(), 3u);
    EXPECT_EQ(list->UserDefined()->GetLimit(), 8u);
    EXPECT_EQ(list->GetLimit(), 11u);
    EXPECT_EQ(list->GetCount(), 4u);
    AddUserWatermark(u"Intern", 1);
    EXPECT_EQ(list->GetCount(), 5u);
    EXPECT_EQ(list->GetNames(), (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy",
                                                             u"Geheim", u"Intern"}));

    EXPECT_TRUE(list->Exists(u"Geheim"));
    EXPECT_FALSE(list->IsPredefined(u"Geheim"));
    // The site's predefined watermarks have no "*Name:": their keywords stand.
    EXPECT_TRUE(list->IsPredefined(u"Draft"));
    EXPECT_TRUE(list->Exists(u"Draft"));
    // User watermarks are keyed by their names' hexadecimal form: exact names only.
    for (const char16_t* name : {u"", u"GEHEIM", u"Geheim\\..", u"Nothing"})
        EXPECT_FALSE(list->Exists(name)) << qz::ToUtf8(name);
}

TEST_F(WaterMarkListsTest, ListsAreSharedPerDriverModel) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    EXPECT_EQ(Qzpf::GetWaterMarkList(&data), list);
    EXPECT_EQ(list->PreDefined(), Qzpf::GetWaterMarkPreDef(&data));
    EXPECT_EQ(list->UserDefined(), Qzpf::GetWaterMarkUserDef(&data));
    // Another data manager of the same model gets the same lists.
    Qzpf::IOemUI* first = ui_;
    ui_ = nullptr;
    Qzpf::CDataMgr& again = Bind();
    EXPECT_EQ(Qzpf::GetWaterMarkList(&again), list);
    // A model of its own (another per-user key) gets lists of its own.
    const std::string site = "\r\n*RegSubKey: \"QZ Sample\\QZ Other 7700\"\r\n";
    ui_->Release();
    ui_ = nullptr;
    UseVariant(u"Other Model", site);
    Qzpf::CDataMgr& other = Bind();
    Qzpf::CWaterMarkList* otherList = Qzpf::GetWaterMarkList(&other);
    EXPECT_NE(otherList, list);
    EXPECT_NE(otherList->UserDefined()->KeyPath(), list->UserDefined()->KeyPath());
    // The lists keep no data manager: the first one gone, the others still select.
    first->Release();
    EXPECT_TRUE(Qzpf::GetWaterMarkList(&other)->Select(&other, u"Draft"));
}

// The predefined watermarks and the number of user watermarks of a model
// whose description differs from the sample's in these alone.
std::string ModelWatermarks(std::initializer_list<const char*> names, int users) {
    std::string text =
        "\r\n*Feature: WaterMarkDefaultList\r\n{\r\n    *InputType: PickOne\r\n"
        "    *DefaultOption: W0\r\n    *DataType: BYTE\r\n    *OEMDataType: TEMPORARY\r\n"
        "    *Featuretype: DOC_PROPERTY\r\n";
    int i = 0;
    for (const char* name : names) {
        text += "    *Option: W" + std::to_string(i) + "\r\n    {\r\n        *Name: \"" + name +
                "\"\r\n        *Type: Text\r\n        *Text: \"" + name +
                "\"\r\n        *Value: " + std::to_string(i) + "\r\n    }\r\n";
        ++i;
    }
    text +=
        "}\r\n*Feature: Watermark\r\n{\r\n    *OEMDataType: NODATA\r\n"
        "    *Option: None\r\n    {\r\n    }\r\n";
    for (int u = 1; u <= users; ++u)
        text += "    *Option: User" + std::to_string(u) + "\r\n    {\r\n    }\r\n";
    return text + "}\r\n";
}

// Two models whose descriptions share the per-user key (one "*RegSubKey:")
// and differ in their predefined watermarks and user limit: in one process
// each lists its own, the user's watermarks are the same for both, and a
// model whose description changed lists the changed one.
TEST_F(WaterMarkListsTest, ModelsSharingAPerUserKeyListTheirOwnWatermarks) {
    HANDLE a = InstallModel(u"Model A", "qzmodela", ModelWatermarks({"Alpha", "Beta"}, 2));
    HANDLE b = InstallModel(u"Model B", "qzmodelb", ModelWatermarks({"Gamma"}, 5));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ClosePrinter(printer_);
    printer_ = a;
    Qzpf::CDataMgr& dataA = Bind();
    Qzpf::IOemUI* first = ui_;
    ui_ = nullptr;
    printer_ = b;
    Qzpf::CDataMgr& dataB = Bind();
    ASSERT_EQ(Qzpf::GetUserRegistryPath(a), Qzpf::GetUserRegistryPath(b));

    const auto names = [](Qzpf::CDataMgr& data) {
        std::vector<std::u16string> listed;
        EXPECT_EQ(Qzpf::GetWaterMarkList(&data)->GetNames(listed), S_OK);
        return listed;
    };
    // Model B asks first: model A still lists its own.
    EXPECT_EQ(Qzpf::GetWaterMarkPreDef(&dataB)->GetNames(), std::vector<std::u16string>{u"Gamma"});
    EXPECT_EQ(Qzpf::GetWaterMarkPreDef(&dataA)->GetNames(),
              (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    EXPECT_EQ(Qzpf::GetWaterMarkList(&dataA)->GetUserLimit(), 2u);
    EXPECT_EQ(Qzpf::GetWaterMarkList(&dataB)->GetUserLimit(), 5u);
    EXPECT_EQ(Qzpf::GetWaterMarkUserDef(&dataA)->GetLimit(), 2u);
    EXPECT_EQ(Qzpf::GetWaterMarkList(&dataA)->GetLimit(), 4u);
    EXPECT_EQ(Qzpf::GetWaterMarkList(&dataB)->GetLimit(), 6u);
    // Each selects its own predefined watermarks only; a user watermark saved
    // through one is the user's, listed by both.
    EXPECT_FALSE(Qzpf::GetWaterMarkList(&dataB)->Select(&dataB, u"Alpha"));
    ASSERT_TRUE(Qzpf::GetWaterMarkList(&dataB)->Select(&dataB, u"Gamma"));
    std::u16string text;
    ASSERT_EQ(dataB.GetOptionW("wmText", text), S_OK);
    EXPECT_EQ(text, u"Gamma");
    ASSERT_EQ(Qzpf::GetWaterMarkUserDef(&dataA)->Save(&dataA, u"Mine"), S_OK);
    EXPECT_EQ(names(dataA), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Mine"}));
    EXPECT_EQ(names(dataB), (std::vector<std::u16string>{u"Gamma", u"Mine"}));

    // Model B's description changes (a driver update): read again, it lists
    // the new watermarks; model A's stay.
    ui_->Release();
    ui_ = nullptr;
    first->Release();
    ClosePrinter(b);
    b = InstallModel(u"Model B", "qzmodelb", ModelWatermarks({"Delta", "Epsilon"}, 5));
    ASSERT_NE(b, nullptr);
    printer_ = b;
    Qzpf::CDataMgr& changed = Bind();
    EXPECT_EQ(names(changed), (std::vector<std::u16string>{u"Delta", u"Epsilon", u"Mine"}));
    EXPECT_TRUE(Qzpf::GetWaterMarkList(&changed)->Select(&changed, u"Epsilon"));
    EXPECT_FALSE(Qzpf::GetWaterMarkList(&changed)->Select(&changed, u"Gamma"));
    ui_->Release();
    ui_ = nullptr;
    ClosePrinter(b);
    printer_ = a;
    Qzpf::CDataMgr& again = Bind();
    EXPECT_EQ(names(again), (std::vector<std::u16string>{u"Alpha", u"Beta", u"Mine"}));
    EXPECT_EQ(Qzpf::GetWaterMarkList(&again)->GetUserLimit(), 2u);
}

// The sample's "WaterMarkDefaultList": each predefined watermark as its
// keywords and GDI symbols fill the settings.
TEST_F(WaterMarkListsTest, PredefinedWatermarksFromKeywordsAndSymbols) {
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    ASSERT_EQ(list->PreDefined()->GetNames(),
              (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy"}));
    const struct {
        const char16_t* name;
        const char *type, *text, *color, *angle, *density, *position, *horizontal, *vertical,
            *repeat, *border;
        LONG height, weight;
        BYTE italic, underline, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
        const char16_t* face;
    } cases[] = {
        // Every keyword and symbol kind: "|" joins OR-ed (0|16, 2|32).
        {u"Confidential",
         "Text",
         "CONFIDENTIAL",
         "255",
         "45",
         "50",
         "Center",
         "0",
         "0",
         "Off",
         "Square",
         48,
         700,
         0,
         0,
         0,
         4,
         16,
         2,
         34,
         u"Arial"},
        // A number for a weight; "*Angle:", "*Position:" and "*Border:" left
        // out take their settings' defaults.
        {u"Draft", "Text", "DRAFT", "8421504", "0", "30", "Center", "0", "0", "On",          "Off",
         36,       650,    1,       0,         1,   0,    0,        0,   49,  u"Courier New"},
        {u"Copy", "TimeStamp", "Watermark", "255", "0", "60", "RightBottom",
         "-100",  "-50",       "Off",       "Off", 24,  400,  0,
         1,       0,           0,           0,     0,   0,    u"Times New Roman"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.name));
        // Selecting first resets every setting: nothing of the previous one stays.
        ASSERT_TRUE(list->Select(&data, u"Confidential"));
        ASSERT_TRUE(list->Select(&data, c.name));
        EXPECT_EQ(Text("wmName"), qz::ToUtf8(c.name));
        EXPECT_EQ(Option("wmType"), c.type);
        EXPECT_EQ(Text("wmText"), c.text);
        EXPECT_EQ(Option("wmColor"), c.color);
        EXPECT_EQ(Option("wmAngle"), c.angle);
        EXPECT_EQ(Option("wmDensity"), c.density);
        EXPECT_EQ(Option("wmPosition"), c.position);
        EXPECT_EQ(Option("wmHorizontal"), c.horizontal);
        EXPECT_EQ(Option("wmVertical"), c.vertical);
        EXPECT_EQ(Option("wmRepeatOnWholePage"), c.repeat);
        EXPECT_EQ(Option("wmBorder"), c.border);
        const LOGFONTW font = Font();
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfWeight, c.weight);
        EXPECT_EQ(font.lfItalic, c.italic);
        EXPECT_EQ(font.lfUnderline, c.underline);
        EXPECT_EQ(font.lfCharSet, c.charSet);
        EXPECT_EQ(font.lfOutPrecision, c.outPrecision);
        EXPECT_EQ(font.lfClipPrecision, c.clipPrecision);
        EXPECT_EQ(font.lfQuality, c.quality);
        EXPECT_EQ(font.lfPitchAndFamily, c.pitchAndFamily);
        EXPECT_EQ(std::u16string(font.lfFaceName), c.face);
    }
    // An unknown name changes nothing but the reset.
    EXPECT_FALSE(list->Select(&data, u"Nothing"));
    EXPECT_EQ(Text("wmName"), "");
    EXPECT_EQ(list->PreDefined()->Load(&data, u"Nothing"), E_FAIL);
}

TEST_F(WaterMarkListsTest, SymbolsNumbersAndFlags) {
    using P = Qzpf::CWaterMarkPreDef;
    const struct {
        const char* text;
        LONG symbol, flags;
    } cases[] = {
        {"FW_BOLD", 700, 700},
        {"650", 650, 650},
        {"fw_bold", 0, 0},   // exact case only
        {" FW_BOLD", 0, 0},  // a symbol is the whole text
        {"  -12abc", -12, -12},
        {"+7", 7, 7},
        {"", 0, 0},
        {"CLIP_DFA_OVERRIDE", 64, 64},
        {"CLIP_DFA_DISABLE", 64, 64},
        {"VARIABLE_PITCH|FF_SWISS", 0, 34},
        {"FIXED_PITCH||FF_ROMAN|", 0, 17},
        {"|", 0, 0},
        {"CLIP_MASK|CLIP_EMBEDDED", 0, 143},
        {"OEM_CHARSET", 255, 255},
        {"99999999999999999999", 2147483647, 2147483647},  // saturated, not undefined
        {"-99999999999999999999", -2147483647 - 1, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::ParseSymbol(c.text), c.symbol) << c.text;
        EXPECT_EQ(P::ParseFlags(c.text), c.flags) << c.text;
    }
}

// Hexadecimal font values as favourites and descriptions hold them: at most
// 92 bytes, digit pairs only, and the face name always ends.
TEST_F(WaterMarkListsTest, HexFontValuesAreBoundedAndTerminated) {
    const std::string full(184, 'a');
    const struct {
        std::string hex;
        bool ok;
        LONG height;
    } cases[] = {
        {"30000000", true, 48},  // shorter: the rest zero
        {"", true, 0},           {full, true, static_cast<LONG>(0xaaaaaaaa)},
        {full + "00", false, 0},  // 93 bytes
        {"300", false, 0},        // odd
        {"3g000000", false, 0},   // one digit of a pair foreign
        {"g3000000", false, 0},  {"zz000000", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.substr(0, 12));
        LOGFONTW font;
        std::memset(&font, 0x5A, sizeof font);
        EXPECT_EQ(Qzpf::DecodeHexLogFont(c.hex, font), c.ok);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfFaceName[LF_FACESIZE - 1], 0);  // also when refused: zeroed
    }
}

// A face name of 32 or more characters would run past lfFaceName: it is cut
// to 31 units and the terminator, a surrogate pair staying whole.
TEST_F(WaterMarkListsTest, FaceNamesAreBoundedAndTerminated) {
    const std::string site =
        "\r\n*Feature: WaterMarkDefaultList\r\n{\r\n    *InputType: PickOne\r\n"
        "    *DefaultOption: A\r\n    *DataType: BYTE\r\n    *OEMDataType: TEMPORARY\r\n"
        "    *Featuretype: DOC_PROPERTY\r\n"
        "    *Option: A\r\n    {\r\n        *Name: \"Long\"\r\n"
        "        *FontFaceName: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"\r\n"
        "        *FontPitchAndFamily: VARIABLE_PITCH|FF_SWISS\r\n        *Value: 0\r\n    }\r\n"
        "    *Option: B\r\n    {\r\n        *Name: \"Pair\"\r\n"
        "        *FontFaceName: \"123456789012345678901234567890\xF0\x9F\x98\x80\"\r\n"
        "        *Value: 1\r\n    }\r\n"
        "    *Option: C\r\n    {\r\n        *Name: \"Long\"\r\n        *Value: 2\r\n    }\r\n}\r\n";
    UseVariant(u"Face Printer", site,
               [&](const std::filesystem::path& package) { DropRedefinedFeatures(package, site); });
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkPreDef* predefined = Qzpf::GetWaterMarkPreDef(&data);
    // A repeated "*Name:" is listed once; the first option defines it.
    EXPECT_EQ(predefined->GetNames(),
              (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy", u"Long", u"Pair"}));
    LOGFONTW font;
    std::memset(&font, 0x5A, sizeof font);
    predefined->ReadLogFont(&data, "A", font);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(font.lfFaceName[31], 0);
    EXPECT_EQ(font.lfPitchAndFamily, 34);
    EXPECT_EQ(font.lfWeight, 0);  // no keyword, no default
    predefined->ReadLogFont(&data, "B", font);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"123456789012345678901234567890");
}

// Saving A, B and C, then deleting B: the registry as it stands after.
TEST_F(WaterMarkListsTest, SaveAndDeleteKeepTheOrderWithoutGaps) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkList* list = Qzpf::GetWaterMarkList(&data);
    Qzpf::CWaterMarkUserDef& user = *list->UserDefined();
    const std::u16string names[] = {u"A", u"B", u"C"};
    for (const std::u16string& name : names) {
        Set("wmAngle", name == u"B" ? "30" : "45");
        ASSERT_EQ(user.Save(&data, name), S_OK);
    }
    EXPECT_EQ(UserNames(user), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    ExpectWatermarkGolden(DumpUserKey(Base()), "saved_abc.reg",
                          "; The user watermarks A, B and C saved in that order (B at angle 30):\n"
                          "; one key each, named by the name's UTF-16 units in hexadecimal.\n");
    ASSERT_EQ(user.Delete(u"B"), S_OK);
    EXPECT_EQ(UserNames(user), (std::vector<std::u16string>{u"A", u"C"}));
    ExpectWatermarkGolden(DumpUserKey(Base()), "saved_abc_deleted_b.reg",
                          "; After deleting B: its key gone, C moved up to \"Order\" 1.\n");
    EXPECT_EQ(user.Delete(u"B"), E_FAIL);

    // Saving again keeps the place; the values change.
    Set("wmAngle", "90");
    ASSERT_EQ(user.Save(&data, u"A"), S_OK);
    EXPECT_EQ(UserNames(user), (std::vector<std::u16string>{u"A", u"C"}));
    Set("wmAngle", "0");
    ASSERT_TRUE(list->Select(&data, u"A"));
    EXPECT_EQ(Option("wmAngle"), "90");
    EXPECT_FALSE(user.IsModified(&data));
    Set("wmAngle", "10");
    EXPECT_TRUE(user.IsModified(&data));

    // "wmName" names the watermark saved or loaded.
    Set("wmAngle", "15");
    ASSERT_EQ(data.SetOptionW("wmName", u"C"), S_OK);
    ASSERT_EQ(user.SaveOrLoad(&data, false), S_OK);
    Set("wmAngle", "0");
    ASSERT_EQ(user.SaveOrLoad(&data, true), S_OK);
    EXPECT_EQ(Option("wmAngle"), "15");
    ASSERT_EQ(data.SetOptionW("wmName", u"Nobody"), S_OK);
    EXPECT_EQ(user.SaveOrLoad(&data, true), E_FAIL);
    EXPECT_EQ(user.SaveOrLoad(nullptr, true), E_FAIL);

    EXPECT_EQ(user.DeleteAll(), S_OK);
    EXPECT_FALSE(UserKeyExists(Base()));
    EXPECT_TRUE(UserNames(user).empty());
    EXPECT_EQ(user.DeleteAll(), S_OK);
}

TEST_F(WaterMarkListsTest, TheLimitRefusesANewWatermarkAndNamesAreHexKeys) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkUserDef& user = *Qzpf::GetWaterMarkUserDef(&data);
    ASSERT_EQ(user.GetLimit(), 8u);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(user.Save(&data, u"W" + qz::ToUtf16(std::to_string(i))), S_OK);
    EXPECT_EQ(user.Save(&data, u"W8"), E_FAIL);
    EXPECT_FALSE(UserKeyExists(Sub(u"W8")));
    EXPECT_EQ(user.Save(&data, u"W3"), S_OK);  // an existing one still saves
    EXPECT_EQ(user.Delete(u"W0"), S_OK);
    EXPECT_EQ(user.Save(&data, u"A1"), S_OK);
    EXPECT_TRUE(UserKeyExists(Base() + u"\\00410031"));
    // A name too long for a registry key name is refused, not lost silently.
    EXPECT_EQ(user.Delete(u"W1"), S_OK);
    EXPECT_EQ(user.Save(&data, std::u16string(64, u'x')), E_FAIL);
    EXPECT_EQ(user.GetCount(), 7u);
}

// A new watermark whose writer is killed at any point is in the list whole or
// not at all, and never takes a place a later New needs; two writers at once
// lose none.
TEST_F(WaterMarkListsTest, AKilledOrConcurrentSaveLeavesEachWatermarkWhole) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkUserDef& user = *Qzpf::GetWaterMarkUserDef(&data);
    ASSERT_EQ(user.Save(&data, u"Full"), S_OK);
    const std::string whole = DumpUserKey(Sub(u"Full"));
    // The number of values a whole watermark holds.
    const size_t values = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
    ASSERT_GT(values, 10u);
    ASSERT_EQ(user.Delete(u"Full"), S_OK);
    std::mt19937 rng(20261215);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::u16string name = u"K" + qz::ToUtf16(std::to_string(round));
        const int done = qztest::WritesBeforeKill(rng, 1, [&](int i) {
            return i == 0 ? user.Save(&data, name) == S_OK : (::pause(), false);
        });
        ASSERT_GE(done, 0);
        const std::vector<std::u16string> names = UserNames(user);
        const bool listed = std::find(names.begin(), names.end(), name) != names.end();
        EXPECT_EQ(listed, UserKeyExists(Sub(name)));
        if (done > 0) EXPECT_TRUE(listed);
        if (listed) {
            const std::string dump = DumpUserKey(Sub(name));
            EXPECT_EQ(static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n')), values)
                << dump;
            ASSERT_EQ(user.Delete(name), S_OK);
        }
        EXPECT_TRUE(UserNames(user).empty());
    }
    // Up to the limit, from two processes at once: all of them, numbered without gaps.
    ASSERT_TRUE(qztest::RunWritersAtOnce(2, 4, [&](int p, int i) {
        return user.Save(&data, qz::ToUtf16("P" + std::to_string(p) + std::to_string(i))) == S_OK;
    }));
    const std::vector<std::u16string> names = UserNames(user);
    EXPECT_EQ(names.size(), 8u);
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<BYTE> order;
        DWORD value = 99;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Sub(names[i]).c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        DWORD size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key, u"Order", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                   &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(qztest::TemporariesIn(root() / "registry" / "HKCU"), 0);
}

TEST_F(WaterMarkListsTest, ABitmapWatermarkTurnsTransparencyToBackgroundOnAPostScriptModel) {
    UseSite();
    Qzpf::CDataMgr& data = Bind(Core::PostScript);
    Set("PDLKind", "PS");
    Qzpf::CWaterMarkUserDef& user = *Qzpf::GetWaterMarkUserDef(&data);
    Set("wmType", "Bitmap");
    ASSERT_EQ(user.Save(&data, u"Logo"), S_OK);
    Set("wmType", "Text");
    Set("WatermarkOptions", "Transparency");
    ASSERT_EQ(user.Load(&data, u"Logo"), S_OK);
    EXPECT_EQ(Option("WatermarkOptions"), "Background");
    Set("WatermarkOptions", "Transparency");
    ASSERT_EQ(user.Load(&data, u"Logo"), S_OK);  // the kind did not change
    EXPECT_EQ(Option("WatermarkOptions"), "Transparency");
    // Another page description language keeps the option.
    Set("PDLKind", "PCL");
    Set("wmType", "Text");
    ASSERT_EQ(user.Load(&data, u"Logo"), S_OK);
    EXPECT_EQ(Option("WatermarkOptions"), "Transparency");
}

// The registry is the user's: damaged states are read within the list's
// bounds and repaired.
TEST_F(WaterMarkListsTest, DamagedRegistryStatesAreRepaired) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkUserDef& user = *Qzpf::GetWaterMarkUserDef(&data);
    const struct {
        const char* what;
        std::function<void()> write;
        std::vector<std::u16string> listed;
    } states[] = {
        {"order out of range",
         [&] {
             AddUserWatermark(u"A", 1000000);
             AddUserWatermark(u"B", 0);
         },
         {u"B", u"A"}},
        {"repeated order",
         [&] {
             AddUserWatermark(u"A", 0);
             AddUserWatermark(u"B", 0);
             AddUserWatermark(u"C", 1);
         },
         {u"A", u"C", u"B"}},
        {"missing order and a key that is no name",
         [&] {
             ASSERT_TRUE(MakeUserKey(Sub(u"A")));
             AddUserWatermark(u"B", 0);
             ASSERT_TRUE(MakeUserKey(Base() + u"\\0041004"));  // odd length
             ASSERT_TRUE(MakeUserKey(Base() + u"\\zz41"));
             ASSERT_TRUE(MakeUserKey(Base() + u"\\0041ZZZZ"));
         },
         {u"B", u"A"}},
        {"an order of another type",
         [&] {
             ASSERT_TRUE(SetUserText(Sub(u"A"), u"Order", u"1"));
             AddUserWatermark(u"B", 1);
         },
         {u"B", u"A"}},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        MakeUserKey(Base());
        SHDeleteKeyW(HKEY_CURRENT_USER, Base().c_str());
        s.write();
        EXPECT_EQ(UserNames(user), s.listed);
        // Repaired: "Order" 0 ... n-1 in list order, read back the same.
        for (size_t i = 0; i < s.listed.size(); ++i) {
            HKEY key = nullptr;
            DWORD order = 99, size = sizeof order, type = 0;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Sub(s.listed[i]).c_str(), 0, KEY_READ, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegQueryValueExW(key, u"Order", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&order), &size),
                      ERROR_SUCCESS);
            RegCloseKey(key);
            EXPECT_EQ(order, i);
        }
        EXPECT_EQ(UserNames(user), s.listed);
    }
}

// The lines of a dump without the key's "Order", sorted: what a watermark holds.
std::vector<std::string> HeldValues(const std::string& dump) {
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (line.find("Order") == std::string::npos) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A watermark an earlier build left torn (values missing, or of another kind or size) is
// listed, selected and then stored whole: as a save of the settings it shows stores it.
TEST_F(WaterMarkListsTest, ATornWatermarkIsRepairedWhenItIsSelected) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkList& list = *Qzpf::GetWaterMarkList(&data);
    Qzpf::CWaterMarkUserDef& user = *list.UserDefined();
    Set("wmType", "Text");
    ASSERT_EQ(data.SetOptionW("wmText", u"Secret"), S_OK);
    ASSERT_EQ(user.Save(&data, u"Whole"), S_OK);
    const std::string whole = DumpUserKey(Sub(u"Whole"));
    const auto dword = [](DWORD v) {
        return std::vector<BYTE>{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
    };
    const struct {
        const char* what;
        std::function<void()> tear;
    } states[] = {
        {"the values after the text missing",
         [&] {
             AddUserWatermark(u"Torn", 1);
             ASSERT_TRUE(SetUserText(Sub(u"Torn"), u"wmType", u"Text"));
             ASSERT_TRUE(SetUserText(Sub(u"Torn"), u"wmText", u"Cut"));
         }},
        {"the order alone", [&] { AddUserWatermark(u"Torn", 1); }},
        {"a colour of two bytes, a font of forty",
         [&] {
             AddUserWatermark(u"Torn", 1);
             ASSERT_TRUE(SetUserValue(Sub(u"Torn"), u"wmColor", REG_DWORD, {0x12, 0x34}));
             ASSERT_TRUE(
                 SetUserValue(Sub(u"Torn"), u"wmLogfont", REG_BINARY, std::vector<BYTE>(40, 0x41)));
         }},
        {"an angle of another kind, no order",
         [&] {
             ASSERT_TRUE(SetUserText(Sub(u"Torn"), u"wmAngle", u"45"));
             ASSERT_TRUE(SetUserValue(Sub(u"Torn"), u"wmDensity", REG_DWORD, dword(7)));
         }},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        SHDeleteKeyW(HKEY_CURRENT_USER, Sub(u"Torn").c_str());
        s.tear();
        const std::string torn = DumpUserKey(Sub(u"Torn"));
        EXPECT_EQ(UserNames(user), (std::vector<std::u16string>{u"Whole", u"Torn"}));
        ASSERT_TRUE(list.Select(&data, u"Torn"));
        const std::string repaired = DumpUserKey(Sub(u"Torn"));
        EXPECT_NE(repaired, torn);
        EXPECT_FALSE(user.IsModified(&data));
        // What it held whole stays.
        for (const std::string& line : HeldValues(torn))
            if (line.find("wmColor") == std::string::npos &&
                line.find("wmLogfont") == std::string::npos &&
                line.find("wmAngle") == std::string::npos)
                EXPECT_NE(repaired.find(line), std::string::npos) << line;
        ASSERT_EQ(user.Save(&data, u"Again"), S_OK);
        EXPECT_EQ(HeldValues(repaired), HeldValues(DumpUserKey(Sub(u"Again"))));
        EXPECT_EQ(HeldValues(repaired).size(), HeldValues(whole).size());
        ASSERT_EQ(user.Delete(u"Again"), S_OK);
        // Selecting it again changes nothing more.
        ASSERT_TRUE(list.Select(&data, u"Whole"));
        ASSERT_TRUE(list.Select(&data, u"Torn"));
        EXPECT_EQ(DumpUserKey(Sub(u"Torn")), repaired);
        EXPECT_EQ(DumpUserKey(Sub(u"Whole")), whole);
    }
}

// A "wmLogfont" of another length than 92 bytes is neither loaded nor read past; the font
// shown takes its place.
TEST_F(WaterMarkListsTest, AFontValueOfAnotherLengthIsNotUsed) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::CWaterMarkUserDef& user = *Qzpf::GetWaterMarkUserDef(&data);
    ASSERT_EQ(user.Save(&data, u"F"), S_OK);
    const LOGFONTW before = Font();
    for (size_t size : {0u, 4u, 91u, 93u, 400u}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(
            SetUserValue(Sub(u"F"), u"wmLogfont", REG_BINARY, std::vector<BYTE>(size, 0x41)));
        Set("wmAngle", "0");
        ASSERT_EQ(user.Load(&data, u"F"), S_OK);
        const LOGFONTW after = Font();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        std::vector<BYTE> stored(400);
        DWORD read = static_cast<DWORD>(stored.size()), type = 0;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Sub(u"F").c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExW(key, u"wmLogfont", nullptr, &type, stored.data(), &read),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        ASSERT_EQ(read, sizeof before);
        EXPECT_EQ(std::memcmp(stored.data(), &before, sizeof before), 0);
        EXPECT_FALSE(user.IsModified(&data));
    }
}

// The settings requests of escape 4608 list, select and store the driver's
// own definitions unless a host puts another store in.
TEST_F(WaterMarkListsTest, TheSettingsRequestsUseTheseDefinitions) {
    UseSite();
    Qzpf::CDataMgr& data = Bind();
    Qzpf::IDdmWatermarkStore* store = Qzpf::GetDdmWatermarkStore();
    EXPECT_EQ(store->PredefinedNames(&data),
              (std::vector<std::u16string>{u"Confidential", u"Draft", u"Copy"}));
    EXPECT_TRUE(store->SelectPredefined(&data, u"Draft"));
    EXPECT_EQ(Text("wmName"), "Draft");
    EXPECT_FALSE(store->SelectPredefined(&data, u"Mine"));
    Set("wmAngle", "33");
    EXPECT_FALSE(store->SaveCurrentUser(&data, u"Draft"));  // a predefined name
    EXPECT_TRUE(store->SaveCurrentUser(&data, u"Mine"));
    EXPECT_EQ(store->UserNames(&data), std::vector<std::u16string>{u"Mine"});
    Set("wmAngle", "0");
    EXPECT_TRUE(store->SelectUser(&data, u"Mine"));
    EXPECT_EQ(Option("wmAngle"), "33");
    EXPECT_EQ(Text("wmName"), "Mine");
    EXPECT_FALSE(store->SelectUser(&data, u"Draft"));
    store->DeleteUser(&data, u"Mine");
    EXPECT_TRUE(store->UserNames(&data).empty());
}

}  // namespace
}  // namespace qztest
