/*
 * Answers a server-feature query from one process-wide table guarded by a mutex; an id without an
 * entry counts as NoRow, so its query succeeds with found false.
 */
#include "platform/com/server_features.h"

#include <map>
#include <mutex>

#include "platform/com/com_init.h"

namespace qz {
namespace {

constexpr HRESULT kWbemFailed = static_cast<HRESULT>(0x80041001);
constexpr HRESULT kComNotInitialized = static_cast<HRESULT>(0x800401F0);

struct Answers {
    std::mutex lock;
    std::map<DWORD, ServerFeatureAnswer> byId;
};

Answers& State() {
    // Allocated once and not deleted, so the table and its mutex outlive static destruction.
    static auto* answers = new Answers;
    return *answers;
}

}  // namespace

HRESULT QueryServerFeature(DWORD id, bool* found) {
    if (!found) return E_POINTER;
    *found = false;
    // Checked before the table: with a count of zero even an id set to Row fails.
    if (ComInitCount() == 0) return kComNotInitialized;
    ServerFeatureAnswer answer = ServerFeatureAnswer::NoRow;
    {
        std::lock_guard lock(State().lock);
        auto it = State().byId.find(id);
        if (it != State().byId.end()) answer = it->second;
    }
    if (answer == ServerFeatureAnswer::QueryFails) return kWbemFailed;
    *found = answer == ServerFeatureAnswer::Row;
    return S_OK;
}

void SetServerFeatureAnswer(DWORD id, ServerFeatureAnswer answer) {
    std::lock_guard lock(State().lock);
    State().byId[id] = answer;
}

void ResetServerFeatureAnswers() {
    std::lock_guard lock(State().lock);
    State().byId.clear();
}

}  // namespace qz
