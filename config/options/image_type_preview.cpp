/*
 * Turns the current print settings into a numeric key and looks that key up in a table of bitmap
 * ids. The table constructor fills two maps, option name to value and key to bitmap, and its flag
 * picks one of two id columns. ComputeKey reads each setting through Value and ORs the numbers
 * together, and BitmapId hands the result to BitmapFor. The control builds its tables once, but
 * works the key out afresh on each GetBitmapId call.
 */
#include "config/options/image_type_preview.h"

#include "framework/model/data_mgr.h"

namespace Qzpf {
namespace {

// The numbers combine by OR without overlapping: qualities are 0 to 4 in the low three bits, image
// types and colour corrections are multiples of 8 up to 40, and adjustments start at 256. Names
// that share a number, such as Photo and Saturation, are read for different features.
constexpr std::pair<const char*, int> kPreviewOptionValues[] = {
    {"Gray", 0},
    {"Auto", 128},
    {"Standard", 0},
    {"Photo", 8},
    {"Presentation", 16},
    {"Web", 24},
    {"CAD", 32},
    {"POP", 40},
    {"HighSpeed", 1},
    {"HighQuality", 3},
    {"HighResolution", 2},
    {"HalfSpeed", 4},
    {"General", 0},
    {"Expert", 64},
    {"Perceptual", 0},
    {"Saturation", 8},
    {"RelativeColorimetric", 16},
    {"AbsoluteColorimetric", 24},
    {"Recommended", 0},
    {"ICMAdjustment", 256},
    {"CMSAdjustment", 512},
    {"ComplementaryColorConversion", 768},
};

// One group of five colour keys (base, base+1 / base+2 / base+3, base+4):
// the pictures of high speed, high resolution and high quality.
struct ColorGroup {
    int base;
    int ps[3];
    int other[3];
};
constexpr ColorGroup kPreviewColorGroups[] = {
    {128, {59026, 59027, 59028}, {59063, 59065, 59064}},
    {136, {59032, 59033, 59034}, {59066, 59068, 59067}},
    {144, {59035, 59036, 59037}, {59072, 59074, 59073}},
    {152, {59038, 59039, 59040}, {59078, 59080, 59079}},
    {160, {59041, 59042, 59043}, {59075, 59077, 59076}},
    {168, {59044, 59045, 59046}, {59069, 59071, 59070}},
    {192, {59038, 59039, 59040}, {59078, 59080, 59079}},
    {200, {59047, 59048, 59049}, {59047, 59048, 59049}},
    {208, {59032, 59033, 59034}, {59066, 59068, 59067}},
    {216, {59050, 59051, 59052}, {59050, 59051, 59052}},
};

}  // namespace

CImageTypePreviewTables::CImageTypePreviewTables(bool postScript) {
    for (const auto& [name, value] : kPreviewOptionValues) optionValues_[name] = value;
    previews_ = {{0, 59029}, {1, 59029},   {2, 59030},   {3, 59031},
                 {4, 59031}, {384, 59054}, {640, 59053}, {896, 59055}};
    // Key 139 is 136 + 3 and so takes ids[2]: 59034 in the ps column, 59067 in the other.
    for (const ColorGroup& group : kPreviewColorGroups) {
        const int* ids = postScript ? group.ps : group.other;
        previews_[group.base] = ids[0];
        previews_[group.base + 1] = ids[0];
        previews_[group.base + 2] = ids[1];
        previews_[group.base + 3] = ids[2];
        previews_[group.base + 4] = ids[2];
    }
}

int CImageTypePreviewTables::OptionValue(const std::string& option) {
    return optionValues_[option];
}

// Uses find, not operator[], so a missing key is not added and the method can stay const.
int CImageTypePreviewTables::BitmapFor(int key) const {
    const auto found = previews_.find(key);
    return found == previews_.end() ? 0 : found->second;
}

int CImageTypePreviewTables::Value(IDataMgr* data, const char* feature) {
    std::string option;
    // A failed read becomes an empty name, which has value 0, so an unreadable setting acts like
    // "Standard" or "Gray".
    if (FAILED(data->GetOption(feature, option))) option.clear();
    return OptionValue(option);
}

// On false, key keeps whatever the caller put in it, so the result must be tested before the key
// is used.
bool CImageTypePreviewTables::ComputeKey(IDataMgr* data, int& key) {
    if (!data) return false;
    std::string pdl;
    if (FAILED(data->GetOption("PDLKind", pdl))) return false;
    const bool postScript = pdl == "PS";
    if (!postScript && pdl != "ZLT" && pdl != "PCL" && pdl != "RXPL") return false;
    key = Value(data, "ImageQuality");
    // Without colour the key is the quality alone, 0 to 4, whatever the image type or adjustment
    // says.
    if (Value(data, "OutputColor") == 0) return true;
    if (postScript) {
        // GraphicsMode only selects the branch; its own value is not ORed in. Expert with
        // Saturation and HighQuality gives 3 | 8 | 192 = 203.
        if (Value(data, "GraphicsMode") != 0)
            key = key | Value(data, "RGBColorCorrection") | 192;
        else
            key = key | Value(data, "ImageType") | 128;
    } else {
        // An adjustment mode replaces the quality.
        if (const int adjustment = Value(data, "ImageAdjustmentMode"); adjustment != 0)
            key = adjustment | 128;
        else
            key = key | Value(data, "ImageType") | 128;
    }
    return true;
}

int CImageTypePreviewTables::BitmapId(IDataMgr* data) {
    int key = 0;
    return ComputeKey(data, key) ? BitmapFor(key) : 0;
}

namespace {
// Null data or a failed read counts as not PostScript, so the control still gets a usable table.
bool IsPostScriptModel(IDataMgr* data) {
    std::string pdl;
    return data && SUCCEEDED(data->GetOption("PDLKind", pdl)) && pdl == "PS";
}
}  // namespace

CBitmapCtrl_ImageTypePreview::CBitmapCtrl_ImageTypePreview(CSystemUIInfo* owner, IDataMgr* data,
                                                           HWND dialog, std::string name)
    : CBitmapCtrl(owner, data, dialog, std::move(name)), tables_(IsPostScriptModel(data)) {}

int CBitmapCtrl_ImageTypePreview::GetBitmapId() {
    return tables_.BitmapId(data_);
}

}  // namespace Qzpf
