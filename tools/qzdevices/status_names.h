// The names of the status codes a device reports, as the Host Resources MIB (RFC 2790) and
// the Printer MIB (RFC 3805) give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzdevices {

// hrDeviceStatus; null for a value the MIB does not define.
inline const char* device_status_name(int32_t v) {
    switch (v) {
        case 1:
            return "unknown";
        case 2:
            return "running";
        case 3:
            return "warning";
        case 4:
            return "testing";
        case 5:
            return "down";
        default:
            return nullptr;
    }
}

// hrPrinterStatus; null for a value the MIB does not define.
inline const char* printer_status_name(int32_t v) {
    switch (v) {
        case 1:
            return "other";
        case 2:
            return "unknown";
        case 3:
            return "idle";
        case 4:
            return "printing";
        case 5:
            return "warmup";
        default:
            return nullptr;
    }
}

// The conditions set in hrPrinterDetectedErrorState, whose first octets the library packs
// with octet i in bits 8i to 8i+7; bit 0 of the MIB is the high bit of the first octet. Bits
// the MIB does not name are given as "bit N".
inline std::vector<std::string> detected_error_names(uint32_t packed) {
    static const char* const kNames[] = {
        "lowPaper",
        "noPaper",
        "lowToner",
        "noToner",
        "doorOpen",
        "jammed",
        "offline",
        "serviceRequested",
        "inputTrayMissing",
        "outputTrayMissing",
        "markerSupplyMissing",
        "outputNearFull",
        "outputFull",
        "inputTrayEmpty",
        "overduePreventMaint",
    };
    std::vector<std::string> names;
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = (0x80u >> (bit % 8)) << (8 * (bit / 8));
        if (!(packed & mask)) continue;
        names.push_back(bit < static_cast<int>(std::size(kNames)) ? kNames[bit]
                                                                  : "bit " + std::to_string(bit));
    }
    return names;
}

// A sub-unit status (PrtSubUnitStatusTC: input and output trays): the availability in its
// low three bits, then the alert, off-line and transitioning flags. Empty for a value outside
// the 0 to 126 the convention defines.
inline std::string subunit_status_text(int32_t v) {
    if (v < 0 || v > 126 || (v & 7) == 7) return {};
    static const char* const kAvailability[] = {
        "available and idle",         "unavailable on request", "available and standby",
        "unavailable because broken", "available and active",   "unknown",
        "available and busy",
    };
    std::string text = kAvailability[v & 7];
    if (v & 8) text += ", non-critical alert";
    if (v & 16) text += ", critical alert";
    if (v & 32) text += ", off-line";
    if (v & 64) text += ", transitioning";
    return text;
}

// prtAlertSeverityLevel; null for a value the MIB does not define.
inline const char* alert_severity_name(int32_t v) {
    switch (v) {
        case 1:
            return "other";
        case 3:
            return "critical";
        case 4:
            return "warning";
        case 5:
            return "warningBinaryChangeEvent";
        default:
            return nullptr;
    }
}

}  // namespace qzdevices
