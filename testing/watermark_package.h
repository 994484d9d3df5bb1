// A driver package whose settings choose a text watermark: the watermark's
// settings as the print-time code reads them (stored in the DEVMODE, a
// 48-point text with a square border at 30 degrees, centred, not repeated),
// the N-up options by the names the watermark placement compares, and the
// PostScript page-description kind. For tests that print with a watermark.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace qztest {

namespace watermark_site {

inline std::string PickOne(const std::string& name, const std::string& value,
                           std::initializer_list<const char*> options) {
    std::string text = "\r\n*Feature: " + name + "\r\n{\r\n    *InputType: PickOne\r\n" +
                       "    *DefaultOption: " + value +
                       "\r\n    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n"
                       "    *Featuretype: DOC_PROPERTY\r\n";
    int n = 0;
    for (const char* option : options)
        text += std::string("    *Option: ") + option +
                "\r\n    {\r\n        *Value: " + std::to_string(n++) + "\r\n    }\r\n";
    return text + "}\r\n";
}

inline std::string Text(const std::string& name, const std::string& value) {
    return "\r\n*Feature: " + name + "\r\n{\r\n    *InputType: Text\r\n    *DefaultOption: \"" +
           value +
           "\"\r\n    *DataType: STR(64)\r\n    *OEMDataType: OEMDM_MUST\r\n"
           "    *Featuretype: DOC_PROPERTY\r\n}\r\n";
}

inline std::string Integer(const std::string& name, int value) {
    return "\r\n*Feature: " + name +
           "\r\n{\r\n    *InputType: Integer\r\n    *DefaultOption: " + std::to_string(value) +
           "\r\n    *DataType: LONG\r\n    *OEMDataType: OEMDM_MUST\r\n"
           "    *Featuretype: DOC_PROPERTY\r\n    *MinValue: -100000\r\n"
           "    *MaxValue: 100000000\r\n}\r\n";
}

}  // namespace watermark_site

// The site description's features of the watermark `text`.
inline std::string WatermarkSite(const std::string& text) {
    using namespace watermark_site;
    std::string font(184, '0');
    font.replace(0, 2, "30");
    return Text("wmName", "Draft") + PickOne("wmType", "Text", {"Text", "Bitmap", "TimeStamp"}) +
           Text("wmText", text) + Text("wmBitmap", "") +
           "\r\n*Feature: wmLogfont\r\n{\r\n    *InputType: Logfont\r\n    *DefaultOption: " +
           font +
           "\r\n    *DataType: BYTE(92)\r\n    *OEMDataType: OEMDM_MUST\r\n"
           "    *Featuretype: DOC_PROPERTY\r\n}\r\n" +
           Integer("wmColor", 255) + Integer("wmAngle", 30) + Integer("wmScale", 100) +
           Integer("wmDensity", 60) +
           PickOne("wmPosition", "Center",
                   {"LeftTop", "Top", "RightTop", "Left", "Center", "Right", "LeftBottom", "Bottom",
                    "RightBottom"}) +
           Integer("wmHorizontal", 0) + Integer("wmVertical", 0) +
           PickOne("wmBorder", "Square", {"Off", "Circle", "Square"}) +
           PickOne("wmRepeatOnWholePage", "Off", {"Off", "On"}) +
           PickOne("WatermarkOptions", "Foreground", {"Foreground", "Background", "Transparency"}) +
           PickOne("WatermarkFirstPageOnly", "Off", {"Off", "On"}) +
           PickOne("MultipleUp", "None", {"None", "2Up", "4Up", "6Up", "9Up", "16Up"}) +
           "\r\n*Feature: PDLKind\r\n{\r\n    *InputType: PickOne\r\n    *DefaultOption: PS\r\n"
           "    *OEMDataType: TEMPORARY\r\n    *Option: PS\r\n    {\r\n    }\r\n}\r\n";
}

// Removes from the package's description files ("*.dqd", "*.dqdi") each
// feature block ("*Feature: NAME", its braces) whose name `site` defines, so
// that the site's features take the place of the package's own.
inline void DropFeatureBlocks(const std::filesystem::path& package, const std::string& site) {
    const std::string key = "*Feature: ";
    std::vector<std::string> names;
    for (size_t at = site.find(key); at != std::string::npos; at = site.find(key, at + 1)) {
        const size_t end = site.find_first_of("\r\n", at + key.size());
        names.push_back(site.substr(at + key.size(), end - at - key.size()));
    }
    if (names.empty()) return;
    for (const auto& entry : std::filesystem::directory_iterator(package)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".dqd" && extension != ".dqdi") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        bool changed = false;
        for (const std::string& name : names) {
            const std::string head = "\r\n" + key + name + "\r\n";
            for (size_t at = text.find(head); at != std::string::npos; at = text.find(head)) {
                size_t open = text.find('{', at + head.size());
                if (open == std::string::npos) break;
                int depth = 0;
                size_t close = open;
                for (; close < text.size(); ++close) {
                    if (text[close] == '{') ++depth;
                    if (text[close] == '}' && --depth == 0) break;
                }
                if (close >= text.size()) break;
                text.erase(at + 2, close + 1 - (at + 2));
                changed = true;
            }
        }
        if (changed) std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
    }
}

// A copy of the package `from` in `to` whose site description adds the
// watermark `text`.
inline void MakeWatermarkPackage(const std::filesystem::path& from, const std::filesystem::path& to,
                                 const std::string& text) {
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string site = WatermarkSite(text);
    DropFeatureBlocks(to, site);
    std::ofstream(to / "qzsample.dqds", std::ios::binary | std::ios::app) << site;
}

}  // namespace qztest
