// Test seams of the sheet runs: what SET_RESULT asks of the print-time
// services (the capability handlers, whether the printer's capabilities
// changed, a new document-properties file) can be answered by a test.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/printtime/print_time_services.h"

namespace Qzpf {

struct SheetPrintTimeServices {
    // Each empty member leaves that question to the print-time services.
    std::function<std::unique_ptr<CDevCapsHandlerBase>(IDeviceModelMgr* manager, bool postScript,
                                                       HANDLE printer, int flag, bool forDevice)>
        createDevCaps;
    std::function<bool(HANDLE printer, IDeviceModelMgr* manager)> capabilitiesChanged;
    std::function<std::u16string(HANDLE printer, HWND owner)> createDocPropFile;
};

void SetSheetPrintTimeServicesForTest(SheetPrintTimeServices services);

}  // namespace Qzpf
