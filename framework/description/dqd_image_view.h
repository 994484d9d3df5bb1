// The view of a binary description image that the parser needs to merge an
// image into a parse tree, and the process-wide hook that opens image files.
// The image format itself lives with the image code; the parser only walks
// records {keyword, value, first child}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Qzpf {

struct DqdImageRecord {
    std::string_view keyword;
    std::string_view value;
    // Index of the first record of the entry's child run; 0 when no block.
    uint32_t firstChild = 0;
    // The record closes a run (its keyword index is 0).
    bool terminator = false;
};

class IDqdImageView {
  public:
    virtual ~IDqdImageView() = default;
    // Number of records, record 0 included.
    virtual uint32_t GetRecordCount() const = 0;
    // False when the index is outside the record table.
    virtual bool GetRecord(uint32_t index, DqdImageRecord& record) const = 0;
};

// Opens the image file at `path`; returns null (and may set `reason`) when the
// file is not a valid image.
using DqdImageLoader =
    std::function<std::unique_ptr<IDqdImageView>(std::u16string_view path, std::string& reason)>;

// Sets the loader the parser uses for files that look like images. Until one
// is set, such files fail to load with a clear message.
void SetDqdImageLoader(DqdImageLoader loader);
DqdImageLoader GetDqdImageLoader();

}  // namespace Qzpf
