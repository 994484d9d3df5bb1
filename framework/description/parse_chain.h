// The lookup index of a long sibling chain of the parse tree (kept by the
// tree for the chain's head): from keyword and from (keyword, value) to the
// entries in chain order. Keys are the texts' pool references, equal exactly
// when the texts are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qzpf {

class CParseNode;

struct ParseChainIndex {
    static uint64_t Key(uint32_t keyword, uint32_t value) {
        return (static_cast<uint64_t>(keyword) << 32) | value;
    }
    // An entry of a list: its position in the chain (1 for the first real
    // entry) and the entry.
    struct Item {
        uint32_t position;
        CParseNode* node;
    };

    // The entries of one key in chain order. Most keys of a long chain have
    // one entry (a feature's name), which is kept in place.
    class List {
      public:
        const Item* begin() const { return many_.empty() ? &one_ : many_.data(); }
        const Item* end() const { return begin() + size(); }
        size_t size() const { return many_.empty() ? count_ : many_.size(); }
        bool empty() const { return size() == 0; }
        // After the items of the same or an earlier position.
        void Insert(const Item& item) {
            if (many_.empty()) {
                if (count_ == 0) {
                    one_ = item;
                    count_ = 1;
                    return;
                }
                many_.reserve(4);
                many_.push_back(one_);
                count_ = 0;
            }
            auto byPosition = [](const Item& a, const Item& b) { return a.position < b.position; };
            many_.insert(std::upper_bound(many_.begin(), many_.end(), item, byPosition), item);
        }
        void Remove(const CParseNode* node) {
            if (many_.empty()) {
                if (count_ && one_.node == node) count_ = 0;
                return;
            }
            many_.erase(std::remove_if(many_.begin(), many_.end(),
                                       [node](const Item& i) { return i.node == node; }),
                        many_.end());
        }

      private:
        Item one_{};
        uint32_t count_ = 0;  // of one_, while many_ is empty
        std::vector<Item> many_;
    };

    // An open-addressing table from 64-bit keys to numbers (0: none).
    class Table {
      public:
        uint32_t Find(uint64_t key) const {
            if (entries_.empty()) return 0;
            const size_t mask = entries_.size() - 1;
            for (size_t at = Home(key, mask);; at = (at + 1) & mask) {
                const Entry& entry = entries_[at];
                if (entry.number == 0 || entry.key == key) return entry.number;
            }
        }
        // The number of `key`, 0 when it is new (the caller sets it, non-zero).
        uint32_t& Slot(uint64_t key) {
            if (2 * (count_ + 1) > entries_.size()) Grow();
            const size_t mask = entries_.size() - 1;
            for (size_t at = Home(key, mask);; at = (at + 1) & mask) {
                Entry& entry = entries_[at];
                if (entry.number == 0) {
                    ++count_;
                    entry.key = key;
                    return entry.number;
                }
                if (entry.key == key) return entry.number;
            }
        }

      private:
        struct Entry {
            uint64_t key;
            uint32_t number;
        };
        static size_t Home(uint64_t key, size_t mask) {
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        }
        void Grow() {
            std::vector<Entry> old(entries_.empty() ? 64 : 2 * entries_.size(), Entry{0, 0});
            old.swap(entries_);
            const size_t mask = entries_.size() - 1;
            for (const Entry& entry : old) {
                if (entry.number == 0) continue;
                size_t at = Home(entry.key, mask);
                while (entries_[at].number) at = (at + 1) & mask;
                entries_[at] = entry;
            }
        }
        std::vector<Entry> entries_;
        size_t count_ = 0;
    };

    static uint64_t NodeKey(const CParseNode* node) { return reinterpret_cast<uintptr_t>(node); }
    // The list of a key, null when none was made.
    const List* ListOf(const Table& table, uint64_t key) const {
        const uint32_t number = table.Find(key);
        return number ? &lists[number - 1] : nullptr;
    }
    List& ListFor(Table& table, uint64_t key) {
        uint32_t& number = table.Slot(key);
        if (number == 0) {
            lists.emplace_back();
            number = static_cast<uint32_t>(lists.size());
        }
        return lists[number - 1];
    }

    // An entry is taken out of the index before its value changes. Lists are
    // in chain order. The chain's last entry and length are kept here too,
    // for a block that is opened again.
    CParseNode* tail = nullptr;
    uint32_t length = 0;
    Table positions;  // entry (by address) -> position
    Table byKeyword;  // keyword -> list number (from 1)
    Table byKeywordValue;
    std::vector<List> lists;
};

}  // namespace Qzpf
