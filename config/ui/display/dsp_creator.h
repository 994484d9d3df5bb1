// Makes the displays of a sheet run by their layout element names: one
// factory per kind (tabs, dialogs, pages of nested sheets), each a fixed
// table from name to display class, compared exactly and in order, with a
// generic display chosen by the element's layout type for other names.
#pragma once

#include <memory>
#include <string>

#include "config/ui/display/dsp_base.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDataMgr;
class CDspPropPage;
class CSystemUIInfo;

class CDspCreator {
  public:
    virtual ~CDspCreator() = default;

    // The tab of a "*Tab:" element; null for a name it does not know.
    static std::unique_ptr<CDspBase> CreateTabByName(CSystemUIInfo& owner, CDataMgr& data,
                                                     BYTE permission, const std::string& name);
    // A dialog (a nested property sheet for a "*PropSheet:" element); null
    // for a name it does not know.
    static std::unique_ptr<CDspBase> CreateDlgByName(CSystemUIInfo& owner, CDataMgr& data,
                                                     BYTE permission, const std::string& name);
    // A page of a nested property sheet; null for a name it does not know.
    static std::unique_ptr<CDspPropPage> CreatePageByName(CSystemUIInfo& owner, CDataMgr& data,
                                                          BYTE permission, const std::string& name);
};

}  // namespace Qzpf
