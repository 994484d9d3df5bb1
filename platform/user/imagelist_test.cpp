// Image lists: images appended and replaced by icon, their size, and handles
// that are no (longer) lists.
#include "platform/user/imagelist.h"

#include <gtest/gtest.h>

#include "platform/gdi/gdi_seams.h"
#include "platform/user/messages.h"

namespace {

TEST(ImageList, IconsAreCopiedInOrderAndReplacedByIndex) {
    HIMAGELIST list = ImageList_Create(13, 13, ILC_COLOR32 | ILC_MASK, 1, 1);
    ASSERT_NE(list, nullptr);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 13);
    EXPECT_EQ(cy, 13);
    HICON first = qz::MakeIcon({32, 32, u"first.dll#1", false});
    HICON second = qz::MakeIcon({16, 16, u"second.dll#2", false});
    EXPECT_EQ(ImageList_AddIcon(list, first), 0);
    EXPECT_EQ(ImageList_AddIcon(list, second), 1);
    // The list keeps its copy when the icon goes.
    DestroyIcon(first);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    EXPECT_EQ(qz::ImageListSources(list),
              (std::vector<std::u16string>{u"first.dll#1", u"second.dll#2"}));
    EXPECT_EQ(ImageList_ReplaceIcon(list, 0, second), 0);
    EXPECT_EQ(qz::ImageListSources(list),
              (std::vector<std::u16string>{u"second.dll#2", u"second.dll#2"}));
    // Out of range, or no icon: nothing changes.
    EXPECT_EQ(ImageList_ReplaceIcon(list, 2, second), -1);
    EXPECT_EQ(ImageList_ReplaceIcon(list, -2, second), -1);
    EXPECT_EQ(ImageList_AddIcon(list, first), -1);
    EXPECT_EQ(ImageList_AddIcon(list, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    DestroyIcon(second);

    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed list is no list.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_FALSE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_FALSE(qz::ImageListSources(list).has_value());
}

TEST(ImageList, ASizeBelowOnePixelMakesNoList) {
    EXPECT_EQ(ImageList_Create(0, 13, ILC_COLOR32, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(13, -1, ILC_COLOR32, 1, 1), nullptr);
    EXPECT_EQ(ImageList_GetImageCount(nullptr), 0);
}

}  // namespace
