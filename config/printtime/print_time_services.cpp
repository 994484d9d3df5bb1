/*
 * Decides which device-capability indices the plug-in answers on a core and creates the
 * PrintTicket provider object.
 */
#include "config/printtime/print_time_services.h"

#include <atomic>
#include <new>

#include "config/printtime/print_ticket_provider.h"
#include "platform/com/print_oem_ui.h"

namespace Qzpf {

bool IsSupportedDeviceCapability(WORD index, bool postScript) {
    switch (index) {
        case DC_PAPERS:
        case DC_PAPERSIZE:
        case DC_DUPLEX:
        case DC_PAPERNAMES:
        case DC_COLLATE:
        case DC_STAPLE:
            return true;
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
        case DC_BINS:
        case DC_BINNAMES:
        case DC_ENUMRESOLUTIONS:
        case DC_TRUETYPE:
        case DC_ORIENTATION:
        case DC_COLORDEVICE:
        case DC_NUP:
            // These indices are answered only when the core is not PostScript.
            return !postScript;
        default:
            return false;
    }
}

IUnknown* CreatePrintTicketProvider() {
    // The cast picks the interface whose IUnknown is handed out; a failed allocation gives null.
    return static_cast<IPrintOemPrintTicketProvider*>(new (std::nothrow) CPrintTicketProvider());
}

}  // namespace Qzpf
