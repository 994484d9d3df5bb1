/*
 * Takes a printer's file lock and brackets changes to its settings with a write journal kept in
 * the same folder. The constructor first rolls back a journal left behind, Begin opens a new one,
 * and Keep or Undo closes it, passing true to keep the writes and false to undo them. The
 * destructor undoes a change still open.
 */
#include "platform/spooler/settings_lock.h"

#include <system_error>

#include "platform/kernel/persist.h"
#include "platform/kernel/write_journal.h"
#include "platform/spooler/store.h"

namespace qz {

std::filesystem::path PrinterSettingsLock::LockFile(std::u16string_view printerName) {
    return spool::PrinterFolder(printerName) / "settings.lock";
}

std::filesystem::path PrinterSettingsLock::JournalFile(std::u16string_view printerName) {
    return spool::PrinterFolder(printerName) / "settings.journal";
}

PrinterSettingsLock::PrinterSettingsLock(std::u16string_view printerName)
    : lock_(std::make_unique<FileLock>(LockFile(printerName))), journal_(JournalFile(printerName)) {
    std::error_code ec;
    // The lock is already held here, so a journal found was left by an earlier holder, not by one
    // still at work.
    if (!std::filesystem::exists(journal_, ec)) return;
    undid_ = RecoverWriteJournal(journal_);
    undoFailed_ = !undid_;
}

PrinterSettingsLock::~PrinterSettingsLock() {
    if (changing_) Undo();
}

bool PrinterSettingsLock::Begin(std::string& error) {
    if (changing_) return true;
    // Recovery gets a second try; while it fails, no new journal is opened.
    if (undoFailed_ && !RecoverWriteJournal(journal_)) {
        error = "an unfinished change of the printer's settings cannot be undone (" +
                journal_.string() + ")";
        return false;
    }
    undoFailed_ = false;
    if (!OpenWriteJournal(journal_, &error)) return false;
    changing_ = true;
    return true;
}

bool PrinterSettingsLock::Keep(std::string& error) {
    if (!changing_) return true;
    // Cleared before closing, so the destructor does not call Undo after a failed Keep.
    changing_ = false;
    if (CloseWriteJournal(true)) return true;
    error = "the change of the printer's settings cannot be closed (" + journal_.string() + ")";
    return false;
}

bool PrinterSettingsLock::Undo() {
    if (!changing_) return true;
    changing_ = false;
    return CloseWriteJournal(false);
}

}  // namespace qz
