// The watermark definitions: the predefined watermarks of the description
// (the options of "WaterMarkDefaultList", their keywords filling the wm...
// settings), the user's own watermarks (one key each below the driver's
// per-user key "WaterMark", named by the watermark's name in hexadecimal,
// four digits per UTF-16 unit, holding "Order" and the wm... values), and the
// combined list over both. Selecting a watermark copies its definition into
// the settings of the data manager passed in.
//
// The lists are made on first request and kept until the module unloads, one
// set per driver model: per-user key and the description read for it, so two
// models that share a per-user key each list their own predefined watermarks
// and user limit, and a description read again after a change gets new lists.
// They keep no data manager, so every sheet works on its own settings and a
// print host that shows two models gets each model's own lists. The user list
// is read from the registry at every call.
//
// The registry is the user's to write: an "Order" that is missing, repeated
// or out of range is repaired (the names keep their order where it is sound,
// the others follow in key order), a key whose name is no hexadecimal name is
// not listed, and a "wmLogfont" of another length than 92 bytes is not used.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/gdi/logfont.h"

namespace Qzpf {

class IDataMgr;

// The settings of one watermark, in the order a user watermark stores them.
inline constexpr const char* kWatermarkSettings[] = {"wmType",
                                                     "wmText",
                                                     "wmBitmap",
                                                     "wmTimeFormat",
                                                     "wmLogfont",
                                                     "wmColor",
                                                     "wmAngle",
                                                     "wmDensity",
                                                     "wmScale",
                                                     "wmPosition",
                                                     "wmHorizontal",
                                                     "wmVertical",
                                                     "wmRepeatOnWholePage",
                                                     "wmBorder"};

class CWaterMarkPreDef {
  public:
    CWaterMarkPreDef(IDataMgr* data, std::string featureName);
    virtual ~CWaterMarkPreDef() = default;

    virtual bool Exists(std::u16string_view name) const;
    // Copies the predefined watermark into the settings; E_FAIL (nothing
    // changed) for a name that is not predefined.
    virtual HRESULT Load(IDataMgr* data, std::u16string_view name) const;
    virtual DWORD GetCount() const { return static_cast<DWORD>(names_.size()); }
    virtual DWORD GetLimit() const { return GetCount(); }
    virtual const std::vector<std::u16string>& GetNames() const { return names_; }
    // The font keywords of an option; the face name bounded to 31 units and
    // a terminator.
    virtual void ReadLogFont(IDataMgr* data, const std::string& option, LOGFONTW& out) const;
    // Option keyword texts, a missing one taking the default of its setting.
    virtual std::string GetAttrText(IDataMgr* data, const std::string& option,
                                    const std::string& keyword) const;
    virtual bool GetAttrBool(IDataMgr* data, const std::string& option,
                             const std::string& keyword) const;
    virtual std::u16string GetAttrWideText(IDataMgr* data, const std::string& option,
                                           const std::string& keyword) const;
    virtual LONG GetAttrInt(IDataMgr* data, const std::string& option,
                            const std::string& keyword) const;

    // "A|B|12": every non-empty piece as a symbol or decimal number, OR-ed.
    static LONG ParseFlags(std::string_view text);
    // A GDI constant's name (exact case), else a decimal number.
    static LONG ParseSymbol(std::string_view text);
    // As the C function atoi, without its overflow: saturated to 32 bits.
    static LONG ParseDecimal(std::string_view text);

  private:
    std::string feature_;
    std::vector<std::u16string> names_;
    std::map<std::u16string, std::string, std::less<>> optionByName_;
    std::map<std::string, std::string> settingByKeyword_;
};

class CWaterMarkUserDef {
  public:
    CWaterMarkUserDef(IDataMgr* data, std::u16string keyName);
    virtual ~CWaterMarkUserDef() = default;

    virtual bool Exists(std::u16string_view name);
    // The settings differ from the user watermark "wmName" names.
    virtual bool IsModified(IDataMgr* data);
    virtual HRESULT SaveOrLoad(IDataMgr* data, bool load);
    virtual HRESULT DeleteAll();
    // Removes one watermark; the ones after it move up.
    virtual HRESULT Delete(std::u16string_view name);
    // Stores the settings under the name: a new one at the end of the list
    // (E_FAIL, nothing written, at the limit or when its key cannot be made),
    // an existing one in its place.
    virtual HRESULT Save(IDataMgr* data, std::u16string_view name);
    // Copies the stored watermark into the settings; E_FAIL for an unknown name.
    virtual HRESULT Load(IDataMgr* data, std::u16string_view name);
    // The number of user watermarks listed.
    virtual DWORD GetCount();
    // The option count of "Watermark" less one.
    virtual DWORD GetLimit() const { return limit_; }
    // The names by "Order" (repaired first when damaged); S_OK with an empty
    // list when the key is missing.
    virtual HRESULT GetNames(std::vector<std::u16string>& names);
    virtual HRESULT DeleteKey(std::u16string_view name);
    // Whether the user deleted a watermark of that name (Delete, DeleteAll)
    // and has not stored one under it since: the names are kept in the value
    // "Names" (REG_MULTI_SZ) of the key beside the list's, named as it with
    // "Deleted" after (DeletedKeyPath), the latest 64.
    virtual bool WasDeleted(std::u16string_view name);

    const std::u16string& KeyPath() const { return keyPath_; }
    std::u16string SubKeyPath(std::u16string_view name) const;
    std::u16string DeletedKeyPath() const { return keyPath_ + u"Deleted"; }

    static constexpr char16_t kDeletedValue[] = u"Names";
    static constexpr size_t kDeletedRemembered = 64;

  private:
    void RepairTorn(IDataMgr* data, std::u16string_view name);
    std::vector<std::u16string> DeletedNames();
    void RememberDeleted(const std::vector<std::u16string>& names);
    void ForgetDeleted(std::u16string_view name);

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
    bool Exists(std::u16string_view name) const;
    DWORD GetLimit() const;
    DWORD GetCount() const;
    // The predefined names, then the user's in their order.
    std::vector<std::u16string> GetNames() const;
    // Resets the watermark settings to their defaults, then loads the
    // predefined watermark of that name, else the user's; an empty name
    // leaves the defaults. False for an unknown name (the defaults stay).
    bool Select(IDataMgr* data, std::u16string_view name) const;

    // The operations of the watermark tab and its menu (watermark_list_actions.cpp).
    bool IsUserDefined(std::u16string_view name) const;
    DWORD GetUserLimit() const;
    // The settings differ from the user watermark "wmName" names (false for
    // any other name).
    bool IsModified(IDataMgr* data) const;
    // Stores the settings under the user watermark "wmName" names, or with
    // `revert` loads its stored definition back; E_FAIL for any other name.
    HRESULT SaveOrRevert(IDataMgr* data, bool revert) const;
    // Removes the user watermark and selects none; E_FAIL (nothing changed)
    // for an empty name, a name that is no user watermark or a failed delete.
    HRESULT Delete(IDataMgr* data, std::u16string_view name) const;
    HRESULT DeleteAll(IDataMgr* data) const;
    // Stores the settings as a user watermark; E_FAIL for an empty name or a
    // predefined one's.
    HRESULT SaveAs(IDataMgr* data, std::u16string_view name) const;
    // The names into `names` (cleared first); E_FAIL when the user's cannot be read.
    HRESULT GetNames(std::vector<std::u16string>& names) const;
    // Every setting of the watermark edit dialog back to its default.
    void ResetToDefaults(IDataMgr* data) const;
    CWaterMarkPreDef* PreDefined() const { return predefined_; }
    CWaterMarkUserDef* UserDefined() const { return user_; }

  private:
    CWaterMarkPreDef* predefined_;
    CWaterMarkUserDef* user_;
};

// A "wmLogfont" value as favourites and descriptions write it: two
// hexadecimal digits per byte, at most the 92 bytes of a LOGFONTW (a shorter
// value leaves the rest zero). False, with `out` zeroed, for more bytes, an
// odd digit count or a character that is no digit. The face name always ends
// within its 32 units.
bool DecodeHexLogFont(std::string_view hex, LOGFONTW& out);

// Every watermark setting ("wmName" too) back to its default.
void ResetWatermarkSettings(IDataMgr* data);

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
