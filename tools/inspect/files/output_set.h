// The output writer: every output of a run goes through one OutputSet, and
// the set appears whole or not at all.
//
//   OutputSet outputs;
//   OutputFile* json = outputs.create("out/units.json", error, CommitOrder::Index);
//   OutputFile* row = outputs.create("out/units.csv", error);   // written as units complete
//   json->write(text); row->write(line);                        // from any thread
//   if (!outputs.commit(error)) ...                             // one line naming the file
//
// What each kind of target gets:
//   - A new name or an existing regular file is staged: the bytes go to a
//     temporary file beside it (".zandrel-inspect-XXXXXX", short whatever
//     the name's length), which commit() syncs and renames over it. An
//     existing file keeps its permission bits; a symbolic link to a file
//     stays a link and the file it leads to is replaced.
//   - An existing character device or FIFO is written through, as cp does
//     (never replaced by a file); its bytes are held until commit().
//   - "-" is standard output, held until commit() the same way.
//   - A folder, a block device, a socket or a name given twice in one set is
//     refused.
//
// commit(), in this order:
//   1. every staged file is flushed, synced and closed; any failure so far
//      (a write, the sync, the close) removes every temporary file and every
//      folder the set created, so nothing new is left;
//   2. the staged files are renamed into place with the cleanup signals held
//      (a Ctrl-C then takes effect after the last rename): CommitOrder::
//      Content files in the order they were created, then CommitOrder::Index
//      files, so a reader that sees a new index (the JSON document, an HTML
//      report's front page) finds every file it names already in place. A
//      rename that fails puts back what the earlier renames replaced;
//   3. then devices, FIFOs and standard output receive their bytes, in the
//      same order; standard output is closed and the close checked, so a
//      full disk behind it is an error too.
//
// Folders are created race-free: one that exists, or that another process
// creates at the same moment, is used as it is and never removed. Folders
// the set did create are removed again on failure, and on SIGINT, SIGTERM,
// SIGHUP and SIGPIPE together with the temporary files (cleanup_registry.h);
// install_cleanup_handlers() once at start.
//
// Error texts are one line. Those of create() and make_folder() leave out
// the path given (the caller names it first); those of commit() begin with
// the path of the output that failed.
//
// Threads: create() and make_folder() may be called from several threads,
// and OutputFile::write() too (each call lands whole, never interleaved with
// another). commit() and discard() run once every writer is done.
#ifndef ZANDREL_INSPECT_FILES_OUTPUT_SET_H
#define ZANDREL_INSPECT_FILES_OUTPUT_SET_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zandrel_inspect {

struct CleanupEntry;

enum class CommitOrder { Content, Index };

class OutputFile {
public:
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes. The first failure sticks: later writes do nothing, and
    // commit() reports it. Returns false once the file has failed.
    bool write(const void* data, size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }

    // Why the file failed (one line, without the path), or "" while it is
    // good: a caller can stop at the first failed write instead of at the
    // commit.
    std::string failure();

    // The path as given to create() ("-" for standard output).
    const std::string& path() const { return path_; }

private:
    friend class OutputSet;
    enum class Kind { Staged, WrittenThrough, StandardOutput };
    OutputFile() = default;
    bool flush_locked();
    void fail_locked(const std::string& reason);

    std::mutex mutex_;
    Kind kind_ = Kind::Staged;
    CommitOrder order_ = CommitOrder::Content;
    std::string path_;
    std::string target_; // where the bytes land: the path, or the file a link leads to
    std::string temp_;   // staged files only
    int fd_ = -1;        // staged files only, until commit
    CleanupEntry* cleanup_ = nullptr;
    std::string pending_; // bytes not yet written; all of them for the other kinds
    std::string error_;   // first failure, one line without the path
    // Identity of the place: the folder's device and inode and the name, or
    // the device node's own device and inode.
    dev_t place_dev_ = 0;
    ino_t place_ino_ = 0;
    std::string place_name_;
};

class OutputSet {
public:
    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
    ~OutputSet() { discard(); }

    // An output file of the set, or null with the reason. The folder it
    // goes to is created as make_folder() does.
    OutputFile* create(const std::string& path, std::string& error, CommitOrder order = CommitOrder::Content);

    // Makes sure `path` is a folder this user can write in, creating it and
    // its parents when missing.
    bool make_folder(const std::string& path, std::string& error);

    bool commit(std::string& error);

    // Removes every temporary file and every folder the set created; what
    // was committed stays.
    void discard();

    // The paths of the files commit() renames into place, in that order;
    // devices, FIFOs and standard output are not listed.
    std::vector<std::string> staged_paths();

private:
    struct Folder {
        std::string path;
        CleanupEntry* cleanup;
    };
    bool make_folder_as(const std::string& path, bool named_by_caller, std::string& error);
    bool stage(OutputFile& file, std::string& error);
    bool is_taken(const OutputFile& file) const;
    bool finish_staged(std::string& error);
    std::vector<OutputFile*> rename_order() const;
    bool rename_all(std::string& error);
    bool write_through_all(std::string& error);
    void discard_locked();

    std::mutex mutex_;
    std::vector<std::unique_ptr<OutputFile>> files_;
    std::vector<Folder> folders_; // oldest first
};

} // namespace zandrel_inspect

#endif
