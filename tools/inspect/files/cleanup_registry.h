// SPDX-License-Identifier: Apache-2.0
// What an interrupted run must not leave behind: the temporary files it
// staged and the folders it created, with the files it already put into
// them. Any thread may register and release entries; the signal handler
// walks the list without a lock and without allocating, so a signal that
// arrives mid-registration still finds every entry that was complete.
//
// A path is kept with the descriptor of the folder it is relative to (or
// AT_FDCWD), so the handler removes what the run made even when a folder
// on the way was renamed or replaced by a link since.
//
// On SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT or SIGABRT the handler
// removes every registered temporary file, then empties and removes every
// registered folder (newest first, so inner folders go before the ones that
// hold them), and then the process dies of that signal with its default
// action, so the caller sees the usual status (130 for SIGINT in a shell).
// SIGXFSZ is ignored: a file over the size limit is then a failed write
// with "File too large", reported and cleaned up like any other. An
// exception that nobody catches (std::bad_alloc when memory runs out) is one
// line on standard error, the same cleanup, and exit status 1.
//
// Released entries are used again by later registrations, so that a run of
// 10^5 files keeps as many entries as it has files staged at once.
#ifndef ZANDREL_INSPECT_FILES_CLEANUP_REGISTRY_H
#define ZANDREL_INSPECT_FILES_CLEANUP_REGISTRY_H

#include <signal.h>

#include <string>

namespace zandrel_inspect {

struct CleanupEntry;

// Installs the handlers once; a signal the process inherited as ignored
// (nohup, a background job) stays ignored.
void install_cleanup_handlers();

// Lives while this thread creates a file or folder and registers it:
// signals wait on this thread meanwhile, and a handler that starts on
// another thread waits for the registration before it removes what is
// registered, so nothing made an instant before the signal is left.
// ending(): a handler already began; create nothing, the process is ending.
class RegisteredCreation {
public:
    RegisteredCreation();
    ~RegisteredCreation();
    RegisteredCreation(const RegisteredCreation&) = delete;
    RegisteredCreation& operator=(const RegisteredCreation&) = delete;
    bool ending() const { return ending_; }

private:
    sigset_t previous_;
    bool ending_ = false;
};

// Registers a path for removal on a signal, relative to the folder `dir`
// (a descriptor that stays open as long as the entry is armed). The entry
// stays registered until released. Returns null only when memory is
// exhausted or the process is already ending.
CleanupEntry* register_temporary_file(int dir, const std::string& path);
CleanupEntry* register_temporary_file(const std::string& path);
// A folder this run created: on a signal the files in it are removed, then
// the folder itself when it is empty.
CleanupEntry* register_new_folder(int dir, const std::string& path);

// The path is no longer to be removed (it was renamed into place, removed,
// or is kept). Null is allowed.
void release_cleanup(CleanupEntry* entry);

// Removes the files in the folder (not the folders in it) and then the
// folder when it is empty; what the handler does with a registered folder,
// for a run that fails without a signal.
void remove_folder_and_files(int dir, const char* path);

// Holds the cleanup signals off while a set of files is renamed into place,
// so that a signal cannot stop the renames halfway; it takes effect when the
// hold ends. Returns false when a signal is already ending the process.
// One hold at a time per process.
bool begin_signal_hold();
// Ends the hold; a signal that arrived during it now cleans up and ends the
// process.
void end_signal_hold();

} // namespace zandrel_inspect

#endif
