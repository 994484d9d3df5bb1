/*
 * Holds one atomic integer for the whole process; values are stored unchecked.
 */
#include "framework/model/core_kind.h"

#include <atomic>

namespace Qzpf {
namespace {
std::atomic<int> g_coreKind{kCoreKindNone};
}

int GetProcessCoreKind() {
    return g_coreKind.load();
}
void SetProcessCoreKind(int kind) {
    g_coreKind.store(kind);
}

}  // namespace Qzpf
