// Makes the displays of a sheet run by their layout element names.
#pragma once

#include <memory>
#include <string>

#include "config/ui/display/dsp_base.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CSystemUIInfo;

class CDspCreator {
  public:
    // The tab display of a "*Tab:" element; null for a name it does not know.
    static std::unique_ptr<CDspBase> CreateTabByName(CSystemUIInfo& owner, CDataMgr& data,
                                                     BYTE permission, const std::string& name);
};

}  // namespace Qzpf
