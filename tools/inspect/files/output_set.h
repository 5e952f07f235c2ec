// SPDX-License-Identifier: Apache-2.0
// The output writer: every output of a run goes through one OutputSet, and
// the set appears whole or not at all.
//
//   OutputSet outputs;
//   outputs.make_folder("out/p", error);                         // opened and locked for the run
//   OutputFile* json = outputs.create("out/units.json", error, CommitOrder::Index);
//   OutputFile* row = outputs.create("out/units.csv", error);   // written as units complete
//   outputs.put("out/p/a.bin-ratio.png", bytes, error);          // a whole file, from any thread
//   json->write(text); row->write(line);                        // from any thread
//   if (!outputs.commit(error)) ...                             // one line naming the file
//
// What each kind of target gets:
//   - A new name or an existing regular file is staged: the bytes go to a
//     temporary file beside it (".zandrel-inspect-XXXXXX", short whatever
//     the name's length), which is renamed over it. An existing file keeps
//     its permission bits, a new one gets 0666 less the umask; a symbolic
//     link to a file stays a link and the file it leads to is replaced.
//   - An existing character device or FIFO is written through, as cp does
//     (never replaced by a file); its bytes are held until commit(), in an
//     unnamed temporary file (files/temporary_file.h), not in memory.
//   - "-" is standard output, held until commit() the same way.
//   - A folder, a block device, a socket or a name given twice in one set is
//     refused.
//
// Files written whole with put() hold no descriptor once put() returns, so
// a lot of any size runs within a small limit of open files. Where they go:
//   - one whose folder the set created itself (nothing of anyone else's is
//     in there) is renamed into place at once, as soon as it is complete;
//   - one for a folder that exists already is written under its own name
//     into the set's staging folder (".zandrel-inspect-XXXXXX" in the
//     folder named with make_folder(), or else in that folder itself; in
//     it a folder for each folder written to) and moved into place by
//     commit(), exchanged with the file it replaces, which then goes with
//     the staging folder;
//   - of either, the set keeps only the name, for the list of files
//     written: a second run into last run's folder keeps no more than the
//     first;
//   - any other (an index file, a link, a folder on another mount than the
//     one named, where no rename reaches) waits, closed, for commit().
//
// commit(), in this order:
//   1. every streamed file is flushed, synced and closed, and so are the
//      files put whole (each by put(), or a lot of them by one sync of
//      their file system); any failure so far (a write, the
//      sync, the close) removes every temporary file and every folder the
//      set created with the files in it, so nothing new is left;
//   2. the staged and waiting files are renamed into place with the
//      cleanup signals held (a Ctrl-C then takes effect after the last
//      rename): the staged files in the order they were listed, the other
//      CommitOrder::Content files in the order they were created, then
//      CommitOrder::Index files, so a reader that sees a new index (the JSON
//      document, an HTML report's front page) finds every file it names
//      already in place. A rename that fails puts back what the earlier
//      renames replaced; the staging folders then go, with the files that
//      were replaced;
//   3. then devices, FIFOs and standard output receive their bytes, in the
//      same order; standard output is closed and the close checked, so a
//      full disk behind it is an error too.
//
// Folders: each is opened once, the first time the set needs it, and every
// file and folder below it is made relative to that descriptor, so a folder
// renamed or replaced by a link while the run goes on does not redirect the
// files. One that exists, or that another process creates at the same
// moment, is used as it is and never removed; those the set did create are
// removed again on failure, and on a signal together with the temporary
// files (cleanup_registry.h); install_cleanup_handlers() once at start. A
// folder named with make_folder() is locked for the life of the set: a
// second run into it is refused instead of mixing its files with ours.
//
// Error texts are one line. Those of create(), put() and make_folder() leave
// out the path given (the caller names it first); those of commit() begin
// with the path of the output that failed.
//
// Threads: create(), put() and make_folder() may be called from several
// threads, and OutputFile::write() too (each call lands whole, never
// interleaved with another). commit() and discard() run once every writer
// is done.
#ifndef ZANDREL_INSPECT_FILES_OUTPUT_SET_H
#define ZANDREL_INSPECT_FILES_OUTPUT_SET_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "files/background_sync.h"

namespace zandrel_inspect {

struct CleanupEntry;

enum class CommitOrder { Content, Index };

// Where a file is: its device and inode, and the output's path.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
};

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

    // Writes what waits and has the file synced now on the set's own
    // thread, so that the commit, which waits for that sync and syncs the
    // file again only if it was written since, has little left to wait for:
    // a lot's rows go to the disk while its statistics are worked out. False
    // once the file has failed; a failed sync sticks as a failed write does.
    // Standard output and devices get their bytes at the commit.
    bool sync_to_disk();

    // The path as given to create() ("-" for standard output).
    const std::string& path() const { return path_; }

private:
    friend class OutputSet;
    enum class Kind { Staged, WrittenThrough, StandardOutput };
    OutputFile() = default;
    bool flush_locked();
    bool put_locked(const char* data, size_t size);
    void write_behind_locked(size_t size);
    void sync_behind_locked();
    void fail_locked(const std::string& reason);
    void release_held_locked();
    bool send_held_locked(int fd);
    // The output as an error line names it.
    std::string shown_target() const;

    std::mutex mutex_;
    Kind kind_ = Kind::Staged;
    CommitOrder order_ = CommitOrder::Content;
    std::string path_;
    std::string device_;  // written through: the device node's path
    FileIdentity device_id_;
    int fd_ = -1;         // staged files only, until commit
    int dir_ = -1;        // staged: the folder descriptor the temporary is relative to
    std::string temp_;    // staged: the temporary, relative to dir_
    CleanupEntry* cleanup_ = nullptr;
    std::string pending_; // bytes not yet written
    std::FILE* held_ = nullptr; // the other kinds: what waits for the commit beyond pending_
    size_t written_ = 0;      // staged: bytes in the temporary file
    size_t written_back_ = 0; // staged: of those, handed to the disk
    bool synced_ = false;     // staged: on the disk, and nothing written since
    BackgroundSync* syncer_ = nullptr; // staged: the set's, for the syncs as the file grows
    size_t sync_asked_ = 0;            // staged: bytes written when the last was asked for
    // One sync of the file at a time, so that a slow disk gets no queue of
    // descriptors; one asked for meanwhile follows it.
    bool syncing_ = false;
    bool sync_again_ = false;
    std::string error_;   // first failure, one line without the path
};

class OutputSet {
public:
    OutputSet() = default;
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
    ~OutputSet();

    // An output file of the set, written bit by bit, or null with the
    // reason. The folder it goes to is created as make_folder() does.
    OutputFile* create(const std::string& path, std::string& error, CommitOrder order = CommitOrder::Content);

    // A whole output file at once. False with the reason (the set has then
    // failed: the caller gives up and discards it).
    bool put(const std::string& path, const void* data, size_t size, std::string& error,
             CommitOrder order = CommitOrder::Content);
    bool put(const std::string& path, const std::string& bytes, std::string& error,
             CommitOrder order = CommitOrder::Content)
    {
        return put(path, bytes.data(), bytes.size(), error, order);
    }

    // A whole file written ahead of its turn, from any thread, so that its
    // bytes need not wait in memory for it: into a folder this set created
    // it goes into place at once, into one that existed it is staged (done
    // either way), and list() then lists it in the turn the caller gives,
    // so that the list of files written does not depend on which thread
    // came first. A file that would wait for the commit among the set's
    // entries (a link, an index) is left to put() in its turn (done stays
    // false, nothing is written). False with the reason when the file could
    // not be written.
    struct PutAhead {
        bool done = false;
        bool waits = false; // on a file system that cannot refuse to replace: listed as put
        size_t folder = 0;
        std::string name;
    };
    bool put_ahead(const std::string& path, const std::string& bytes, PutAhead& ahead, std::string& error);
    void list(const PutAhead& ahead);
    // Takes back a file put ahead and not yet listed, for one made again.
    void withdraw(const PutAhead& ahead);

    // Makes sure `path` is a folder this user can write in, creating it and
    // its parents when missing, and locks it for the life of the set.
    bool make_folder(const std::string& path, std::string& error);

    bool commit(std::string& error);

    // Removes every temporary file and every folder the set created; what
    // was committed stays.
    void discard();

    // The paths of the files the set puts into place, in the order of
    // commit(); devices, FIFOs and standard output are not listed.
    // for_each_written() hands them over one at a time: a lot's pictures are
    // 10^5 paths and more, a list of them tens of megabytes.
    std::vector<std::string> written_paths();
    void for_each_written(const std::function<void(const std::string& path)>& visit);

    // The existing files that create() is to replace or write through, and
    // those put() is to replace that wait for the commit; not those staged
    // (a lot's pictures, put after its inputs were checked against this).
    std::vector<FileIdentity> replaced_files();

private:
    static constexpr size_t kNoFolder = static_cast<size_t>(-1);
    struct Folder {
        std::string key;      // the folder as the caller's paths spell it ("" for the working folder)
        size_t root;          // the folder whose descriptor it is reached from
        std::string relative; // its path below that folder, "" for the root itself
        int fd = -1;          // roots only
        bool created = false; // made by this set: empty of anything else's
        bool ours = false;    // the same folder as one made by this set, by this spelling or another
        dev_t dev = 0;        // the folder's own identity
        ino_t ino = 0;
        bool locked = false;
        CleanupEntry* cleanup = nullptr;
        int parent_fd = -1;            // what the cleanup path is relative to
        std::string cleanup_path;
        size_t placed = 0;             // files put into place at once or staged (see PlacedFiles)
        bool stage = false;            // a staging folder of this set's (created too)
        size_t staged_in = kNoFolder;  // the staging folder of this folder's files
        size_t stage_root = kNoFolder; // a root: the staging folder that holds those of the folders below it
        int same_mount = -1;           // on its root's mount: 1, 0, or -1 until looked at
    };
    // Where a file goes, its name claimed.
    struct Claim {
        size_t folder = 0;
        std::string name;
        bool replaces = false; // an existing file of that name is there
        enum class Way { PlaceNow, Stage, Wait } way = Way::Wait;
    };
    // A file of the set that waits for the commit (or failed), in the order
    // they were created. A file put whole into place at once has none: it
    // is one of placed_.
    struct Entry {
        size_t folder = 0;
        std::string name;
        size_t placed_before = 0; // how many of placed_ came before it
        CommitOrder order = CommitOrder::Content;
        enum class State { Pending, Placed, Waiting, Failed } state = State::Pending;
        bool replaces = false;  // an existing file of that name is there
        std::string temp;       // waiting: the temporary, relative to the root
        CleanupEntry* cleanup = nullptr;
        OutputFile* stream = nullptr; // created with create()
    };

    // The files put whole into place at once, in a folder the set created,
    // or staged for a folder that existed, in the order they were placed:
    // all the set needs of them is their folder and name, for the list of
    // files written and the commit's moves. Removing them with the folder
    // (the staging folder) needs no list, and once a file is in place (or
    // staged) the file system itself refuses a second of its name
    // (placing_ does until then). Each
    // is the folder's index, how many leading bytes its name shares with
    // the name before it (a unit's pictures share the unit's name) and the
    // rest of the name, ended by a zero byte, in blocks that are never moved.
    class PlacedFiles {
    public:
        void add(size_t folder, const std::string& name);
        size_t size() const { return count_; }
        // visit(folder, name) for the files from the first on, up to `end`;
        // `at` is where the next call goes on from.
        struct Cursor {
            size_t block = 0, offset = 0, index = 0;
            std::string name; // the last one visited
        };
        template <class Visit>
        void visit_until(Cursor& at, size_t end, const Visit& visit) const;

    private:
        static constexpr size_t kBlockBytes = 64 * 1024;
        std::vector<std::string> blocks_;
        std::string last_;
        size_t count_ = 0;
    };

    bool put_whole(const std::string& path, const void* data, size_t size, std::string& error, CommitOrder order,
                   PutAhead* ahead);
    bool may_stage(size_t folder, const std::string& name);
    size_t found_staging_folder(size_t folder);
    size_t staging_folder_of(size_t folder, std::string& error);
    int staging_dir(size_t folder) const;
    size_t make_staging_folder(size_t root, const std::string& relative, std::string& error);
    std::string staged_path(size_t folder, const std::string& name) const;
    bool move_staged(size_t folder, const std::string& name, std::string& error);
    void put_back_staged(size_t end);
    bool move_all_staged(std::string& error);
    void remove_created_folders();
    size_t folder_for(const std::string& key, bool named_by_caller, std::string& error);
    size_t open_root(const std::string& key, int fd, std::string& error);
    bool made_by_this_set(dev_t dev, ino_t ino) const;
    bool check_target(size_t folder, const std::string& name, bool& replaces, mode_t& mode, FileIdentity& existing,
                      std::string& error);
    bool reserve(const std::string& path, CommitOrder order, Claim& claim, mode_t& mode, std::string& error);
    Entry& add_entry(const Claim& claim, CommitOrder order);
    bool make_temporary(int dir, const std::string& folder, int& fd, std::string& temp, CleanupEntry*& cleanup,
                        std::string& error);
    std::string below(const Folder& folder, const std::string& name) const;
    std::string shown(const Entry& entry) const;
    bool finish_staged(std::string& error);
    bool sync_whole_files();
    std::vector<Entry*> rename_order();
    bool rename_all(std::string& error);
    bool write_through_all(std::string& error);
    void discard_locked();

    std::mutex mutex_;
    std::vector<std::unique_ptr<OutputFile>> streams_;
    std::deque<Entry> entries_;
    PlacedFiles placed_;
    std::deque<Folder> folders_; // oldest first
    std::map<std::string, size_t> folder_by_key_;
    // A name in a folder, whatever the spelling of the folder's path.
    using Place = std::tuple<dev_t, ino_t, std::string>;
    std::set<Place> taken_;   // every file but those placed at once
    std::set<Place> placing_; // those placed at once, while they are written
    std::vector<FileIdentity> replaced_;
    std::atomic<size_t> whole_files_{0};
    // After the files: it is stopped, and every sync told, before they go.
    BackgroundSync syncer_;
};

} // namespace zandrel_inspect

#endif
