/*
 * Reads the model number from the device description, sorts model numbers into groups and
 * renumbers trays. The group tests compare exact values, so they expect an id whose low four bits
 * are already cleared, as GetModelId returns it.
 */
#include "framework/util/model_id.h"

#include "framework/util/number_parse.h"

namespace Qzpf {

WORD GetModelId(CDeviceDescription_PlugIn* description) {
    if (!description) return 0;
    DqdNodeRef node;
    if (description->FindNthChild(nullptr, &node, "*ModelID:", 0) != S_OK || node.index == 0)
        return 0;
    const char* text = description->GetNodeValue(&node);
    if (!text) return 0;
    // The mask folds variants together: 0x07B5 becomes 0x07B0 and so falls into group A.
    return static_cast<WORD>(ParseIntAutoBase(text) & 0xFFF0);
}

bool IsModelIdGroupA(WORD id) {
    return id == 0x07B0 || id == 0x07C0 || id == 0x07D0 || id == 0x0860;
}

bool IsModelIdGroupB(WORD id) {
    return id == 0x0800 || id == 0x0810 || id == 0x0820 || id == 0x0830;
}

bool IsModelIdGroupC(WORD id) {
    return id == 0x0840 || id == 0x0850;
}

bool IsModelIdInKnownGroups(WORD id) {
    // An id of 0, the result for a missing model, belongs to none of them.
    return IsModelIdGroupA(id) || IsModelIdGroupB(id) || IsModelIdGroupC(id);
}

LONG MapTrayNumberForComposition(bool is4TrayHC, LONG tray) {
    if (is4TrayHC) {
        if (tray == 1 || tray == 2) return tray;
        if (tray == 3 || tray == 4) return tray + 2;
        return tray + 1;
    }
    if (tray >= 1 && tray <= 4) return tray;
    return tray + 1;
}

}  // namespace Qzpf
