// Site description text for the tests of the public/private synchronisation
// and of the merged-DEVMODE defaults: the device, font, colour, tray, zoom
// and collation features those steps read, added to the sample package.
#pragma once

#include <string>
#include <vector>

namespace qztest {

// A pick-one feature whose options are numbered 0, 1, ... in the order given.
// `storage` "OEMDM_MUST" keeps it in the private block, "PRINTERDATA" in
// printer data; `extra` adds lines inside the feature's block.
inline std::string PickOneFeature(const std::string& name, const std::string& storage,
                                  const std::vector<std::string>& options,
                                  const std::string& defaultOption, int dmOrder,
                                  const std::string& extra = {}) {
    std::string text = "\n*Feature: " + name + "\n{\n    *InputType: PickOne\n";
    text += "    *DefaultOption: " + defaultOption + "\n    *DataType: BYTE\n";
    text += "    *OEMDataType: " + storage + "\n";
    text += storage == "PRINTERDATA" ? "    *Featuretype: PRINTER_PROPERTY\n"
                                     : "    *Featuretype: DOC_PROPERTY\n";
    if (storage == "OEMDM_MUST") text += "    *DMOrder: " + std::to_string(dmOrder) + "\n";
    text += extra;
    for (size_t i = 0; i < options.size(); ++i)
        text += "    *Option: " + options[i] + "\n    {\n        *Value: " + std::to_string(i) +
                "\n    }\n";
    return text + "}\n";
}

// The features of the synchronisation steps that the sample package lacks (the device
// family, "TrueTypeFont", "ApplicationSpecifyDmColor" and "MetafileSpool" are the sample's
// own). "PDLKind", the model's own language in the sample, is kept in printer data here,
// so that a test can choose it per printer and the light access reads it.
inline std::string SyncFeatures() {
    std::string text;
    text +=
        "\n*Feature: PDLKind\n{\n    *DataType: BYTE\n    *OEMDataType: PRINTERDATA\n"
        "    *Featuretype: PRINTER_PROPERTY\n}\n";
    text += PickOneFeature("LimitColorMode", "PRINTERDATA", {"Off", "On"}, "Off", 0);
    text += PickOneFeature("RamDisk", "PRINTERDATA", {"False", "True"}, "False", 0);
    text += PickOneFeature("DeviceCollate", "PRINTERDATA", {"False", "True"}, "False", 0);
    text += PickOneFeature("DevmodeEmulation", "PRINTERDATA", {"Off", "On"}, "On", 0);
    text += PickOneFeature("PaperTraySelectionMethod", "OEMDM_MUST", {"Printer", "Application"},
                           "Printer", 31);
    text += PickOneFeature("DefaultSource", "OEMDM_MUST",
                           {"Auto", "Tray1", "Tray2", "Bypass", "FormSource"}, "Auto", 32);
    text +=
        PickOneFeature("ImageAdjustmentMode", "OEMDM_MUST", {"None", "ICMAdjustment"}, "None", 33);
    text += PickOneFeature("GraphicsMode", "OEMDM_MUST", {"General", "Photo"}, "General", 34);
    text += PickOneFeature("HalftonePrint", "OEMDM_MUST", {"Off", "On"}, "Off", 36);
    text += PickOneFeature("IsSetByPrintTicket", "OEMDM_MUST", {"False", "True"}, "False", 37);
    text += PickOneFeature("ApplyZoomToApplication", "OEMDM_MUST", {"Off", "On"}, "Off", 38);
    text += PickOneFeature("ElectronicSort", "OEMDM_MUST", {"Off", "On"}, "Off", 40);
    text += PickOneFeature("ChangePaperInfoHandling", "OEMDM_MUST", {"Off", "On"}, "Off", 41);
    // Media types of the bypass tray, by the DEVMODE media number less 513.
    text +=
        "\n*Feature: BypassPaperType\n{\n    *InputType: PickOne\n"
        "    *DefaultOption: Plain\n    *DataType: BYTE\n    *OEMDataType: OEMDM_MUST\n"
        "    *Featuretype: DOC_PROPERTY\n    *DMOrder: 42\n"
        "    *Option: Plain\n    {\n        *Value: 0\n        *DdmMap: 0\n    }\n"
        "    *Option: Thick\n    {\n        *Value: 1\n        *DdmMap: 1\n    }\n"
        "    *Option: ExtraThick\n    {\n        *Value: 2\n        *DdmMap: 0x2\n    }\n}\n";
    return text;
}

}  // namespace qztest
