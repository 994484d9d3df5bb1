/*
 * Keeps image lists as heap objects whose address is the handle, together with a set of the
 * handles still alive. Calls that take a handle look it up in that set under one lock before
 * touching the object, so a destroyed or unknown handle gives a failure value instead of a stale
 * access.
 */
#include "platform/user/imagelist.h"

#include <memory>
#include <mutex>
#include <set>

#include "platform/base/lasterror.h"
#include "platform/gdi/gdi_seams.h"

// An image's index is its position in sources.
struct QzImageList {
    int cx = 0;
    int cy = 0;
    std::vector<std::u16string> sources;
};

namespace {

std::mutex& ImageListLock() {
    static std::mutex lock;
    return lock;
}

// The live lists: a handle is used only while it is one of them.
std::set<HIMAGELIST>& LiveImageLists() {
    static auto* lists = new std::set<HIMAGELIST>;
    return *lists;
}

// Call it with the lock held, and use the result only until the lock is released; another thread
// could destroy the list after that.
QzImageList* LiveImageList(HIMAGELIST himl) {
    return himl && LiveImageLists().count(himl) ? himl : nullptr;
}

}  // namespace

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx < 1 || cy < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_unique<QzImageList>();
    list->cx = cx;
    list->cy = cy;
    std::lock_guard guard(ImageListLock());
    HIMAGELIST handle = list.release();
    LiveImageLists().insert(handle);
    return handle;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
    std::lock_guard guard(ImageListLock());
    QzImageList* list = LiveImageList(himl);
    if (!list) return FALSE;
    // Removed from the set and deleted under the same lock, so no other call can find a list that
    // is being freed.
    LiveImageLists().erase(himl);
    delete list;
    return TRUE;
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    // Looked up before the list lock is taken, so the two steps do not nest.
    const std::optional<qz::IconInfo> icon = qz::IconInfoOf(hicon);
    std::lock_guard guard(ImageListLock());
    QzImageList* list = LiveImageList(himl);
    // With two images, i may be -1, 0 or 1.
    if (!list || !icon || i < -1 || i >= static_cast<int>(list->sources.size())) return -1;
    if (i == -1) {
        list->sources.push_back(icon->source);
        return static_cast<int>(list->sources.size()) - 1;
    }
    list->sources[static_cast<size_t>(i)] = icon->source;
    return i;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
    std::lock_guard guard(ImageListLock());
    QzImageList* list = LiveImageList(himl);
    // An unknown handle and an empty list both give 0.
    return list ? static_cast<int>(list->sources.size()) : 0;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    std::lock_guard guard(ImageListLock());
    QzImageList* list = LiveImageList(himl);
    if (!list || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

std::optional<std::vector<std::u16string>> qz::ImageListSources(HIMAGELIST himl) {
    std::lock_guard guard(ImageListLock());
    QzImageList* list = LiveImageList(himl);
    if (!list) return std::nullopt;
    // Copied while the lock is held, so later changes to the list do not reach the caller.
    return list->sources;
}
