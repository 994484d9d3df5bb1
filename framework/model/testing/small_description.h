// Test fixture of the device-model tests: a fresh machine with a description
// written by the test (and resource modules beside it) in one driver folder,
// read into a description query object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "framework/description/resource_access.h"
#include "framework/util/text_convert.h"
#include "testing/machine_fixture.h"

namespace Qzpf::modeltest {

inline constexpr char16_t kSmallFolder[] = u"C:\\Drivers\\QZ\\";

class SmallDescriptionTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Cached modules belong to the previous test's machine.
        CResourceAccess::Instance().Reset();
    }
    void TearDown() override {
        description_.reset();
        CResourceAccess::Instance().Reset();
        MachineTest::TearDown();
    }

    // A resource module "<stem>.dll" of the driver folder, from a script.
    void WriteModule(std::u16string_view stem, std::string_view script) {
        writeFile(std::u16string(kSmallFolder) + std::u16string(stem) + u".rc", script);
    }

    // Reads `text` as the driver folder's description.
    CDeviceDescription_PlugIn_bin* Describe(std::string_view text) {
        const std::u16string path = std::u16string(kSmallFolder) + u"model.dqd";
        writeFile(path, text);
        CDqdTree tree(Utf8ToWide(native(path).string()));
        auto image = std::make_unique<BinaryDescription>();
        EXPECT_TRUE(image->BuildFromTree(tree)) << image->LastError();
        description_ = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
        description_->SetDirectoryFromPath(path.c_str());
        return description_.get();
    }

    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
};

}  // namespace Qzpf::modeltest
