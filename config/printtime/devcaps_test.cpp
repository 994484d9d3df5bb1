// DeviceCapabilities as the cores ask the plug-in object: first for the
// count without a buffer, then for the records into a buffer of that many
// records (with guard bytes after it).
#include "config/printtime/devcaps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config/core/oem_ui.h"
#include "config/testing/config_fixture.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/printer_data.h"
#include "platform/com/oem_ui_host.h"
#include "platform/registry/registry.h"

namespace qztest {
namespace {

constexpr BYTE kGuard = 0xA7;

struct Answer {
    HRESULT hr;
    DWORD result;
    std::vector<BYTE> records;
    bool guardsIntact;
};

// What the capability answers read besides the sample's own settings: the
// device's duplex unit and finisher, and the trays of the ".cfg" file's
// DEVMODE emulation switched on.
constexpr char kDeviceSite[] =
    "\r\n*Feature: DuplexOption\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: True\r\n"
    "    *OEMDataType: TEMPORARY\r\n    *Option: False\r\n    {\r\n    }\r\n"
    "    *Option: True\r\n    {\r\n    }\r\n}\r\n"
    "*Feature: Finisher\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: None\r\n"
    "    *OEMDataType: TEMPORARY\r\n    *Option: None\r\n    {\r\n    }\r\n"
    "    *Option: BFinisher\r\n    {\r\n    }\r\n}\r\n"
    "*Feature: DevmodeEmulation\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: On\r\n"
    "    *OEMDataType: TEMPORARY\r\n    *Option: Off\r\n    {\r\n    }\r\n"
    "    *Option: On\r\n    {\r\n    }\r\n}\r\n";

constexpr char16_t kDevicePrinter[] = u"QZ Device Printer";

class DevCapsTest : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        ClosePrinter(printer_);
        printer_ = InstallVariant(kDevicePrinter, kDeviceSite, {});
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        if (ui_) ui_->Release();
        ui_ = nullptr;
        ConfigTest::TearDown();
    }

    Qzpf::IOemUI& UI(Core core) {
        if (ui_) ui_->Release();
        ui_ = new Qzpf::IOemUI();
        EXPECT_EQ(ui_->PublishDriverInterface(Helper(core)), S_OK);
        qz::OemUIPlugIn host(Layout(core));
        document_ = coreDevmode_;
        OEMDMPARAM param = host.Param(printer_, nullptr, nullptr);
        EXPECT_EQ(ui_->DevMode(OEMDM_SIZE, &param), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(document_.data());
        dm->dmDriverExtra = static_cast<WORD>(dm->dmDriverExtra + param.cbBufSize);
        document_.resize(document_.size() + param.cbBufSize, 0);
        param = host.Param(printer_, &document_, &document_);
        EXPECT_EQ(ui_->DevMode(OEMDM_DEFAULT, &param), S_OK);
        // The model over that document, as a sheet or a DC binds it: the
        // default call does not make one when the printer's default block is
        // stored already (the printer's addition stored it).
        const size_t privateAt = host.PrivateOffset(document_);
        EXPECT_EQ(ui_->AttachPrinter(printer_, reinterpret_cast<DEVMODEW*>(document_.data()),
                                     {document_.data() + privateAt, document_.size() - privateAt}),
                  S_OK);
        core_ = core;
        return *ui_;
    }

    DEVMODEW* Document() { return reinterpret_cast<DEVMODEW*>(document_.data()); }
    LPVOID PrivatePart() {
        qz::OemUIPlugIn host(Layout(core_));
        return document_.data() + host.PrivateOffset(document_);
    }

    // The count question, then the records into a buffer of exactly that many.
    Answer Ask(WORD index) {
        Answer a{E_FAIL, 0, {}, true};
        DWORD count = 0;
        a.hr = ui_->DeviceCapabilities(nullptr, printer_, nullptr, index, nullptr, Document(),
                                       PrivatePart(), 0, &count);
        if (FAILED(a.hr) || a.hr == E_NOTIMPL) return a;
        // DC_NUP writes one 32-bit value; the others a record per item.
        const DWORD bytes = index == Qzpf::DC_NUP ? 4 : Qzpf::CapabilityRecordSize(index) * count;
        std::vector<BYTE> buffer(bytes + 16, kGuard);
        a.hr = ui_->DeviceCapabilities(nullptr, printer_, nullptr, index, buffer.data(), Document(),
                                       PrivatePart(), 0, &a.result);
        a.records.assign(buffer.begin(), buffer.begin() + bytes);
        a.guardsIntact =
            std::all_of(buffer.begin() + bytes, buffer.end(), [](BYTE b) { return b == kGuard; });
        return a;
    }

    std::u16string UserEntry(const char* name) {
        std::u16string path;
        EXPECT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, path));
        return path + u"\\DriverSettings\\Capabilities\\" + qz::ToUtf16(name);
    }

    // The model's "PaperDimension" of a paper size, in tenths of a millimetre.
    std::pair<LONG, LONG> Dimension(const char* option) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        LONG v[2] = {0, 0};
        if (SUCCEEDED(ui_->Manager().GetOptionAttribute("PaperSize", option, "PaperDimension",
                                                        &type, &data, &size)) &&
            data && size == sizeof v)
            std::memcpy(v, data, sizeof v);
        return {v[0] / 100, v[1] / 100};
    }
    // The largest (or smallest) width and height of the description's sizes, packed.
    DWORD Extent(bool largest) {
        std::vector<std::string> options;
        ui_->Manager().GetOptionNames("PaperSize", options, 1);
        WORD w = largest ? 0 : 65535, h = largest ? 0 : 65535;
        for (const std::string& option : options) {
            const auto [width, height] = Dimension(option.c_str());
            w = largest ? std::max<WORD>(w, width) : std::min<WORD>(w, width);
            h = largest ? std::max<WORD>(h, height) : std::min<WORD>(h, height);
        }
        return DWORD{h} << 16 | w;
    }

    Qzpf::IOemUI* ui_ = nullptr;
    std::vector<BYTE> document_;
    Core core_ = Core::Unidrv;
};

std::vector<WORD> Words(const std::vector<BYTE>& bytes) {
    std::vector<WORD> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}
std::vector<LONG> Longs(const std::vector<BYTE>& bytes) {
    std::vector<LONG> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}
std::u16string Name(const std::vector<BYTE>& bytes, size_t units, size_t at) {
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + at * units * 2));
}

TEST_F(DevCapsTest, EachIndexIsAnsweredFromTheSettingsWithinTheCallersBuffer) {
    using W = std::vector<WORD>;
    using L = std::vector<LONG>;
    for (Core core : {Core::Unidrv, Core::PostScript}) {
        SCOPED_TRACE(core == Core::Unidrv ? "Unidrv" : "PostScript");
        UI(core);
        const bool ps = core == Core::PostScript;
        Ask(Qzpf::DC_DUPLEX);  // binds the document to the model
        struct Case {
            WORD index;
            HRESULT hr;
            DWORD result;
        };
        const Case cases[] = {
            {Qzpf::DC_DUPLEX, S_OK, 1},
            {Qzpf::DC_COLLATE, S_OK, 1},
            {Qzpf::DC_STAPLE, S_OK, 0},
            {Qzpf::DC_TRUETYPE, ps ? E_NOTIMPL : S_OK, 7},
            {Qzpf::DC_ORIENTATION, ps ? E_NOTIMPL : S_OK, 90},
            {Qzpf::DC_COLORDEVICE, ps ? E_NOTIMPL : S_OK, 1},
            {Qzpf::DC_NUP, ps ? E_NOTIMPL : Qzpf::kTakePlugInOutput, 1},
            {Qzpf::DC_MAXEXTENT, ps ? E_NOTIMPL : S_OK, Extent(true)},
            {Qzpf::DC_MINEXTENT, ps ? E_NOTIMPL : S_OK, Extent(false)},
            {Qzpf::DC_BINS, ps ? E_NOTIMPL : Qzpf::kTakePlugInOutput, 0},
            {Qzpf::DC_MEDIATYPES, E_NOTIMPL, 0},
        };
        for (const Case& c : cases) {
            const Answer a = Ask(c.index);
            EXPECT_EQ(a.hr, c.hr) << c.index;
            if (c.hr == E_NOTIMPL) continue;
            if (c.index != Qzpf::DC_BINS) EXPECT_EQ(a.result, c.result) << c.index;
            EXPECT_TRUE(a.guardsIntact) << c.index;
        }
        if (!ps) {
            const Answer nup = Ask(Qzpf::DC_NUP);
            EXPECT_EQ(Longs(nup.records), L{1});
            const Answer resolutions = Ask(Qzpf::DC_ENUMRESOLUTIONS);
            EXPECT_EQ(Longs(resolutions.records), (L{600, 600, 1200, 1200}));
            // The tray selected by the form first, then the options' trays, then
            // those trays under the numbers the ".cfg" file's emulation gives.
            const Answer bins = Ask(Qzpf::DC_BINS);
            EXPECT_EQ(Words(bins.records), (W{15, 7, 257, 258, 4, 5, 6, 11, 10, 20}));
            const Answer names = Ask(Qzpf::DC_BINNAMES);
            ASSERT_EQ(names.result, 10u);
            EXPECT_EQ(Name(names.records, 24, 2), u"Tray 1");
        }
        const Answer papers = Ask(Qzpf::DC_PAPERS);
        EXPECT_EQ(papers.hr, Qzpf::kTakePlugInOutput);
        ASSERT_GE(papers.result, 6u);
        EXPECT_EQ(Words(papers.records)[0], 9);  // A4
        const Answer sizes = Ask(Qzpf::DC_PAPERSIZE);
        EXPECT_EQ(sizes.result, papers.result);
        // The model's A4, in tenths of a millimetre.
        const auto [width, height] = Dimension("A4");
        EXPECT_EQ(Longs(sizes.records)[0], width);
        EXPECT_EQ(Longs(sizes.records)[1], height);
        if (ps) {  // the PPD's A4, in points
            EXPECT_NEAR(width, 2100, 1);
            EXPECT_NEAR(height, 2970, 1);
        }
        const Answer paperNames = Ask(Qzpf::DC_PAPERNAMES);
        EXPECT_EQ(paperNames.result, papers.result);
        EXPECT_EQ(Name(paperNames.records, 64, 0), u"A4");
        EXPECT_TRUE(papers.guardsIntact && sizes.guardsIntact && paperNames.guardsIntact);
    }
}

// Trays chosen by the application: no tray "selected by the form" heads the
// tray lists, and the names follow the numbers.
TEST_F(DevCapsTest, TraysTheApplicationChoosesHaveNoFormSourceEntry) {
    UI(Core::Unidrv);
    Ask(Qzpf::DC_DUPLEX);  // binds the document to the model
    ASSERT_EQ(ui_->Manager().SetOption("PaperTraySelectionMethod", "Application"), S_OK);
    const Answer bins = Ask(Qzpf::DC_BINS);
    EXPECT_EQ(Words(bins.records), (std::vector<WORD>{7, 257, 258, 4, 5, 6, 11, 10, 20}));
    const Answer names = Ask(Qzpf::DC_BINNAMES);
    ASSERT_EQ(names.result, 9u);
    EXPECT_EQ(Name(names.records, 24, 1), u"Tray 1");
    EXPECT_TRUE(bins.guardsIntact && names.guardsIntact);
}

SYSTEMTIME At(WORD hour, WORD minute, WORD second) {
    return SYSTEMTIME{2026, 3, 0, 2, hour, minute, second, 0};
}

// Short-term entries answer the same question about the same DEVMODE within
// 10 seconds of one UTC hour; a changed stored "Data" shows which answered.
TEST_F(DevCapsTest, AShortTermAnswerIsUsedWhileFreshAndForItsOwnDevmode) {
    struct Case {
        SYSTEMTIME written, asked;
        bool otherDevmode;
        bool fromCache;
    };
    const Case cases[] = {
        {At(12, 0, 5), At(12, 0, 15), false, true},
        {At(12, 0, 5), At(12, 0, 16), false, false},   // 11 seconds
        {At(12, 59, 58), At(13, 0, 3), false, false},  // another hour
        {At(12, 0, 20), At(12, 0, 10), false, false},  // the clock set back
        {At(12, 0, 5), At(12, 0, 6), true, false},     // another DEVMODE
    };
    for (const Case& c : cases) {
        UI(Core::Unidrv);
        std::u16string userPath;
        ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, userPath));
        ASSERT_TRUE(Qzpf::EnsurePrinterUserKey(userPath, printer_));
        Qzpf::CCurrentUserRegAccess(userPath + u"\\DriverSettings\\Capabilities")
            .DeleteSubKey(u"DC_ENUMRESOLUTIONS");
        setClock(c.written);
        // Resolutions are computed for every question the model answers (the
        // paper, bin and single-value answers of a local printer go to the
        // user's long-term copy instead).
        const Answer computed = Ask(Qzpf::DC_ENUMRESOLUTIONS);
        ASSERT_EQ(computed.result, 2u);
        std::vector<BYTE> poisoned = computed.records;
        poisoned[0] = 0x77;
        poisoned[1] = 0x77;
        ASSERT_TRUE(
            Qzpf::CCurrentUserRegAccess(UserEntry("DC_ENUMRESOLUTIONS"))
                .WriteBinary(u"Data", poisoned.data(), static_cast<DWORD>(poisoned.size())));
        setClock(c.asked);
        if (c.otherDevmode) Document()->dmCopies = 3;
        const Answer again = Ask(Qzpf::DC_ENUMRESOLUTIONS);
        EXPECT_EQ(again.records, c.fromCache ? poisoned : computed.records)
            << c.written.wMinute << ":" << c.written.wSecond << " " << c.asked.wMinute << ":"
            << c.asked.wSecond;
        EXPECT_TRUE(again.guardsIntact);
    }
}

// A stored entry whose "Data" does not hold exactly the count of records its
// "Result" gives is not copied into the caller's buffer.
TEST_F(DevCapsTest, AStoredAnswerLargerThanItsCountIsNotUsed) {
    UI(Core::Unidrv);
    std::u16string userPath;
    ASSERT_TRUE(Qzpf::GetPrinterUserRegistryPath(printer_, userPath));
    ASSERT_TRUE(Qzpf::EnsurePrinterUserKey(userPath, printer_));
    setClock(At(9, 0, 0));
    const Answer computed = Ask(Qzpf::DC_ENUMRESOLUTIONS);
    for (size_t extra : {size_t{8}, size_t{1}, size_t{4096}}) {
        std::vector<BYTE> larger(computed.records.size() + extra, 0x41);
        ASSERT_TRUE(Qzpf::CCurrentUserRegAccess(UserEntry("DC_ENUMRESOLUTIONS"))
                        .WriteBinary(u"Data", larger.data(), static_cast<DWORD>(larger.size())));
        const Answer again = Ask(Qzpf::DC_ENUMRESOLUTIONS);
        EXPECT_TRUE(again.guardsIntact) << extra;
        EXPECT_EQ(again.records, computed.records) << extra;
    }
}

// A printer's initialisation stores the answers ahead of time in its data;
// a refresh of changed answers recomputes what the flags mark and clears them.
TEST_F(DevCapsTest, TheRefreshStoresLongTermAnswersAndClearsTheChangeFlags) {
    FORM_INFO_1W form{
        FORM_USER, const_cast<LPWSTR>(u"Card"), {100000, 150000}, {0, 0, 100000, 150000}};
    setClock(At(8, 0, 0));
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    setClock(At(8, 30, 0));
    {
        qz::OemUIPlugIn host(Layout(Core::Unidrv));
        ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
        ASSERT_EQ(host.Publish(Helper(Core::Unidrv), nullptr), S_OK);
        std::u16string name = kDevicePrinter;
        ASSERT_EQ(host.Object()->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    }
    auto stored = [&](const char* entry, const char16_t* value) {
        DWORD size = 0;
        BYTE buffer[4096];
        size = sizeof buffer;
        return Qzpf::GetPrinterDataBinary(printer_,
                                          u"DriverSettings\\Capabilities\\" + qz::ToUtf16(entry),
                                          value, &size, buffer)
                   ? size
                   : 0u;
    };
    for (const char* entry : {"DC_PAPERS_LONGTIME", "DC_PAPERSIZE_LONGTIME",
                              "DC_PAPERNAMES_LONGTIME", "DC_BINS_LONGTIME", "DC_BINNAMES_LONGTIME"})
        EXPECT_EQ(stored(entry, u"UpdateTime"), 8u) << entry;
    EXPECT_GT(stored("DC_PAPERS_LONGTIME", u"Data"), 0u);
    // Resolutions and colour are stored without a stamp.
    EXPECT_EQ(stored("DC_ENUMRESOLUTIONS_LONGTIME", u"Data"), 16u);
    EXPECT_EQ(stored("DC_ENUMRESOLUTIONS_LONGTIME", u"UpdateTime"), 0u);
    DWORD size = 8;
    FILETIME forms{};
    EXPECT_TRUE(Qzpf::GetPrinterDataBinary(printer_, u"DriverSettings\\Capabilities", u"FormDBTime",
                                           &size, reinterpret_cast<BYTE*>(&forms)));

    // Stored printer answers are used without the model while the forms stamp is current.
    UI(Core::Unidrv);
    Qzpf::CDevCaps_Handler handler(&ui_->Manager(), 0, printer_, true);
    DWORD count = 0;
    EXPECT_TRUE(handler.Query(Qzpf::kQueryStoredOnly, Qzpf::DC_PAPERS, nullptr, 0, &count));
    EXPECT_FALSE(Qzpf::IsDevCapsRefreshNeeded(printer_, &ui_->Manager()));
    setClock(At(9, 0, 0));
    ASSERT_TRUE(DeleteFormW(printer_, const_cast<LPWSTR>(u"Card")));
    setClock(At(9, 0, 5));
    Qzpf::CDevCaps_Handler later(&ui_->Manager(), 0, printer_, true);
    EXPECT_FALSE(later.Query(Qzpf::kQueryStoredOnly, Qzpf::DC_PAPERS, nullptr, 0, &count));
    EXPECT_TRUE(Qzpf::IsDevCapsRefreshNeeded(printer_, &ui_->Manager()));

    // Only what is marked is computed again; every flag reads "Off" afterwards.
    ASSERT_EQ(ui_->Manager().SetOption("CapsInputBinsChanged", "On"), S_OK);
    ASSERT_EQ(ui_->Manager().SetOption("CapsExtentChanged", "On"), S_OK);
    static constexpr WORD kIndices[] = {Qzpf::DC_PAPERS, Qzpf::DC_BINS, Qzpf::DC_MAXEXTENT,
                                        Qzpf::DC_DUPLEX};
    setClock(At(9, 10, 0));
    later.Refresh(kIndices, std::size(kIndices), Qzpf::kStorePrinter, 1);
    for (const char* flag : Qzpf::kCapsChangeFlags) {
        std::string value;
        ASSERT_EQ(ui_->Manager().GetOption(flag, value), S_OK);
        EXPECT_EQ(value, "Off") << flag;
    }
    EXPECT_FALSE(Qzpf::IsDevCapsRefreshNeeded(printer_, &ui_->Manager()));
    EXPECT_TRUE(later.Query(Qzpf::kQueryStoredOnly, Qzpf::DC_PAPERS, nullptr, 0, &count));
}

}  // namespace
}  // namespace qztest
