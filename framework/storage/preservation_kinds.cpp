/*
 * Turns storage modes into concrete places for the store kinds that keep one value per feature:
 * printer data, the per-user printer key, a saved settings set, a document file or the defaults.
 * Values are UTF-8 on the callers' side and UTF-16 in those places, so reads go through one
 * converting helper and writes convert first. Context values set on a store beforehand name the
 * saved set and the document file and switch on the per-user preference. A write distinguishes a
 * value that has no place in a mode from one that a place refused. The DEVMODE store also converts
 * encrypted features on their way into and out of the block.
 */
#include "framework/storage/preservation_kinds.h"

#include <algorithm>
#include <cstring>

#include "framework/storage/current_user_reg.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/model_id.h"
#include "framework/util/printer_data.h"
#include "framework/util/text_convert.h"

namespace Qzpf {
namespace {

// Runs a UTF-16 reader for a UTF-8 name and hands its text back as UTF-8.
template <class Reader>
bool ReadNarrow(std::string_view name, std::string& text, Reader reader) {
    // The reader fills a local string, so the caller's text stays as it was when the read fails.
    std::u16string wide;
    if (!reader(Utf8ToWide(name), wide)) return false;
    text = WideToUtf8(wide);
    return true;
}

// Both values steer CPreservation_NonDev: one names the document file, the other turns on per-user
// values. Kept in a saved set, they would redirect that store when the set is loaded.
bool IsNeverInSavedSet(std::string_view name) {
    return name == "DocPropFileName" || name == "PrinterPreference";
}

StoredWrite Outcome(bool written) {
    return written ? StoredWrite::kWritten : StoredWrite::kFailed;
}

}  // namespace

// ---- "OEMDM_MUST" -----------------------------------------------------------------

StoredWrite CPreservation_Devmode::WriteStoredValue(int mode, std::string_view name,
                                                    std::string_view text) {
    // The DEVMODE itself carries these values, so in the other modes there is nothing to write,
    // which is not a failure.
    if (mode != kModeSavedSet || IsNeverInSavedSet(name)) return StoredWrite::kNotKept;
    // A saved set without a name cannot be saved.
    std::u16string set;
    if (!GetContextValue(u"SettingName", set)) return StoredWrite::kFailed;
    return Outcome(WriteUserValue(MakeFavoriteSubKeyName(set), Utf8ToWide(name), Utf8ToWide(text)));
}

bool CPreservation_Devmode::ReadStoredValue(int mode, std::string_view name, std::string& text) {
    std::u16string set;
    // The set name is fetched last, inside the condition; past this line it is filled in.
    if (mode != kModeSavedSet || IsNeverInSavedSet(name) || !GetContextValue(u"SettingName", set))
        return false;
    // Only the per-user key is consulted, since saved sets are written nowhere else.
    return ReadNarrow(name, text, [&](const std::u16string& n, std::u16string& t) {
        return ReadUserOnlyValue(MakeFavoriteSubKeyName(set), n, t);
    });
}

// Gives the form a value takes in the block. On false, kept may already hold the oversized form,
// so callers must go by the result and not by the text.
bool CPreservation_Devmode::ToBlockText(const CFeatureOnDevmode& entry, std::string_view text,
                                        std::string& kept) {
    // An empty text gets no mark and stays empty, so clearing an encrypted feature leaves an empty
    // field.
    if (!entry.IsEncrypted() || text.empty()) {
        kept = text;
        return true;
    }
    const std::string protectedText = EncodeProtectedValue(text);
    // The text is not empty here, so an empty result means the encoding failed; keeping the plain
    // text instead would expose it in the DEVMODE.
    if (protectedText.empty()) return false;
    kept = kProtectedDevmodeMark + protectedText;
    // A value whose protected form does not fit the field with its
    // terminator is refused, never kept cut.
    const bool textField = entry.GetDataType() == kTypeStr || entry.GetDataType() == kTypeChar;
    // The mark and the terminator both count. With a count of 16, a 14-character protected text
    // fits (1 + 14 + 1), and one of 15 is refused. Other data types are not measured here.
    return !textField || kept.size() + 1 <= entry.GetCount();
}

// Reverses ToBlockText. The mark is cut off before decoding because it is not part of the
// encoding, and text without it passes through unchanged.
void CPreservation_Devmode::FromBlockText(const CFeatureOnDevmode& entry, std::string& text) {
    if (entry.IsEncrypted() && !text.empty() && text.front() == kProtectedDevmodeMark)
        text = DecodeProtectedValue(std::string_view(text).substr(1));
}

// Orders by text and not by number, so "10" comes before "9". Records that compare equal keep the
// order they came in.
void CPreservation_Devmode::SortEntries(std::vector<StoredFeatureRecord>& records) {
    auto orderText = [&](const StoredFeatureRecord& r) -> std::string {
        // Records without an order text compare as empty and therefore go to the front.
        if (r.order == 0 || !description_) return {};
        const char* t = description_->GetValueByIndex(r.order);
        return t ? t : "";
    };
    // The sort has to be stable: all records without an order text are equal to each other, and a
    // plain sort could shuffle them.
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
        const std::string x = orderText(a), y = orderText(b);
        return std::lexicographical_compare(
            x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
                // Where char is signed, a byte such as 0xE9 would be negative and sort ahead of
                // ASCII; the casts keep it behind.
                return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
            });
    });
}

// ---- "OEMDM" ------------------------------------------------------------------------

void CPreservation_NonDev::Reload(HANDLE printer, int mode, int storageKind) {
    // Emptied before the base class reloads, so that values cached for an earlier printer or an
    // earlier load cannot answer this one.
    userValues_.clear();
    // For kind 6 this store loads from the document file. Old read marks and the old load state
    // are dropped first, ahead of the base class's reload.
    if (storageKind == 6) {
        MarkAllUnread();
        loadState_ = kLoadNothing;
    }
    CPreservation::Reload(printer, mode, storageKind);
}

// Each mode writes to exactly one place. A missing set name is a failure, while a missing document
// file name is not.
StoredWrite CPreservation_NonDev::WriteStoredValue(int mode, std::string_view name,
                                                   std::string_view text) {
    const std::u16string n = Utf8ToWide(name), t = Utf8ToWide(text);
    switch (mode) {
        case kModePrinterData:
            return Outcome(WritePrinterDataValue(u"NonDev", n, t));
        case kModeUser:
            return Outcome(WriteUserValue(u"NonDev", n, t));
        case kModeSavedSet: {
            std::u16string set;
            if (!GetContextValue(u"SettingName", set)) return StoredWrite::kFailed;
            return Outcome(WriteUserValue(MakeFavoriteSubKeyName(set), n, t));
        }
        case kModeDocumentFile: {
            // A session that names no document file (no settings sheet
            // made one) keeps nothing there; a file that is named but
            // refused is a failure.
            std::u16string path;
            if (!GetContextValue(u"DocPropFileName", path) || path.empty())
                return StoredWrite::kNotKept;
            // The path was fetched only to tell the two cases apart; it is not passed on.
            return Outcome(WriteDocumentFileValue(u"NonDev", n, t));
        }
        default:
            // Modes that only supply defaults or keep nothing end here.
            return StoredWrite::kNotKept;
    }
}

bool CPreservation_NonDev::ReadStoredValue(int mode, std::string_view name, std::string& text) {
    return ReadNarrow(name, text, [&](const std::u16string& n, std::u16string& t) {
        switch (mode) {
            case kModePrinterData:
                return ReadPrinterDataValue(u"NonDev", n, t);
            case kModeUser:
                return ReadUserValue(u"NonDev", n, t);
            case kModeSavedSet: {
                std::u16string set;
                if (!GetContextValue(u"SettingName", set)) return false;
                // ReadUserValue would be wrong for a set: it can answer from the "NonDev" cache or
                // fall back to printer data, hiding that the set lacks the value.
                return ReadUserOnlyValue(MakeFavoriteSubKeyName(set), n, t);
            }
            case kModeDocumentFile:
                return ReadDocumentFileValue(u"NonDev", n, t);
            case kModeDefaults:
                return ReadDefaultValue(n, t);
            default:
                return false;
        }
    });
}

bool CPreservation_NonDev::ReadUserValue(std::u16string_view subKey, std::u16string_view name,
                                         std::u16string& text) {
    std::u16string preference;
    // The comparison is exact, so "true" or "1" leaves the preference off.
    if (GetContextValue(u"PrinterPreference", preference) && preference == u"True") {
        // The key is read in one go at the first lookup. An empty map counts as not loaded, so a
        // key without values is enumerated again at each read.
        if (userValues_.empty()) LoadUserNonDevValues();
        // The lookup goes by name alone; subKey matters only for the fallback to printer data.
        auto it = userValues_.find(std::u16string(name));
        if (it != userValues_.end()) {
            text = it->second;
            return true;
        }
    }
    // Reached without the preference, and also for a single name the user has no value for, so the
    // two sources mix per feature.
    return ReadPrinterDataValue(subKey, name, text);
}

void CPreservation_NonDev::LoadUserNonDevValues() {
    std::u16string path;
    // Without a path the map stays empty and ReadUserValue falls back to printer data.
    if (!GetPrinterUserRegistryPath(printer_, path)) return;
    CCurrentUserRegAccess(path + u"\\NonDev").EnumValues(userValues_);
}

// ---- "EXTERNAL" / "DOC_PROPERTY" --------------------------------------------------

bool CPreservation_UserInfo_DocProp::IsMailNotifyModel(std::string_view name) {
    // The name is tested first, so the model is looked up only for this one feature.
    if (name != "MailNotify") return false;
    const WORD id = GetModelId(description_);
    return IsModelIdGroupA(id) || IsModelIdGroupB(id);
}

StoredWrite CPreservation_UserInfo_DocProp::WriteStoredValue(int mode, std::string_view name,
                                                             std::string_view text) {
    const std::u16string n = Utf8ToWide(name), t = Utf8ToWide(text);
    // MailNotify is written under "UserInfo" like the rest; its second sub-key matters only when
    // reading.
    if (mode == kModePrinterData) return Outcome(WritePrinterDataValue(u"UserInfo", n, t));
    if (mode == kModeUser) return Outcome(WriteUserValue(u"UserInfo", n, t));
    return StoredWrite::kNotKept;
}

bool CPreservation_UserInfo_DocProp::ReadStoredValue(int mode, std::string_view name,
                                                     std::string& text) {
    const bool mailNotify = IsMailNotifyModel(name);
    return ReadNarrow(name, text, [&](const std::u16string& n, std::u16string& t) {
        // Shared by both modes below. For MailNotify on the listed models it tries "UserInfo",
        // then "NonDev", then the default, and the first hit wins.
        auto printerChain = [&] {
            if (!mailNotify) return ReadPrinterDataValue(u"UserInfo", n, t);
            return GetPrinterDataString(printer_, u"UserInfo", n, t) ||
                   GetPrinterDataString(printer_, u"NonDev", n, t) || ReadDefaultValue(n, t);
        };
        switch (mode) {
            case kModePrinterData:
                return printerChain();
            case kModeUser:
                if (!mailNotify) return ReadUserValue(u"UserInfo", n, t);
                // The per-user sub-keys come before all printer-wide ones, so a user's "NonDev"
                // value beats the printer's "UserInfo" value.
                return ReadPrinterUserRegString(printer_, u"UserInfo", n, t) ||
                       ReadPrinterUserRegString(printer_, u"NonDev", n, t) || printerChain();
            case kModeDefaults:
                return ReadDefaultValue(n, t);
            default:
                return false;
        }
    });
}

// ---- "EXTERNAL" / "PRINTER_PROPERTY" and "POPUP" -------------------------------

StoredWrite CPreservation_UserInfo_UserOnly::WriteStoredValue(int mode, std::string_view name,
                                                              std::string_view text) {
    const std::u16string n = Utf8ToWide(name), t = Utf8ToWide(text);
    // Writing to printer data works here although ReadStoredValue does not read that mode back.
    if (mode == kModePrinterData) return Outcome(WritePrinterDataValue(u"UserInfo", n, t));
    if (mode == kModeUser) return Outcome(WriteUserValue(u"UserInfo", n, t));
    return StoredWrite::kNotKept;
}

bool CPreservation_UserInfo_UserOnly::ReadStoredValue(int mode, std::string_view name,
                                                      std::string& text) {
    return ReadNarrow(name, text, [&](const std::u16string& n, std::u16string& t) {
        if (mode == kModeUser) return ReadUserValue(u"UserInfo", n, t);
        if (mode == kModeDefaults) return ReadDefaultValue(n, t);
        // This includes kModePrinterData: a load in that mode finds nothing, and the entry keeps
        // the value it had.
        return false;
    });
}

// ---- "TEMPORARY" ----------------------------------------------------------------------

bool CPreservation_Temp::ReadStoredValue(int mode, std::string_view name, std::string& text) {
    // Mode 7 means "nowhere" for the other kinds, but here it supplies the default. In other
    // modes, such as the 9 of load kind 6, nothing is read.
    if (mode != kModeNowhere) return false;
    return ReadNarrow(name, text, [&](const std::u16string& n, std::u16string& t) {
        return ReadDefaultValue(n, t);
    });
}

}  // namespace Qzpf
