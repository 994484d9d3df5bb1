// The description query object over a binary description image: hash-first
// lookups, cached value arrays and a feature index, behind one lock per
// object so that one description serves every thread of the process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin.h"
#include "platform/base/synch.h"

namespace Qzpf {

// A critical section that lives exactly as long as its holder.
class CCriticalSection2 {
  public:
    CCriticalSection2() { InitializeCriticalSection(&cs_); }
    ~CCriticalSection2() { DeleteCriticalSection(&cs_); }
    CCriticalSection2(const CCriticalSection2&) = delete;
    CCriticalSection2& operator=(const CCriticalSection2&) = delete;

    void Enter() { EnterCriticalSection(&cs_); }
    void Leave() { LeaveCriticalSection(&cs_); }

    // Holds the section for a scope.
    class Lock {
      public:
        explicit Lock(CCriticalSection2& cs) : cs_(cs) { cs_.Enter(); }
        ~Lock() { cs_.Leave(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        CCriticalSection2& cs_;
    };

  private:
    CRITICAL_SECTION cs_;
};

class CDeviceDescription_PlugIn_bin : public CDeviceDescription_PlugIn {
  public:
    // Takes ownership of the image; null stands for the empty image.
    explicit CDeviceDescription_PlugIn_bin(std::unique_ptr<BinaryDescription> image);
    ~CDeviceDescription_PlugIn_bin() override;

    HRESULT FindAllByKeyword(const DqdNodeRef* parent, std::vector<DqdNodeRef>& found,
                             const char* keyword) override;
    HRESULT GetValuesByKeyword(const DqdNodeRef* parent, std::list<std::string>& values,
                               const char* keyword, bool prefix) override;
    HRESULT GetValueArray(const DqdNodeRef* parent, const char* const** values, DWORD* count,
                          const char* keyword, bool prefix) override;
    HRESULT FindChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                      const char* value) override;
    HRESULT FindNthChild(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                         DWORD n) override;
    const char* GetValueByIndex(DWORD index) override;
    const char* GetNodeValue(const DqdNodeRef* node) override;
    HRESULT GetNodeValueEx(const DqdNodeRef* node, const char** text, DWORD* length) override;
    HRESULT GetChildValue(const DqdNodeRef* parent, const char** text, DWORD* length,
                          const char* keyword, DWORD n) override;

    // Number of children whose keyword equals (or begins with) `keyword`;
    // with `values`, also their value pointers followed by a null.
    virtual DWORD CountChildren(const DqdNodeRef* parent, std::vector<const char*>* values,
                                const char* keyword, bool prefix);
    // Points `node` at the first top-level entry.
    virtual bool ResetIterator(DqdNodeRef* node);
    // Points `node` at the first child of `parent` (the first top-level
    // entry when there is no parent).
    virtual bool FirstChild(const DqdNodeRef* parent, DqdNodeRef* node);

    const BinaryDescription& Image() const { return *image_; }

  private:
    // First record of the run below `parent` (1 for the top level), 0 when
    // it has none.
    DWORD RunOf(const DqdNodeRef* parent) const;
    // Calls `visit(index, record)` on each record of the run below `parent`
    // in order until it answers true: that record's index, 0 when none did.
    template <class Visit>
    DWORD FindInRun(const DqdNodeRef* parent, Visit&& visit) const {
        const DWORD count = image_->RecordCount();
        for (DWORD i = RunOf(parent); i != 0 && i < count; ++i) {
            const DqdRecord r = image_->Record(i);
            if (r.IsTerminator()) break;
            if (visit(i, r)) return i;
        }
        return 0;
    }
    HRESULT FindNthChildLocked(const DqdNodeRef* parent, DqdNodeRef* found, const char* keyword,
                               DWORD n);
    HRESULT GetNodeValueLocked(const DqdNodeRef* node, const char** text, DWORD* length);
    HRESULT FindFeature(DqdNodeRef* found, std::string_view name);
    // Runs of up to this many entries are searched entry by entry, longer
    // ones through RunIndex.
    static constexpr DWORD kIndexedRun = 16;
    bool IsShortRun(DWORD run) const;
    // The run starting at `run` by its records' hashes: (keyword hash << 16 |
    // value hash, record index), sorted, so equal hashes keep the run's order.
    const std::vector<std::pair<DWORD, DWORD>>& RunIndex(DWORD run);
    // Whether an entry of the run starting at `run` may have `keyword` (one
    // of its keyword's hash does); false for no run.
    bool RunHasKeyword(DWORD run, std::string_view keyword);

    std::unique_ptr<BinaryDescription> image_;
    // Value arrays by (first record of the run, keyword, prefix flag); each
    // array ends with a null and lives as long as this object.
    std::map<std::tuple<DWORD, std::string, bool>, std::vector<const char*>> valueArrays_;
    // Top-level "*Feature:" entries by name; the first entry of a name wins.
    std::unordered_map<std::string, DWORD> featureIndex_;
    // RunIndex's tables by the run's first record, built at the first
    // search of a run by keyword and value.
    std::unordered_map<DWORD, std::vector<std::pair<DWORD, DWORD>>> runIndexes_;
    CCriticalSection2 lock_;
};

}  // namespace Qzpf
