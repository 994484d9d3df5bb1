// Generated printer descriptions for the benchmarks, written twice with the
// same content: as our description text and as a PostScript printer
// description (PPD) that libcups reads. Every line of the description has a
// counterpart in the PPD:
//   feature block (*Feature:, *rcNameID:, *DMOrder:)  *OpenUI *F/text: PickOne, *OrderDependency
//   *DefaultOption:                                   *DefaultF:
//   *DataType:, *OEMDataType:, *DdmMap: of a feature  *qzDataType F:, *qzOEMDataType F:, *qzDdmMap
//   F: option block (*Option:, *rcNameID:, *Name:,       *F Opt/text: "<</F n>>setpagedevice"
//                 *Value:)
//   *DdmMap: of an option                             *qzDdmMap F.Opt:
//   layout tab of 50 combo boxes                      *OpenGroup: / *CloseGroup: around 50 features
//   *ConstraintsArray: with one LIST pair             *UIConstraints: *F1 Opt1 *F2 Opt2
//     (after every tenth feature, and listPairs more)
//   rule pair: a trigger that changes another         *cupsUIConstraints name: "*A Opt1 *B Opt2"
//   feature and the condition on that feature         *cupsUIResolver name: "*B Opt0"
// A rule pair means the same in both: choosing A=Opt1 while B is Opt2 sets B
// to Opt0; choosing A=Opt1 while B is anything else changes nothing.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qzbench {

struct DescriptionShape {
    int features = 0;
    int options = 10;
    int rulePairs = 0;            // trigger-and-condition pairs (cups: constraint and resolver)
    bool listConstraints = true;  // the LIST pair after every tenth feature
    // The per-feature and per-option data lines a PPD can only carry as
    // attributes of its own (*DataType:, *OEMDataType:, *DdmMap: against
    // *qzDataType, *qzOEMDataType, *qzDdmMap); without them both files hold
    // options and constraints alone.
    bool customAttributes = true;
    // Plain pairs besides: a LIST pair of its own each (cups: *UIConstraints),
    // joining the features a rule pair would.
    int listPairs = 0;
};

// The features a rule pair joins: the trigger feature and the feature it
// changes (never the same one, and no pair repeated).
inline int PairTrigger(const DescriptionShape& s, int k) {
    return k % s.features;
}
inline int PairTarget(const DescriptionShape& s, int k) {
    return (k + 1 + 3 * (k / s.features)) % s.features;
}

inline std::string FeatureName(int f) {
    return "Feature" + std::to_string(f);
}

inline std::string DescriptionText(const DescriptionShape& s) {
    std::string text;
    text.reserve(static_cast<size_t>(s.features) * (s.options * 140 + 200) +
                 static_cast<size_t>(s.rulePairs + s.listPairs) * 200);
    text += "*% Generated description for the benchmarks\r\n";
    text += "*RegSubKey: \"QZ Sample\\Bench\"\r\n*ModelID: 0x07B3\r\n*DQDSpecVersion: 2.0\r\n";
    text += "#DEFINE RES StringRes\r\n";
    for (int f = 0; f < s.features; ++f) {
        const std::string name = FeatureName(f);
        text += "*Feature: " + name + "\r\n{\r\n";
        text += "    *rcNameID: RES." + std::to_string(10000 + f) + "\r\n";
        text += "    *DefaultOption: Opt0\r\n";
        if (s.customAttributes) text += "    *DataType: BYTE\r\n    *OEMDataType: OEMDM_MUST\r\n";
        text += "    *DMOrder: " + std::to_string(f) + "\r\n";
        if (s.customAttributes)
            text += "    *DdmMap: " + std::to_string(f + 1000) + "   // function ID\r\n";
        for (int o = 0; o < s.options; ++o) {
            text += "    *Option: Opt" + std::to_string(o) + "\r\n    {\r\n";
            text += "        *rcNameID: RES." + std::to_string(20000 + o) + "\r\n";
            text += "        *Value: " + std::to_string(o) + "\r\n";
            if (s.customAttributes) text += "        *DdmMap: 0x" + std::to_string(o + 10) + "\r\n";
            text += "        *Name: \"Option " + std::to_string(o) + " of " + name + "\"\r\n";
            text += "    }\r\n";
        }
        text += "}\r\n";
    }
    text += "*LayoutHierarchy: DOCPROP\r\n{\r\n";
    for (int t = 0; t < s.features / 50; ++t) {
        text += "    *Tab: TAB_T" + std::to_string(t) + "\r\n    {\r\n";
        text += "        *Resource: RES." + std::to_string(30000 + t) + "\r\n";
        for (int c = 0; c < 50; ++c) {
            text += "        *ComboBox: CMB_" + std::to_string(t * 50 + c) + "\r\n        {\r\n";
            text += "            *Feature: " + FeatureName(t * 50 + c) + "\r\n";
            text += "        }\r\n";
        }
        text += "    }\r\n";
    }
    text += "}\r\n";
    for (int c = 0; s.listConstraints && c + 1 < s.features; c += 10) {
        text += "*ConstraintsArray: C" + std::to_string(c) + "\r\n{\r\n";
        text += "    *Constraint: LIST( " + FeatureName(c) + ".Opt1 , " + FeatureName(c + 1) +
                ".Opt2 )\r\n}\r\n";
    }
    for (int k = 0; k < s.listPairs; ++k) {
        const std::string a = FeatureName(PairTrigger(s, k)), b = FeatureName(PairTarget(s, k));
        text += "*ConstraintsArray: L" + std::to_string(k) + "\r\n{\r\n";
        text += "    *Constraint: LIST( " + a + ".Opt1 , " + b + ".Opt2 )\r\n}\r\n";
    }
    for (int k = 0; k < s.rulePairs; ++k) {
        const std::string a = FeatureName(PairTrigger(s, k)), b = FeatureName(PairTarget(s, k));
        text += "*ConstraintsArray: P" + std::to_string(k) + "\r\n{\r\n";
        text += "    *Constraint: T( " + a + ".Opt1 , SILENTCHANGE , " + b + ".Opt0 , MSG_" +
                std::to_string(k) + " )\r\n";
        text += "    *Constraint: C( " + b + ".Opt2 , NORMAL , NONE )\r\n}\r\n";
    }
    return text;
}

inline std::string PpdText(const DescriptionShape& s) {
    std::string text;
    text.reserve(static_cast<size_t>(s.features) * (s.options * 120 + 300) +
                 static_cast<size_t>(s.rulePairs) * 120);
    text += "*PPD-Adobe: \"4.3\"\r\n*% Generated description for the benchmarks\r\n";
    text += "*FormatVersion: \"4.3\"\r\n*FileVersion: \"1.0\"\r\n*LanguageVersion: English\r\n";
    text += "*LanguageEncoding: ISOLatin1\r\n*PCFileName: \"QZBENCH.PPD\"\r\n";
    text += "*Manufacturer: \"QZ\"\r\n*Product: \"(QZ Bench)\"\r\n*ModelName: \"QZ Bench\"\r\n";
    text += "*ShortNickName: \"QZ Bench\"\r\n*NickName: \"QZ Bench\"\r\n";
    text += "*PSVersion: \"(3010.000) 0\"\r\n";
    text += "*qzRegSubKey: \"QZ Sample\\Bench\"\r\n*qzModelID: \"0x07B3\"\r\n";
    const int tabs = s.features / 50;
    for (int f = 0; f < s.features; ++f) {
        const std::string name = FeatureName(f);
        if (f % 50 == 0 && f / 50 < tabs)
            text += "*OpenGroup: TAB_T" + std::to_string(f / 50) + "/Tab " +
                    std::to_string(30000 + f / 50) + "\r\n";
        text += "*OpenUI *" + name + "/Text " + std::to_string(10000 + f) + ": PickOne\r\n";
        text += "*OrderDependency: " + std::to_string(f) + " AnySetup *" + name + "\r\n";
        text += "*Default" + name + ": Opt0\r\n";
        if (s.customAttributes) {
            text += "*qzDataType " + name + ": \"BYTE\"\r\n";
            text += "*qzOEMDataType " + name + ": \"OEMDM_MUST\"\r\n";
            text += "*qzDdmMap " + name + ": \"" + std::to_string(f + 1000) + "\"\r\n";
        }
        for (int o = 0; o < s.options; ++o) {
            const std::string option = "Opt" + std::to_string(o);
            text += "*" + name + " " + option + "/Option " + std::to_string(o) + " of " + name +
                    ": \"<</" + name + " " + std::to_string(o) + ">>setpagedevice\"\r\n";
            if (s.customAttributes)
                text += "*qzDdmMap " + name + "." + option + ": \"0x" + std::to_string(o + 10) +
                        "\"\r\n";
        }
        text += "*CloseUI: *" + name + "\r\n";
        if (f % 50 == 49 && f / 50 < tabs)
            text += "*CloseGroup: TAB_T" + std::to_string(f / 50) + "\r\n";
    }
    for (int c = 0; s.listConstraints && c + 1 < s.features; c += 10)
        text += "*UIConstraints: *" + FeatureName(c) + " Opt1 *" + FeatureName(c + 1) + " Opt2\r\n";
    for (int k = 0; k < s.listPairs; ++k)
        text += "*UIConstraints: *" + FeatureName(PairTrigger(s, k)) + " Opt1 *" +
                FeatureName(PairTarget(s, k)) + " Opt2\r\n";
    for (int k = 0; k < s.rulePairs; ++k) {
        const std::string a = FeatureName(PairTrigger(s, k)), b = FeatureName(PairTarget(s, k));
        const std::string id = "P" + std::to_string(k);
        text += "*cupsUIConstraints " + id + ": \"*" + a + " Opt1 *" + b + " Opt2\"\r\n";
        text += "*cupsUIResolver " + id + ": \"*" + b + " Opt0\"\r\n";
    }
    return text;
}

// The features a description of about `megabytes` needs.
inline int FeaturesForSize(double megabytes) {
    const DescriptionShape one{1, 10, 0, true};
    const double perFeature = static_cast<double>(DescriptionText(one).size());
    return static_cast<int>(megabytes * 1024 * 1024 / perFeature);
}

// A description and its PPD written to temporary files, removed again.
class DescriptionFiles {
  public:
    explicit DescriptionFiles(const DescriptionShape& shape, const std::string& stem = "desc") {
        namespace fs = std::filesystem;
        const fs::path base =
            fs::temp_directory_path() /
            ("qz-bench-" + stem + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(shape.features) + "-" + std::to_string(shape.rulePairs) +
             (shape.customAttributes ? "" : "-plain") +
             (shape.listPairs ? "-list" + std::to_string(shape.listPairs) : ""));
        dqd_ = base.string() + ".dqd";
        ppd_ = base.string() + ".ppd";
        const std::string d = DescriptionText(shape), p = PpdText(shape);
        std::ofstream(dqd_, std::ios::binary)
            .write(d.data(), static_cast<std::streamsize>(d.size()));
        std::ofstream(ppd_, std::ios::binary)
            .write(p.data(), static_cast<std::streamsize>(p.size()));
        dqdBytes_ = d.size();
        ppdBytes_ = p.size();
    }
    ~DescriptionFiles() {
        std::remove(dqd_.c_str());
        std::remove(ppd_.c_str());
    }
    DescriptionFiles(const DescriptionFiles&) = delete;
    DescriptionFiles& operator=(const DescriptionFiles&) = delete;

    const std::string& Dqd() const { return dqd_; }
    const std::string& Ppd() const { return ppd_; }
    size_t DqdBytes() const { return dqdBytes_; }
    size_t PpdBytes() const { return ppdBytes_; }

  private:
    std::string dqd_, ppd_;
    size_t dqdBytes_ = 0, ppdBytes_ = 0;
};

}  // namespace qzbench
