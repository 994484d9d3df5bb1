// A change of several of the machine's files made all or nothing. While a
// thread has a journal open, every file it writes with WriteFileAtomically or
// ReplaceFileUnderLock (registry hives, printer data, printer records, INI
// files: every store of the layer) is recorded in the journal before it is
// written, as what undoes the write: for a file in the store text form
// (textstore.h) the keys and values the write changes, with what they held
// before, so that undoing it leaves what other writers changed in the same
// file meanwhile; for any other file its whole former content. Closing the
// journal with `keep` removes it: the change stands. Closing it without, or a
// process that dies with it open, undoes the change: RecoverWriteJournal (by
// the next holder of the lock the change was made under) undoes every
// recorded write, the last first, each under the lock its writer held.
//
// Only files under the machine root are recorded (by their path below it),
// so a journal never reaches outside the machine it was made on.
//
// Journal file: "QZJ1", then one record per write: size (4 bytes,
// little-endian), FNV-1a hash of the body (4 bytes), body. A record cut
// short or with another hash ends the journal: it was being written when
// its process died, before the write it describes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Opens a journal at `journal` for this thread (a file that must not exist:
// recover it first). False with `error` set when it cannot be made or a
// journal is open already.
bool OpenWriteJournal(const std::filesystem::path& journal, std::string* error = nullptr);
// Ends this thread's journal: with `keep` the change stands, else every
// write it recorded is undone. False when undoing failed (the journal is
// then left for the next recovery) or no journal was open.
bool CloseWriteJournal(bool keep);
// Whether this thread has a journal open.
bool WriteJournalOpen();

// Undoes the change a journal left at `journal` records and removes it; true
// when there was none or it was undone. Called by the holder of the lock the
// change was made under.
bool RecoverWriteJournal(const std::filesystem::path& journal);

// The journal's records as a reader finds them (for tests and fuzzing): the
// path of each recorded write, below the machine root; reading stops at the
// first record that is cut short or damaged. False when the file does not
// begin as a journal.
bool ReadWriteJournal(std::string_view bytes, std::vector<std::string>* paths);

namespace detail {
// Called by the atomic writers before `path` gets `bytes`: false when the
// journal open on this thread cannot record the write (which must then not
// be made).
bool RecordWrite(const std::filesystem::path& path, std::string_view bytes);
// The locks a thread holds (FileLock), the last one taken last.
void PushHeldLock(const std::filesystem::path& lock);
void PopHeldLock(const std::filesystem::path& lock);
// The lock file the calling thread took last and still holds (empty: none).
std::filesystem::path InnermostHeldLock();
}  // namespace detail

}  // namespace qz
