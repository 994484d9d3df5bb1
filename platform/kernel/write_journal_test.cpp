// A change of several of the machine's files, all or nothing: kept whole,
// undone whole (also when its process dies half-way), and undoing it leaves
// what other writers changed in the same store files meanwhile. The files are
// read back from the disk.
#include "platform/kernel/write_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/persist.h"
#include "platform/kernel/textstore.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace write_journal_test {
namespace {

namespace fs = std::filesystem;

class WriteJournalTest : public qztest::MachineTest {
  protected:
    fs::path File(const std::string& name) const { return root() / "stores" / name; }
    fs::path Journal() const { return root() / "change.journal"; }

    static std::string Read(const fs::path& path) {
        return qz::ReadWholeFile(path).value_or("(none)");
    }
    // A store file's value "v" of key `key` ("(none)" when it has none).
    static std::string Value(const fs::path& path, const std::u16string& key) {
        std::optional<qz::TextStore> store = qz::TextStore::load(path);
        const qz::StoreKey* k = store ? store->find(key) : nullptr;
        const qz::StoreValue* v = k ? k->value(u"v") : nullptr;
        if (!v) return "(none)";
        return std::string(v->data.begin(), v->data.end());
    }
    // Sets value "v" of `key` in the store file, as the layer's stores write it.
    static bool Set(const fs::path& path, const std::u16string& key, const std::string& text) {
        qz::TextStore store = qz::TextStore::load(path).value_or(qz::TextStore());
        store.create(key).setValue(
            u"v", REG_BINARY,
            std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size()));
        return store.save(path);
    }
    static bool Remove(const fs::path& path, const std::u16string& key) {
        qz::TextStore store = qz::TextStore::load(path).value_or(qz::TextStore());
        store.remove(key);
        return store.save(path);
    }

    // Two store files, an INI-style file and no third store file.
    void Before() {
        ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "old"));
        ASSERT_TRUE(Set(File("hive.txt"), u"Gone", "kept"));
        ASSERT_TRUE(Set(File("data.txt"), u"Data", "old"));
        ASSERT_TRUE(qz::WriteFileAtomically(File("doc.ini"), "[Doc]\nTonerSave=Off\n"));
    }
    // The change: values changed, a key removed, a key made, a file rewritten, a file made.
    void Change() {
        ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "new"));
        ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "newer"));
        ASSERT_TRUE(Remove(File("hive.txt"), u"Gone"));
        ASSERT_TRUE(Set(File("hive.txt"), u"Made\\Deep", "made"));
        ASSERT_TRUE(Set(File("data.txt"), u"Data", "new"));
        ASSERT_TRUE(qz::WriteFileAtomically(File("doc.ini"), "[Doc]\nTonerSave=On\n"));
        ASSERT_TRUE(Set(File("new.txt"), u"New", "new"));
    }
    void ExpectBefore() {
        EXPECT_EQ(Value(File("hive.txt"), u"A\\B"), "old");
        EXPECT_EQ(Value(File("hive.txt"), u"Gone"), "kept");
        EXPECT_EQ(Value(File("hive.txt"), u"Made\\Deep"), "(none)");
        EXPECT_FALSE(qz::TextStore::load(File("hive.txt"))->find(u"Made"));
        EXPECT_EQ(Value(File("data.txt"), u"Data"), "old");
        EXPECT_EQ(Read(File("doc.ini")), "[Doc]\nTonerSave=Off\n");
        EXPECT_EQ(Value(File("new.txt"), u"New"), "(none)");
    }
    void ExpectChanged() {
        EXPECT_EQ(Value(File("hive.txt"), u"A\\B"), "newer");
        EXPECT_EQ(Value(File("hive.txt"), u"Gone"), "(none)");
        EXPECT_EQ(Value(File("hive.txt"), u"Made\\Deep"), "made");
        EXPECT_EQ(Value(File("data.txt"), u"Data"), "new");
        EXPECT_EQ(Read(File("doc.ini")), "[Doc]\nTonerSave=On\n");
        EXPECT_EQ(Value(File("new.txt"), u"New"), "new");
    }
};

TEST_F(WriteJournalTest, AChangeIsKeptWholeOrUndoneWhole) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "undone");
        Before();
        ASSERT_TRUE(qz::OpenWriteJournal(Journal()));
        EXPECT_TRUE(qz::WriteJournalOpen());
        // One journal a thread at a time.
        std::string why;
        EXPECT_FALSE(qz::OpenWriteJournal(root() / "second.journal", &why));
        EXPECT_FALSE(why.empty());
        Change();
        ASSERT_TRUE(qz::CloseWriteJournal(keep));
        EXPECT_FALSE(qz::WriteJournalOpen());
        EXPECT_FALSE(fs::exists(Journal()));
        if (keep)
            ExpectChanged();
        else
            ExpectBefore();
        fs::remove_all(root() / "stores");
    }
    EXPECT_FALSE(qz::CloseWriteJournal(true));  // none open
}

// Another writer (no journal of its own) changes other keys of the same
// store file in the middle of the change: undoing the change leaves them.
TEST_F(WriteJournalTest, UndoingLeavesWhatOthersChangedInTheSameFile) {
    Before();
    ASSERT_TRUE(qz::OpenWriteJournal(Journal()));
    ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "new"));
    std::thread other([&] {
        EXPECT_TRUE(Set(File("hive.txt"), u"Other", "theirs"));
        EXPECT_TRUE(Set(File("hive.txt"), u"Gone", "theirs too"));
    });
    other.join();
    ASSERT_TRUE(Set(File("hive.txt"), u"Mine", "mine"));
    ASSERT_TRUE(qz::CloseWriteJournal(false));
    EXPECT_EQ(Value(File("hive.txt"), u"A\\B"), "old");
    EXPECT_EQ(Value(File("hive.txt"), u"Mine"), "(none)");
    EXPECT_EQ(Value(File("hive.txt"), u"Other"), "theirs");
    EXPECT_EQ(Value(File("hive.txt"), u"Gone"), "theirs too");
}

// A process that dies with its change half made (here: after each number of
// its writes) leaves a journal; recovering it gives every file as before.
TEST_F(WriteJournalTest, AChangeWhoseProcessDiedIsUndoneByTheNextHolder) {
    for (int writes = 0; writes <= 7; ++writes) {
        SCOPED_TRACE(std::to_string(writes) + " write(s) made");
        Before();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!qz::OpenWriteJournal(Journal())) ::_exit(2);
            const std::vector<std::function<bool()>> steps = {
                [&] { return Set(File("hive.txt"), u"A\\B", "new"); },
                [&] { return Set(File("hive.txt"), u"A\\B", "newer"); },
                [&] { return Remove(File("hive.txt"), u"Gone"); },
                [&] { return Set(File("hive.txt"), u"Made\\Deep", "made"); },
                [&] { return Set(File("data.txt"), u"Data", "new"); },
                [&] { return qz::WriteFileAtomically(File("doc.ini"), "[Doc]\nTonerSave=On\n"); },
                [&] { return Set(File("new.txt"), u"New", "new"); },
            };
            for (int i = 0; i < writes; ++i)
                if (!steps[static_cast<size_t>(i)]()) ::_exit(3);
            ::_exit(0);  // dies with the journal open
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(fs::exists(Journal()));
        ASSERT_TRUE(qz::RecoverWriteJournal(Journal()));
        EXPECT_FALSE(fs::exists(Journal()));
        ExpectBefore();
        fs::remove_all(root() / "stores");
    }
    EXPECT_TRUE(qz::RecoverWriteJournal(Journal()));  // none: nothing to do
}

// A journal cut short within a record (its process died while writing it,
// before the write it describes): the records before it are undone, the cut
// one is not read.
TEST_F(WriteJournalTest, ARecordCutShortEndsTheJournal) {
    Before();
    ASSERT_TRUE(qz::OpenWriteJournal(Journal()));
    ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "new"));
    const size_t first = fs::file_size(Journal());
    ASSERT_TRUE(Set(File("data.txt"), u"Data", "new"));
    const std::string whole = Read(Journal());
    ASSERT_TRUE(qz::CloseWriteJournal(true));
    std::vector<std::string> paths;
    ASSERT_TRUE(qz::ReadWriteJournal(whole, &paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"stores/hive.txt", "stores/data.txt"}));
    for (size_t cut = first; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The second write never happened: only the first is on the disk.
        ASSERT_TRUE(Set(File("data.txt"), u"Data", "old"));
        ASSERT_TRUE(Set(File("hive.txt"), u"A\\B", "new"));
        ASSERT_TRUE(qz::WriteFileAtomically(Journal(), whole.substr(0, cut)));
        ASSERT_TRUE(qz::RecoverWriteJournal(Journal()));
        EXPECT_EQ(Value(File("hive.txt"), u"A\\B"), "old");
        EXPECT_EQ(Value(File("data.txt"), u"Data"), "old");
    }
    // A damaged byte in a record ends the journal there too.
    std::string damaged = whole;
    damaged[first + 12] ^= 0x40;
    paths.clear();
    ASSERT_TRUE(qz::ReadWriteJournal(damaged, &paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"stores/hive.txt"}));
    EXPECT_FALSE(qz::ReadWriteJournal("QZJ", nullptr));
    EXPECT_FALSE(qz::ReadWriteJournal("not a journal at all", nullptr));
}

// Files outside the machine root are no part of the machine's change.
TEST_F(WriteJournalTest, FilesOutsideTheMachineAreNotRecorded) {
    qztest::TempDir outside;
    const fs::path file = outside.path() / "elsewhere.txt";
    ASSERT_TRUE(qz::WriteFileAtomically(file, "before"));
    ASSERT_TRUE(qz::OpenWriteJournal(Journal()));
    ASSERT_TRUE(qz::WriteFileAtomically(file, "after"));
    ASSERT_TRUE(qz::CloseWriteJournal(false));
    EXPECT_EQ(Read(file), "after");
}

}  // namespace
}  // namespace write_journal_test
