// The settings block of the anti-copy marking ("Veritaging"): an opaque block
// that only the marking plug-in understands, kept by the device model manager
// with its size, and stored in printer data, the user's per-printer key or the
// per-document settings file depending on the storage kind.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDeviceModelMgr;

class CVtgInfo {
  public:
    // Stored blocks larger than this are not read: the size comes from
    // outside (printer data, the registry, a document's file).
    static constexpr DWORD kMaxBlockBytes = 64 * 1024;

    explicit CVtgInfo(IDeviceModelMgr* manager);
    CVtgInfo(const CVtgInfo&) = delete;
    CVtgInfo& operator=(const CVtgInfo&) = delete;
    virtual ~CVtgInfo();

    // Empties the block, then reads it for the storage kind (1 printer data,
    // 2 the per-user printer key, else printer data; 3 and 4 the document's
    // file, else the per-user key); true when read, or for a kind without a store.
    virtual bool Load(HANDLE printer, int storageKind);
    // Writes the block when it changed since it was loaded (1, 2 and 3); true
    // when nothing was to be written or every value was written.
    virtual bool Save(HANDLE printer, int storageKind);
    virtual const std::vector<BYTE>& GetBlock() const;
    // Replaces the block and marks it changed.
    virtual void SetBlock(std::vector<BYTE> block);
    bool IsChanged() const { return changed_; }

  private:
    bool LoadPrinterData();
    bool LoadUserKey();
    bool LoadDocumentFile();
    bool SavePrinterData();
    bool SaveUserKey();
    bool SaveDocumentFile();
    // The manager's "DocPropFileName" when it names a file the driver may use.
    bool DocumentFile(std::u16string& path);

    HANDLE printer_ = nullptr;
    IDeviceModelMgr* manager_;
    std::vector<BYTE> block_;
    bool changed_ = false;
};

}  // namespace Qzpf
