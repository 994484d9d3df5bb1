// The watermark lists the displays share: the predefined watermarks of the
// description (the options of "WaterMarkDefaultList"), the user's own
// watermarks (one key each below the driver's per-user key "WaterMark"), and
// the combined list over both. The lists are made on first request and kept
// until the module unloads, one set per driver model: a print host that
// shows the sheets of two models gets each model's own lists.
#pragma once

#include <list>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

class CWaterMarkPreDef {
  public:
    CWaterMarkPreDef(IDataMgr* data, std::string listName);
    virtual ~CWaterMarkPreDef() = default;

    virtual bool Lookup(std::u16string_view name) const;
    virtual DWORD GetCount() const { return static_cast<DWORD>(names_.size()); }
    virtual DWORD GetLimit() const { return GetCount(); }

  private:
    std::string listName_;
    std::list<std::u16string> names_;
};

class CWaterMarkUserDef {
  public:
    CWaterMarkUserDef(IDataMgr* data, std::u16string keyName);
    virtual ~CWaterMarkUserDef() = default;

    // Whether the user has a watermark of that name (its key exists).
    virtual bool Lookup(std::u16string_view name) const;
    // The user's watermark keys, read now.
    virtual DWORD GetCount() const;
    // The option count of "Watermark" less one (the "None" option).
    virtual DWORD GetLimit() const { return limit_; }
    const std::u16string& KeyPath() const { return keyPath_; }

  private:
    std::u16string keyPath_;
    DWORD limit_ = 0;
};

class CWaterMarkList {
  public:
    // Neither list is owned: they are shared.
    CWaterMarkList(CWaterMarkPreDef* predefined, CWaterMarkUserDef* user)
        : predefined_(predefined), user_(user) {}
    virtual ~CWaterMarkList() = default;

    bool IsPredefined(std::u16string_view name) const;
    // The user's list first, then the predefined list.
    bool Exists(std::u16string_view name) const;
    DWORD GetLimit() const;
    DWORD GetCount() const;
    CWaterMarkPreDef* PreDefined() const { return predefined_; }
    CWaterMarkUserDef* UserDefined() const { return user_; }

  private:
    CWaterMarkPreDef* predefined_;
    CWaterMarkUserDef* user_;
};

// The shared lists of the data manager's driver model, made on first request.
CWaterMarkPreDef* GetWaterMarkPreDef(IDataMgr* data);
CWaterMarkUserDef* GetWaterMarkUserDef(IDataMgr* data, std::u16string_view keyName = u"WaterMark");
CWaterMarkList* GetWaterMarkList(IDataMgr* data);
// The same for the controls that keep the list: null without a data manager,
// or when the printer's description cannot be read.
CWaterMarkList* FindWaterMarkList(IDataMgr* data);
// Destroys every shared list (at module unload).
void ReleaseWaterMarkLists();

}  // namespace Qzpf
