// The render settings bridge over the sample printer and over a table
// manager: values by function ID and by name, bounded copies that fail when
// a value does not fit, display names, the job's texts and marking data,
// the output-method rule, the job-header seam, the resource-string DLL name
// and the device-font table kept in printer data.
#include "render/settings/settings_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/storage/value_scrambling.h"
#include "framework/util/printer_data.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/testing/render_settings_fixture.h"
#include "render/testing/table_manager.h"

namespace {

using rendertest::TablePdev;

class Bridge : public rendertest::RenderSettingsTest {};

TEST_F(Bridge, ValuesByFunctionId) {
    Set("Duplex", "DuplexLongEdge");
    int32_t value = -1;
    EXPECT_EQ(GetItemIntById(&pdev_, 6, &value), 1);
    EXPECT_EQ(value, 2);
    const int32_t shortEdge = 3;
    EXPECT_EQ(SetItemIntById(&pdev_, 6, &shortEdge), 1);
    EXPECT_EQ(Get("Duplex"), "DuplexShortEdge");
    const int32_t bad = 4;
    EXPECT_EQ(SetItemIntById(&pdev_, 6, &bad), 0);
    Set("SecurePrintUserID", "alice");
    const WCHAR* text = nullptr;
    EXPECT_EQ(GetItemDataById(&pdev_, 17, &text), 1);
    EXPECT_EQ(qz::WView(text), u"alice");

    // Failures leave the output alone.
    value = -7;
    EXPECT_EQ(GetItemIntById(&pdev_, 4321, &value), 0);
    EXPECT_EQ(GetItemIntById(&pdev_, 70000, &value), 0);
    EXPECT_EQ(GetItemIntById(nullptr, 6, &value), 0);
    EXPECT_EQ(value, -7);
    COemPDEV empty;  // no manager
    EXPECT_EQ(GetItemIntById(&empty, 6, &value), 0);
    EXPECT_EQ(SetItemIntById(&empty, 6, &shortEdge), 0);
}

TEST_F(Bridge, ValuesByNameAreCopiedWholeOrNotAtAll) {
    Set("Duplex", "None");
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetSettingValueA(&pdev_, "Duplex", 5, buffer), 1);  // "None" and its NUL
    EXPECT_STREQ(buffer, "None");
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(GetSettingValueA(&pdev_, "Duplex", 4, buffer), 0);  // one byte short
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(GetSettingValueA(&pdev_, "NoSuchFeature", sizeof(buffer), buffer), 0);

    EXPECT_EQ(GetDescriptionValueA(&pdev_, "*RMDeviceMode:", sizeof(buffer), buffer), 1);
    EXPECT_STREQ(buffer, "PRINTER");
    EXPECT_EQ(GetDescriptionValueA(&pdev_, "*RMDeviceMode:", 7, buffer), 0);
    EXPECT_EQ(GetDescriptionValueA(&pdev_, "*NoSuchKeyword:", sizeof(buffer), buffer), 0);
    EXPECT_EQ(GetFeatureKeywordValueA(&pdev_, "AppZoomValue", "*MaxValue:", sizeof(buffer), buffer),
              1);
    EXPECT_STREQ(buffer, "400");
    EXPECT_EQ(GetFeatureKeywordValueA(&pdev_, "Duplex", "*MaxValue:", sizeof(buffer), buffer), 0);
}

TEST_F(Bridge, ConstraintMacroListsAndDisplayNames) {
    Set("InputBin", "Bypass");
    EXPECT_EQ(IsValueInKeywordList(&pdev_, "@CM_DuplexPaper", "PaperSize", "Letter"), 1);
    EXPECT_EQ(IsValueInKeywordList(&pdev_, "@CM_DuplexPaper", "PaperSize", "A3"), 0);
    EXPECT_EQ(IsValueInKeywordList(&pdev_, "@CM_NoSuchMacro", "PaperSize", "A4"), 0);

    WCHAR name[64] = {};
    EXPECT_EQ(GetFeatureDisplayNameW(&pdev_, "Duplex", 64, name), 1);
    EXPECT_EQ(qz::WView(name), u"2-Sided Printing");
    EXPECT_EQ(GetFeatureDisplayNameW(&pdev_, "Duplex", 16, name), 0);  // 16 characters + NUL
    EXPECT_EQ(name[0], 0);
    Set("Duplex", "None");
    EXPECT_EQ(GetCurrentOptionDisplayNameW(&pdev_, "Duplex", 64, name), 1);
    EXPECT_EQ(qz::WView(name), u"Off");
}

TEST(BridgeTable, FunctionIdsUpToTheLastSixteenBitNumber) {
    TablePdev pdev;
    auto& m = pdev.manager;
    m.ids[0xFFFF] = 5;
    m.textIds[0xFFFF] = u"last";
    int32_t value = 0;
    EXPECT_EQ(GetItemIntById(&pdev, 0xFFFF, &value), 1);
    EXPECT_EQ(value, 5);
    const WCHAR* text = nullptr;
    EXPECT_EQ(GetItemDataById(&pdev, 0xFFFF, &text), 1);
    EXPECT_EQ(qz::WView(text), u"last");
    const int32_t six = 6;
    EXPECT_EQ(SetItemIntById(&pdev, 0xFFFF, &six), 1);
    EXPECT_EQ(m.ids[0xFFFF], 6);
    // A number beyond 16 bits is not cut down to another ID.
    m.ids[0] = 9;
    EXPECT_EQ(GetItemIntById(&pdev, 0x10000, &value), 0);
    EXPECT_EQ(GetItemDataById(&pdev, 0x10000, &text), 0);
    EXPECT_EQ(SetItemIntById(&pdev, 0x10000, &six), 0);
    EXPECT_EQ(SetItemIntById(&pdev, -1, &six), 0);
    EXPECT_EQ(m.ids[0], 9);
}

TEST(BridgeTable, MnemonicsMaxLengthAndProtectedTexts) {
    TablePdev pdev;
    auto& m = pdev.manager;
    m.featureNames["Staple"] = u"&Staple (&S)";
    m.options["Staple"] = "On";
    m.optionNames[{"Staple", "On"}] = u"O&n";
    WCHAR name[32] = {};
    EXPECT_EQ(GetFeatureDisplayNameW(&pdev, "Staple", 32, name), 1);
    EXPECT_EQ(qz::WView(name), u"Staple ");
    EXPECT_EQ(GetCurrentOptionDisplayNameW(&pdev, "Staple", 32, name), 1);
    EXPECT_EQ(qz::WView(name), u"O&n");  // option names keep their marks

    m.optionValues[{"PJLInfo", "JOAU", "*MaxLength:"}] = {"16abc"};
    m.optionValues[{"PJLInfo", "DAID", "*MaxLength:"}] = {"abc"};
    int32_t length = -1;
    EXPECT_EQ(GetOptionMaxLength(&pdev, "PJLInfo", "JOAU", &length), 1);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(GetOptionMaxLength(&pdev, "PJLInfo", "DAID", &length), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetOptionMaxLength(&pdev, "PJLInfo", "ACID", &length), 0);

    char protectedText[64] = {};
    ProtectSettingTextA("secret", protectedText, sizeof(protectedText));
    EXPECT_EQ(std::string(protectedText), Qzpf::EncodeProtectedValue("secret"));
    ProtectSettingTextA("secret", protectedText, 4);
    EXPECT_EQ(protectedText[0], '\0');
}

TEST(BridgeTable, JobTextsAndMarkingData) {
    TablePdev pdev;
    char text[8] = {};
    EXPECT_EQ(GetJobTypeTextA(&pdev, sizeof(text), text), 0);  // no job
    uint32_t first = 77, second = 88;
    EXPECT_EQ(GetJobMarkingDataSizes(&pdev, &first, &second), 1);
    EXPECT_EQ(first, 77u);

    pdev.SetJob(std::make_unique<COemJob>());
    RENDER_JOB_RECORD& record = pdev.GetJob()->record;
    record.info.SetString(kJobEntryJobType, "Fax");
    EXPECT_EQ(GetJobTypeTextA(&pdev, sizeof(text), text), 1);
    EXPECT_STREQ(text, "Fax");
    EXPECT_EQ(GetJobTypeTextA(&pdev, 3, text), 0);

    // No marking data: sizes untouched, and without buffers nothing is written.
    EXPECT_EQ(GetJobMarkingDataSizes(&pdev, &first, &second), 1);
    EXPECT_EQ(first, 77u);
    EXPECT_EQ(second, 88u);
    int32_t values[2] = {5, 6};
    MARKING_DATA_RECORD out;
    EXPECT_EQ(GetJobMarkingData(&pdev, &out, values), 1);
    EXPECT_EQ(values[0], 5);

    record.marking[0] = {1, 2, 3};
    record.marking[1] = {9, 9, 9, 9, 9};
    record.markingValues[0] = 11;
    record.markingValues[1] = 12;
    EXPECT_EQ(GetJobMarkingDataSizes(&pdev, &first, &second), 1);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(second, 5u);
    BYTE a[3] = {}, b[4] = {};
    out = MARKING_DATA_RECORD{3, a, 4, b};  // the second buffer is one byte short
    EXPECT_EQ(GetJobMarkingData(&pdev, &out, values), 1);
    EXPECT_EQ(a[2], 3);
    EXPECT_EQ(b[0], 0);  // not copied into too small a buffer
    EXPECT_EQ(out.secondSize, 4u);
    EXPECT_EQ(values[0], 11);
    EXPECT_EQ(values[1], 12);
}

TEST(BridgeTable, OutputMethodRule) {
    TablePdev pdev;
    auto& o = pdev.manager.options;
    RENDER_JOB_RECORD record;
    o["OutputMethod"] = "MailBin1";
    EXPECT_EQ(ApplyJobOutputMethod(&pdev.manager, &record), 0);  // no "PDLKind"
    EXPECT_EQ(o.count("OffsetStacking"), 0u);
    o["PDLKind"] = "PS";
    EXPECT_EQ(ApplyJobOutputMethod(&pdev.manager, &record), 0);
    EXPECT_EQ(o.count("OffsetStacking"), 0u);
    o["PDLKind"] = "PCL";
    EXPECT_EQ(ApplyJobOutputMethod(&pdev.manager, &record), 0);  // the job asks for no method
    EXPECT_EQ(o["OffsetStacking"], "None");
    o["OffsetStacking"] = "On";
    o["OutputMethod"] = "Standard";
    ApplyJobOutputMethod(&pdev.manager, &record);
    EXPECT_EQ(o["OffsetStacking"], "On");
}

// A header writer that records what the bridge asks of it.
class RecordingHeader : public JobHeaderSource {
  public:
    void FillFromSettings(Qzpf::CDeviceModelMgr*, HANDLE, RENDER_JOB_RECORD* record) override {
        ++fills;
        record->info.SetString(kJobEntryJobType, "Normal");
    }
    bool AppendSpecialPagesTicket(Qzpf::CDeviceModelMgr* manager, std::string& text, const BYTE*,
                                  DWORD size) override {
        // The ticket reads the description of the bridge's own manager.
        if (!manager) return false;
        text += "<ticket " + std::to_string(size) + ">";
        return true;
    }
    bool Append(Qzpf::CDeviceModelMgr*, RENDER_JOB_RECORD* record, const PjlPageInfo* page,
                bool header, std::string& text) override {
        if (!ok) return false;
        if (empty) return true;
        text += header ? "@PJL JOB " : "@PJL EOJ ";
        text += record->info.GetString(kJobEntryJobType);
        if (page) text += " " + std::to_string(page->bookletFold);
        return true;
    }
    int fills = 0;
    bool ok = true;
    bool empty = false;
};

class HeaderSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        SetJobHeaderSource(&writer_);
        pdev_.manager.options["PDLKind"] = "PS";
    }
    void TearDown() override { SetJobHeaderSource(nullptr); }
    std::string Text(int header, const PjlPageInfo* page = nullptr) {
        char* text = nullptr;
        uint32_t length = 0;
        if (!GetJobHeaderText(&pdev_, &text, &length, header, page)) return "<0>";
        std::string out(text, length);
        delete[] text;
        return out;
    }
    RecordingHeader writer_;
    TablePdev pdev_;
};

TEST_F(HeaderSeam, BuildsTheTextOfTheCurrentJob) {
    EXPECT_EQ(Text(1), "<0>");  // no job
    pdev_.SetJob(std::make_unique<COemJob>());
    const PjlPageInfo page{2, 0};
    EXPECT_EQ(Text(1, &page), "@PJL JOB Normal 2");
    EXPECT_EQ(writer_.fills, 1);
    EXPECT_EQ(Text(0), "@PJL EOJ Normal");
    // A record the configuration plug-in sent is not refilled.
    pdev_.GetJob()->record.receivedFromConfig = true;
    pdev_.GetJob()->record.info.SetString(kJobEntryJobType, "Fax");
    EXPECT_EQ(Text(1), "@PJL JOB Fax");
    EXPECT_EQ(writer_.fills, 2);
    writer_.empty = true;
    EXPECT_EQ(Text(1), "<0>");  // an empty header is no header
    writer_.empty = false;
    writer_.ok = false;
    EXPECT_EQ(Text(1), "<0>");
    // Without a writer of its own the bridge runs the job header builder.
    SetJobHeaderSource(nullptr);
    writer_.ok = true;
    EXPECT_EQ(Text(1).rfind("\x1B%-12345X", 0), 0u);
    EXPECT_NE(Text(0).find("@PJL EOJ"), std::string::npos);
}

// ---- resource DLL name and registry path on the sample printer ------------------------

TEST_F(Bridge, ResourceDllNameFromTheDescriptionIsKept) {
    WCHAR name[kResourceDllNameChars] = {};
    ASSERT_EQ(GetResourceStringDllName(&pdev_, name), 1);
    EXPECT_EQ(qz::WView(name), u"qzsample_res.dll");
    std::u16string stored;
    ASSERT_TRUE(Qzpf::GetPrinterDataString(printer_, u"", u"ResourseStringdll", stored));
    EXPECT_EQ(stored, u"qzsample_res.dll");
    // Later calls take the stored name without the description.
    ASSERT_TRUE(Qzpf::SetPrinterDataString(printer_, u"", u"ResourseStringdll", u"other.dll"));
    pdev_.description = nullptr;
    ASSERT_EQ(GetResourceStringDllName(&pdev_, name), 1);
    EXPECT_EQ(qz::WView(name), u"other.dll");
    ASSERT_TRUE(
        Qzpf::SetPrinterDataString(printer_, u"", u"ResourseStringdll", std::u16string(300, u'a')));
    EXPECT_EQ(GetResourceStringDllName(&pdev_, name), 0);  // too long: not cut
    ASSERT_TRUE(Qzpf::DeletePrinterDataValue(printer_, u"", u"ResourseStringdll"));
    EXPECT_EQ(GetResourceStringDllName(&pdev_, name), 0);  // no description either
}

TEST_F(Bridge, ResourceDllNameTakesTheLastOfAList) {
    // A package whose default string DLL is a list of two names.
    const std::filesystem::path package = root() / "listed";
    std::filesystem::copy(qztest::sourceDir() / "samples" / "qzsample", package,
                          std::filesystem::copy_options::recursive);
    std::ifstream in(package / "qzsample_common.dqdi", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string from = "*Name: \"qzsample_res.dll\"";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "*Name: \"qzsample_old.dll,qzsample_res.dll\"");
    std::ofstream(package / "qzsample_common.dqdi", std::ios::binary) << text;
    qz::InstallDriverPackage(package, u"Listed");
    HANDLE listed = Open(u"Listed", PRINTER_ALL_ACCESS);
    ASSERT_NE(listed, nullptr);
    rendertest::SessionPdev pdev;
    pdev.printer = listed;
    pdev.description = cache_->GetDescription(listed);
    ASSERT_NE(pdev.description, nullptr);
    WCHAR name[kResourceDllNameChars] = {};
    ASSERT_EQ(GetResourceStringDllName(&pdev, name), 1);
    EXPECT_EQ(qz::WView(name), u"qzsample_res.dll");
    std::u16string stored;
    ASSERT_TRUE(Qzpf::GetPrinterDataString(listed, u"", u"ResourseStringdll", stored));
    EXPECT_EQ(stored, u"qzsample_res.dll");
}

TEST_F(Bridge, DriverRegistryKeyPath) {
    WCHAR path[128] = {};
    ASSERT_EQ(GetDriverRegistryKeyPath(printer_, 128, path), 1);
    EXPECT_EQ(qz::WView(path), u"Software\\QZ Sample\\QZ Sample 5500\\");
    EXPECT_EQ(GetDriverRegistryKeyPath(printer_, 10, path), 0);
    EXPECT_EQ(path[0], 0);
}

// ---- device fonts ------------------------------------------------------------------

TEST_F(Bridge, DeviceFontTableIsBuiltOnceAndKept) {
    DEVICE_FONT_RECORD* table = nullptr;
    EXPECT_EQ(ReadDeviceFontTable(&pdev_, &table), 0);
    ASSERT_EQ(GetDeviceFontTable(&pdev_, &table), 1);
    EXPECT_EQ(qz::WView(table[0].displayName), u"QZ Courier");
    EXPECT_EQ(qz::WView(table[0].familyName), u"Courier");
    EXPECT_EQ(qz::WView(table[0].metricsName), u"QZCOUR.KFM");
    EXPECT_EQ(qz::WView(table[1].displayName), u"QZ Gothic");
    // A metrics file name too long for the record's field is left out.
    EXPECT_EQ(qz::WView(table[1].metricsName), u"");
    EXPECT_EQ(table[2].displayName[0] | table[2].familyName[0] | table[2].metricsName[0], 0);
    EXPECT_EQ(FindDeviceFontByMetricsName(table, "QZCOUR.KFM"), &table[0]);
    EXPECT_EQ(FindDeviceFontByMetricsName(table, "qzcour.kfm"), nullptr);  // case counts
    delete[] table;

    DWORD size = 0;
    std::unique_ptr<BYTE[]> stored(Qzpf::GetDriverDataAlloc(printer_, u"DeviceFontTable", &size));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(size, 3u * 192);

    // The stored table is returned as it is, whatever the description says.
    DEVICE_FONT_RECORD mine[2] = {};
    std::memcpy(mine[0].metricsName, u"MINE", 10);
    ASSERT_TRUE(Qzpf::SetDriverDataBinary(printer_, u"DeviceFontTable",
                                          reinterpret_cast<BYTE*>(mine), sizeof(mine)));
    ASSERT_EQ(GetDeviceFontTable(&pdev_, &table), 1);
    EXPECT_EQ(qz::WView(table[0].metricsName), u"MINE");
    delete[] table;

    // A stored value that is not whole records ending with the empty one is
    // not read as a table (a search would run past its end): it is rebuilt.
    for (size_t bytes : {size_t{100}, sizeof(mine[0])}) {
        std::memcpy(mine[1].metricsName, u"X", 4);
        ASSERT_TRUE(Qzpf::SetDriverDataBinary(printer_, u"DeviceFontTable",
                                              reinterpret_cast<BYTE*>(mine),
                                              static_cast<DWORD>(bytes)));
        EXPECT_EQ(ReadDeviceFontTable(&pdev_, &table), 0) << bytes;
        ASSERT_EQ(GetDeviceFontTable(&pdev_, &table), 1);
        EXPECT_EQ(qz::WView(table[0].metricsName), u"QZCOUR.KFM");
        delete[] table;
    }
}

TEST(BridgeTable, DeviceFontFieldsAndSearch) {
    TablePdev pdev;
    auto& m = pdev.manager;
    m.AddFont("F1", u"Font One", std::string(32, 'f'), "F1KFM");
    m.AddFont("F2", u"Font Two", "Family Two", "");
    m.AddFont("F3", u"Font Three", "Family Three", "F3KFM");
    DEVICE_FONT_RECORD* table = nullptr;
    ASSERT_EQ(GetDeviceFontTable(&pdev, &table), 1);
    EXPECT_EQ(table[0].familyName[0], 0);  // 32 characters do not fit a field
    EXPECT_EQ(qz::WView(table[1].familyName), u"Family Two");
    EXPECT_EQ(FindDeviceFontByMetricsName(table, "F1KFM"), &table[0]);
    // The search stops at the first record without a metrics name.
    EXPECT_EQ(FindDeviceFontByMetricsName(table, "F3KFM"), nullptr);
    EXPECT_EQ(FindDeviceFontByMetricsName(table, nullptr), nullptr);
    EXPECT_EQ(FindDeviceFontByMetricsName(nullptr, "F1KFM"), nullptr);
    delete[] table;

    m.fontAttributes.erase({"F2", "*KFMName:"});
    EXPECT_EQ(GetDeviceFontTable(&pdev, &table), 0);  // one attribute missing
    m.deviceFonts.clear();
    EXPECT_EQ(GetDeviceFontTable(&pdev, &table), 0);
}

}  // namespace

// ---- the XML job ticket of special pages in the job header -----------------------

TEST_F(Bridge, SpecialPagesTicketGoesBeforeTheHeader) {
    pdev_.SetJob(std::make_unique<COemJob>());
    const auto headerText = [&] {
        char* text = nullptr;
        uint32_t length = 0;
        if (!GetJobHeaderText(&pdev_, &text, &length, 1, nullptr)) return std::string("<0>");
        std::string out(text, length);
        FreeHeaderText(text);
        return out;
    };
    // The sample's default summary lists nothing: the header alone.
    EXPECT_EQ(headerText().rfind("\x1B%-12345X", 0), 0u);
    // A front cover printed outside on A4 in the summary of the session's
    // manager: the ticket, with the sample's ticket values, then the header.
    const std::vector<BYTE> summary = {1, 0, 0, 0, 1, 14, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(manager_->SetFeatureValue("SpecialPagesSummary", summary.data(),
                                        static_cast<DWORD>(summary.size())),
              S_OK);
    const std::string text = headerText();
    const size_t header = text.find("\x1B%-12345X");
    ASSERT_NE(header, std::string::npos);
    const std::string ticket = text.substr(0, header);
    EXPECT_EQ(ticket.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<qjtf", 0), 0u) << ticket;
    EXPECT_NE(ticket.find("\r\n\t\t<cover-front syntax=\"collection\">"), std::string::npos);
    EXPECT_NE(ticket.find("<cover-type syntax=\"keyword\">print-front</cover-type>"),
              std::string::npos);
    EXPECT_NE(ticket.find("21000"), std::string::npos);
    EXPECT_NE(ticket.find("29700"), std::string::npos);
    EXPECT_EQ(ticket.substr(ticket.size() - 9), "\r\n</qjtf>");
    // Switched off (any spelling but "ON"), the same summary adds nothing.
    Set("pfsst_QJTF_SpecialPages", "OFF");
    EXPECT_EQ(headerText().rfind("\x1B%-12345X", 0), 0u);
}
