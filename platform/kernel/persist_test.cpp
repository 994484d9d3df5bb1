#include "platform/kernel/persist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/kernel/textstore.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Persist, ReplacesWholeFileAndCreatesFolders) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "a" / "b" / "state.txt";
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("first")));
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("second, longer")));
    EXPECT_EQ(qz::ReadWholeFile(p), "second, longer");
    // No temporary file is left behind.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(p.parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(Persist, LeftoverTemporaryFromACrashIsIgnored) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "HKLM.txt";
    qz::TextStore store;
    store.create(u"Software\\Vendor").setValue(u"Kept", REG_DWORD, qz::DwordValueBytes(7));
    ASSERT_TRUE(store.save(p));
    // A writer died after writing half of its temporary file.
    dir.write("HKLM.txt.qztmp-0123456789ab", "; qzdriver key store\n[Software\\Vend");
    auto loaded = qz::TextStore::load(p);
    ASSERT_TRUE(loaded);
    const qz::StoreKey* key = loaded->find(u"software\\vendor");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->value(u"kept"));
    EXPECT_EQ(key->value(u"kept")->data, qz::DwordValueBytes(7));
    // The next save still works and keeps the old content intact until the rename.
    ASSERT_TRUE(loaded->save(p));
    EXPECT_EQ(qz::ReadWholeFile(p), store.serialize());
}

TEST(Persist, FailureLeavesTheOldFileIntact) {
    qztest::TempDir dir;
    const fs::path p = dir.path() / "sub" / "x.ini";
    ASSERT_TRUE(qz::WriteFileAtomically(p, std::string_view("old")));
    ::chmod(p.parent_path().c_str(), 0500);  // no new files in the folder
    std::error_code ec;
    const bool wrote = qz::WriteFileAtomically(p, std::string_view("new"), &ec);
    ::chmod(p.parent_path().c_str(), 0700);
    if (::geteuid() != 0) {  // root ignores the folder's permissions
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(ec);
        EXPECT_EQ(qz::ReadWholeFile(p), "old");
    }
}

TEST(Persist, ReadWholeFileRefusesMissingOversizedAndFolders) {
    qztest::TempDir dir;
    EXPECT_FALSE(qz::ReadWholeFile(dir.path() / "missing"));
    EXPECT_FALSE(qz::ReadWholeFile(dir.path()));
    const fs::path p = dir.write("big", std::string(100, 'x'));
    EXPECT_FALSE(qz::ReadWholeFile(p, 99));
    EXPECT_EQ(qz::ReadWholeFile(p, 100)->size(), 100u);
}

}  // namespace
