// Option classes: paper sizes and levels from tray values, copies, and the tray limit of a
// device with many trays (snmpd).
#include "devmgr/api/dmq_dev_comm_option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devmgr/testing/test_devices.h"

// Checks the option classes in two ways. Conversions of paper size, level and version text run on
// fixed values, reached through a friend class that forwards to the protected members. The tray
// limit runs against an SNMP daemon that is given 25 extra tray rows, and there the order matters:
// daemon, port override, Init, refresh_options, then the lookups by name and index.
class DmqOptionTestAccess {
  public:
    static void size(int32_t unit, int32_t feed, int32_t xfeed, int32_t* s, int32_t* d) {
        CDMQDevCommOption::MediaDimensionToMediumSize(unit, feed, xfeed, s, d);
    }
    static void level(int32_t unit, int32_t max, int32_t level, int32_t* sheets, int32_t* pct) {
        CDMQDevCommOption::ConvertMediumLevel(unit, max, level, sheets, pct);
    }
    static void set_rom_version(CDMQDevCommOption& o, const char* text) {
        std::snprintf(o.printer_rom_version_, sizeof o.printer_rom_version_, "%s", text);
    }
    static int parse(CDMQDevCommOption& o) { return o.parse_version_value(); }
    static int32_t version(const CDMQDevCommOption& o, int i) { return o.controller_version_[i]; }
};

namespace {

TEST(DmqOption, MediaSizeFromDimensions) {
    struct Case {
        int32_t unit, feed, xfeed, size, direction;
    };
    // The rows around 299000 pin the tolerance: 299000 is 2000 above 297000 and still counts as
    // size 25, 299001 does not, and neither does a cross feed of 212500, which is 2500 above
    // 210000. Dimensions in unit 3 stay unmatched, and the largest 32-bit values check that the
    // comparison does not overflow.
    const Case cases[] = {
        {4, 297000, 210000, 25, 3},
        {4, 210000, 297000, 25, 2},
        {4, 298900, 211500, 25, 3},
        {4, 299000, 210000, 25, 3},
        {4, 299001, 210000, 10000, 1},
        {4, 297000, 212500, 10000, 1},
        {3, 116900, 82700, 10000, 1},
        {4, -1, 210000, 10000, 1},
        {4, 279400, 215900, 1, 3},
        {4, 351000, 215000, 10025, 3},
        {4, 100000, 148000, 10003, 2},
        {4, 0, 0, 10000, 1},
        {4, 2147483647, 2147483647, 10000, 1},
    };
    for (const Case& c : cases) {
        // Both start at the values expected for dimensions without a match.
        int32_t size = 10000, direction = 1;
        DmqOptionTestAccess::size(c.unit, c.feed, c.xfeed, &size, &direction);
        EXPECT_EQ(size, c.size) << c.feed << "x" << c.xfeed;
        EXPECT_EQ(direction, c.direction) << c.feed << "x" << c.xfeed;
    }
}

TEST(DmqOption, LevelInSheetsAndPercent) {
    struct Case {
        int32_t unit, max, level, sheets, percent;
    };
    // Unit 7 leaves both results at -1, and a capacity of 0 is passed on as 0 sheets without a
    // percentage. The percentage is coarse: 1 of 3 gives 50 and 1 of 250 gives 0.
    const Case cases[] = {
        {8, 250, 125, 250, 50},
        {8, 250, 1, 250, 0},
        {8, 250, -3, 250, -1},
        {8, 250, -2, 250, -1},
        {8, 0, 10, 0, -1},
        {7, 250, 125, -1, -1},
        {8, 3, 1, 3, 50},
        {8, 250, 250, 250, 100},
        // A level whose hundredfold does not fit 32 bits.
        {8, 2147483647, 2147483647, 2147483647, 100},
    };
    for (const Case& c : cases) {
        int32_t sheets = -1, percent = -1;
        DmqOptionTestAccess::level(c.unit, c.max, c.level, &sheets, &percent);
        EXPECT_EQ(sheets, c.sheets) << c.level << "/" << c.max;
        EXPECT_EQ(percent, c.percent) << c.level << "/" << c.max;
    }
}

TEST(DmqOption, ControllerVersionAndCopies) {
    CDMQMirrow3TNQOption o;
    DmqOptionTestAccess::set_rom_version(o, "Printer Controller v4.10.7 - Processor");
    ASSERT_EQ(DmqOptionTestAccess::parse(o), 0);
    // The second part is read as the whole number 10, not as the digit 1.
    EXPECT_EQ(DmqOptionTestAccess::version(o, 1), 10);
    DmqOptionTestAccess::set_rom_version(o, "Controller 4.10");
    EXPECT_EQ(DmqOptionTestAccess::parse(o), -1);
    // Copied after the second text was set, so the copy has to answer with "Controller 4.10".
    CDMQMirrow3TNQOption copy(o);
    const char* text = nullptr;
    ASSERT_EQ(copy.get_option("PrinterRomVersion", &text, 0), 0);
    EXPECT_STREQ(text, "Controller 4.10");
    EXPECT_NE(text, nullptr);
    bool b = true;
    EXPECT_EQ(copy.get_option(nullptr, &b, 0), -2);
    EXPECT_EQ(copy.get_option("Scanner", static_cast<bool*>(nullptr), 0), -2);
    EXPECT_EQ(copy.get_option("Scanner", &b, 0), 0);
    EXPECT_FALSE(b);
    EXPECT_TRUE(copy.is_supported_OID(nullptr));
    EXPECT_EQ(o.Init(IPmcNetworkAddress::PROTOCOL_RESERVED, "127.0.0.1", nullptr, 10, 0, 0), -2);
}

TEST(DmqOption, TwentyOfThirtyTraysAreKept) {
    std::string trays;
    for (int i = 1; i <= 25; ++i) {
        // Only the first column: the walk counts rows by it.
        const std::string row = ".1.3.6.1.2.1.43.8.2.1.2.1." + std::to_string(100 + i);
        trays += "override " + row + " integer 4\n";
    }
    qztest::SnmpdRunner runner;
    std::string why;
    // 30 trays: the configured five (rows 1.1 to 1.5), then 1.101 to 1.125.
    if (!qztest::start_test_device(runner, qztest::TestDevice::PrinterFamily, &why, trays))
        GTEST_SKIP() << why;
    // Must be in place before Init, which has no port parameter.
    qztest::ScopedSnmpPort port(runner.port());
    CDMQMirrow3TNQOption o;
    ASSERT_EQ(o.Init(IPmcNetworkAddress::PROTOCOL_IPV4, "127.0.0.1", nullptr, 1000, 1, 0), 0);
    ASSERT_EQ(o.refresh_options(), 0);
    int32_t n = 0;
    ASSERT_EQ(o.get_option("NumberOfInputTray", &n, 0), 0);
    EXPECT_EQ(n, 20);
    // Index 19 is the last valid one. Its value is the position counted from 1, which is 20, and
    // not the row number: after the five configured trays the fifteenth extra row, 115, sits
    // there.
    ASSERT_EQ(o.get_option("InputTrayIndex", &n, 19), 0);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(o.get_option("InputTrayType", &n, 20), -11);
    EXPECT_EQ(o.get_option("InputTrayType", &n, -1), -11);
}

}  // namespace
