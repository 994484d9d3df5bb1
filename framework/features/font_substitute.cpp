/*
 * Keeps the choice of printer font that stands in for each TrueType font, and lists both sides of
 * that choice. CreateFontSubstitute picks the variant by the PluginType option and runs Build,
 * which fills the font lists through GDI enumeration. The PostScript variant passes each lookup
 * and change straight to the data manager. The Unidrv variant works on map_ in memory, so stored
 * choices appear only after Load and changes last only after Save. In memory its choices are
 * display names, while the stored table holds metrics names, and MetricsNames translates between
 * the two.
 */
#include "framework/features/font_substitute.h"

#include <algorithm>

#include "framework/description/feature_data_cache.h"
#include "framework/features/attribute_text.h"
#include "framework/model/data_mgr.h"
#include "framework/util/printer_data.h"
#include "framework/util/spooler_info.h"
#include "framework/util/text_convert.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/fonts.h"

namespace Qzpf {
namespace {

constexpr char16_t kTableValue[] = u"FontSubTable";
constexpr char16_t kTableSizeValue[] = u"FontSubTableSize";
constexpr char kDontSubstitute[] = "DontSubstiture";

// Sorting comes first because std::unique drops only neighbouring duplicates.
void SortUnique(std::vector<std::u16string>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// A device font attribute as a UTF-16 text.
bool FontAttribute(IDataMgr* dataMgr, const std::string& font, const char* keyword,
                   std::u16string& text) {
    DWORD type = 0;
    DWORD size = 0;
    const BYTE* data = nullptr;
    // Any result other than S_OK counts as failure, other success codes included, and text is then
    // left unchanged.
    if (dataMgr->GetDeviceFontAttribute(font.c_str(), keyword, &type, &data, &size) != S_OK ||
        data == nullptr)
        return false;
    text = Utf8ToWide(AttributeText(type, data, size));
    return true;
}

// Travels through the LPARAM of EnumFontFamiliesW to CollectFont. It owns nothing, so the vector
// behind names must outlive the enumeration.
struct FamilyList {
    std::vector<std::u16string>* names;
    DWORD wantType;
    bool fullName;
};

// Collects the faces of the wanted type: their face name or full name.
int CALLBACK CollectFont(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
    auto* list = reinterpret_cast<FamilyList*>(lParam);
    // Returning 1 keeps the enumeration going; 0 would end it at the first font of another type.
    if ((type & list->wantType) == 0) return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    const WCHAR* text = list->fullName ? full->elfFullName : font->lfFaceName;
    const size_t units = list->fullName ? LF_FULLFACESIZE : LF_FACESIZE;
    // The search is bounded by the array size, so a name that fills its array without a NUL is
    // still read within limits.
    list->names->emplace_back(text, std::find(text, text + units, u'\0'));
    return 1;
}

// Device fonts of the printer that are neither TrueType nor PostScript OpenType.
int CALLBACK CollectDeviceFont(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type,
                               LPARAM lParam) {
    auto* list = reinterpret_cast<std::vector<std::u16string>*>(lParam);
    const auto* tm = reinterpret_cast<const NEWTEXTMETRICW*>(metric);
    if ((type & DEVICE_FONTTYPE) == 0 || (type & TRUETYPE_FONTTYPE) != 0 ||
        (tm->ntmFlags & NTM_PS_OPENTYPE) != 0)
        return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    list->emplace_back(full->elfFullName,
                       std::find(full->elfFullName, full->elfFullName + LF_FULLFACESIZE, u'\0'));
    return 1;
}

}  // namespace

// ---- the stored table ---------------------------------------------------------------

std::vector<std::pair<std::u16string, std::u16string>> ParseFontSubTable(
    std::span<const BYTE> bytes) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    // An odd last byte is ignored: 5 bytes give 2 units.
    const size_t units = bytes.size() / 2;
    // Shared by all calls of next, so each call resumes right after the NUL that ended the
    // previous text.
    size_t pos = 0;
    // The next NUL-terminated text; false when the bytes end before its NUL.
    auto next = [&](std::u16string& text) {
        text.clear();
        while (pos < units) {
            // Units are stored low byte first whatever the host order: bytes 41 00 give 0x0041,
            // the letter A.
            const auto unit = static_cast<char16_t>(bytes[2 * pos] | (bytes[2 * pos + 1] << 8));
            ++pos;
            if (unit == 0) return true;
            text += unit;
        }
        return false;
    };
    // The table alternates face and metrics name, and an empty face ends it. An empty metrics name
    // is valid and its pair is kept, but a face whose metrics text is cut off before its NUL is
    // dropped.
    std::u16string face;
    std::u16string metrics;
    while (next(face) && !face.empty() && next(metrics)) pairs.emplace_back(face, metrics);
    return pairs;
}

// Writes the layout that ParseFontSubTable reads. The pair "Arial", "F1" takes 12 + 6 bytes plus 2
// for the end mark, 20 in all; no pairs give just the 2 byte end mark. A pair with an empty face
// would end the table early for the reader.
std::vector<BYTE> BuildFontSubTable(
    const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    std::vector<BYTE> bytes;
    auto put = [&bytes](std::u16string_view text) {
        for (char16_t unit : text) {
            bytes.push_back(static_cast<BYTE>(unit & 0xFF));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    };
    for (const auto& [face, metrics] : pairs) {
        put(face);
        put(metrics);
    }
    // The empty text stands where the next face would be and so marks the end.
    put(u"");
    return bytes;
}

// ---- base -----------------------------------------------------------------------------

CFontSubstitute::CFontSubstitute(IDataMgr* dataMgr, HANDLE printer)
    : dataMgr_(dataMgr), printer_(printer), screen_(GetDC(GetDesktopWindow())) {}

CFontSubstitute::~CFontSubstitute() {
    // A context from GetDC goes back through ReleaseDC with the same window, not through DeleteDC.
    if (screen_ != nullptr) ReleaseDC(GetDesktopWindow(), screen_);
}

bool CFontSubstitute::GetDontSubstituteText(std::u16string& text) {
    text.clear();
    return dataMgr_ != nullptr && dataMgr_->GetFeatureDisplayName(kDontSubstitute, text);
}

// The base versions of the choice and table operations leave their arguments alone, and those with
// a result report success. A subclass that does not override one therefore offers it as a harmless
// no-op.
HRESULT CFontSubstitute::GetSubstituteChoices(std::vector<std::u16string>&) {
    return S_OK;
}

// Puts the names ahead of whatever list already holds. With no fonts collected it fails and leaves
// list unchanged.
HRESULT CFontSubstitute::GetTrueTypeFonts(std::vector<std::u16string>& list) {
    if (trueTypeFonts_.empty()) return E_FAIL;
    list.insert(list.begin(), trueTypeFonts_.begin(), trueTypeFonts_.end());
    return S_OK;
}

HRESULT CFontSubstitute::GetSubstitution(const std::u16string&, std::u16string&) {
    return S_OK;
}

HRESULT CFontSubstitute::SetSubstitution(const std::u16string&, const std::u16string&) {
    return S_OK;
}

HRESULT CFontSubstitute::Save() {
    return S_OK;
}
void CFontSubstitute::Load() {}
HRESULT CFontSubstitute::ResetToDefaults() {
    return S_OK;
}
void CFontSubstitute::GetTable(FontSubstitutionMap&) {}
void CFontSubstitute::SetTable(const FontSubstitutionMap&) {}

void CFontSubstitute::AddTrueTypeFont(const std::u16string& name) {
    trueTypeFonts_.push_back(name);
}

// Has to follow the last AddTrueTypeFont, which appends without checking order or duplicates.
// Subclasses call it after their enumeration.
void CFontSubstitute::Build() {
    SortUnique(trueTypeFonts_);
}

// ---- PostScript core -----------------------------------------------------------------

CFontSubstitutePS::CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer)
    : CFontSubstitute(dataMgr, printer) {
    CPrinterInfoBuffer info(printer, 4);
    if (info.Refresh() && info.GetInfo4() != nullptr && info.GetInfo4()->pPrinterName != nullptr) {
        printerIC_ = CreateICW(nullptr, info.GetInfo4()->pPrinterName, nullptr, nullptr);
        // The mode is set here, before Build enumerates on this context, because GDI's reporting
        // of device fonts depends on it.
        if (printerIC_ != nullptr) SetGraphicsMode(printerIC_, GM_ADVANCED);
    }
}

CFontSubstitutePS::~CFontSubstitutePS() {
    // This context was made by CreateICW, so it is deleted rather than released like screen_.
    if (printerIC_ != nullptr) DeleteDC(printerIC_);
}

HRESULT CFontSubstitutePS::GetSubstituteChoices(std::vector<std::u16string>& list) {
    list.clear();
    std::u16string dont;
    GetDontSubstituteText(dont);
    // The entry for no substitution always comes first. It is added even when its text could not
    // be read, so the device fonts start at index 1.
    list.push_back(dont);
    list.insert(list.end(), deviceFonts_.begin(), deviceFonts_.end());
    return S_OK;
}

HRESULT CFontSubstitutePS::GetSubstitution(const std::u16string& font, std::u16string& choice) {
    if (dataMgr_ == nullptr) return E_FAIL;
    PCWSTR name = nullptr;
    const HRESULT hr = dataMgr_->GetFontSubstitution(font.c_str(), &name);
    if (hr != S_OK) return hr;
    // A null or empty name means no substitution. It is answered with the same text that heads
    // GetSubstituteChoices, so a caller can find the result in that list.
    if (name != nullptr && *name != 0) {
        choice = name;
        return S_OK;
    }
    return GetDontSubstituteText(choice) ? S_OK : E_FAIL;
}

HRESULT CFontSubstitutePS::SetSubstitution(const std::u16string& font,
                                           const std::u16string& choice) {
    if (dataMgr_ == nullptr) return E_FAIL;
    std::u16string dont;
    // An empty choice and the no-substitution text both become a null name, so the display text
    // itself never reaches the core as a font name.
    const bool none = choice.empty() || (GetDontSubstituteText(dont) && choice == dont);
    return dataMgr_->SetFontSubstitution(font.c_str(), none ? nullptr : choice.c_str());
}

HRESULT CFontSubstitutePS::Save() {
    // The core keeps the table; setting a printer property to itself makes it
    // store the printer's settings, the table with them.
    if (dataMgr_ == nullptr) return E_FAIL;
    // Looks for the first printer feature that has keyword map values, sets it to its current
    // option and returns at once. Later features are not touched, and if none qualifies nothing is
    // set and the result is S_OK.
    std::vector<std::string> names;
    if (dataMgr_->GetFeatureNames(names) != S_OK) return E_FAIL;
    for (const std::string& feature : names) {
        if (dataMgr_->GetFeatureType(feature) != kFeatureTypePrinter) continue;
        std::vector<std::string> keywords;
        // The values themselves are not used; they only have to exist for the feature to qualify.
        if (dataMgr_->GetFeatureAttributeValues(feature, "*PPDKeywordMap:", keywords) != S_OK ||
            keywords.empty())
            continue;
        std::string option;
        const HRESULT hr = dataMgr_->GetOption(feature, option);
        return hr == S_OK ? dataMgr_->SetOption(feature, option) : hr;
    }
    return S_OK;
}

void CFontSubstitutePS::AddDeviceFont(const std::u16string& name) {
    deviceFonts_.push_back(name);
}

void CFontSubstitutePS::Build() {
    std::vector<std::u16string> faces;
    // Collects face names here, not the full names that the Unidrv variant gathers.
    FamilyList families{&faces, TRUETYPE_FONTTYPE, false};
    EnumFontFamiliesW(screen_, nullptr, CollectFont, reinterpret_cast<LPARAM>(&families));
    for (const std::u16string& face : faces) AddTrueTypeFont(face);
    CFontSubstitute::Build();
    // CollectDeviceFont casts its LPARAM to a plain vector, whereas CollectFont expects a
    // FamilyList. The argument and the callback must be changed together.
    std::vector<std::u16string> device;
    if (printerIC_ != nullptr)
        EnumFontFamiliesW(printerIC_, nullptr, CollectDeviceFont,
                          reinterpret_cast<LPARAM>(&device));
    for (const std::u16string& name : device) AddDeviceFont(name);
    SortUnique(deviceFonts_);
}

// ---- Unidrv core ---------------------------------------------------------------------

HRESULT CFontSubstituteUni::GetSubstituteChoices(std::vector<std::u16string>& list) {
    list.clear();
    std::u16string dont;
    GetDontSubstituteText(dont);
    list.push_back(dont);
    std::vector<std::string> fonts;
    if (dataMgr_ == nullptr || dataMgr_->GetDeviceFontNames(fonts) != S_OK) return E_FAIL;
    for (const std::string& font : fonts) {
        std::u16string display;
        // One unreadable display name fails the whole call, and list then still holds the entries
        // added so far.
        if (!FontAttribute(dataMgr_, font, "DisplayName", display)) return E_FAIL;
        list.push_back(display);
    }
    return S_OK;
}

// Answers from map_ alone, without asking the core. A face that has no entry gets the
// no-substitution text.
HRESULT CFontSubstituteUni::GetSubstitution(const std::u16string& font, std::u16string& choice) {
    auto it = map_.find(font);
    if (it != map_.end()) {
        choice = it->second;
        return S_OK;
    }
    return GetDontSubstituteText(choice) ? S_OK : E_FAIL;
}

HRESULT CFontSubstituteUni::SetSubstitution(const std::u16string& font,
                                            const std::u16string& choice) {
    std::u16string dont;
    // No substitution is represented by the absence of an entry, so choosing that text removes the
    // face. Any other choice is stored as given, without checking it against the printer's fonts.
    if (GetDontSubstituteText(dont) && choice == dont)
        map_.erase(font);
    else
        map_[font] = choice;
    return S_OK;
}

// Maps metrics name to display name for Load, or display name to metrics name for Save. Fonts
// without a metrics name are left out, and emplace keeps the first font when two share a key.
// Without a data manager or font list the result is empty.
std::map<std::u16string, std::u16string> CFontSubstituteUni::MetricsNames(bool byMetricsName) {
    std::map<std::u16string, std::u16string> names;
    std::vector<std::string> fonts;
    if (dataMgr_ == nullptr || dataMgr_->GetDeviceFontNames(fonts) != S_OK) return names;
    for (const std::string& font : fonts) {
        std::u16string display;
        std::u16string metrics;
        if (!FontAttribute(dataMgr_, font, "DisplayName", display)) break;
        if (!FontAttribute(dataMgr_, font, "*KFMName:", metrics)) continue;
        if (byMetricsName)
            names.emplace(metrics, display);
        else
            names.emplace(display, metrics);
    }
    return names;
}

HRESULT CFontSubstituteUni::Save() {
    const std::map<std::u16string, std::u16string> metrics = MetricsNames(false);
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (const auto& [face, display] : map_) {
        // A display name the printer does not know is saved with an empty metrics name, so the
        // face keeps its place in the table.
        auto it = metrics.find(display);
        pairs.emplace_back(face, it == metrics.end() ? std::u16string() : it->second);
    }
    const std::vector<BYTE> bytes = BuildFontSubTable(pairs);
    // The size is counted in bytes and includes the end mark. An empty map_ is therefore stored as
    // a 2 byte table, not as an absent one.
    if (!SetPrinterDataBinary(printer_, u"", kTableValue, bytes) ||
        !SetPrinterDataDword(printer_, u"", kTableSizeValue, static_cast<DWORD>(bytes.size())))
        return E_FAIL;
    return S_OK;
}

void CFontSubstituteUni::Load() {
    std::vector<BYTE> bytes;
    if (!GetPrinterDataByteVector(printer_, u"", kTableValue, bytes) || bytes.empty()) return;
    const std::map<std::u16string, std::u16string> display = MetricsNames(true);
    for (const auto& [face, metrics] : ParseFontSubTable(bytes)) {
        auto it = display.find(metrics);
        // emplace does not overwrite, so a face already in map_ keeps its choice, and the first of
        // repeated faces in the table wins. An unknown metrics name gives an empty display name.
        map_.emplace(face, it == display.end() ? std::u16string() : it->second);
    }
}

HRESULT CFontSubstituteUni::ResetToDefaults() {
    std::vector<std::u16string> installed;
    // The result can be ignored: on failure installed stays empty, and no face passes the check
    // below.
    GetTrueTypeFonts(installed);
    std::vector<std::string> fonts;
    // The old choices are gone from here on, even if the core then supplies no fonts.
    map_.clear();
    if (dataMgr_ != nullptr && dataMgr_->GetDeviceFontNames(fonts) == S_OK) {
        for (const std::string& font : fonts) {
            std::u16string display;
            if (!FontAttribute(dataMgr_, font, "DisplayName", display)) continue;
            std::vector<std::string> faces;
            if (dataMgr_->GetSubstituteFontNames(font, faces) != S_OK) continue;
            for (const std::string& face : faces) {
                const std::u16string wide = Utf8ToWide(face);
                // Only installed faces get a default, matched by exact, case-sensitive name. If
                // two printer fonts name the same face, the later one replaces the earlier.
                if (std::find(installed.begin(), installed.end(), wide) != installed.end())
                    map_[wide] = display;
            }
        }
    }
    return map_.empty() ? S_OK : Save();
}

void CFontSubstituteUni::GetTable(FontSubstitutionMap& map) {
    map = map_;
}

// Replaces the whole table in memory only; Save writes it to the printer.
void CFontSubstituteUni::SetTable(const FontSubstitutionMap& map) {
    map_ = map;
}

// Enumerates twice: a null family yields the family names, then each family yields the full names
// of its styles. Arial can thus give both "Arial" and "Arial Bold", each with its own
// substitution. ResetToDefaults compares the core's face names with these full names.
void CFontSubstituteUni::Build() {
    std::vector<std::u16string> families;
    FamilyList list{&families, TRUETYPE_FONTTYPE, false};
    EnumFontFamiliesW(screen_, nullptr, CollectFont, reinterpret_cast<LPARAM>(&list));
    for (const std::u16string& family : families) {
        std::vector<std::u16string> faces;
        FamilyList facesOf{&faces, TRUETYPE_FONTTYPE, true};
        EnumFontFamiliesW(screen_, family.c_str(), CollectFont, reinterpret_cast<LPARAM>(&facesOf));
        for (const std::u16string& face : faces) AddTrueTypeFont(face);
    }
    CFontSubstitute::Build();
}

// ---- factory -------------------------------------------------------------------------

std::unique_ptr<CFontSubstitute> CreateFontSubstitute(IDataMgr* dataMgr, HANDLE printer) {
    // Anything but a successful read of exactly "PScript" selects the Unidrv variant, including a
    // null data manager.
    std::string kind;
    std::unique_ptr<CFontSubstitute> object;
    if (dataMgr != nullptr && dataMgr->GetOption("PluginType", kind) == S_OK && kind == "PScript")
        object = std::make_unique<CFontSubstitutePS>(dataMgr, printer);
    else
        object = std::make_unique<CFontSubstituteUni>(dataMgr, printer);
    // Build runs after construction so that the subclass's version is used; a call from the base
    // constructor would reach only the base one. Stored choices are not loaded here, so the caller
    // has to call Load.
    object->Build();
    return object;
}

}  // namespace Qzpf
