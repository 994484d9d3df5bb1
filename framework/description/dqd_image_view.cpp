/*
 * Keeps the process-wide image loader behind one mutex; both are function-local statics built on
 * first use, so code running during another static's construction can already call in.
 */
#include "framework/description/dqd_image_view.h"

#include <mutex>

namespace Qzpf {
namespace {

std::mutex& LoaderLock() {
    static std::mutex lock;
    return lock;
}

DqdImageLoader& Loader() {
    static DqdImageLoader loader;
    return loader;
}

}  // namespace

void SetDqdImageLoader(DqdImageLoader loader) {
    std::lock_guard<std::mutex> guard(LoaderLock());
    Loader() = std::move(loader);
}

DqdImageLoader GetDqdImageLoader() {
    std::lock_guard<std::mutex> guard(LoaderLock());
    return Loader();
}

}  // namespace Qzpf
