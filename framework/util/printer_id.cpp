/*
 * Reads the printer's identifier from its printer data, or makes one from the driver name and a
 * new UUID and stores it before handing it out. GetPrinterId is the same operation under a second
 * name, so it may write as well.
 */
#include "framework/util/printer_id.h"

#include "framework/util/display_text.h"
#include "framework/util/printer_data.h"
#include "framework/util/spooler_info.h"
#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

constexpr char16_t kPrinterIdName[] = u"PRNID";

bool IsUsableId(std::u16string_view id) {
    return !IsBlankText(id) && id.find(u'\\') == std::u16string_view::npos;
}

bool NewUuidText(std::u16string& out) {
    UUID uuid{};
    if (UuidCreate(&uuid) != RPC_S_OK) return false;
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&uuid, &text) != RPC_S_OK || text == nullptr) return false;
    // The text belongs to the RPC runtime, so it is copied before it is freed.
    out = reinterpret_cast<const char16_t*>(text);
    RpcStringFreeW(&text);
    return true;
}

}  // namespace

bool GetOrCreatePrinterId(HANDLE printer, std::u16string& out) {
    std::u16string id;
    // A failed read and an unusable text take the same path to a new identifier.
    if (GetPrinterDataString(printer, u"", kPrinterIdName, id) && IsUsableId(id)) {
        out = id;
        return true;
    }
    std::u16string uuid;
    if (!NewUuidText(uuid)) return false;
    id = GetPrinterDriverName(printer) + u":" + uuid;
    // An identifier that was not stored would differ on the next call, so it is not returned.
    if (!SetPrinterId(printer, id)) return false;
    out = id;
    return true;
}

bool GetPrinterId(HANDLE printer, std::u16string& out) {
    return GetOrCreatePrinterId(printer, out);
}

bool SetPrinterId(HANDLE printer, std::u16string_view text) {
    return SetPrinterDataString(printer, u"", kPrinterIdName, text);
}

}  // namespace Qzpf
