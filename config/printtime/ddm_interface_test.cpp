// The settings request interface as an outside management program uses it:
// request blocks sent with escape 4608 on a printer DC of the installed
// module, the answers read from the same block, and what a commit stored
// read back through the spooler and a fresh settings model.
#include "config/printtime/ddm_interface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/printtime/ddm_request_ids.h"
#include "config/testing/config_fixture.h"
#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/jobheader/doc_event_gates.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/document_settings_file.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/com/oem_ui_host.h"
#include "platform/com/print_oem_ui.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/print_front.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/mutex.h"

namespace qztest {
namespace settings_requests {
namespace {

// A request block: header, then `room` bytes of data area (the size field
// says `size`), `data` copied to its start.
std::vector<BYTE> Block(WORD kind, WORD code, DWORD flags, DWORD size,
                        std::span<const BYTE> data = {}, size_t room = SIZE_MAX) {
    if (room == SIZE_MAX) room = size;
    std::vector<BYTE> b(16 + room, 0);
    const LONG untouched = 0x55;
    std::memcpy(b.data(), &untouched, 4);
    std::memcpy(b.data() + 4, &kind, 2);
    std::memcpy(b.data() + 6, &code, 2);
    std::memcpy(b.data() + 8, &flags, 4);
    std::memcpy(b.data() + 12, &size, 4);
    if (!data.empty()) std::memcpy(b.data() + 16, data.data(), std::min(data.size(), room));
    return b;
}
LONG ResultOf(const std::vector<BYTE>& b) {
    LONG v;
    std::memcpy(&v, b.data(), 4);
    return v;
}
DWORD SizeOf(const std::vector<BYTE>& b) {
    DWORD v;
    std::memcpy(&v, b.data() + 12, 4);
    return v;
}
std::vector<BYTE> Bytes(std::string_view text) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    return bytes;
}

TEST(RequestIds, TranslateByGroupBothWays) {
    EXPECT_EQ(Qzpf::CountRequestIdPairs(), 1245u);
    struct Case {
        WORD request, devmode;
    };
    const Case pairs[] = {
        {1, 1},        {25, 25},      {289, 1832},   {290, 1833},  {337, 1829},    {378, 1830},
        {415, 1834},   {434, 1853},   {4097, 448},   {4105, 458},  {463, 4129},    {569, 1878},
        {823, 4368},   {897, 4609},   {1037, 456},   {1281, 8201}, {36869, 29185}, {8240, 29259},
        {9490, 29261}, {8275, 29306}, {9501, 29303}, {2560, 2560}, {1116, 5212}};
    for (const Case& c : pairs) {
        EXPECT_EQ(Qzpf::RequestToDevmodeId(c.request), c.devmode) << c.request;
        EXPECT_EQ(Qzpf::DevmodeToRequestId(c.devmode), c.request) << c.devmode;
    }
    // Holes inside a group's range and IDs outside every range pair with nothing.
    for (WORD none :
         {WORD{0}, WORD{26}, WORD{570}, WORD{981}, WORD{1282}, WORD{1675}, WORD{9502}, WORD{65535}})
        EXPECT_EQ(Qzpf::RequestToDevmodeId(none), 0) << none;
    // 4129 is both group 6's request ID and group 7's DEVMODE ID: the
    // request side searches group 6 only; the DEVMODE side finds 463 first.
    EXPECT_EQ(Qzpf::RequestToDevmodeId(4129), 482);
    EXPECT_EQ(Qzpf::DevmodeToRequestId(4129), 463);
}

// The watermark definitions as a test double: names with a block each, and
// a log of what the interface did with them.
class FakeWatermarks : public Qzpf::IDdmWatermarkStore {
  public:
    std::map<std::u16string, Qzpf::WatermarkSettingsBlock> predefined, user;
    std::vector<std::string> log;

    static Qzpf::WatermarkSettingsBlock Marked(SHORT angle) {
        Qzpf::WatermarkSettingsBlock block{};
        block.angle = angle;
        return block;
    }
    std::vector<std::u16string> PredefinedNames(Qzpf::IDataMgr*) override {
        return Keys(predefined);
    }
    std::vector<std::u16string> UserNames(Qzpf::IDataMgr*) override { return Keys(user); }
    bool SelectPredefined(Qzpf::IDataMgr* data, const std::u16string& name) override {
        return Select(data, predefined, name);
    }
    bool SelectUser(Qzpf::IDataMgr* data, const std::u16string& name) override {
        return Select(data, user, name);
    }
    void DeleteUser(Qzpf::IDataMgr*, const std::u16string& name) override {
        log.push_back("delete " + Qzpf::WideToUtf8(name));
        user.erase(name);
    }
    bool SaveCurrentUser(Qzpf::IDataMgr* data, const std::u16string& name) override {
        Qzpf::WatermarkSettingsBlock block{};
        if (!Qzpf::CWatermarkInfo(data).GetData(block)) return false;
        log.push_back("save " + Qzpf::WideToUtf8(name) + " " + std::to_string(block.angle));
        user[name] = block;
        return true;
    }

  private:
    static std::vector<std::u16string> Keys(
        const std::map<std::u16string, Qzpf::WatermarkSettingsBlock>& map) {
        std::vector<std::u16string> keys;
        for (const auto& entry : map) keys.push_back(entry.first);
        return keys;
    }
    static bool Select(Qzpf::IDataMgr* data,
                       const std::map<std::u16string, Qzpf::WatermarkSettingsBlock>& map,
                       const std::u16string& name) {
        auto it = map.find(name);
        return it != map.end() && Qzpf::CWatermarkInfo(data).SetData(it->second);
    }
};

class SettingsRequests : public ConfigTest {
  protected:
    void SetUp() override {
        ConfigTest::SetUp();
        {
            qz::OemUIPlugIn host(Layout(Core::Unidrv));
            ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
            ASSERT_EQ(host.Publish(Helper(Core::Unidrv), nullptr), S_OK);
            std::u16string name = kConfigPrinter;
            ASSERT_EQ(host.Object()->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0),
                      S_OK);
        }
        // The management program's mutex lets the escape through to the driver.
        mutex_ = CreateMutexW(nullptr, TRUE, Qzpf::kEscapeMutexUni);
    }
    void TearDown() override {
        if (dc_) DeleteDC(dc_);
        if (mutex_) CloseHandle(mutex_);
        Qzpf::SetDdmWatermarkStore(nullptr);
        ConfigTest::TearDown();
    }
    HDC Dc() {
        if (!dc_) dc_ = CreateDCW(u"WINSPOOL", kConfigPrinter, nullptr, nullptr);
        EXPECT_NE(dc_, nullptr);
        return dc_;
    }
    // Sends the block through the DC; the escape's answer.
    int Send(std::vector<BYTE>& block) {
        return ExtEscape(Dc(), Qzpf::kSettingsRequestEscape, static_cast<int>(block.size()),
                         reinterpret_cast<LPCSTR>(block.data()), 0, nullptr);
    }
    LONG Do(WORD kind, WORD code, DWORD flags = 0) {
        std::vector<BYTE> block = Block(kind, code, flags, 0);
        Send(block);
        return ResultOf(block);
    }
    void CreateAndOpen(DWORD target = 0) {
        ASSERT_EQ(Do(0, Qzpf::kDdmCreate, target), 1);
        ASSERT_EQ(Do(0, Qzpf::kDdmOpen), 1);
    }
    // Size query then get: the answer's data area.
    std::vector<BYTE> Get(WORD code, DWORD flags = 0) {
        std::vector<BYTE> query = Block(1, code, flags, 0);
        Send(query);
        EXPECT_EQ(ResultOf(query), 1) << code;
        std::vector<BYTE> get = Block(2, code, flags, SizeOf(query));
        Send(get);
        EXPECT_EQ(ResultOf(get), 1) << code;
        return {get.begin() + 16, get.end()};
    }
    std::vector<BYTE> UserDevmode() {
        DWORD needed = 0;
        GetPrinterW(printer_, 9, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        if (!needed || !GetPrinterW(printer_, 9, info.data(), needed, &needed)) return {};
        const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
        if (!dm) return {};
        const auto* b = reinterpret_cast<const BYTE*>(dm);
        return {b, b + dm->dmSize + dm->dmDriverExtra};
    }

    HANDLE mutex_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(SettingsRequests, OnlyACreateRequestStartsTheInterfaceAndOpenComesOnce) {
    // Before a create request nothing is handled: the result stays as sent.
    EXPECT_EQ(Do(0, Qzpf::kDdmOpen), 0x55);
    EXPECT_EQ(Do(1, 1), 0x55);
    ASSERT_EQ(Do(0, Qzpf::kDdmCreate), 1);
    // Requests that need the settings model find none before the open.
    EXPECT_EQ(Do(1, 1), -10);
    EXPECT_EQ(Do(0, Qzpf::kDdmCommit), -10);
    EXPECT_EQ(Do(0, Qzpf::kDdmOpen), 1);
    EXPECT_EQ(Do(0, Qzpf::kDdmOpen), -10);
    // Unknown kinds and sub-codes, and kinds a sub-code does not serve, are not handled.
    for (auto [kind, code] : {std::pair<WORD, WORD>{4, 1},
                              {1, 7},
                              {2, 8},
                              {3, 5},
                              {1, 6},
                              {3, 13},
                              {1, 11},
                              {0, 1003},
                              {2, 1001}})
        EXPECT_EQ(Do(kind, code, 1), 0x55) << kind << " " << code;
}

TEST_F(SettingsRequests, BlocksAreCheckedAgainstTheEscapesInput) {
    CreateAndOpen();
    std::vector<BYTE> query = Block(1, 2, 0, 0);
    Send(query);
    const DWORD devmodeSize = SizeOf(query);
    ASSERT_GT(devmodeSize, 220u);
    struct Case {
        WORD kind, code;
        DWORD flags, size;
        size_t room;
        LONG result;
    };
    const Case cases[] = {
        // A size field larger than the bytes that came with the escape.
        {2, 2, 0, devmodeSize, devmodeSize - 1, -10},
        {3, 2, 0, devmodeSize, 8, -10},
        {3, 1, 0, 0xFFFFFFF0u, 64, -10},
        {2, 11, 0, 8, 7, -10},
        {3, 3, 0, 100, 10, -10},
        // Data areas too small for the answer.
        {2, 2, 0, devmodeSize - 1, devmodeSize - 1, -5},
        {2, 11, 0, 7, 7, -5},
        {3, 2, 0, devmodeSize + 1, devmodeSize + 1, -8},
        // Flags a request does not know.
        {2, 13, 2, 0, 0, -4},
        {2, 13, 0x10000, 0, 0, -4},
        {2, 14, 3, 0, 0, -12},
        {1, 14, 3, 0, 0, -10},
        {3, 6, 8, 4, 4, -10},
        {3, 10, 8, 4, 4, -10},
        {3, 4, 0, 0, 0, -10},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> block = Block(c.kind, c.code, c.flags, c.size, {}, c.room);
        Send(block);
        EXPECT_EQ(ResultOf(block), c.result) << c.kind << " " << c.code << " " << c.size;
    }
    // Shorter than a header: not a request at all.
    std::vector<BYTE> stub = Block(2, 11, 0, 0);
    EXPECT_EQ(ExtEscape(Dc(), Qzpf::kSettingsRequestEscape, 15,
                        reinterpret_cast<LPCSTR>(stub.data()), 0, nullptr),
              0);
    EXPECT_EQ(ResultOf(stub), 0x55);
}

// The values list's entries as (request ID, type, size, offset).
struct Entry {
    WORD id, type;
    DWORD size, offset;
};
// A list too short for its header or its table is a failure, without entries.
std::vector<Entry> Entries(const std::vector<BYTE>& list) {
    WORD count = 0;
    if (list.size() >= 8) std::memcpy(&count, list.data(), 2);
    if (list.size() < 8 || list.size() < 8 + 12 * size_t{count}) {
        ADD_FAILURE() << "a values list of " << list.size() << " bytes holds no table of " << count
                      << " entries";
        return {};
    }
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* e = list.data() + 8 + 12 * i;
        std::memcpy(&entries[i].id, e, 2);
        std::memcpy(&entries[i].type, e + 2, 2);
        std::memcpy(&entries[i].size, e + 4, 4);
        std::memcpy(&entries[i].offset, e + 8, 4);
    }
    return entries;
}

// A values-list set block of integer entries.
std::vector<BYTE> IntegerList(const std::vector<std::pair<WORD, LONG>>& values) {
    const size_t n = values.size();
    std::vector<BYTE> list(8 + 12 * n + 4 * n, 0);
    const WORD count = static_cast<WORD>(n);
    const DWORD dataSize = static_cast<DWORD>(4 * n);
    std::memcpy(list.data(), &count, 2);
    std::memcpy(list.data() + 4, &dataSize, 4);
    for (size_t i = 0; i < n; ++i) {
        BYTE* e = list.data() + 8 + 12 * i;
        const WORD type = 1;
        const DWORD size = 4, offset = static_cast<DWORD>(4 * i);
        std::memcpy(e, &values[i].first, 2);
        std::memcpy(e + 2, &type, 2);
        std::memcpy(e + 4, &size, 4);
        std::memcpy(e + 8, &offset, 4);
        std::memcpy(list.data() + 8 + 12 * n + offset, &values[i].second, 4);
    }
    return list;
}

LONG ValueOf(const std::vector<BYTE>& list, WORD id) {
    const std::vector<Entry> entries = Entries(list);
    const size_t table = 8 + 12 * entries.size();
    for (const Entry& e : entries)
        if (e.id == id && e.type == 1) {
            LONG v;
            std::memcpy(&v, list.data() + table + e.offset, 4);
            return v;
        }
    return -12345;
}

// The printer's default DEVMODE as the spooler keeps it on disk: the
// "DevMode" line of the printer's record, read as text.
std::vector<BYTE> StoredDefault(const std::filesystem::path& root, std::string_view folder) {
    std::ifstream in(root / "spool" / "printers" / folder / "printer.txt");
    const std::string key = "\"DevMode\"=hex:";
    std::vector<BYTE> bytes;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0) continue;
        for (size_t at = key.size(); at + 2 <= line.size(); at += 3)
            bytes.push_back(static_cast<BYTE>(std::stoul(line.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}
DWORD Le(const std::vector<BYTE>& b, size_t at, size_t width) {
    DWORD v = 0;
    for (size_t i = 0; i < width; ++i) v |= DWORD{b.at(at + i)} << (8 * i);
    return v;
}

// A printer just added: the spooler keeps the driver's whole default (public
// part, the core's part, the plug-in's block), so a settings request session
// reads the driver's own defaults for both targets.
TEST_F(SettingsRequests, ANewPrintersDefaultIsTheDriversWholeDevmode) {
    const std::vector<BYTE> stored = StoredDefault(root(), "qz config printer");
    ASSERT_GE(stored.size(), 220u + 10u);
    const DWORD publicSize = Le(stored, 68, 2), extra = Le(stored, 70, 2);
    EXPECT_EQ(publicSize, 220u);
    ASSERT_EQ(stored.size(), publicSize + extra);
    const DWORD corePart = Le(stored, publicSize + 8, 2);
    ASSERT_LT(corePart + 32, extra);
    const size_t block = publicSize + corePart;
    // The plug-in's block: its size, "QZPF", the driver's version, and the size
    // the plug-in asks for.
    DWORD privateSize = 0;
    {
        qz::OemUIPlugIn host(Layout(Core::Unidrv));
        ASSERT_EQ(host.Load(u"qzconfig.dll"), S_OK);
        ASSERT_EQ(host.Publish(Helper(Core::Unidrv), nullptr), S_OK);
        ASSERT_EQ(host.PrivateSize(printer_, &privateSize), S_OK);
    }
    EXPECT_EQ(extra, corePart + privateSize);
    EXPECT_EQ(Le(stored, block, 4), privateSize);
    EXPECT_EQ(Le(stored, block + 4, 4), 0x515A5046u);
    EXPECT_EQ(Le(stored, block + 8, 4), 0x67030000u);
    // Its first-use defaults are still to be applied, by whoever merges it first.
    EXPECT_EQ(stored.at(block + 28), 1);

    for (DWORD target : {1u, 0u}) {
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
        CreateAndOpen(target);
        std::vector<BYTE> query = Block(1, 2, 0, 0);
        Send(query);
        EXPECT_EQ(SizeOf(query), stored.size()) << target;
        const std::vector<BYTE> values = Get(1);
        // Settings kept in the plug-in's block alone, as the request IDs give
        // them (row and column): the page number's place "Bottom" and the
        // poster grid "2x2".
        EXPECT_EQ(ValueOf(values, 354), 0x203) << target;
        EXPECT_EQ(ValueOf(values, 296), 0x202) << target;
    }
}

TEST_F(SettingsRequests, ValuesListIsLaidOutAsItsSizeSaysAndTakesChangesBack) {
    CreateAndOpen();
    const std::vector<BYTE> list = Get(1);
    const std::vector<Entry> entries = Entries(list);
    ASSERT_FALSE(entries.empty());
    // Offsets run on by each value's size; the sizes add up to the area.
    DWORD offset = 0;
    for (const Entry& e : entries) {
        EXPECT_EQ(e.offset, offset);
        EXPECT_TRUE(e.type >= 1 && e.type <= 3) << e.id;
        if (e.type == 1) EXPECT_EQ(e.size, 4u);
        if (e.type == 3) EXPECT_EQ(e.size, 60u);
        offset += e.size;
    }
    DWORD dataSize;
    std::memcpy(&dataSize, list.data() + 4, 4);
    EXPECT_EQ(dataSize, offset);
    EXPECT_EQ(list.size(), 8 + 12 * entries.size() + offset);

    // One byte more than the answer: refused, nothing written.
    std::vector<BYTE> bigger = Block(2, 1, 0, static_cast<DWORD>(list.size() + 1));
    std::fill(bigger.begin() + 16, bigger.end(), BYTE{0xEE});
    Send(bigger);
    EXPECT_EQ(ResultOf(bigger), -10);
    EXPECT_TRUE(std::all_of(bigger.begin() + 16, bigger.end(), [](BYTE b) { return b == 0xEE; }));

    // A value set through the list is read back by the next get.
    const LONG scale = ValueOf(list, 21);
    ASSERT_EQ(scale, 100);
    const LONG changed = 150;
    std::vector<BYTE> set = IntegerList({{21, changed}});
    std::vector<BYTE> block = Block(3, 1, 0, static_cast<DWORD>(set.size()), set);
    Send(block);
    EXPECT_EQ(ResultOf(block), 1);
    EXPECT_EQ(ValueOf(Get(1), 21), changed);

    // A list whose counts disagree with its size, and entries whose values
    // lie outside the data area: the first refused, the others passed over.
    std::vector<BYTE> bad = IntegerList({{21, scale}});
    bad[4] = 9;
    std::vector<BYTE> badBlock = Block(3, 1, 0, static_cast<DWORD>(bad.size()), bad);
    Send(badBlock);
    EXPECT_EQ(ResultOf(badBlock), -10);
    std::vector<BYTE> outside = IntegerList({{21, scale}});
    outside[8 + 8] = 1;  // offset 1: the value would end a byte past the area
    std::vector<BYTE> outsideBlock = Block(3, 1, 0, static_cast<DWORD>(outside.size()), outside);
    Send(outsideBlock);
    EXPECT_EQ(ResultOf(outsideBlock), 1);
    EXPECT_EQ(ValueOf(Get(1), 21), changed);
}

// A DEVMODE-kept pick-one feature served by function ID `id`, whose options
// "V0", "V1", ... stand for the values 0 to `count` - 1.
std::string SiteValues(const std::string& name, int id, int count, int defaultValue) {
    std::string site = "\r\n*Feature: " + name +
                       "\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: V" +
                       std::to_string(defaultValue) +
                       "\r\n    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n"
                       "    *Featuretype: DOC_PROPERTY\r\n    *DMOrder: 998\r\n    *DdmMap: " +
                       std::to_string(id) + "\r\n";
    for (int v = 0; v < count; ++v)
        site += "    *Option: V" + std::to_string(v) +
                "\r\n    {\r\n        *Value: " + std::to_string(v) +
                "\r\n        *DdmMap: " + std::to_string(v) + "\r\n    }\r\n";
    return site + "}\r\n";
}

// The values-list set's own rules: pages per sheet (270) changed to 4 to 9
// stays only with the layout choice (9490) 1 in the same request, which then
// sets the layout order (29259, request 8240) to the pages less 4; the
// Unidrv-only IDs 803 and 1428 take a changed value.
TEST_F(SettingsRequests, TheValuesListsSpecialIdsFollowTheirRules) {
    const std::string site =
        SiteValues("PagesPerSheet", 270, 10, 3) + SiteValues("LayoutChoice", 29261, 2, 0) +
        SiteValues("LayoutOrder", 29259, 6, 0) + SiteValues("CornerMark", 4355, 3, 0) +
        SiteValues("EdgeMark", 8210, 3, 0);
    // The plug-in module keeps a description per file set: one more file
    // makes this printer's its own.
    HANDLE variant = InstallVariant(
        kConfigPrinter, site, {{"qzspecial.dqds", "*% special IDs\r\n"}},
        [](const std::filesystem::path& package) {
            // The sample's colour mode answers 270 otherwise.
            std::string dqd = ReadText(package / "qzsample.dqd");
            const size_t at = dqd.find("    *DdmMap: 270\r\n");
            ASSERT_NE(at, std::string::npos);
            dqd.erase(at, 18);
            std::ofstream(package / "qzsample.dqd", std::ios::binary | std::ios::trunc) << dqd;
        });
    ASSERT_NE(variant, nullptr);
    ClosePrinter(variant);
    CreateAndOpen();
    const std::vector<BYTE> start = Get(1);
    ASSERT_EQ(ValueOf(start, 270), 3);
    ASSERT_EQ(ValueOf(start, 8240), 0);

    struct Case {
        const char* what;
        std::vector<std::pair<WORD, LONG>> entries;
        LONG pages, order, corner, edge;
    };
    const Case cases[] = {
        {"pages alone go back", {{270, 6}}, 3, 0, 0, 0},
        {"pages with the layout choice", {{270, 6}, {9490, 1}}, 6, 2, 0, 0},
        {"the choice first, pages 9", {{9490, 1}, {270, 9}}, 9, 5, 0, 0},
        {"the choice 0", {{270, 7}, {9490, 0}}, 9, 5, 0, 0},
        {"pages outside 4 to 9 are taken as they are", {{270, 2}}, 2, 5, 0, 0},
        {"the Unidrv-only IDs take a changed value", {{803, 2}, {1428, 1}}, 2, 5, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> set = IntegerList(c.entries);
        std::vector<BYTE> block = Block(3, 1, 0, static_cast<DWORD>(set.size()), set);
        Send(block);
        EXPECT_EQ(ResultOf(block), 1);
        const std::vector<BYTE> now = Get(1);
        EXPECT_EQ(ValueOf(now, 270), c.pages);
        EXPECT_EQ(ValueOf(now, 8240), c.order);
        EXPECT_EQ(ValueOf(now, 803), c.corner);
        EXPECT_EQ(ValueOf(now, 1428), c.edge);
    }
}

// A commit refreshes the stored capability answers for the printer (flags
// bit 0) or the user: what a DeviceCapabilities call answers next comes from
// the committed settings.
TEST_F(SettingsRequests, ACommitRefreshesTheStoredCapabilityAnswers) {
    auto stamp = [&](const char* entry) {
        BYTE buffer[16] = {};
        DWORD size = sizeof buffer;
        if (!Qzpf::GetPrinterDataBinary(printer_,
                                        u"DriverSettings\\Capabilities\\" + qz::ToUtf16(entry),
                                        u"UpdateTime", &size, buffer))
            return std::vector<BYTE>();
        return std::vector<BYTE>(buffer, buffer + size);
    };
    setClock({2025, 6, 0, 2, 10, 0, 0, 0});
    CreateAndOpen(1);
    const std::vector<BYTE> before = stamp("DC_PAPERS_LONGTIME");
    setClock({2025, 6, 0, 3, 11, 30, 0, 0});
    EXPECT_EQ(Do(0, Qzpf::kDdmCommit, 1), 1);
    const std::vector<BYTE> after = stamp("DC_PAPERS_LONGTIME");
    ASSERT_EQ(after.size(), 8u);
    EXPECT_NE(after, before);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(std::memcmp(after.data(), &now, 8), 0);
    for (const char* entry : {"DC_BINS_LONGTIME", "DC_PAPERSIZE_LONGTIME"})
        EXPECT_EQ(stamp(entry), after) << entry;
}

TEST_F(SettingsRequests, CommitWritesTheUsersDevmodeAndAPrinterDefaultNeedsItsOwnHandle) {
    CreateAndOpen(0);
    std::vector<BYTE> devmode = Get(2);
    ASSERT_GE(devmode.size(), 220u);
    reinterpret_cast<DEVMODEW*>(devmode.data())->dmCopies = 7;
    std::vector<BYTE> set = Block(3, 2, 0, static_cast<DWORD>(devmode.size()), devmode);
    Send(set);
    EXPECT_EQ(ResultOf(set), 1);
    // Nothing is stored before the commit.
    const std::vector<BYTE> before = UserDevmode();
    EXPECT_TRUE(before.empty() || reinterpret_cast<const DEVMODEW*>(before.data())->dmCopies != 7);
    EXPECT_EQ(Do(0, Qzpf::kDdmCommit), 1);
    const std::vector<BYTE> stored = UserDevmode();
    ASSERT_GE(stored.size(), 220u);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(stored.data())->dmCopies, 7);
    EXPECT_EQ(stored.size(), devmode.size());

    // A second DC for the printer's default: without flags bit 0 the commit is refused.
    DeleteDC(dc_);
    dc_ = nullptr;
    CreateAndOpen(1);
    EXPECT_EQ(Do(0, Qzpf::kDdmCommit), -10);
    EXPECT_EQ(Do(0, Qzpf::kDdmCommit, 1), 1);
}

TEST_F(SettingsRequests, FontSubstitutionPairsRoundTripAndAnUnendedListKeepsWhatItRead) {
    CreateAndOpen();
    const std::string pairs =
        std::string("Arial\0Helvetica\0", 16) + std::string("Times\0Roman\0\0", 13);
    std::vector<BYTE> block = Block(3, 3, 0, static_cast<DWORD>(pairs.size()), Bytes(pairs));
    Send(block);
    EXPECT_EQ(ResultOf(block), 1);
    std::vector<BYTE> list = Get(3);
    const std::string text(list.begin(), list.end());
    EXPECT_NE(text.find(std::string("Arial\0Helvetica\0", 16)), std::string::npos);
    EXPECT_NE(text.find(std::string("Times\0Roman\0", 12)), std::string::npos);
    EXPECT_EQ(text.back(), '\0');

    // No final NUL inside the size: refused, the pair before it kept.
    const std::string unended = std::string("Courier\0Mono\0Wing", 17);
    std::vector<BYTE> cut =
        Block(3, 3, 0, static_cast<DWORD>(unended.size()), Bytes(unended), unended.size() + 8);
    Send(cut);
    EXPECT_EQ(ResultOf(cut), -10);
    list = Get(3);
    EXPECT_NE(std::string(list.begin(), list.end()).find(std::string("Courier\0Mono\0", 13)),
              std::string::npos);
    EXPECT_EQ(std::string(list.begin(), list.end()).find("Wing"), std::string::npos);
    // An empty data area holds not even the final NUL.
    std::vector<BYTE> empty = Block(3, 3, 0, 0);
    Send(empty);
    EXPECT_EQ(ResultOf(empty), -10);
}

TEST_F(SettingsRequests, MarkingBlockMarginsAndTheFixedLists) {
    CreateAndOpen();
    const std::vector<BYTE> marking = {1, 2, 3, 4, 5};
    std::vector<BYTE> set = Block(3, 4, 0, 5, marking);
    Send(set);
    EXPECT_EQ(ResultOf(set), 1);
    EXPECT_EQ(Get(4), marking);

    const WORD margins[4] = {10, 20, 30, 40};
    std::vector<BYTE> m = Block(3, 11, 0, 8, std::span(reinterpret_cast<const BYTE*>(margins), 8));
    Send(m);
    EXPECT_EQ(ResultOf(m), 1);
    std::vector<BYTE> get = Block(2, 11, 0, 8);
    Send(get);
    EXPECT_EQ(std::memcmp(get.data() + 16, margins, 8), 0);

    const std::vector<BYTE> fixed = Get(14, 4);
    const WORD expected[] = {545, 546, 547, 548};
    ASSERT_EQ(fixed.size(), 8u);
    EXPECT_EQ(std::memcmp(fixed.data(), expected, 8), 0);
    // The paired list holds only IDs the model serves, in the fixed order.
    const std::vector<BYTE> paired = Get(14, 2);
    EXPECT_EQ(paired.size() % 2, 0u);
    // The sample does not offer "SWSupportInfo_PUFC".
    EXPECT_EQ(Do(2, 13, 1), -10);
    // The margins paper codes end with "0" even without a paper entry.
    const std::vector<BYTE> codes = Get(9);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::string(codes.end() - 3, codes.end()), std::string("0\0\0", 3));
}

TEST_F(SettingsRequests, ADevmodeFromARequestNamesNoFileOutsideTheDriversFolder) {
    CreateAndOpen();
    std::vector<BYTE> query = Block(1, 2, 0, 0);
    Send(query);
    // Get with bit 1: a temporary document-properties file in the driver's
    // own folder, named in the answer only.
    std::vector<BYTE> get = Block(2, 2, 2, SizeOf(query));
    Send(get);
    EXPECT_EQ(ResultOf(get), 1);
    const std::filesystem::path folder = native(Qzpf::GetDocumentSettingsFolder());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind("ddm", 0), 0u);
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // A DEVMODE naming a file elsewhere: set and get with bit 0 refuse it.
    const std::filesystem::path victim = native(u"C:\\victim.txt");
    std::ofstream(victim) << "keep";
    std::vector<BYTE> devmode(get.begin() + 16, get.end());
    {
        // Put the name into the DEVMODE with the model of a second interface.
        Qzpf::CDdmInterface helper(printer_, Helper(Core::Unidrv), 0);
        std::vector<BYTE> create = Block(0, Qzpf::kDdmOpen, 0, 0);
        ASSERT_TRUE(
            helper.HandleRequest(Helper(Core::Unidrv), 4608, create.data(), create.size(), false));
        ASSERT_EQ(ResultOf(create), 1);
        auto* dm = reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(helper.Devmode().data()));
        const std::string path = Qzpf::WideToUtf8(u"C:\\victim.txt");
        ASSERT_EQ(
            helper.Model()->SetOptionInDevmode(dm, static_cast<DWORD>(helper.Devmode().size()),
                                               "DocPropFileName", path.c_str()),
            S_OK);
        devmode.assign(helper.Devmode().begin(), helper.Devmode().end());
    }
    std::vector<BYTE> set = Block(3, 2, 1, static_cast<DWORD>(devmode.size()), devmode);
    Send(set);
    EXPECT_EQ(ResultOf(set), -10);
    std::vector<BYTE> write = Block(2, 2, 1, static_cast<DWORD>(devmode.size()));
    Send(write);
    EXPECT_EQ(ResultOf(write), -10);
    EXPECT_EQ(ReadText(victim), "keep");
    // The temporary file goes with the DC.
    DeleteDC(dc_);
    dc_ = nullptr;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// The watermark settings the request interface saves and restores around
// its watermark lists (the sample's description leaves them out).
std::string WatermarkSite() {
    std::string site;
    const auto pick = [&](const char* name, const char* def,
                          std::initializer_list<const char*> options) {
        site += std::string("\r\n*Feature: ") + name +
                "\r\n{\r\n    *InputType: PickOne\r\n    *DataType: DWORD\r\n"
                "    *OEMDataType: TEMPORARY\r\n    *DefaultOption: " +
                def + "\r\n";
        int value = 0;
        for (const char* option : options)
            site += std::string("    *Option: ") + option +
                    "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
        site += "}\r\n";
    };
    const auto number = [&](const char* name) {
        site +=
            std::string("\r\n*Feature: ") + name +
            "\r\n{\r\n    *InputType: Integer\r\n    *DefaultOption: 0\r\n    *DataType: LONG\r\n"
            "    *OEMDataType: TEMPORARY\r\n    *MinValue: -10000\r\n    *MaxValue: "
            "100000000\r\n}\r\n";
    };
    const auto text = [&](const char* name) {
        site += std::string("\r\n*Feature: ") + name +
                "\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"\"\r\n    *DataType: "
                "STR(260)\r\n"
                "    *OEMDataType: TEMPORARY\r\n}\r\n";
    };
    pick("wmType", "Text", {"Text", "Bitmap", "TimeStamp"});
    pick("wmTimeFormat", "Date", {"DateAndTime", "Date", "Time"});
    pick("wmPosition", "Center",
         {"LeftTop", "Top", "RightTop", "Left", "Center", "Right", "LeftBottom", "Bottom",
          "RightBottom"});
    pick("wmBorder", "Off", {"Off", "Circle", "Square"});
    pick("wmRepeatOnWholePage", "False", {"True", "False"});
    for (const char* name :
         {"wmColor", "wmAngle", "wmScale", "wmDensity", "wmHorizontal", "wmVertical"})
        number(name);
    text("wmText");
    text("wmBitmap");
    return site;
}

// Watermarks and margins entries through an interface object of the test's
// own (the watermark store is the test double).
class SettingsLists : public SettingsRequests {
  protected:
    LONG Run(Qzpf::CDdmInterface& object, std::vector<BYTE>& block) {
        if (!object.HandleRequest(Helper(Core::Unidrv), 4608, block.data(), block.size(), false))
            return 0x55;
        return ResultOf(block);
    }
    // The watermark names the object lists.
    std::string Names(Qzpf::CDdmInterface& object) {
        std::vector<BYTE> query = Block(1, 5, 0, 0);
        EXPECT_EQ(Run(object, query), 1);
        std::vector<BYTE> got = Block(2, 5, 0, SizeOf(query));
        EXPECT_EQ(Run(object, got), 1);
        return std::string(got.begin() + 16, got.end());
    }
    LONG Named(Qzpf::CDdmInterface& object, WORD code, DWORD flags, std::string_view name) {
        std::vector<BYTE> text = Bytes(name);
        text.push_back(0);
        std::vector<BYTE> block = Block(3, code, flags, static_cast<DWORD>(text.size()), text);
        return Run(object, block);
    }
    FakeWatermarks store_;
};

TEST_F(SettingsLists, WatermarksAreSelectedAddedAndDeletedByName) {
    store_.predefined[u"Draft"] = FakeWatermarks::Marked(45);
    store_.predefined[u"Copy"] = FakeWatermarks::Marked(30);
    store_.user[u"Mine"] = FakeWatermarks::Marked(10);
    store_.user[u"Draft"] = FakeWatermarks::Marked(99);
    Qzpf::SetDdmWatermarkStore(&store_);
    HANDLE printer = InstallVariant(u"Watermark Printer", WatermarkSite(), {});
    ASSERT_NE(printer, nullptr);
    Qzpf::CDdmInterface object(printer, Helper(Core::Unidrv), 0);
    std::vector<BYTE> open = Block(0, Qzpf::kDdmOpen, 0, 0);
    ASSERT_EQ(Run(object, open), 1);

    std::vector<BYTE> query = Block(1, 5, 0, 0);
    ASSERT_EQ(Run(object, query), 1);
    std::vector<BYTE> names = Block(2, 5, 0, SizeOf(query));
    ASSERT_EQ(Run(object, names), 1);
    EXPECT_EQ(std::string(names.begin() + 16, names.end()),
              std::string("Copy\0Draft\0Draft\0Mine\0\0", 23));

    Qzpf::CDataMgr data;
    data.SetDeviceModelMgr(object.Model());
    Qzpf::WatermarkSettingsBlock current{};
    // A name both lists have selects the predefined one.
    EXPECT_EQ(Named(object, 6, 1, "Draft"), 1);
    ASSERT_TRUE(Qzpf::CWatermarkInfo(&data).GetData(current));
    EXPECT_EQ(current.angle, 45);
    std::string wmName;
    object.Model()->GetOption("wmName", wmName);
    EXPECT_EQ(wmName, "Draft");
    EXPECT_EQ(Named(object, 6, 1, "Nothing"), -22);
    // Adding under a predefined name is refused; another name takes the current block.
    EXPECT_EQ(Named(object, 6, 2, "Copy"), -10);
    EXPECT_EQ(Named(object, 6, 1, "Copy"), 1);
    EXPECT_EQ(Named(object, 6, 2, "Second"), 1);
    EXPECT_EQ(object.UserWatermarks().at("Second").angle, 30);
    EXPECT_EQ(Named(object, 6, 4, "Mine"), 1);
    EXPECT_EQ(Named(object, 6, 4, "Mine"), -22);
    // A name without its NUL inside the area.
    std::vector<BYTE> unended = Block(3, 6, 1, 4, Bytes("Copy"));
    EXPECT_EQ(Run(object, unended), -10);

    store_.log.clear();
    std::vector<BYTE> commit = Block(0, Qzpf::kDdmCommit, 0, 0);
    ASSERT_EQ(Run(object, commit), 1);
    EXPECT_EQ(store_.log,
              (std::vector<std::string>{"delete Mine", "save Draft 99", "save Second 30"}));
    // The current watermark is what it was before the commit stored the list.
    ASSERT_TRUE(Qzpf::CWatermarkInfo(&data).GetData(current));
    EXPECT_EQ(current.angle, 30);
    ClosePrinter(printer);
}

// A new printer's default holds the driver's block: the sample's predefined
// watermarks are listed and selected through the real definitions, the
// chosen one is kept in the printer's default, and a user watermark added in
// one session is listed in the next.
TEST_F(SettingsLists, ANewPrintersDefaultListsAndKeepsTheSamplesWatermarks) {
    Qzpf::CDdmInterface object(printer_, Helper(Core::Unidrv), 1);
    std::vector<BYTE> open = Block(0, Qzpf::kDdmOpen, 0, 0);
    ASSERT_EQ(Run(object, open), 1);
    EXPECT_EQ(Names(object), std::string("Confidential\0Copy\0Draft\0\0", 25));
    Qzpf::CDataMgr data;
    data.SetDeviceModelMgr(object.Model());
    Qzpf::WatermarkSettingsBlock current{};
    EXPECT_EQ(Named(object, 6, 1, "Draft"), 1);
    ASSERT_TRUE(Qzpf::CWatermarkInfo(&data).GetData(current));
    EXPECT_EQ(std::u16string(current.text), u"DRAFT");
    EXPECT_EQ(std::u16string(current.font.lfFaceName), u"Courier New");
    EXPECT_EQ(Named(object, 6, 1, "Confidential"), 1);
    ASSERT_TRUE(Qzpf::CWatermarkInfo(&data).GetData(current));
    EXPECT_EQ(std::u16string(current.text), u"CONFIDENTIAL");
    EXPECT_EQ(current.angle, 45);
    EXPECT_EQ(std::u16string(current.font.lfFaceName), u"Arial");
    EXPECT_EQ(Named(object, 6, 2, "Mine"), 1);
    std::vector<BYTE> commit = Block(0, Qzpf::kDdmCommit, 1, 0);
    EXPECT_EQ(Run(object, commit), 1);

    Qzpf::CDdmInterface next(printer_, Helper(Core::Unidrv), 1);
    open = Block(0, Qzpf::kDdmOpen, 0, 0);
    ASSERT_EQ(Run(next, open), 1);
    EXPECT_EQ(Names(next), std::string("Confidential\0Copy\0Draft\0Mine\0\0", 30));
    ASSERT_EQ(next.UserWatermarks().count("Mine"), 1u);
    EXPECT_EQ(std::u16string(next.UserWatermarks().at("Mine").text), u"CONFIDENTIAL");
    std::string chosen;
    next.Model()->GetOption("wmName", chosen);
    EXPECT_EQ(chosen, "Confidential");
}

// A default without the driver's block (a printer the spooler added before it
// asked the driver, or one an application stored): the session opens over
// the public part alone. None of the driver's own settings can be read or
// chosen, no default block is made for it, and a commit writes the DEVMODE
// back as it was.
TEST_F(SettingsLists, ABareDefaultOpensWithoutTheDriversSettings) {
    std::vector<BYTE> bare(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bare.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmFields = DM_ORIENTATION | DM_COPIES;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmCopies = 1;
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&dm), 0));
    ASSERT_EQ(DeletePrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode"),
              DWORD{ERROR_SUCCESS});
    Qzpf::CDdmInterface object(printer_, Helper(Core::Unidrv), 1);
    std::vector<BYTE> open = Block(0, Qzpf::kDdmOpen, 0, 0);
    ASSERT_EQ(Run(object, open), 1);
    EXPECT_EQ(object.Devmode().size(), sizeof(DEVMODEW));
    EXPECT_EQ(Names(object), std::string("\0", 1));
    EXPECT_EQ(Named(object, 6, 1, "Draft"), -22);
    std::string position;
    EXPECT_FALSE(SUCCEEDED(object.Model()->GetOption("HFPageNumberPosition", position)));
    DWORD type = 0, stored = 0;
    GetPrinterDataExW(printer_, u"PrinterDriverData", u"Default OEM Devmode", &type, nullptr, 0,
                      &stored);
    EXPECT_EQ(stored, 0u);
    std::vector<BYTE> commit = Block(0, Qzpf::kDdmCommit, 1, 0);
    EXPECT_EQ(Run(object, commit), 1);
    DWORD needed = 0;
    GetPrinterW(printer_, 8, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(needed && GetPrinterW(printer_, 8, info.data(), needed, &needed));
    const DEVMODEW* kept = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->dmDriverExtra, 0);
    EXPECT_EQ(kept->dmCopies, 1);
}

// A margins entry list of the form the requests walk: the other-size entry
// and two paper entries, each with its four margin settings.
std::string MarginsSite() {
    std::string site =
        "\r\n*Feature: MarginsEntryList\r\n{\r\n    *InputType: PickOne\r\n    *DataType: BYTE\r\n"
        "    *OEMDataType: TEMPORARY\r\n    *DefaultOption: MarginsEntry_OtherSize\r\n";
    int value = 0;
    for (const char* option :
         {"MarginsEntry_OtherSize", "MarginsA_PaperSize", "MarginsB_PaperSize"})
        site += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(value++) + "\r\n    }\r\n";
    site += "}\r\n";
    for (const char* base : {"MarginsA", "MarginsB"})
        site += std::string("\r\n*Feature: ") + base +
                "_PaperSize\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: NotDefined\r\n"
                "    *DataType: STR(32)\r\n    *OEMDataType: TEMPORARY\r\n}\r\n";
    for (const char* base : {"Margins", "MarginsA", "MarginsB"})
        for (const char* side : {"_Left", "_Top", "_Right", "_Bottom"})
            site += std::string("\r\n*Feature: ") + base + side +
                    "\r\n{\r\n    *InputType: Integer\r\n    *DefaultOption: 5\r\n"
                    "    *DataType: LONG\r\n    *OEMDataType: TEMPORARY\r\n"
                    "    *MinValue: 0\r\n    *MaxValue: 1500\r\n}\r\n";
    return site;
}

TEST_F(SettingsLists, MarginsEntriesStoreLoadAndRemoveByPaperCode) {
    const std::string site = MarginsSite();
    HANDLE printer = InstallVariant(
        u"Margins Printer", site, {},
        [&](const std::filesystem::path& package) { DropRedefinedFeatures(package, site); });
    ASSERT_NE(printer, nullptr);
    Qzpf::CDdmInterface object(printer, Helper(Core::Unidrv), 0);
    std::vector<BYTE> open = Block(0, Qzpf::kDdmOpen, 0, 0);
    ASSERT_EQ(Run(object, open), 1);
    const auto codes = [&] {
        std::vector<BYTE> query = Block(1, 9, 0, 0);
        EXPECT_EQ(Run(object, query), 1);
        std::vector<BYTE> get = Block(2, 9, 0, SizeOf(query));
        EXPECT_EQ(Run(object, get), 1);
        return std::string(get.begin() + 16, get.end());
    };
    const auto margins = [&](std::array<WORD, 4> values, DWORD kind) {
        std::vector<BYTE> block = Block(static_cast<WORD>(kind), 11, 0, 8,
                                        std::span(reinterpret_cast<const BYTE*>(values.data()), 8));
        EXPECT_EQ(Run(object, block), 1);
        std::memcpy(values.data(), block.data() + 16, 8);
        return values;
    };
    EXPECT_EQ(codes(), std::string("0\0\0", 3));

    // Landscape: the working DEVMODE's orientation turns the sides round.
    auto* dm = reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(object.Devmode().data()));
    ASSERT_EQ(object.Model()->SetOptionInDevmode(dm, static_cast<DWORD>(object.Devmode().size()),
                                                 "Orientation", "Landscape"),
              S_OK);
    PCSTR orientation = nullptr;
    ASSERT_EQ(object.Model()->GetOptionFromDevmode(dm, static_cast<DWORD>(object.Devmode().size()),
                                                   "Orientation", &orientation),
              S_OK);
    ASSERT_STREQ(orientation, "Landscape");
    margins({10, 20, 30, 40}, 3);
    EXPECT_EQ(Named(object, 10, 2, "9"), 1);
    LONG side[4] = {};
    const char* names[4] = {"MarginsA_Left", "MarginsA_Top", "MarginsA_Right", "MarginsA_Bottom"};
    for (int i = 0; i < 4; ++i) object.Model()->GetOptionInt(names[i], &side[i]);
    EXPECT_EQ(std::vector<LONG>(side, side + 4), (std::vector<LONG>{20, 30, 40, 10}));
    std::string paper;
    object.Model()->GetOption("MarginsA_PaperSize", paper);
    EXPECT_EQ(paper, "A4");
    EXPECT_EQ(codes(), std::string("9\0"
                                   "0\0\0",
                                   5));

    margins({0, 0, 0, 0}, 3);
    EXPECT_EQ(Named(object, 10, 1, "9"), 1);
    EXPECT_EQ(margins({}, 2), (std::array<WORD, 4>{10, 20, 30, 40}));
    // The other size is code "0" with the base name "Margins".
    EXPECT_EQ(Named(object, 10, 1, "0"), 1);
    EXPECT_EQ(margins({}, 2), (std::array<WORD, 4>{5, 5, 5, 5}));
    // A code that names no paper, a load of a code none has, a removal.
    EXPECT_EQ(Named(object, 10, 2, "65000"), -21);
    EXPECT_EQ(Named(object, 10, 1, "1"), -10);
    EXPECT_EQ(Named(object, 10, 4, "9"), 1);
    EXPECT_EQ(Named(object, 10, 4, "9"), -10);
    EXPECT_EQ(Named(object, 10, 1, "9"), -10);
    EXPECT_EQ(codes(), std::string("0\0\0", 3));
    ClosePrinter(printer);
}

TEST_F(SettingsLists, AnOpenWithoutTheCoresHelperFailsAndTheHelperRebindsLater) {
    // A request object made before the core handed its helper over: the
    // settings model cannot be set up, and nothing faults.
    Qzpf::CDdmInterface object(printer_, nullptr, 1);
    std::vector<BYTE> open = Block(0, Qzpf::kDdmOpen, 0, 0);
    EXPECT_TRUE(object.HandleRequest(nullptr, 4608, open.data(), open.size(), false));
    EXPECT_EQ(ResultOf(open), -10);
    // The helper handed over with a later request binds the model again.
    std::vector<BYTE> query = Block(1, 2, 0, 0);
    EXPECT_EQ(Run(object, query), 1);
    EXPECT_EQ(SizeOf(query), object.Devmode().size());
    std::vector<BYTE> support = Block(2, 13, 1, 0);
    EXPECT_EQ(Run(object, support), -10);
}

}  // namespace
}  // namespace settings_requests
}  // namespace qztest
