// One printer's settings changed by one program at a time, each change whole.
// A printer's settings live in several stores (the spooler's DEVMODEs of the
// printer, its printer data, the user's registry key, a document's settings
// file); a program that reads them, changes some and writes them back holds
// this lock from before the read until the write is done, so that no other
// program's change comes in between and is lost. A change made under it
// (Begin, then Keep) is all or nothing: the files it writes are journalled
// (write_journal.h), and a change that is not kept, or whose program died
// before it was kept, is undone by the next holder of the lock before it
// reads anything. The hosts of the settings (the tools) take it; the
// plug-ins never do.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qz {

class FileLock;

class PrinterSettingsLock {
  public:
    // Waits for the lock of `printerName`'s settings; then undoes a change
    // another program left unfinished (UndidUnfinished tells).
    explicit PrinterSettingsLock(std::u16string_view printerName);
    // A change begun and not kept is undone.
    ~PrinterSettingsLock();
    PrinterSettingsLock(const PrinterSettingsLock&) = delete;
    PrinterSettingsLock& operator=(const PrinterSettingsLock&) = delete;

    // Whether a change a program left unfinished was undone when the lock was taken.
    bool UndidUnfinished() const { return undid_; }
    // Whether the unfinished change could not be undone (the settings may be mixed).
    bool UndoFailed() const { return undoFailed_; }

    // From here on every store this thread writes is part of one change.
    // False with `error` set when the journal cannot be made.
    bool Begin(std::string& error);
    // The change stands. False with `error` when it cannot be kept.
    bool Keep(std::string& error);
    // Undoes the change begun: every store as it was before Begin.
    bool Undo();
    bool Changing() const { return changing_; }

    // The files of the lock (for tests).
    static std::filesystem::path LockFile(std::u16string_view printerName);
    static std::filesystem::path JournalFile(std::u16string_view printerName);

  private:
    std::unique_ptr<FileLock> lock_;
    std::filesystem::path journal_;
    bool undid_ = false;
    bool undoFailed_ = false;
    bool changing_ = false;
};

}  // namespace qz
