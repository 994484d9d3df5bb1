// Fuzz target: arbitrary bytes as the name and value block the render side
// returns. The walk must stay inside the block (the input is copied to a
// buffer of exactly its size), apply only complete pairs and never a pair
// with an empty name.
#include <cstdlib>
#include <vector>

#include "framework/model/testing/fake_device_model_mgr.h"
#include "framework/util/settings_queries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> block(data, data + size);
    qztest::FakeDeviceModelMgr manager;
    const DWORD applied =
        Qzpf::ParseNameValuePairs(&manager, static_cast<DWORD>(block.size()), block.data());
    if (applied != manager.setCalls.size()) std::abort();
    size_t used = 0;
    for (const auto& [name, value] : manager.setCalls) {
        if (name.empty()) std::abort();
        used += name.size() + value.size() + 2;
    }
    if (used > size) std::abort();
    return 0;
}
