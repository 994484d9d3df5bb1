// Feeds arbitrary bytes to the driver-package manifest reader: it must either
// give a checked manifest or throw SpoolerError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/spooler/manifest.h"
#include "platform/spooler/winspool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        qz::DriverManifest m = qz::ParseDriverManifest(text);
        if (!qz::IsValidPrintName(m.driverName) || m.dependentFiles.empty()) __builtin_trap();
        // No listed file may name a folder above the package.
        for (const std::u16string& f : m.dependentFiles) {
            if (f.empty() || f[0] == u'\\') __builtin_trap();
            size_t start = 0;
            while (start <= f.size()) {
                size_t end = f.find(u'\\', start);
                if (end == std::u16string::npos) end = f.size();
                if (f.compare(start, end - start, u"..") == 0) __builtin_trap();
                start = end + 1;
            }
        }
    } catch (const qz::SpoolerError&) {
    }
    return 0;
}
