/*
 * Presents one string option as two numeric IDs, so that either can be read or set while the
 * option stores the combined choice. A header names the option and its IDs, the rows give the
 * values that belong to each option string, and the constructors hand both to CDdmAdpt_MultiIDs. A
 * single ID's new value often does not identify a row, so the setters here first look at the
 * current option, the other ID or the current value. Requests that would change nothing often
 * return S_OK without a write.
 */
#include "framework/adapters/multi_id_adapters.h"

namespace Qzpf {

namespace {

// Row values stand in the order of the header's IDs: "OffsetPerJob" means 331 = 1 and 474 = 0. The
// third slot stays 0 in each table here.
constexpr MultiIdHeader kOffsetHeader{"OffsetStacking", {331, 474, 0}};
constexpr MultiIdRow kOffsetRows[] = {
    {"None", {0, 0, 0}},          {"OffsetPerSet", {2, 0, 0}},     {"OffsetPerJob", {1, 0, 0}},
    {"OffsetPerPage", {0, 1, 0}}, {"OffsetPerCollate", {0, 2, 0}},
};

constexpr MultiIdHeader kSeparatorHeader{"SeparatorOptions", {1313, 441, 0}};
constexpr MultiIdRow kSeparatorRows[] = {
    {"None", {0, 0, 0}},
    {"Blank", {1, 0, 0}},
    {"Printed", {1, 1, 0}},
};

constexpr MultiIdHeader kCenterHeader{"CenterMargin", {1291, 1292, 0}};
constexpr MultiIdRow kCenterRows[] = {
    {"Off", {0, 0, 0}},
    {"On", {1, 0, 0}},
    {"Auto", {1, 1, 0}},
};

constexpr MultiIdHeader kProfileHeader{"ProfileInputImage", {1304, 1305, 0}};
constexpr MultiIdRow kProfileRows[] = {
    {"None", {0, 0, 0}},
    {"Monitor", {1, 1, 0}},
    {"FileName", {1, 0, 0}},
};

constexpr MultiIdHeader kAccountingHeader{"AccountingSystem", {5203, 5186, 0}};
constexpr MultiIdRow kAccountingRows[] = {
    {"None", {0, 0, 0}},
    {"Standard", {1, 0, 0}},
    {"UseTool", {1, 1, 0}},
};

constexpr MultiIdHeader kFoldingHeader{"FoldingType", {448, 450, 0}};
// The single-sheet folds come as an inside row followed by its outside row.
constexpr MultiIdRow kFoldingRows[] = {
    {"Off", {0, 0, 0}},
    {"BiFoldSingleInside", {4, 0, 0}},
    {"BiFoldSingleOutside", {4, 1, 0}},
    {"BiFoldMutiple", {5, 0, 0}},
    {"BiFoldAndStapleMultiple", {5, 0, 0}},
    {"CTriFoldSingleInside", {3, 0, 0}},
    {"CTriFoldSingleOutside", {3, 1, 0}},
    {"ZTriFoldSingleInside", {2, 0, 0}},
    {"ZTriFoldSingleOutside", {2, 1, 0}},
};

constexpr MultiIdHeader kWatermarkHeader{"WatermarkOptions", {1287, 1338, 0}};
constexpr MultiIdRow kWatermarkRows[] = {
    {"Foreground", {0, 0, 0}},
    {"Transparency", {1, 0, 0}},
    {"Background", {0, 1, 0}},
};

constexpr WORD kFoldTypeId = 448;
constexpr WORD kFoldSideId = 450;
constexpr WORD kFoldStapleId = 465;

}  // namespace

CDdmAdpt_OffsetCatch::CDdmAdpt_OffsetCatch(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kOffsetHeader, kOffsetRows) {}

HRESULT CDdmAdpt_OffsetCatch::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    // Values outside 0 to 2 are ignored with success. The check also keeps the index into the two
    // option arrays within bounds.
    if (value < 0 || value > 2) return S_OK;
    if (id == 331) {
        // Indexed by the new value, so the order must match the first column of kOffsetRows: 1 is
        // per job and 2 is per set.
        static constexpr const char* kOptions[] = {"None", "OffsetPerJob", "OffsetPerSet"};
        return WriteOption(devmode, size, Feature(), kOptions[value]);
    }
    if (id == 474) {
        // Per page and per collated copy exist only without a job or set offset.
        LONG perJob = -1;
        // An unreadable ID 331 is treated like an active job or set offset: the request is dropped
        // but still succeeds.
        if (FAILED(ReadId(devmode, size, 331, &perJob)) || perJob != 0) return S_OK;
        static constexpr const char* kOptions[] = {"None", "OffsetPerPage", "OffsetPerCollate"};
        return WriteOption(devmode, size, Feature(), kOptions[value]);
    }
    return S_OK;
}

CDdmAdpt_SeparatorOptions::CDdmAdpt_SeparatorOptions(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kSeparatorHeader, kSeparatorRows) {}

HRESULT CDdmAdpt_SeparatorOptions::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    LONG current = 0;
    if (FAILED(TableGet(devmode, size, id, &current))) return E_FAIL;
    // Setting the separator on again keeps a printed separator.
    if ((value == 0 || value == 1) && value == current) return S_OK;
    return TableSet(devmode, size, id, value);
}

CDdmAdpt_CenterMargin::CDdmAdpt_CenterMargin(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kCenterHeader, kCenterRows) {}

HRESULT CDdmAdpt_CenterMargin::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    LONG current = 0;
    if (FAILED(TableGet(devmode, size, id, &current))) return E_FAIL;
    // Only on and off are compared. While "Auto" is stored, setting ID 1291 to 1 therefore writes
    // nothing and "Auto" stays.
    if ((value == 0) == (current == 0)) return S_OK;
    return TableSet(devmode, size, id, value);
}

CDdmAdpt_ProfileInputImage::CDdmAdpt_ProfileInputImage(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kProfileHeader, kProfileRows) {}

HRESULT CDdmAdpt_ProfileInputImage::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    std::string option;
    if (FAILED(ReadOption(devmode, size, Feature(), option))) return E_FAIL;
    // The next option depends on the ID, the value and the current option together; the conditions
    // exclude one another, so at most one applies.
    const char* next = nullptr;
    if (id == 1304 && value == 1 && option == "None") next = "FileName";
    if (id == 1304 && value == 0 && (option == "Monitor" || option == "FileName")) next = "None";
    // Turning 1305 on from "None" also turns 1304 on, because "Monitor" is the only row with 1305
    // = 1.
    if (id == 1305 && value == 1 && (option == "None" || option == "FileName")) next = "Monitor";
    // Falls back to "FileName" rather than "None", so that 1304 keeps its 1.
    if (id == 1305 && value == 0 && option == "Monitor") next = "FileName";
    // Reached when the option already fits the request, and also for values other than 0 and 1;
    // both succeed unchanged.
    if (next == nullptr) return S_OK;
    return WriteOption(devmode, size, Feature(), next);
}

CDdmAdpt_EnableRBQ::CDdmAdpt_EnableRBQ(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kAccountingHeader, kAccountingRows) {}

HRESULT CDdmAdpt_EnableRBQ::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    std::string option;
    if (FAILED(ReadOption(devmode, size, Feature(), option))) return E_FAIL;
    if (id == 5203) {
        if (value == 0) return WriteOption(devmode, size, Feature(), "None");
        // Only "None" moves to "Standard". A stored "UseTool" already means 5203 = 1 and would
        // lose its 5186 = 1 if it were overwritten.
        if (value == 1)
            return option == "None" ? WriteOption(devmode, size, Feature(), "Standard") : S_OK;
    } else if (id == 5186) {
        // Written whatever the current option is, so turning 5186 on also brings 5203 to 1.
        if (value == 1) return WriteOption(devmode, size, Feature(), "UseTool");
        // Dropping the tool leads back to "Standard", which keeps 5203 at 1. From "None" or
        // "Standard" there is nothing to turn off.
        if (value == 0)
            return option == "UseTool" ? WriteOption(devmode, size, Feature(), "Standard") : S_OK;
    }
    // Other values end here as errors, whereas the setter for ProfileInputImage accepts them
    // silently.
    return E_FAIL;
}

CDdmAdpt_FoldingType::CDdmAdpt_FoldingType(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kFoldingHeader, kFoldingRows) {}

HRESULT CDdmAdpt_FoldingType::SetFold(DEVMODEW* devmode, DWORD size, LONG type, LONG side) {
    // Only inside and outside have a row; any other side would leave the table.
    if (side != 0 && side != 1) return E_FAIL;
    const auto rows = Rows();
    // Finds the type's first row, the inside one, and steps down by the side. Type 3 is first
    // found at row 5, so side 1 gives row 6, "CTriFoldSingleOutside". Reordering the rows or
    // putting one between a pair would select the wrong fold.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].values[0] != type) continue;
        if (i + side >= rows.size()) return E_FAIL;
        return WriteOption(devmode, size, Feature(), rows[i + side].option);
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_FoldingType::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    if (id == kFoldTypeId) {
        LONG side = 0;
        // The side is read before the value is looked at, so an unreadable ID 450 fails each set
        // of the fold type, 0 included.
        if (FAILED(ReadId(devmode, size, kFoldSideId, &side))) return E_FAIL;
        if (value == 0) return WriteOption(devmode, size, Feature(), "Off");
        // These types have an inside and an outside row, so changing the type keeps the side that
        // is set now.
        if (value >= 2 && value <= 4) return SetFold(devmode, size, value, side);
        if (value == 5) {
            LONG staple = 0;
            // The two rows for type 5 have identical values, so the table cannot tell them apart.
            // ID 465 decides: 2 selects the stapled one.
            if (FAILED(ReadId(devmode, size, kFoldStapleId, &staple))) return E_FAIL;
            return WriteOption(devmode, size, Feature(),
                               staple == 2 ? "BiFoldAndStapleMultiple" : "BiFoldMutiple");
        }
        return TableSet(devmode, size, id, value);
    }
    if (id == kFoldSideId) {
        if (value != 0 && value != 1) return E_FAIL;
        LONG type = 0;
        if (FAILED(ReadId(devmode, size, kFoldTypeId, &type))) return E_FAIL;
        // Only types 2 to 4 have two sides. For the others a side of 0 or 1 is accepted without a
        // write, so "Off" stays "Off".
        if (type < 2 || type > 4) return S_OK;
        return SetFold(devmode, size, type, value);
    }
    return S_OK;
}

CDdmAdpt_WatermarkOptions::CDdmAdpt_WatermarkOptions(CDeviceModelMgr* owner)
    : CDdmAdpt_MultiIDs(owner, &kWatermarkHeader, kWatermarkRows) {}

HRESULT CDdmAdpt_WatermarkOptions::SetValue(DEVMODEW* devmode, DWORD size, WORD id, LONG value) {
    LONG current = 0;
    if (FAILED(TableGet(devmode, size, id, &current))) return E_FAIL;
    // A 0 over a 0 is dropped because it says nothing about the other ID: with "Background"
    // stored, setting 1287 to 0 must not replace it with "Foreground".
    if (value == 0 && current == 0) return S_OK;
    // Where the option list does not allow "Background", sets of 1338 are accepted without effect
    // instead of failing.
    if (id == 1338 && !IsOptionAllowed(Feature(), "Background")) return S_OK;
    return TableSet(devmode, size, id, value);
}

}  // namespace Qzpf
