// Default folders for files the user keeps (forms, exported settings): the
// shell's common documents folder followed by folder names that the
// description's own string library supplies, so they follow the driver's
// language.
#pragma once

#include <string>

#include "framework/description/resource_handler.h"

namespace Qzpf {

class CDeviceDescription_PlugIn;

// The shell folder of all users' documents, or of the current user's; empty
// when the shell cannot tell.
std::u16string GetCommonDocumentsPath();
std::u16string GetPersonalFolderPath();

class DefaultDocFolder : public CResourceHandler {
  public:
    // String id of the folder of the driver's files below the documents folder.
    static constexpr UINT kBaseSegmentId = 20836;

    // `lastSegmentId`: the string naming the last folder (0 for none).
    DefaultDocFolder(CDeviceDescription_PlugIn* description, UINT lastSegmentId);

    std::u16string GetBaseSegment();
    std::u16string GetLastSegment();
    // Documents folder, "\" base segment, "\" last segment; a missing piece
    // is left out with its separator.
    std::u16string BuildPath();

  private:
    CDeviceDescription_PlugIn* description_;
    UINT lastSegmentId_;
};

}  // namespace Qzpf
