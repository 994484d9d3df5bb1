// The binary description image: the compact, read-only form of a parsed
// description that every reader queries and that is kept on disk as the
// description cache. Builds from a parse tree, loads (with full validation)
// and saves the exact byte layout.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/dqd_image_view.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDqdTree;
class CParseNode;

// One 12-byte record of the record table. A record with keyword index 0 is
// the terminator of a run.
struct DqdRecord {
    WORD keyword = 0;
    WORD value = 0;
    WORD keywordHash = 0;
    WORD valueHash = 0;
    DWORD firstChild = 0;

    bool IsTerminator() const { return keyword == 0; }
};

// Also the record view through which the parser merges an image into a tree.
class BinaryDescription : public IDqdImageView {
  public:
    static constexpr DWORD kHeaderSize = 44;
    static constexpr DWORD kRecordSize = 12;
    static constexpr DWORD kVersion = 1;
    // Signature of the empty image, which a failed load leaves behind.
    static constexpr DWORD kEmptySignature = 0xFFFFFFFFu;
    // Texts addressable by a 16-bit string index while the string count
    // (index 0 included) still fits the 16 bits that loading compares.
    static constexpr size_t kMaxTexts = 65534;
    // Images above this size are refused before anything is allocated.
    static constexpr uint64_t kMaxImageBytes = 256ull << 20;

    // Header field offsets.
    static constexpr size_t kMagicOffset = 4;
    static constexpr size_t kSignatureOffset = 8;
    static constexpr size_t kVersionOffset = 12;
    static constexpr size_t kHeaderSizeOffset = 14;
    static constexpr size_t kTotalSizeOffset = 16;
    static constexpr size_t kRecordCountOffset = 20;
    static constexpr size_t kStringCountOffset = 24;
    static constexpr size_t kPoolSizeOffset = 28;
    static constexpr size_t kRecordTableOffset = 32;
    static constexpr size_t kStringTableOffset = 36;
    static constexpr size_t kPoolOffset = 40;

    // Starts as the empty image.
    BinaryDescription();

    BinaryDescription(const BinaryDescription&) = delete;
    BinaryDescription& operator=(const BinaryDescription&) = delete;

    // Builds a fresh image ("BDQD", signature 0) from the tree. On failure
    // (too many texts, too large) the image is the empty one and
    // LastError() says why.
    bool BuildFromTree(const CDqdTree& tree);
    // The same from the tree's root entry (the top level's placeholder).
    bool BuildFromRoot(const CParseNode* root);

    // Reads and validates an image file; any failure leaves the empty image.
    bool LoadFromFile(LPCWSTR path);
    // Validates and takes a copy of image bytes; any failure leaves the empty image.
    bool LoadFromBytes(std::span<const uint8_t> bytes);

    // Writes the image; when the file existed its last-write time is set
    // back afterwards. The empty image is never written.
    bool SaveToFile(LPCWSTR path) const;
    // Marks the image as a cache file ("CDQD", the given source signature)
    // and writes it.
    bool SaveCache(LPCWSTR path, DWORD signature);

    // Why the last build or load failed (empty after a success).
    const std::string& LastError() const { return lastError_; }

    // The image bytes exactly as SaveToFile writes them (the 44-byte header
    // alone for the empty image).
    std::span<const uint8_t> Bytes() const { return bytes_; }

    DWORD Signature() const;
    DWORD TotalSize() const;
    DWORD RecordCount() const { return recordCount_; }
    DWORD StringCount() const { return stringCount_; }
    bool IsEmpty() const { return recordCount_ == 0; }

    // Record `index` (< RecordCount()).
    DqdRecord Record(DWORD index) const;
    // Text of a string index (< StringCount()); index 0 is the empty text.
    const char* Text(WORD index) const;
    // Length of that text without its NUL.
    DWORD TextLength(WORD index) const;
    std::string_view TextView(WORD index) const { return {Text(index), TextLength(index)}; }

    // IDqdImageView
    uint32_t GetRecordCount() const override { return recordCount_; }
    bool GetRecord(uint32_t index, DqdImageRecord& record) const override;

    // Convenience for readers that walk records.
    std::string_view Keyword(DWORD record) const { return TextView(Record(record).keyword); }
    std::string_view Value(DWORD record) const { return TextView(Record(record).value); }
    DWORD FirstChild(DWORD record) const { return Record(record).firstChild; }

    // The 16-bit hash of a text: h = h * 137 + b over signed bytes.
    static WORD Hash(std::string_view text);

  private:
    void MakeEmpty(std::string reason);
    bool Adopt(std::vector<uint8_t> bytes);
    std::string Validate(std::span<const uint8_t> bytes, std::vector<DWORD>& lengths) const;

    std::vector<uint8_t> bytes_;
    DWORD recordCount_ = 0;
    DWORD stringCount_ = 0;
    size_t recordTable_ = 0;
    size_t stringTable_ = 0;
    size_t pool_ = 0;
    std::vector<DWORD> textLengths_;
    std::string lastError_;
};

// Opens an image file for the parser: the validated image, or null with the
// reason. RegisterBinaryDescriptionLoader() makes it the parser's loader.
std::unique_ptr<IDqdImageView> LoadDqdImageView(std::u16string_view path, std::string& reason);
void RegisterBinaryDescriptionLoader();

}  // namespace Qzpf
