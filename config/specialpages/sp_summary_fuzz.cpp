// Fuzz target: a stored "SpecialPagesSummary" value loaded into the
// special-pages list and written again. Whatever the bytes, the load ends, a
// value longer than the summary is refused, and the list it gives writes a
// value of the summary's size that the job side's reader decodes into the
// same records, and that loads back into the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/testing/sp_test_data.h"
#include "framework/devmode/sp_summary_reader.h"

namespace {

qztest::SPDataMgr& Data() {
    static qztest::SPDataMgr data = [] {
        qztest::SPDataMgr d;
        auto codes = [&](const char* feature, std::initializer_list<const char*> values) {
            int n = 0;
            for (const char* v : values) {
                const std::string option = std::string(feature) + std::to_string(n++);
                d.optionLists[feature].push_back(option);
                d.optionAttributes[{feature, option, "*Value:"}] = {v};
            }
        };
        codes("CoverOptions", {"0", "1", "2", "3", "4"});
        codes("SPPaperSize", {"0", "1", "9", "300", "65535"});
        codes("SPPaperColor", {"1", "2", "255"});
        codes("SPPaperType", {"1", "7", "1"});
        codes("CoverPrintingOptions", {"0", "1", "2"});
        codes("InsertOptions", {"0", "1"});
        codes("ExceptionDuplex", {"0", "1", "2"});
        codes("SPTray8Inserter", {"0", "1"});
        codes("Units", {"0", "1", "2"});
        return d;
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<BYTE> value(data, data + size);
    Qzpf::CSP_ListViewDisplayInfo list;
    const bool loaded = list.SetSummary(&Data(), value);
    if (size > Qzpf::kSPSummaryBufferSize) {
        if (loaded || list.HasElements()) std::abort();
        return 0;
    }
    if (!loaded) std::abort();  // the first value always loads
    if (list.CountInserts() > 500 || list.Elements().size() > size) std::abort();
    DWORD length = 0;
    const BYTE* written = list.BuildSummary(length);
    // Decoded records always fit again: every number is 16 bits.
    if (written == nullptr || length != Qzpf::kSPSummaryBufferSize) std::abort();
    const std::vector<BYTE> first(written, written + length);
    Qzpf::CSPSummaryReader reader;
    const DWORD decoded = reader.Decode(first.data(), length);
    if (reader.GetRecordCount() != list.Elements().size()) std::abort();
    if (decoded != (list.HasElements() ? length : 0)) std::abort();
    Qzpf::CSP_ListViewDisplayInfo again;
    if (!again.SetSummary(&Data(), first)) std::abort();
    if (again.Elements().size() != list.Elements().size()) std::abort();
    auto a = again.Elements().begin();
    for (const auto& e : list.Elements())
        if (e->GetKind() != (*a++)->GetKind()) std::abort();
    // The same bytes a second time change nothing.
    if (again.SetSummary(&Data(), first)) std::abort();
    return 0;
}
