// Fuzzes the PostScript helper over a whole PPD: a text libcups accepts gives a
// helper whose features, options and attributes can all be read and whose
// options can be set in a DEVMODE it built; the last 256 bytes of the input are
// also offered as a DEVMODE of their own, which must be refused or read within
// its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/machine.h"
#include "platform/pscript/ps_helper.h"
#include "testing/fuzz_work_dir.h"

namespace {

std::filesystem::path machineDir;

void Require(bool ok) {
    if (!ok) std::abort();
}

void CheckAnswer(HRESULT hr, const BYTE* data, DWORD size) {
    if (FAILED(hr)) return;
    Require(data != nullptr && size > 0);
    volatile BYTE sum = 0;
    for (DWORD i = 0; i < size; ++i) sum = sum + data[i];  // the whole answer is readable
}

}  // namespace

// libcups (2.4) keeps two strings of the line it was reading when it refuses a
// PPD over a bad *ParamCustomPageSize line; they are lost inside ppdOpen2, out
// of our reach (the input is kept in the seed corpus).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdOpen\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machineDir = qztest::MakeFuzzWorkDir("ppd");
    if (!machineDir.empty()) qz::SetMachineRoot(machineDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IPrintCoreHelperPS* helper = nullptr;
    if (FAILED(qz::pscript::CreatePostScriptCoreHelper(text, &helper))) return 0;

    std::vector<BYTE> dm = qz::pscript::BuildDefaultDevMode(helper, u"F");
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    const DWORD dmSize = static_cast<DWORD>(dm.size());
    size_t tail = std::min<size_t>(size, 256);
    std::vector<BYTE> foreign(data + size - tail, data + size);
    auto* foreignDevmode = reinterpret_cast<DEVMODEW*>(foreign.data());

    DWORD type = 0, answerSize = 0;
    const BYTE* answer = nullptr;
    const PCSTR* names = nullptr;
    DWORD count = 0;
    Require(helper->GetBaseAttributeNames(&names, &count) == S_OK);
    for (DWORD i = 0; i < count; ++i)
        CheckAnswer(helper->GetGlobalAttribute(names[i], &type, &answer, &answerSize), answer,
                    answerSize);
    for (const char* global : {"HWMargins", "ParamCustomPageSize"})
        CheckAnswer(helper->GetGlobalAttribute(global, &type, &answer, &answerSize), answer,
                    answerSize);

    const PCSTR* features = nullptr;
    Require(helper->EnumFeatures(&features, &count) == S_OK);
    for (DWORD f = 0; f < count; ++f) {
        for (const char* attribute : {"DisplayName", "OpenGroupType"})
            CheckAnswer(
                helper->GetFeatureAttribute(features[f], attribute, &type, &answer, &answerSize),
                answer, answerSize);
        PCSTR chosen = nullptr;
        Require(helper->GetOption(nullptr, 0, features[f], &chosen) == S_OK);
        HRESULT hr = helper->GetOption(foreignDevmode, static_cast<DWORD>(foreign.size()),
                                       features[f], &chosen);
        Require(hr == S_OK || hr == E_FAIL || hr == E_INVALIDARG);
        const PCSTR* options = nullptr;
        DWORD optionCount = 0;
        Require(helper->EnumOptions(features[f], &options, &optionCount) == S_OK);
        for (DWORD o = 0; o < optionCount; ++o) {
            for (const char* attribute : {"DisplayName", "PaperDimension", "ImageableArea",
                                          "HWMargins", "ParamCustomPageSize"})
                CheckAnswer(helper->GetOptionAttribute(features[f], options[o], attribute, &type,
                                                       &answer, &answerSize),
                            answer, answerSize);
            PRINT_FEATURE_OPTION pair{features[f], options[o]};
            DWORD written = 0;
            hr = helper->SetOptions(devmode, dmSize, TRUE, &pair, 1, &written, nullptr);
            // A text-valued feature lists names that are not values of their own.
            Require(hr == S_OK || (hr == E_INVALIDARG && features[f][0] == '%'));
        }
    }
    PRINT_FEATURE_OPTION custom{"%CustomPageSize", "595 842 0 0 ShortEdge"};
    HRESULT hr = helper->SetOptions(foreignDevmode, static_cast<DWORD>(foreign.size()), TRUE,
                                    &custom, 1, nullptr, nullptr);
    Require(hr == S_OK || hr == E_FAIL || hr == E_INVALIDARG);
    // The code and paper of the chosen options, from the helper's own DEVMODE
    // (every option set above) and the foreign one.
    for (auto [mode, modeSize] : {std::pair{devmode, dmSize},
                                  std::pair{foreignDevmode, static_cast<DWORD>(foreign.size())}}) {
        for (const qz::pscript::PsOptionCode& c :
             qz::pscript::ChosenOptionCode(helper, mode, modeSize))
            Require(!c.feature.empty() && !c.option.empty());
        qz::pscript::PsPaper paper;
        if (qz::pscript::ChosenPaper(helper, mode, modeSize, &paper))
            Require(paper.width > 0 && paper.height > 0);
    }
    helper->Release();
    return 0;
}
