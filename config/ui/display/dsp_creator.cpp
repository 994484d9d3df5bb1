#include "config/ui/display/dsp_creator.h"

namespace Qzpf {

// The tab classes are not built yet: no name gives a tab, so a sheet run
// shows none of the plug-in's pages.
std::unique_ptr<CDspBase> CDspCreator::CreateTabByName(CSystemUIInfo&, CDataMgr&, BYTE,
                                                       const std::string&) {
    return nullptr;
}

}  // namespace Qzpf
