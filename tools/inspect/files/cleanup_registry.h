// What an interrupted run must not leave behind: the temporary files it
// staged and the folders it created. Any thread may register and release
// entries; the signal handler walks the list without a lock and without
// allocating, so a signal that arrives mid-registration still finds every
// entry that was complete.
//
// On SIGINT, SIGTERM, SIGHUP or SIGPIPE the handler removes every
// registered temporary file, then every registered folder that is empty
// again (newest first, so inner folders go before the ones that hold them),
// and then the process dies of that signal with its default action, so the
// caller sees the usual status (130 for SIGINT in a shell).
//
// Memory exhausted (operator new fails) cleans up the same way and ends the
// process with one line, "zandrel-inspect: out of memory", and status 1;
// an exception nobody caught, with "zandrel-inspect: stopped: REASON".
#ifndef ZANDREL_INSPECT_FILES_CLEANUP_REGISTRY_H
#define ZANDREL_INSPECT_FILES_CLEANUP_REGISTRY_H

#include <string>

namespace zandrel_inspect {

struct CleanupEntry;

// Installs the handlers once, the out-of-memory one too; a signal the
// process inherited as ignored (nohup, a background job) stays ignored.
void install_cleanup_handlers();

// Registers a path for removal on a signal. The entry stays registered until
// released. Returns null only when memory is exhausted.
CleanupEntry* register_temporary_file(const std::string& path);
CleanupEntry* register_new_folder(const std::string& path);

// The path is no longer to be removed (it was renamed into place, removed,
// or is kept). Null is allowed.
void release_cleanup(CleanupEntry* entry);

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
