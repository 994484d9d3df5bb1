/*
 * Checks that the result codes carry Windows' numbers; ERROR_MORE_DATA is 234, hence the EA
 * ending.
 */
#include "platform/base/wintypes.h"

#include <gtest/gtest.h>

TEST(WinTypes, ResultCodesHaveWindowsValues) {
    EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_MORE_DATA)), 0x800700EAu);
    EXPECT_TRUE(FAILED(E_INVALIDARG));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}
