// The checks the tools make of a package before they install it, and the
// package's own files named in messages about their installed copies.
#include "tools/common/package_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/machine.h"
#include "testing/temp_dir.h"

namespace {

// The expected text is only the start of the answer, so the wording after it can change without
// breaking a case. Line numbers count from 1: "just words" is the third row.
TEST(PackageCheck, IniTextLineByLine) {
    const struct {
        const char* name;
        // A std::string, not a C string, so that the NUL case keeps its last byte; it is built
        // with an explicit length of 8.
        std::string text;
        std::string says;  // empty: accepted
    } cases[] = {
        {"sections, keys and comments", "; c\r\n[A]\r\nx=1\r\n\r\n  # c\r\n\tk = v\r\n", ""},
        {"a last line without its end", "[A]\nx=1", ""},
        {"a key with an empty value", "x=", ""},
        {"no equals sign", "[A]\nx=1\njust words\n", "f.cfg, line 3: neither a [section]"},
        {"an unclosed section", "[A\n", "f.cfg, line 1: neither"},
        {"a NUL byte", std::string("[A]\nx=1\0", 8), "f.cfg, line 2: a control byte"},
        {"an escape", "[A]\n\x1B[2J=1\n", "f.cfg, line 2: a control byte"},
        {"a delete", "x=\x7F\n", "f.cfg, line 1: a control byte"},
        {"a line end of CR alone counts as a control byte", "x=1\ry=2\n",
         "f.cfg, line 1: a control byte"},
    };
    for (const auto& c : cases) {
        const std::string why = qztools::CheckIniText("f.cfg", c.text);
        // An accepted text must give exactly the empty string; a prefix test with an empty `says`
        // would pass for any answer.
        if (c.says.empty())
            EXPECT_EQ(why, "") << c.name;
        else
            EXPECT_EQ(why.rfind(c.says, 0), 0u) << c.name << ": " << why;
    }
}

TEST(PackageCheck, MessagesNameThePackagesOwnFiles) {
    qztest::TempDir dir;
    const std::filesystem::path package = dir.path() / "pkg";
    // Only the package's copy is created, since PackagePaths looks for the name in the package
    // folder and not in the driver folder.
    dir.write("pkg/a.gpd", "x");
    // Must come before the calls below, because the native form of the driver folder lies under
    // this root.
    qz::SetMachineRoot(dir.path() / "machine");
    const std::string driver = "C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";
    const std::string native =
        (dir.path() / "machine" / "c" / "Windows" / "System32" / "spool" / "DRIVERS" / "x64" / "3")
            .string();
    const std::string own = (package / "a.gpd").string();
    // The name ends at the comma here and at the colon in the next check, and the rest of the
    // message stays.
    EXPECT_EQ(qztools::PackagePaths(driver + "a.gpd, line 3: bad", package), own + ", line 3: bad");
    EXPECT_EQ(qztools::PackagePaths(native + "/a.gpd: bad", package), own + ": bad");
    // A file the package does not have (the plug-in module) keeps its path.
    EXPECT_EQ(qztools::PackagePaths(driver + "qzconfig.so: bad", package),
              driver + "qzconfig.so: bad");
    EXPECT_EQ(qztools::PackagePaths("nothing here", package), "nothing here");
}

TEST(PackageCheck, TheSamplePackagePasses) {
    EXPECT_EQ(qztools::CheckPackageFiles(qztest::sourceDir() / "samples" / "qzsample"), "");
}

}  // namespace
