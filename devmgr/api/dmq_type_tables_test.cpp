// Conversions of device values into the exported records, and the bounded text copy.
#include "devmgr/api/dmq_type_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmgr/api/dmq_text.h"

namespace {

// Each case carries the lookup it runs, so the three tables share one loop. The cases sit at the
// edges of the runs of codes, where a missing or surplus row would show.
TEST(DmqTypeTables, CodesAreTheLastSubIdentifierOfListedOids) {
    struct Case {
        int (*lookup)(std::string_view);
        const char* oid;
        int code;
    };
    // Expected zeros include the first code after a run (7, 22, 110, 155, 208), the bare parent
    // OID, the empty text, and a listed job state with ".0" appended, which must not match by
    // prefix.
    const Case cases[] = {
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1.1", 1},
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1.4", 4},
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1.8", 8},
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1.9", 0},
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1.10", 0},
        {dmq_storage_type, "1.3.6.1.2.1.25.2.1", 0},
        {dmq_storage_type, "", 0},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.1", 1},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.6", 6},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.7", 0},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.9", 0},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.10", 10},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.21", 21},
        {dmq_device_type, "1.3.6.1.2.1.25.3.1.22", 0},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.101", 101},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.109", 109},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.110", 0},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.154", 154},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.155", 0},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.207", 207},
        {dmq_device_type, "1.3.6.1.4.1.32473.8.52.2.208", 0},
        {dmq_job_state, "1.3.6.1.4.1.32473.8.58.2.1", 1},
        {dmq_job_state, "1.3.6.1.4.1.32473.8.58.2.12", 12},
        {dmq_job_state, "1.3.6.1.4.1.32473.8.58.2.13", 0},
        {dmq_job_state, "1.3.6.1.4.1.32473.8.58.2.3.0", 0},
    };
    // The OID is printed on failure because the line number is the same for all cases.
    for (const Case& c : cases) EXPECT_EQ(c.lookup(c.oid), c.code) << c.oid;
    // These sizes are the N given to rows, so a table whose N changes has to be changed here too.
    EXPECT_EQ(dmq_storage_type_table().size(), 8u);
    EXPECT_EQ(dmq_device_type_table().size(), 38u);
    EXPECT_EQ(dmq_job_state_table().size(), 12u);
}

// Covers full values of 8 and 11 octets, which must decode alike, and values cut short. A lone
// 0x07 is still the high octet of the year: 7 * 256 = 1792.
TEST(DmqTypeTables, DateAndTime) {
    struct Case {
        std::vector<uint8_t> octets;
        DMQDateTime expected;
    };
    const Case cases[] = {
        {{0x07, 0xE0, 0x0C, 0x1F, 0x17, 0x3B, 0x3B, 0x00}, {2016, 12, 31, 23, 59, 59}},
        {{0x07, 0xE1, 0x01, 0x01, 0x00, 0x1E, 0x00, 0x00}, {2017, 1, 1, 0, 30, 0}},
        {{0x07, 0xE1, 0x01, 0x01, 0x00, 0x1E, 0x00, 0x00, 0x2B, 0x09, 0x00},
         {2017, 1, 1, 0, 30, 0}},
        {{0x07, 0xE1}, {2017, 0, 0, 0, 0, 0}},
        {{0x07}, {1792, 0, 0, 0, 0, 0}},
        {{}, {0, 0, 0, 0, 0, 0}},
        // The year's two octets are unsigned: 0xFFFE is 65534, kept as 16 bits.
        {{0xFF, 0xFE}, {static_cast<int16_t>(0xFFFE), 0, 0, 0, 0, 0}},
        {{0x80, 0x00}, {static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0}},
        // Octets 2 to 6 are signed.
        {{0x07, 0xFF, 0x80, 0xFF, 0x01, 0x02, 0x03}, {2047, -128, -1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The vector of the empty case may have a null data(); with length 0 the result is the
        // all-zero record either way.
        const DMQDateTime t =
            dmq_decode_date_time(c.octets.data(), static_cast<int>(c.octets.size()));
        // Comparing bytes is valid because the record is six 16-bit fields without padding, 12
        // bytes in all.
        EXPECT_EQ(std::memcmp(&t, &c.expected, sizeof t), 0)
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minutes << ":"
            << t.seconds;
    }
}

// The first octet is the lowest byte of the result, and a fifth octet is dropped.
TEST(DmqTypeTables, DetectedErrorStatePacksFourOctets) {
    const uint8_t two[] = {0x00, 0x80};
    EXPECT_EQ(dmq_pack_error_state(two, 2), 0x8000u);
    const uint8_t five[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(dmq_pack_error_state(five, 5), 0x04030201u);
    EXPECT_EQ(dmq_pack_error_state(five, 0), 0u);
    // A null pointer gives 0 even when the length claims four octets.
    EXPECT_EQ(dmq_pack_error_state(nullptr, 4), 0u);
}

// One field is reused throughout, so a padded copy also has to clear what the longer text before
// it left behind.
TEST(DmqText, CopiesAreCutInsideTheFieldWithTheirTerminator) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    EXPECT_FALSE(dmq_copy_text(field, "abc"));
    // Building the string from all 8 bytes makes the padding part of the comparison; a plain C
    // string comparison would stop at the first zero.
    EXPECT_EQ(std::string(field, 8), std::string("abc\0\0\0\0\0", 8));
    EXPECT_TRUE(dmq_copy_text(field, "abcdefghij"));
    // Ten bytes are cut to seven, leaving the eighth for the terminator.
    EXPECT_EQ(std::string(field, 8), std::string("abcdefg\0", 8));
    // A UTF-8 character that would be split is left out whole.
    EXPECT_TRUE(dmq_copy_text(field, "abcdef\xC3\xA9"));
    // The text has 8 bytes and the cut at 7 falls between 0xC3 and 0xA9, so the copy backs up to 6
    // bytes.
    EXPECT_EQ(std::string(field, 8), std::string("abcdef\0\0", 8));
    // Here the cut at 7 falls just after the three-byte character (4 + 3 = 7), which must be kept.
    EXPECT_TRUE(dmq_copy_text(field, "abcd\xE2\x82\xACz"));
    EXPECT_EQ(std::string(field), "abcd\xE2\x82\xAC");
    // Bytes after a zero byte are not text.
    EXPECT_FALSE(dmq_copy_text(field, std::string_view("ab\0cd", 5)));
    EXPECT_STREQ(field, "ab");
    // Unpadded: only the text and its terminator are written.
    std::memset(field, 'x', sizeof field);
    dmq_copy_text(field, sizeof field, "ab", false);
    // The five bytes after the terminator keep their 'x'.
    EXPECT_EQ(std::string(field, 8), std::string("ab\0xxxxx", 8));
    // An empty value of a device may come without bytes at all.
    EXPECT_FALSE(dmq_copy_text(field, std::string_view()));
    EXPECT_EQ(std::string(field, 8), std::string(8, '\0'));
}

}  // namespace
