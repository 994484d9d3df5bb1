// Loads arbitrary bytes as a binary description image. An accepted image is
// walked run by run, queried with its own keywords and values, merged into a
// parse tree and built again; nothing may read outside the image.
// Inputs starting with 'T' instead drive a small tree builder: its image must
// load back unchanged, and a copy with one byte changed must load or be
// rejected cleanly, which keeps the fuzzer close to valid images.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_access.h"
#include "framework/description/dqd_tree.h"

using namespace Qzpf;

namespace {

// An exact-size heap copy of a text with its NUL: a query that reads past
// the NUL is caught (a std::string may have room after it).
std::unique_ptr<char[]> ExactCopy(std::string_view text) {
    auto copy = std::make_unique_for_overwrite<char[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = '\0';
    return copy;
}

void Exercise(std::unique_ptr<BinaryDescription> image) {
    // The parser's view of the same image.
    CDqdTree tree;
    tree.LoadFromImage(*image, 0);
    BinaryDescription rebuilt;
    rebuilt.BuildFromTree(tree);

    CDeviceDescription_PlugIn_bin desc(std::move(image));
    const BinaryDescription& img = desc.Image();
    CDQDAccess access(&desc);

    // Every run, from the top level down; each run is visited once.
    std::vector<DqdNodeRef> pending{{0, 0}};
    size_t visited = 0;
    while (!pending.empty()) {
        const DqdNodeRef parentRef = pending.back();
        pending.pop_back();
        const DqdNodeRef* parent = parentRef.index ? &parentRef : nullptr;
        DqdNodeRef child;
        if (!desc.FirstChild(parent, &child)) continue;
        for (DWORD i = child.index; i < img.RecordCount() && !img.Record(i).IsTerminator(); ++i) {
            if (++visited > img.RecordCount()) __builtin_trap();
            const auto keyword = ExactCopy(img.Keyword(i));
            const auto value = ExactCopy(img.Value(i));
            DqdNodeRef found;
            desc.FindChild(parent, &found, keyword.get(), value.get());
            desc.FindNthChild(parent, &found, keyword.get(), 1);
            const char* const* values = nullptr;
            DWORD count = 0;
            desc.GetValueArray(parent, &values, &count, keyword.get(), true);
            for (DWORD v = 0; v < count; ++v)
                if (!values[v]) __builtin_trap();
            std::list<std::string> items;
            desc.SplitList(value.get(), items);
            std::string text;
            const DqdNodeRef self{0, i};
            access.GetValue(&self, text);
            access.GetChildValue(&self, keyword.get(), 0, text);
            if (img.FirstChild(i) != 0) pending.push_back(self);
        }
    }
}

void FromTree(const uint8_t* data, size_t size) {
    static const char* const kKeywords[] = {
        "*Feature:", "*Option:", "*Name:", "*Tab:", "*Constraint:", "*Default:", "*A:", "*B:"};
    CDqdTree tree;
    size_t i = 1;
    for (; i + 1 < size && i < 512; i += 2) {
        const uint8_t op = data[i];
        const uint8_t arg = data[i + 1];
        switch (op % 4) {
            case 0:
            case 1: {
                const std::string value(1 + arg % 3, char(arg));
                const auto copy = ExactCopy(value);
                tree.AddEntry(kKeywords[op / 4 % 8], std::string_view(copy.get(), value.size()));
                break;
            }
            case 2:
                tree.OpenBlock();
                break;
            case 3:
                tree.CloseBlock();
                break;
        }
    }
    BinaryDescription built;
    if (!built.BuildFromTree(tree)) __builtin_trap();
    std::vector<uint8_t> bytes(built.Bytes().begin(), built.Bytes().end());
    auto loaded = std::make_unique<BinaryDescription>();
    if (!loaded->LoadFromBytes(bytes)) __builtin_trap();
    if (!std::equal(bytes.begin(), bytes.end(), loaded->Bytes().begin(), loaded->Bytes().end()))
        __builtin_trap();

    if (i + 2 < size) {
        const size_t at = (size_t{data[i]} << 8 | data[i + 1]) % bytes.size();
        bytes[at] ^= data[i + 2] ? data[i + 2] : 1;
        auto changed = std::make_unique<BinaryDescription>();
        if (changed->LoadFromBytes(bytes)) Exercise(std::move(changed));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 'T') {
        FromTree(data, size);
        return 0;
    }
    auto image = std::make_unique<BinaryDescription>();
    if (!image->LoadFromBytes(std::span<const uint8_t>(data, size))) {
        if (image->RecordCount() != 0 || image->LastError().empty()) __builtin_trap();
        return 0;
    }
    Exercise(std::move(image));
    return 0;
}
