// Fuzz target: page-list texts as stored settings can carry them ("1-3, 7,
// 10-"), parsed and turned into inserts and exceptions. The parse ends for
// every text; a refused text leaves the ranges as they were; and whatever
// the pages, the list keeps within its limits and writes a summary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/specialpages/sp_list.h"
#include "config/specialpages/sp_shared.h"
#include "config/specialpages/testing/sp_test_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<Qzpf::SPPageRange> ranges{{7, 7}};
    const bool parsed = Qzpf::ParsePageList(text, ranges);
    if (!parsed && ranges.size() != 1) std::abort();
    if (ranges.size() > Qzpf::kSPMaxPageRanges + 1) std::abort();
    for (const auto& r : ranges)
        if ((r.first < 0 && r.first != Qzpf::kSPOpenFirst) || r.last < 0) std::abort();

    // The first byte picks the maximum page and the operation.
    qztest::SPDataMgr dm;
    dm.optionNames[{"SPPaperSize", "A4"}] = u"A4";
    dm.optionNames[{"SPPaperSize", "A3"}] = u"A3";
    dm.options = {{"InsertOptions", "After"},  {"InsertQuantity", "1"}, {"SPPaperSize", "A4"},
                  {"ExceptionDuplex", "None"}, {"InsertPages", text},   {"ExceptionPages", text}};
    const char* maxima[] = {"0", "12", "9999", "65535", "70000", "-1"};
    const std::string max = maxima[data[0] % 6];
    dm.featureAttributes[{"InsertPages", "*MaxValue:"}] = {max};
    dm.featureAttributes[{"ExceptionPages", "*MaxValue:"}] = {max};
    Qzpf::CSP_ListViewDisplayInfo list;
    for (int i = 0; i < (data[0] >> 4); ++i) list.Append(qztest::Exception(i * 3 + 1, i * 3 + 2));
    list.AddInserts(&dm);
    dm.options["SPPaperSize"] = "A3";
    list.AddExceptions(&dm);
    dm.options["SPPaperSize"] = "A4";
    list.AddExceptions(&dm);
    if (list.CountInserts() > Qzpf::kSPMaxInserts) std::abort();
    if (list.CountExceptions() > Qzpf::kSPMaxExceptions) std::abort();
    DWORD length = 0;
    if (list.BuildSummary(length) == nullptr) std::abort();
    // Job order: exceptions by first page, none overlapping another.
    long long lastEnd = -1;
    for (const auto& e : list.Elements()) {
        if (e->GetKind() != Qzpf::kSPException) continue;
        if (e->GetFirstPage() <= lastEnd || e->GetFirstPage() > e->GetLastPage()) std::abort();
        lastEnd = e->GetLastPage();
    }
    Qzpf::ReleaseSheetSpecialPages(&dm);
    return 0;
}
