// Fuzz target: a device's options as the option object reads them (system texts, the family's
// sysObjectID, the hrDevice, input and output tray, storage, media and private tables, memory
// size, the controller version text) and answers them by name and index. Texts handed out end
// inside their fields; an index past the trays answers nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "devmgr/api/dmq_connection_seams.h"
#include "devmgr/api/dmq_dev_comm_option.h"
#include "devmgr/testing/fuzz_device_reads.h"

class DmqOptionTestAccess {
  public:
    static void answer_with(CDMQDevCommOption& option, const IDmqDeviceReads* reads) {
        dmq_answer_reads_with(option.connection_, reads);
    }
};

namespace {

constexpr const char* kTexts[] = {"PrinterRomVersion",    "SysName",           "SysLocation",
                                  "NetWareSAPUnitName",   "InputTrayName",     "InputTrayModelName",
                                  "InputTrayDescription", "InputTrayMediaType"};
constexpr const char* kNumbers[] = {"MemorySizeInKByte",
                                    "MemorySizeInMByte",
                                    "NumberOfInputTray",
                                    "PaperSizeGroupSetting",
                                    "PaperSize8KSetting",
                                    "InputTrayIndex",
                                    "InputTrayType",
                                    "InputTrayMaxCapacityInSheets",
                                    "InputTrayCurrentLevelInPercent",
                                    "InputTrayMediaSize",
                                    "InputTrayMediaDirection",
                                    "InputTrayMediaDimFeedDirChosen",
                                    "InputTrayMediaDimXFeedDirChosen"};
constexpr const char* kFlags[] = {"Scanner", "Copier", "FAXUnit", "DuplexModule", "InTrayMSI"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzedDataProvider in(data, size);
    qztest::FuzzDeviceReads device(in);
    CDMQMirrow3TNQOption option;
    DmqOptionTestAccess::answer_with(option, &device);
    // The family check reads the sysObjectID from the device too.
    option.Init(IPmcNetworkAddress::PROTOCOL_IPV4, "127.0.0.1", nullptr, 100, 0, 0);
    option.refresh_options();
    int32_t trays = 0;
    option.get_option("NumberOfInputTray", &trays, 0);
    for (int index : {-1, 0, 1, 19, 20, trays, trays + 1}) {
        for (const char* name : kTexts) {
            const char* text = nullptr;
            if (option.get_option(name, &text, index) == 0 && (!text || strnlen(text, 256) == 256))
                std::abort();
        }
        for (const char* name : kNumbers) {
            int32_t value = 0;
            uint32_t unsigned_value = 0;
            option.get_option(name, &value, index);
            option.get_option(name, &unsigned_value, index);
        }
        for (const char* name : kFlags) {
            bool flag = false;
            option.get_option(name, &flag, index);
        }
    }
    option.is_supported_OID(option.sys_object_id());
    CDMQMirrow3TNQOption copy(option);
    return 0;
}
