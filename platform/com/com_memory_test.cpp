/*
 * Checks BSTR layout and task memory, then that server feature queries need an initialised thread
 * and follow the answer set for each feature number. The second test must pair its CoInitializeEx,
 * because the count belongs to the thread and outlasts the test.
 */
#include "platform/com/com_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com_init.h"
#include "platform/com/server_features.h"

namespace {

TEST(ComMemory, BstrsKeepTheirLengthBeforeTheText) {
    BSTR text = SysAllocString(u"http://example");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 14u);
    EXPECT_EQ(std::u16string(text), u"http://example");
    DWORD bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<BYTE*>(text) - 4, 4);
    // 14 characters of two bytes each; the NUL is not counted.
    EXPECT_EQ(bytes, 28u);
    SysFreeString(text);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);

    auto* array = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    ASSERT_NE(array, nullptr);
    array[0] = 1;
    CoTaskMemFree(array);
    CoTaskMemFree(nullptr);
}

TEST(ServerFeatures, TheMachineAnswersAsSetAndOnlyToAnInitialisedThread) {
    // Starts true so that the false below proves the failed query wrote it.
    bool found = true;
    EXPECT_NE(qz::QueryServerFeature(130, &found), S_OK);
    EXPECT_FALSE(found);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(qz::QueryServerFeature(130, &found), S_OK);
    EXPECT_FALSE(found);
    qz::SetServerFeatureAnswer(130, qz::ServerFeatureAnswer::Row);
    EXPECT_EQ(qz::QueryServerFeature(130, &found), S_OK);
    EXPECT_TRUE(found);
    qz::SetServerFeatureAnswer(130, qz::ServerFeatureAnswer::QueryFails);
    EXPECT_TRUE(FAILED(qz::QueryServerFeature(130, &found)));
    // The failure set for 130 leaves 131 answering.
    EXPECT_EQ(qz::QueryServerFeature(131, &found), S_OK);
    qz::ResetServerFeatureAnswers();
    CoUninitialize();
    EXPECT_EQ(qz::ComInitCount(), 0);
}

}  // namespace
