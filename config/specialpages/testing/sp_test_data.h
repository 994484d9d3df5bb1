// Test data of the special-pages model: a data manager that also answers
// display names, resource strings, raw feature values and constraint macros
// from maps, and short makers of covers, inserts and exceptions.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/specialpages/sp_element.h"
#include "config/specialpages/sp_list.h"
#include "framework/model/testing/fake_data_mgr.h"
#include "platform/base/text.h"

namespace qztest {

// Answers from public maps that a test fills directly. A missing entry makes the lookup fail,
// which lets a test exercise the failure path by leaving the entry out.
class SPDataMgr : public FakeDataMgr {
  public:
    // Keyed by feature, then option.
    std::map<std::pair<std::string, std::string>, std::u16string> optionNames;
    std::map<std::string, std::u16string> featureNames;
    std::map<UINT, std::u16string> strings;
    // Raw bytes by feature name, shared by GetFeatureValue and SetFeatureValue, so a test can
    // plant a value or look at one that was written.
    std::map<std::string, std::vector<BYTE>> values;
    std::map<std::string, std::vector<std::string>> macros;
    // {macro, feature} of every EvaluateMacro call.
    std::vector<std::pair<std::string, std::string>> macroCalls;
    // Features passed to TryChangeOption, in call order and with repeats; the option is not
    // recorded.
    std::vector<std::string> tried;

    // On a miss, name keeps what the caller had in it; the other two text lookups below do the
    // same.
    bool GetOptionDisplayName(const std::string& f, const std::string& o,
                              std::u16string& name) override {
        auto it = optionNames.find({f, o});
        if (it == optionNames.end()) return false;
        name = it->second;
        return true;
    }
    bool GetFeatureDisplayName(const std::string& f, std::u16string& name) override {
        auto it = featureNames.find(f);
        if (it == featureNames.end()) return false;
        name = it->second;
        return true;
    }
    bool LoadDefaultString(UINT id, std::u16string& text) override {
        auto it = strings.find(id);
        if (it == strings.end()) return false;
        text = it->second;
        return true;
    }
    // Capacity in, bytes out; a value longer than the capacity fails with
    // the needed size, as the settings store answers.
    HRESULT GetFeatureValue(const std::string& f, BYTE* buffer, DWORD* size) override {
        // An absent feature fails and leaves *size alone, unlike a present but empty value, which
        // succeeds with size 0.
        auto it = values.find(f);
        if (it == values.end() || size == nullptr) return E_FAIL;
        // An 83-byte value with a capacity of 10 sets *size to 83 and leaves the buffer untouched;
        // with a capacity of 8283 it copies 83 bytes and sets *size to 83. A null buffer therefore
        // works for asking the size if the capacity is 0.
        if (it->second.size() > *size) {
            *size = static_cast<DWORD>(it->second.size());
            return E_OUTOFMEMORY;
        }
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!it->second.empty()) std::memcpy(buffer, it->second.data(), it->second.size());
        *size = static_cast<DWORD>(it->second.size());
        return S_OK;
    }
    // Replaces the whole value and accepts any length; a value that is too long shows up only when
    // it is read with a smaller capacity.
    HRESULT SetFeatureValue(const std::string& f, const BYTE* data, DWORD length) override {
        values[f].assign(data, data + length);
        return S_OK;
    }
    bool EvaluateMacro(const char* m, const char* f, Qzpf::CstOptionSet& options) override {
        // Recorded before the lookup, so calls for unknown macros are listed too.
        macroCalls.emplace_back(m, f);
        // The result depends on the macro alone: the same options are returned whichever feature
        // is asked about.
        auto it = macros.find(m);
        if (it == macros.end()) return false;
        options = it->second;
        return true;
    }
    bool TryChangeOption(const std::string& f, const std::string& o,
                         Qzpf::ICstHandler* h) override {
        // Recorded before the base class decides, so refused changes are included.
        tried.push_back(f);
        return FakeDataMgr::TryChangeOption(f, o, h);
    }
};

// The units come last here but before the two measures in SPPaper, so the initializer order
// differs from the parameter order. Length and width have the same type, and swapping them would
// still compile.
inline Qzpf::SPPaper Paper(std::string size = "A4", std::string color = "White",
                           std::string type = "Plain", LONG length = 0, LONG width = 0,
                           std::string units = "Millimeter") {
    return Qzpf::SPPaper{std::move(size),  std::move(color), std::move(type),
                         std::move(units), length,           width};
}

inline std::unique_ptr<Qzpf::CSPElement> Front(Qzpf::SPPaper p = Paper(),
                                               std::string printing = "Blank",
                                               std::string cover = "Both",
                                               std::string tray8 = "Off") {
    return std::make_unique<Qzpf::CSP_CoverElement>(
        Qzpf::kSPFrontCover, std::move(cover), std::move(p), std::move(printing), std::move(tray8));
}

inline std::unique_ptr<Qzpf::CSPElement> Back(Qzpf::SPPaper p = Paper(),
                                              std::string printing = "Blank",
                                              std::string cover = "Both",
                                              std::string tray8 = "Off") {
    return std::make_unique<Qzpf::CSP_CoverElement>(
        Qzpf::kSPBackCover, std::move(cover), std::move(p), std::move(printing), std::move(tray8));
}

// Page 0 selects "Before"; other pages, negative ones included, select "After". The element's
// constructor takes quantity before page, the reverse of this maker, and both are LONG, so a
// mix-up would compile.
inline std::unique_ptr<Qzpf::CSPElement> Insert(LONG page, LONG quantity = 1,
                                                Qzpf::SPPaper p = Paper(),
                                                std::string tray8 = "Off") {
    return std::make_unique<Qzpf::CSP_InsertElement>(page == 0 ? "Before" : "After", std::move(p),
                                                     std::move(tray8), quantity, page);
}

// The pages are passed on unchecked, so tests can build ranges that the byte form can't hold.
inline std::unique_ptr<Qzpf::CSPElement> Exception(LONG first, LONG last, Qzpf::SPPaper p = Paper(),
                                                   std::string duplex = "None") {
    return std::make_unique<Qzpf::CSP_ExceptionElement>(std::move(p), std::move(duplex), first,
                                                        last);
}

// A short picture of a list: "F" front, "B" back, "I5" insert after page 5
// ("I0" before the first page), "E3-7" exception; a "*" marks a selected
// element; the exception's paper size follows a ":" when it is not "A4".
inline std::string Describe(const Qzpf::SPElementList& list) {
    std::string text;
    for (const auto& e : list) {
        if (!text.empty()) text += ' ';
        switch (e->GetKind()) {
            case Qzpf::kSPFrontCover:
                text += "F";
                break;
            case Qzpf::kSPBackCover:
                text += "B";
                break;
            case Qzpf::kSPInsert:
                text += "I" + std::to_string(e->GetPage());
                break;
            // Takes each kind not named above, so a new kind would be shown as an exception until
            // it gets its own case.
            default:
                text += "E" + std::to_string(e->GetFirstPage()) + "-" +
                        std::to_string(e->GetLastPage());
                if (e->GetPaperSize() != "A4") text += ":" + e->GetPaperSize();
                break;
        }
        if (e->IsSelected()) text += '*';
    }
    return text;
}

// Makes the given zero-based rows the whole selection: {2} selects the third element and clears
// the others. A row past the end is ignored without notice.
inline void Select(Qzpf::CSP_ListViewDisplayInfo& list, std::initializer_list<size_t> rows) {
    size_t i = 0;
    for (const auto& e : list.Elements()) {
        // Clears the entire list state, not just the selected bit, before the row numbers are
        // compared.
        e->SetListState(0);
        for (size_t r : rows)
            if (r == i) e->SetListState(Qzpf::kSPSelected);
        ++i;
    }
}

}  // namespace qztest
