/*
 * Checks how long a mutex name lasts, judged by the last error that CreateMutexW leaves, and which
 * names it accepts.
 */
#include "platform/base/mutex_least.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/lasterror.h"

namespace {

// The handles overlap: the third is opened after the first is closed but while the second is still
// open, so the name must outlive its first creator.
TEST(NamedMutex, ANameExistsWhileAHandleOfItIsOpen) {
    HANDLE first = CreateMutexW(nullptr, TRUE, u"Local\\qz test mutex");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Without the prefix it is the same object.
    HANDLE second = CreateMutexW(nullptr, FALSE, u"qz test mutex");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(first));
    HANDLE third = CreateMutexW(nullptr, FALSE, u"Local\\qz test mutex");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third));
    // Every handle closed: the name is free again.
    HANDLE again = CreateMutexW(nullptr, TRUE, u"qz test mutex");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(again));

    HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
    EXPECT_NE(unnamed, nullptr);
    EXPECT_TRUE(CloseHandle(unnamed));
    // One character past MAX_PATH is the shortest length that is refused.
    const std::u16string tooLong(MAX_PATH + 1, u'm');
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, tooLong.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

}  // namespace
