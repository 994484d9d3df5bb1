/*
 * Keeps the plug-in's module-wide locks, one remembered dialog value and a constant picture table,
 * and hands them out through free functions. The two critical sections go out by reference, so
 * entering and leaving them is the caller's task. The remembered value is copied in and out under
 * a mutex of its own, so no caller holds a reference to it. The table is constant, and lookups
 * read it without a lock.
 */
#include "config/core/process_objects.h"

#include <mutex>

namespace Qzpf {
namespace {

// Made at load, in this order; destroyed at unload in the reverse order.
qz::CriticalSection g_devModeLock;
qz::CriticalSection g_specialPagesLock;

std::mutex g_shareLock;
// Read and written only while g_shareLock is held; the two accessors below take it for the length
// of one copy.
std::string g_shareCustomForm = "On";

// Columns are key, bitmap id, x, y and kind. Rows are found by key, and one bitmap id may occur in
// several: "lpu" and "rll" both show 24036, at 80,27 and at 75,31.
constexpr FinishingOverlay kFinishingOverlays[] = {
    {"lbp", 26113, 23, 44, 3},     {"rbl", 26179, 68, 14, 3},      {"lsl", 26112, 40, 44, 3},
    {"lsp", 26178, 63, 31, 3},     {"lA3lpr", 26114, 96, -1, 3},   {"lB4lpr", 26115, 96, -1, 3},
    {"l8Klpr", 26116, 96, -1, 3},  {"lL11lpr", 26117, 96, -1, 3},  {"lA3ll", 26118, 96, -1, 3},
    {"lB4ll", 26119, 96, -1, 3},   {"l8Kll", 26120, 96, -1, 3},    {"lL11ll", 26121, 96, -1, 3},
    {"lA3lp", 26146, 96, -1, 3},   {"lB4lp", 26147, 96, -1, 3},    {"l8Klp", 26148, 96, -1, 3},
    {"lL11lp", 26149, 96, -1, 3},  {"lA3llr", 26150, 96, -1, 3},   {"lB4llr", 26151, 96, -1, 3},
    {"l8Kllr", 26152, 96, -1, 3},  {"lL11llr", 26153, 96, -1, 3},  {"lA4plr", 26122, 101, 11, 3},
    {"lB5plr", 26123, 101, 11, 3}, {"l16Kplr", 26124, 101, 11, 3}, {"lLTplr", 26125, 101, 11, 3},
    {"lA4pp", 26126, 101, 11, 3},  {"lB5pp", 26127, 101, 11, 3},   {"l16Kpp", 26128, 101, 11, 3},
    {"lLTpp", 26129, 101, 11, 3},  {"lA4pl", 26154, 101, 11, 3},   {"lB5pl", 26155, 101, 11, 3},
    {"l16Kpl", 26156, 101, 11, 3}, {"lLTpl", 26157, 101, 11, 3},   {"lA4ppr", 26158, 101, 11, 3},
    {"lB5ppr", 26159, 101, 11, 3}, {"l16Kppr", 26160, 101, 11, 3}, {"lLTppr", 26161, 101, 11, 3},
    {"lA3ppr", 26130, 18, 87, 3},  {"lB4ppr", 26131, 18, 87, 3},   {"l8Kppr", 26132, 18, 87, 3},
    {"lL11ppr", 26133, 18, 87, 3}, {"lA3plr", 26134, 18, 87, 3},   {"lB4plr", 26135, 18, 87, 3},
    {"l8Kplr", 26136, 18, 87, 3},  {"lL11plr", 26137, 18, 87, 3},  {"lA3pp", 26162, 18, 87, 3},
    {"lB4pp", 26163, 18, 87, 3},   {"l8Kpp", 26164, 18, 87, 3},    {"lL11pp", 26165, 18, 87, 3},
    {"lA3pl", 26166, 18, 87, 3},   {"lB4pl", 26167, 18, 87, 3},    {"l8Kpl", 26168, 18, 87, 3},
    {"lL11pl", 26169, 18, 87, 3},  {"rA4lpr", 26138, 31, 87, 3},   {"rB5lpr", 26139, 31, 87, 3},
    {"r16Klpr", 26140, 31, 87, 3}, {"rLTlpr", 26141, 31, 87, 3},   {"rA4llr", 26142, 31, 87, 3},
    {"rB5llr", 26143, 31, 87, 3},  {"r16Kllr", 26144, 31, 87, 3},  {"rLTllr", 26145, 31, 87, 3},
    {"rA4lp", 26170, 31, 85, 3},   {"rB5lp", 26171, 31, 85, 3},    {"r16Klp", 26172, 31, 85, 3},
    {"rLTlp", 26173, 31, 85, 3},   {"rA4ll", 26174, 31, 85, 3},    {"rB5ll", 26175, 31, 85, 3},
    {"r16Kll", 26176, 31, 85, 3},  {"rLTll", 26177, 31, 85, 3},    {"lpu", 24036, 80, 27, 3},
    {"llu", 24037, 35, 62, 3},     {"rll", 24036, 75, 31, 3},      {"lpl", 24037, 40, 51, 3},
    {"lA4p", 24140, 89, 53, 3},    {"l16Kp", 24146, 89, 53, 3},    {"lA4pr", 24141, 89, 53, 3},
    {"l16Kpr", 24147, 89, 53, 3},  {"lB5p", 24142, 92, 53, 3},     {"lB5pr", 24143, 92, 53, 3},
    {"lLTp", 24144, 93, 53, 3},    {"lLTpr", 24145, 93, 53, 3},    {"lA4l", 24141, 52, 80, 3},
    {"l16Kl", 24147, 52, 80, 3},   {"lA4lr", 24140, 52, 80, 3},    {"l16Klr", 24146, 52, 80, 3},
    {"lB5l", 24143, 55, 80, 3},    {"lB5lr", 24142, 55, 80, 3},    {"lLTl", 24145, 56, 80, 3},
    {"lLTlr", 24144, 56, 80, 3},   {"rA3l", 24148, 70, 41, 3},     {"rB4l", 24150, 70, 41, 3},
    {"r8Kl", 24154, 70, 41, 3},    {"rL11l", 24152, 70, 41, 3},    {"rA3lr", 24149, 70, 41, 3},
    {"rB4lr", 24151, 70, 41, 3},   {"r8Klr", 24155, 70, 41, 3},    {"rL11lr", 24153, 70, 41, 3},
    {"lA3p", 24149, 41, 51, 3},    {"lB4p", 24151, 41, 51, 3},     {"l8Kp", 24155, 41, 51, 3},
    {"lL11p", 24153, 41, 51, 3},   {"lA3pr", 24148, 41, 51, 3},    {"lB4pr", 24150, 41, 51, 3},
    {"l8Kpr", 24154, 41, 51, 3},   {"lL11pr", 24152, 41, 51, 3},   {"rl", 26180, 104, 41, 3},
};
// The header publishes the row count as a constant, so adding or removing a row without changing
// that constant stops the build here.
static_assert(std::size(kFinishingOverlays) == kFinishingOverlayCount);

}  // namespace

CRITICAL_SECTION& DevModeLock() {
    return g_devModeLock;
}

CRITICAL_SECTION& SpecialPagesLock() {
    return g_specialPagesLock;
}

std::string GetSharedCustomFormValue() {
    // The return value is copied before the guard is destroyed, so the caller gets a string of its
    // own that a later Set cannot change.
    std::lock_guard hold(g_shareLock);
    return g_shareCustomForm;
}

void SetSharedCustomFormValue(std::string_view value) {
    std::lock_guard hold(g_shareLock);
    // The characters are copied, so the caller's buffer need not outlive the call. The text is
    // stored as given, without a check for "On" or "Off".
    g_shareCustomForm = value;
}

std::span<const FinishingOverlay> FinishingOverlayTable() {
    return kFinishingOverlays;
}

// Scans in table order and compares whole strings with case: "lpu" finds bitmap 24036 at 80,27,
// while "LPU" and an empty key find no row. A hit is returned as a copy.
std::optional<FinishingOverlay> FindFinishingOverlay(std::string_view key) {
    for (const FinishingOverlay& row : kFinishingOverlays)
        if (key == row.key) return row;
    return std::nullopt;
}

}  // namespace Qzpf
