/*
 * Opens a database pair and reads each record listed under types 3 to 25 by its place in the
 * index, with the full flag set. The first status other than DDD_OK ends the walk and becomes a
 * sentence; an empty result means no step reported a failure.
 */
#include "render/devicedb/ddd_check.h"

#include "platform/base/text.h"
#include "render/devicedb/ddd_file.h"

namespace {

// The record types the render plug-in reads.
constexpr uint16_t kFirstRecordType = 3;
constexpr uint16_t kLastRecordType = 25;

std::string StatusText(uint16_t status) {
    switch (status) {
        case DDD_NOT_FOUND:
            return "not found";
        case DDD_NO_MEMORY:
            return "out of memory";
        case DDD_BAD_VERSION:
            return "a version the reader does not know";
        default:
            return "not in the database's format";
    }
}

}  // namespace

std::string CheckDeviceDatabaseFiles(const std::u16string& dddPath) {
    DDD_FILE ddd, cdd;
    const std::string shown = qz::ToUtf8(dddPath);
    if (const uint16_t status = ddd_OpenFiles(dddPath.c_str(), &ddd, &cdd); status != DDD_OK)
        return "the device database " + shown +
               " (with its .cdd file) cannot be opened: " + StatusText(status);
    std::string why;
    for (uint16_t type = kFirstRecordType; type <= kLastRecordType && why.empty(); ++type) {
        const uint16_t count = ddd_GetRecordCount(&ddd, type);
        // Ordinals start at 1, because 0 is refused as an ordinal; testing why in both loops keeps
        // the first failure's message.
        for (uint16_t i = 1; i <= count && why.empty(); ++i) {
            DDD_RECORD* record = nullptr;
            if (const uint16_t status = ddd_OpenRecord(true, &ddd, &cdd, type, i, &record);
                status != DDD_OK)
                why = "the device database " + shown + ": record " + std::to_string(i) +
                      " of type " + std::to_string(type) + " cannot be read: " + StatusText(status);
            // Runs after a failed read too, when record is still null and nothing is freed.
            ddd_FreeRecord(&record, DDD_OWN_TYPE);
        }
    }
    ddd_CloseFiles(&ddd, &cdd);
    return why;
}
