// SPDX-License-Identifier: Apache-2.0
// The tool's files on their own: the output writer, input reading, the
// plug-in file check, per-unit names and the quoting of paths in messages.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/background_sync.h"
#include "files/cleanup_registry.h"
#include "files/output_set.h"
#include "files/unit_names.h"
#include "input/read_input.h"
#include "text/message_text.h"
#include "tool_runner.h"
#include "unit/plugin_file_check.h"

namespace zandrel_inspect {
namespace {

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> sorted_contents(const TempDir& dir)
{
    std::vector<std::string> all = dir.contents();
    std::sort(all.begin(), all.end());
    return all;
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

struct TargetCase {
    const char* name;
    // Sets up the folder; returns why the row cannot run here, or "".
    std::string (*arrange)(const TempDir& dir);
    std::string path;         // "@" is the folder
    const char* create_error; // "" when create() succeeds
    const char* commit_error; // "" when commit() succeeds
    void (*check)(const TempDir& dir);
};

std::string nothing(const TempDir&)
{
    return "";
}

std::string device(const TempDir& dir, unsigned minor)
{
    if (mknod(dir.file("dev").c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        return std::string("mknod: ") + std::strerror(errno);
    return "";
}

const TargetCase kTargets[] = {
    {"new name in new folders", nothing, "@/a/b/c.txt", "", "",
     [](const TempDir& dir) { EXPECT_EQ(text_of(dir.file("a/b/c.txt")), "new"); }},
    {"existing file: replaced, its permissions kept",
     [](const TempDir& dir) {
         write_text(dir.file("f.txt"), "old");
         chmod(dir.file("f.txt").c_str(), 0604);
         return std::string();
     },
     "@/f.txt", "", "",
     [](const TempDir& dir) {
         EXPECT_EQ(text_of(dir.file("f.txt")), "new");
         EXPECT_EQ(mode_of(dir.file("f.txt")) & 0777, 0604u);
     }},
    {"link to a file: stays a link, the file is replaced",
     [](const TempDir& dir) {
         write_text(dir.file("real.txt"), "old");
         return std::string(symlink("real.txt", dir.file("link.txt").c_str()) == 0 ? "" : "symlink failed");
     },
     "@/link.txt", "", "",
     [](const TempDir& dir) {
         EXPECT_TRUE(S_ISLNK(mode_of(dir.file("link.txt"))));
         EXPECT_EQ(text_of(dir.file("real.txt")), "new");
     }},
    {"device that takes the bytes: written through", [](const TempDir& dir) { return device(dir, 3); }, "@/dev", "",
     "", [](const TempDir& dir) { EXPECT_TRUE(S_ISCHR(mode_of(dir.file("dev")))); }},
    {"full device: the commit says so", [](const TempDir& dir) { return device(dir, 7); }, "@/dev", "",
     "@/dev: cannot write: No space left on device",
     [](const TempDir& dir) { EXPECT_TRUE(S_ISCHR(mode_of(dir.file("dev")))); }},
    {"folder", [](const TempDir& dir) { return std::string(mkdir(dir.file("d").c_str(), 0755) ? "mkdir" : ""); },
     "@/d", "cannot write: it is a folder", "", nullptr},
    {"name ending in a slash", nothing, "@/new/", "cannot write: it is a folder", "", nullptr},
    {"folder that is a file",
     [](const TempDir& dir) {
         write_text(dir.file("f"), "x");
         return std::string();
     },
     "@/f/x.txt", "cannot write: @/f is a file, not a folder", "", nullptr},
    {"name of NAME_MAX bytes", nothing, "@/" + std::string(NAME_MAX, 'n'),
     "", "", [](const TempDir& dir) { EXPECT_EQ(text_of(dir.file(std::string(NAME_MAX, 'n'))), "new"); }},
};

TEST(OutputSet, EachKindOfTargetGetsItsBytesOrOneReason)
{
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string cannot = c.arrange(dir);
        if (!cannot.empty()) {
            std::printf("  row '%s' not run: %s\n", c.name, cannot.c_str());
            continue;
        }
        const std::vector<std::string> before = sorted_contents(dir);
        const std::string path = expand(c.path, dir);
        const bool existed = mode_of(path) != 0;
        std::string error;
        {
            OutputSet outputs;
            OutputFile* file = outputs.create(path, error);
            if (*c.create_error != '\0') {
                EXPECT_EQ(file, nullptr);
                EXPECT_EQ(error, expand(c.create_error, dir));
                continue;
            }
            ASSERT_NE(file, nullptr) << error;
            file->write("new");
            if (!existed) {
                EXPECT_EQ(mode_of(path), 0u) << "in place before the commit";
            }
            EXPECT_EQ(outputs.commit(error), *c.commit_error == '\0') << error;
            if (*c.commit_error != '\0') {
                EXPECT_EQ(error, expand(c.commit_error, dir));
            }
        }
        EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
        if (c.check != nullptr)
            c.check(dir);
        if (*c.commit_error != '\0') {
            EXPECT_EQ(sorted_contents(dir), before);
        }
    }
}

TEST(OutputSet, FailedRenamePutsBackWhatTheEarlierRenamesReplaced)
{
    TempDir dir;
    write_text(dir.file("old.txt"), "old");
    std::string error;
    OutputSet outputs;
    OutputFile* replaced = outputs.create(dir.file("old.txt"), error);
    OutputFile* added = outputs.create(dir.file("added.txt"), error);
    OutputFile* blocked = outputs.create(dir.file("late/blocked.txt"), error);
    ASSERT_TRUE(replaced && added && blocked) << error;
    replaced->write("new");
    added->write("new");
    blocked->write("new");
    // The last name is taken by a folder after the files were staged.
    ASSERT_EQ(mkdir(dir.file("late/blocked.txt").c_str(), 0755), 0);
    EXPECT_FALSE(outputs.commit(error));
    EXPECT_EQ(error.rfind(dir.file("late/blocked.txt") + ": cannot write: ", 0), 0u) << error;
    EXPECT_EQ(text_of(dir.file("old.txt")), "old");
    EXPECT_EQ(sorted_contents(dir), (std::vector<std::string>{"late", "late/blocked.txt", "old.txt"}));
}

TEST(OutputSet, IndexFilesAreRenamedAfterEveryContentFile)
{
    TempDir dir;
    std::string error;
    OutputSet outputs;
    ASSERT_NE(outputs.create(dir.file("index.json"), error, CommitOrder::Index), nullptr);
    ASSERT_NE(outputs.create(dir.file("p/1.png"), error), nullptr);
    ASSERT_NE(outputs.create(dir.file("report/index.html"), error, CommitOrder::Index), nullptr);
    ASSERT_NE(outputs.create(dir.file("p/2.png"), error), nullptr);
    ASSERT_NE(outputs.create("-", error, CommitOrder::Index), nullptr);
    EXPECT_EQ(outputs.written_paths(), (std::vector<std::string>{dir.file("p/1.png"), dir.file("p/2.png"),
                                                                dir.file("index.json"),
                                                                dir.file("report/index.html")}));
    outputs.discard();
    EXPECT_EQ(dir.contents(), std::vector<std::string>{});
}

// Standard output receives its bytes at the commit, like the files; a
// lot's JSON document is tens of gigabytes, so they wait on disk.
TEST(OutputSet, StandardOutputWaitsForTheCommitOnDiskNotInMemory)
{
    TempDir dir;
    constexpr size_t kPiece = 1u << 20, kPieces = 96;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || setenv("TMPDIR", dir.path().c_str(), 1) != 0)
            _exit(10);
        std::string error;
        OutputSet outputs;
        OutputFile* file = outputs.create("-", error);
        if (file == nullptr)
            _exit(11);
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        std::string piece(kPiece, '\0');
        for (size_t i = 0; i < kPieces; ++i) {
            std::fill(piece.begin(), piece.end(), static_cast<char>('a' + i % 26));
            file->write(piece);
        }
        getrusage(RUSAGE_SELF, &after);
        // Nothing reached standard output before the commit.
        struct stat st;
        if (fstat(STDOUT_FILENO, &st) != 0 || st.st_size != 0)
            _exit(12);
        if (!outputs.commit(error))
            _exit(13);
        _exit(after.ru_maxrss - before.ru_maxrss < 24 * 1024 ? 0 : 14); // kilobytes
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setup, 11 create, 12 early bytes, 13 commit, 14 held in memory";
    const std::vector<uint8_t> bytes = read_bytes(dir.file("stdout"));
    ASSERT_EQ(bytes.size(), kPiece * kPieces);
    for (size_t i = 0; i < kPieces; ++i)
        ASSERT_EQ(bytes[i * kPiece + kPiece / 2], 'a' + i % 26) << "piece " << i;
    // The waiting bytes had no name: nothing is left beside the output.
    EXPECT_EQ(dir.contents(), std::vector<std::string>{"stdout"});
}

// The bytes that wait for the commit may fail to be kept (a full disk, a
// file size limit): the commit says so, and standard output gets nothing.
TEST(OutputSet, StandardOutputThatCannotBeKeptFailsTheCommit)
{
    TempDir dir;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || setenv("TMPDIR", dir.path().c_str(), 1) != 0)
            _exit(10);
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        OutputSet outputs;
        OutputFile* file = outputs.create("-", error);
        if (file == nullptr)
            _exit(11);
        const std::string piece(1u << 20, 'x');
        file->write(piece);
        if (outputs.commit(error))
            _exit(12);
        const bool said = error.rfind("standard output: cannot keep the output until the run ends", 0) == 0 &&
                          error.find("File too large") != std::string::npos;
        _exit(said ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setup, 11 create, 12 committed, 13 another reason";
    EXPECT_EQ(read_bytes(dir.file("stdout")).size(), 0u);
}

// A streamed file is synced on the set's own thread as it grows: every
// byte lands, and no descriptor of those syncs is left open.
TEST(OutputSet, FileSyncedAsItGrowsKeepsEveryByteAndNoDescriptor)
{
    TempDir dir;
    auto open_descriptors = [] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            n += entry.is_symlink() ? 1 : 0;
        return n;
    };
    const size_t before = open_descriptors();
    constexpr size_t kPiece = 1u << 20, kPieces = 160; // five syncs on the way
    {
        std::string error;
        OutputSet outputs;
        OutputFile* rows = outputs.create(dir.file("rows.jsonl"), error);
        ASSERT_NE(rows, nullptr) << error;
        std::string piece(kPiece, '\0');
        for (size_t i = 0; i < kPieces; ++i) {
            std::fill(piece.begin(), piece.end(), static_cast<char>('a' + i % 26));
            ASSERT_TRUE(rows->write(piece)) << rows->failure();
        }
        ASSERT_TRUE(outputs.commit(error)) << error;
    }
    EXPECT_EQ(open_descriptors(), before);
    const std::vector<uint8_t> bytes = read_bytes(dir.file("rows.jsonl"));
    ASSERT_EQ(bytes.size(), kPiece * kPieces);
    for (size_t i = 0; i < kPieces; ++i)
        ASSERT_EQ(bytes[i * kPiece + kPiece / 2], 'a' + i % 26) << "piece " << i;
}

// A sync that fails is told, with its errno, and its descriptor closed.
TEST(BackgroundSync, FailureIsToldAndTheDescriptorClosed)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::atomic<int> told{-1};
    {
        BackgroundSync syncer;
        syncer.sync(pipe_fds[0], [&told](int error) { told = error; }); // a pipe cannot be synced
        syncer.wait();
        EXPECT_EQ(told.load(), EINVAL);
        EXPECT_EQ(fcntl(pipe_fds[0], F_GETFD), -1);
    }
    close(pipe_fds[1]);
}

// A lot's rows are synced while its statistics are worked out: what is
// written after that sync still reaches the file, and a sync that cannot
// write fails the commit with its reason.
TEST(OutputSet, FileSyncedBeforeTheCommitKeepsWhatFollowsAndItsFailure)
{
    TempDir dir;
    {
        std::string error;
        OutputSet outputs;
        OutputFile* rows = outputs.create(dir.file("rows.csv"), error);
        ASSERT_NE(rows, nullptr) << error;
        rows->write("a\n");
        EXPECT_TRUE(rows->sync_to_disk());
        rows->write("b\n");
        ASSERT_TRUE(outputs.commit(error)) << error;
        EXPECT_EQ(read_bytes(dir.file("rows.csv")), std::vector<uint8_t>({'a', '\n', 'b', '\n'}));
    }
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        std::string error;
        OutputSet outputs;
        OutputFile* rows = outputs.create(dir.file("full.csv"), error);
        if (rows == nullptr)
            _exit(10);
        // Written once the limit holds: the bytes wait in the file's buffer
        // until the sync.
        const struct rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        rows->write("a\n");
        if (rows->sync_to_disk())
            _exit(11);
        if (outputs.commit(error))
            _exit(12);
        _exit(error.find("full.csv: cannot write: File too large") != std::string::npos ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 create, 11 synced, 12 committed, 13 another reason";
    EXPECT_FALSE(std::filesystem::exists(dir.file("full.csv")));
}

TEST(OutputSet, OneFileNamedTwiceIsRefused)
{
    static const struct {
        const char* name;
        const char* first;
        const char* second;
        const char* error;
        // Put whole instead: into a folder the set creates, each goes into
        // place at once, into one that exists it is staged, and the set
        // keeps no more than its name for the list.
        bool whole = false;
        bool then_streamed = false; // put whole, then the second streamed
    } kCases[] = {
        {"same path", "@/x.json", "@/x.json", "cannot write: another output of this run goes to the same file"},
        {"through ./", "@/x.json", "@/./x.json", "cannot write: another output of this run goes to the same file"},
        {"through a linked folder", "@/x.json", "@/link/x.json",
         "cannot write: another output of this run goes to the same file"},
        {"standard output", "-", "-", "standard output is given twice as an output"},
        {"put whole into a new folder", "@/new/x.png", "@/new/x.png",
         "cannot write: another output of this run goes to the same file", true},
        {"put whole into a new folder, through ./", "@/new/x.png", "@/new/./x.png",
         "cannot write: another output of this run goes to the same file", true},
        {"put whole into a new folder, through a linked folder", "@/new/x.png", "@/link/new/x.png",
         "cannot write: another output of this run goes to the same file", true},
        {"put whole beside the folder", "@/x.png", "@/./x.png",
         "cannot write: another output of this run goes to the same file", true},
        {"put whole into an existing folder, then streamed through ./", "@/old/x.png", "@/old/./x.png",
         "cannot write: another output of this run goes to the same file", true, true},
        {"put whole into an existing folder, then streamed", "@/old/x.png", "@/old/x.png",
         "cannot write: another output of this run goes to the same file", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(symlink(".", dir.file("link").c_str()), 0);
        ASSERT_EQ(mkdir(dir.file("old").c_str(), 0755), 0);
        std::string error;
        OutputSet outputs;
        if (c.then_streamed) {
            ASSERT_TRUE(outputs.put(expand(c.first, dir), "first", error)) << error;
            EXPECT_EQ(outputs.create(expand(c.second, dir), error), nullptr);
            EXPECT_EQ(error, c.error);
            continue;
        }
        if (c.whole) {
            ASSERT_TRUE(outputs.put(expand(c.first, dir), "first", error)) << error;
            EXPECT_FALSE(outputs.put(expand(c.second, dir), "second", error));
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(outputs.written_paths(), std::vector<std::string>{expand(c.first, dir)});
            ASSERT_TRUE(outputs.commit(error)) << error;
            EXPECT_EQ(text_of(expand(c.first, dir)), "first");
            continue;
        }
        ASSERT_NE(outputs.create(expand(c.first, dir), error), nullptr) << error;
        EXPECT_EQ(outputs.create(expand(c.second, dir), error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

// Names placed at once are kept by what they share with the one before:
// each is listed whole, whatever it shares (nothing, all of a shorter one,
// nearly all of a long one), across the blocks they fill and around a file
// that waits for the commit, where the listing stops and goes on.
TEST(OutputSet, PlacedNamesAreListedWholeWhateverTheyShare)
{
    const std::string long_name(240, 'u');
    static const struct {
        const char* name;
        std::vector<std::string> suffixes; // after the unit's own name
    } kCases[] = {
        {"a unit's pictures", {"-unit-mesh.png", "-golden-mesh.png", "-ratio.png"}},
        {"one name the start of the next", {"", "-2", "-2-2"}},
        {"nothing shared", {".a", "x", ".b"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string error;
        OutputSet outputs;
        ASSERT_TRUE(outputs.make_folder(dir.file("p"), error)) << error;
        std::vector<std::string> expected;
        for (size_t unit = 0; unit < 400; ++unit) {
            // Long names fill a block every few hundred files.
            const std::string base = (unit % 2 ? long_name.substr(0, 200) : long_name.substr(0, 10)) + std::to_string(unit);
            for (const std::string& suffix : c.suffixes) {
                const std::string name = suffix == "x" ? "x" + std::to_string(unit) : base + suffix;
                ASSERT_TRUE(outputs.put(dir.file("p/" + name), "1", error)) << error;
                expected.push_back(dir.file("p/" + name));
            }
            if (unit == 150) {
                ASSERT_NE(outputs.create(dir.file("units.csv"), error), nullptr) << error;
                expected.push_back(dir.file("units.csv"));
            }
        }
        EXPECT_EQ(outputs.written_paths(), expected);
    }
}

// The list of files written keeps the order in which they were given,
// whether a file went into place at once (put whole into a folder of the
// set's own), is staged for a folder that existed, waits for the commit,
// or is an index renamed last; the
// same before and after the commit, and one path at a time the same as the
// whole list.
TEST(OutputSet, WrittenFilesAreListedInTheOrderGiven)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("old").c_str(), 0755), 0);
    std::string error;
    OutputSet outputs;
    ASSERT_TRUE(outputs.make_folder(dir.file("p"), error)) << error;
    ASSERT_NE(outputs.create(dir.file("index.json"), error, CommitOrder::Index), nullptr) << error;
    ASSERT_TRUE(outputs.put(dir.file("p/1.png"), "1", error)) << error;
    ASSERT_TRUE(outputs.put(dir.file("p/2.png"), "2", error)) << error;
    ASSERT_NE(outputs.create(dir.file("units.csv"), error), nullptr) << error;
    ASSERT_TRUE(outputs.put(dir.file("old/3.png"), "3", error)) << error;
    ASSERT_TRUE(outputs.put(dir.file("p/q/4.png"), "4", error)) << error;
    ASSERT_TRUE(outputs.put(dir.file("p/front.html"), "5", error, CommitOrder::Index)) << error;
    EXPECT_FALSE(outputs.put(dir.file("p/1.png"), "again", error));
    ASSERT_TRUE(outputs.put(dir.file("p/5.png"), "5", error)) << error;
    const std::vector<std::string> expected = {
        dir.file("p/1.png"),   dir.file("p/2.png"),    dir.file("units.csv"),    dir.file("old/3.png"),
        dir.file("p/q/4.png"), dir.file("p/5.png"),    dir.file("index.json"), dir.file("p/front.html"),
    };
    EXPECT_EQ(outputs.written_paths(), expected);
    std::vector<std::string> one_by_one;
    outputs.for_each_written([&](const std::string& path) { one_by_one.push_back(path); });
    EXPECT_EQ(one_by_one, expected);
    ASSERT_TRUE(outputs.commit(error)) << error;
    EXPECT_EQ(outputs.written_paths(), expected);
    EXPECT_EQ(text_of(dir.file("p/1.png")), "1");
    EXPECT_EQ(text_of(dir.file("p/q/4.png")), "4");
}

// A lot's workers write their units' pictures as they make them; the list
// of files written keeps the order the reporting thread gives.
TEST(OutputSet, FilesPutAheadOnSeveralThreadsAreListedInTheOrderGiven)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("old").c_str(), 0755), 0);
    std::string error;
    OutputSet outputs;
    ASSERT_TRUE(outputs.make_folder(dir.file("p"), error)) << error;
    constexpr int kThreads = 4, kEach = 50;
    std::vector<OutputSet::PutAhead> ahead(kThreads * kEach);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread from its last file to its first.
            for (int i = kEach - 1; i >= 0; --i) {
                const int n = i * kThreads + t;
                std::string reason;
                if (!outputs.put_ahead(dir.file("p/" + std::to_string(n) + ".png"), std::to_string(n), ahead[n],
                                       reason) ||
                    !ahead[n].done)
                    ++failures;
            }
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(failures.load(), 0);
    // Written already, and not yet listed.
    EXPECT_EQ(text_of(dir.file("p/7.png")), "7");
    EXPECT_EQ(outputs.written_paths(), std::vector<std::string>{});

    // A name taken is refused; a file taken back frees its name.
    OutputSet::PutAhead again;
    EXPECT_FALSE(outputs.put_ahead(dir.file("p/3.png"), "x", again, error));
    EXPECT_FALSE(again.done);
    outputs.withdraw(ahead[3]);
    EXPECT_NE(access(dir.file("p/3.png").c_str(), F_OK), 0);
    ASSERT_TRUE(outputs.put_ahead(dir.file("p/3.png"), "3 again", ahead[3], error)) << error;
    // A folder the set did not make: staged, in place at the commit.
    OutputSet::PutAhead elsewhere;
    ASSERT_TRUE(outputs.put_ahead(dir.file("old/x.png"), "x", elsewhere, error)) << error;
    EXPECT_TRUE(elsewhere.done);
    EXPECT_NE(access(dir.file("old/x.png").c_str(), F_OK), 0);
    // A link: left to put() in its turn.
    ASSERT_EQ(symlink("x.png", dir.file("old/link.png").c_str()), 0);
    OutputSet::PutAhead link;
    ASSERT_TRUE(outputs.put_ahead(dir.file("old/link.png"), "l", link, error)) << error;
    EXPECT_FALSE(link.done);

    std::vector<std::string> expected;
    for (int n = 0; n < kThreads * kEach; ++n) {
        outputs.list(ahead[n]);
        expected.push_back(dir.file("p/" + std::to_string(n) + ".png"));
    }
    outputs.list(elsewhere);
    expected.push_back(dir.file("old/x.png"));
    EXPECT_EQ(outputs.written_paths(), expected);
    ASSERT_TRUE(outputs.commit(error)) << error;
    EXPECT_EQ(text_of(dir.file("p/3.png")), "3 again");
    EXPECT_EQ(text_of(dir.file("p/199.png")), "199");
    EXPECT_EQ(text_of(dir.file("old/x.png")), "x");
    const std::vector<std::string> all = dir.contents();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& f) { return f.rfind("p/", 0) == 0; }),
              kThreads * kEach);
}

TEST(OutputSet, WritesFromSeveralThreadsLandWhole)
{
    TempDir dir;
    std::string error;
    OutputSet outputs;
    OutputFile* rows = outputs.create(dir.file("rows.csv"), error);
    ASSERT_NE(rows, nullptr) << error;
    // Rows of 100 bytes, enough of them to cross the writer's flush size.
    constexpr int kThreads = 4, kRows = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([rows, t] {
            for (int r = 0; r < kRows; ++r) {
                std::string row = "thread " + std::to_string(t) + " row " + std::to_string(r) + ",";
                row.resize(99, 'x');
                rows->write(row + "\n");
            }
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(outputs.commit(error)) << error;
    const std::string text = text_of(dir.file("rows.csv"));
    ASSERT_EQ(text.size(), size_t{kThreads} * kRows * 100);
    std::set<std::string> seen;
    for (size_t i = 0; i < text.size(); i += 100) {
        const std::string row = text.substr(i, 100);
        ASSERT_EQ(row.back(), '\n') << "row cut at byte " << i;
        seen.insert(row);
    }
    EXPECT_EQ(seen.size(), size_t{kThreads} * kRows);
}

TEST(OutputSet, DiscardRemovesOnlyWhatTheSetMade)
{
    TempDir dir;
    mkdir(dir.file("kept").c_str(), 0755);
    write_text(dir.file("kept/old.txt"), "old");
    std::string error;
    {
        OutputSet outputs;
        ASSERT_TRUE(outputs.make_folder(dir.file("kept"), error)) << error;
        ASSERT_TRUE(outputs.make_folder(dir.file("made/inner"), error)) << error;
        ASSERT_NE(outputs.create(dir.file("kept/old.txt"), error), nullptr) << error;
        ASSERT_NE(outputs.create(dir.file("made/inner/new.txt"), error), nullptr) << error;
    } // discarded unless committed
    EXPECT_EQ(sorted_contents(dir), (std::vector<std::string>{"kept", "kept/old.txt"}));
    EXPECT_EQ(text_of(dir.file("kept/old.txt")), "old");
}

TEST(OutputSet, NamedFolderIsLockedForTheLifeOfTheSet)
{
    TempDir dir;
    std::string error;
    {
        OutputSet first;
        ASSERT_TRUE(first.make_folder(dir.file("h"), error)) << error;
        // The same folder by another spelling is the same lock, not a second one.
        EXPECT_TRUE(first.make_folder(dir.file("h/."), error)) << error;
        OutputSet second;
        EXPECT_FALSE(second.make_folder(dir.file("h"), error));
        EXPECT_EQ(error, "cannot write: another zandrel-inspect run is writing into this folder");
        // A folder inside it is a folder of its own.
        EXPECT_TRUE(second.make_folder(dir.file("h/inner"), error)) << error;
    }
    OutputSet later;
    EXPECT_TRUE(later.make_folder(dir.file("h"), error)) << error;
}

// A folder renamed away and replaced by a link while the run goes on: the
// files still go where the run began, never where the link leads.
TEST(OutputSet, FolderReplacedByALinkMidRunKeepsItsFiles)
{
    static const struct {
        const char* name;
        bool folder_existed; // before the run
        bool streamed;       // create() and write() rather than put()
    } kCases[] = {
        {"new folder, whole files", false, false},
        {"existing folder, whole files", true, false},
        {"existing folder, a streamed file", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        mkdir(dir.file("elsewhere").c_str(), 0755);
        if (c.folder_existed)
            mkdir(dir.file("h").c_str(), 0755);
        std::string error;
        OutputSet outputs;
        ASSERT_TRUE(outputs.make_folder(dir.file("h"), error)) << error;
        ASSERT_TRUE(outputs.put(dir.file("h/units/000/a.html"), "first", error)) << error;
        ASSERT_EQ(rename(dir.file("h").c_str(), dir.file("h.moved").c_str()), 0);
        ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("h").c_str()), 0);
        if (c.streamed) {
            OutputFile* index = outputs.create(dir.file("h/index.html"), error, CommitOrder::Index);
            ASSERT_NE(index, nullptr) << error;
            index->write("index");
        } else {
            ASSERT_TRUE(outputs.put(dir.file("h/units/000/b.html"), "second", error)) << error;
            ASSERT_TRUE(outputs.put(dir.file("h/index.html"), "index", error, CommitOrder::Index)) << error;
        }
        ASSERT_TRUE(outputs.commit(error)) << error;
        std::vector<std::string> all = sorted_contents(dir);
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](const std::string& f) { return f.rfind("elsewhere/", 0) == 0; }),
                  0);
        EXPECT_EQ(text_of(dir.file("h.moved/units/000/a.html")), "first");
        EXPECT_EQ(text_of(dir.file("h.moved/index.html")), "index");
    }
}

int open_descriptors()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Whole files hold no descriptor: a lot of any size fits a small limit. Those
// of a folder the set made are in place before the commit (and go again on
// discard); in a folder that was there they wait for the commit.
TEST(OutputSet, WholeFilesHoldNoDescriptorAndGoIntoPlaceWhenComplete)
{
    static const struct {
        const char* name;
        bool folder_existed;
        bool committed;
        bool in_place_before_commit;
    } kCases[] = {
        {"new folder, committed", false, true, true},
        {"new folder, discarded", false, false, true},
        {"existing folder, committed", true, true, false},
        {"existing folder, discarded", true, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.folder_existed)
            mkdir(dir.file("p").c_str(), 0755);
        std::string error;
        {
            OutputSet outputs;
            ASSERT_TRUE(outputs.make_folder(dir.file("p"), error)) << error;
            const int before = open_descriptors();
            constexpr int kFiles = 300;
            for (int i = 0; i < kFiles; ++i)
                ASSERT_TRUE(outputs.put(dir.file("p/u" + std::to_string(i) + ".png"), "png", error)) << error;
            EXPECT_EQ(open_descriptors(), before);
            EXPECT_EQ(access(dir.file("p/u7.png").c_str(), F_OK) == 0, c.in_place_before_commit);
            EXPECT_EQ(outputs.written_paths().size(), size_t{kFiles});
            if (c.committed) {
                ASSERT_TRUE(outputs.commit(error)) << error;
            }
        }
        const std::vector<std::string> all = sorted_contents(dir);
        if (c.committed) {
            EXPECT_EQ(text_of(dir.file("p/u299.png")), "png");
            EXPECT_EQ(all.size(), 1u + 300u);
        } else {
            EXPECT_EQ(all, c.folder_existed ? std::vector<std::string>{"p"} : std::vector<std::string>{});
        }
    }
}

// File systems that cannot exchange two names (FAT, many network file
// systems), or hold no hard links either, and a folder named that this user
// may not write in, on this one: the writer's calls reach these first, and
// the kernel's unless a row says otherwise.
std::atomic<bool> g_no_exchange{false}, g_no_hard_links{false}, g_no_staging{false};
// A signal that comes while a folder is synced (after the renames).
std::atomic<bool> g_signal_on_folder_sync{false};

} // namespace
} // namespace zandrel_inspect

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept
{
    if (zandrel_inspect::g_no_exchange && (flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept
{
    if (zandrel_inspect::g_no_hard_links) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

extern "C" int fsync(int fd)
{
    struct stat st;
    if (zandrel_inspect::g_signal_on_folder_sync && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        raise(SIGTERM);
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int mkdirat(int dir, const char* path, mode_t mode) noexcept
{
    if (zandrel_inspect::g_no_staging && std::strstr(path, ".zandrel-inspect-") != nullptr) {
        errno = EACCES;
        return -1;
    }
    return static_cast<int>(syscall(SYS_mkdirat, dir, path, mode));
}

namespace zandrel_inspect {
namespace {

// Whole files for a folder that exists are staged beside it and moved into
// place at the commit, each exchanged with the file it replaces: that file
// keeps its name until then, and the new one its permissions. A commit that
// fails puts back every file replaced, on each kind of file system.
TEST(OutputSet, FilesForAnExistingFolderAreStagedAndReplaceTheirsOnlyAtTheCommit)
{
    enum class Fails { No, StagedName, StreamedName };
    static const struct {
        const char* name;
        bool no_exchange, no_hard_links;
        Fails fails;
        const char* error;
        bool no_staging = false; // then every file waits for the commit
    } kCases[] = {
        {"committed", false, false, Fails::No, ""},
        {"committed, no exchange", true, false, Fails::No, ""},
        {"committed, no exchange nor hard links", true, true, Fails::No, ""},
        {"a folder took a staged name", false, false, Fails::StagedName, "@/p/z.png: cannot write: it is a folder"},
        {"a folder took a staged name, no exchange", true, false, Fails::StagedName,
         "@/p/z.png: cannot write: it is a folder"},
        {"a folder took a staged name, no exchange nor hard links", true, true, Fails::StagedName,
         "@/p/z.png: cannot write: it is a folder"},
        {"a folder took a streamed file's name", false, false, Fails::StreamedName, "@/p/rows.csv: cannot write: "},
        {"a folder took a streamed file's name, no exchange nor hard links", true, true, Fails::StreamedName,
         "@/p/rows.csv: cannot write: "},
        {"committed, no staging folder", false, false, Fails::No, "", true},
        {"a folder took a name, no staging folder", false, false, Fails::StagedName, "@/p/z.png: cannot write: ",
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("p").c_str(), 0755), 0);
        write_text(dir.file("p/old.png"), "old");
        chmod(dir.file("p/old.png").c_str(), 0604);
        ASSERT_EQ(link(dir.file("p/old.png").c_str(), dir.file("kept.png").c_str()), 0);
        write_text(dir.file("p/real.png"), "old");
        ASSERT_EQ(symlink("real.png", dir.file("p/link.png").c_str()), 0);
        const std::vector<std::string> before = sorted_contents(dir);
        std::string error;
        {
            OutputSet outputs;
            ASSERT_TRUE(outputs.make_folder(dir.file("p"), error)) << error;
            OutputFile* rows = outputs.create(dir.file("p/rows.csv"), error);
            ASSERT_NE(rows, nullptr) << error;
            rows->write("rows");
            g_no_staging = c.no_staging;
            for (const char* name : {"old.png", "new.png", "link.png", "z.png"})
                ASSERT_TRUE(outputs.put(dir.file("p/") + name, "new", error)) << name << ": " << error;
            g_no_staging = false;
            const std::vector<std::string> staging = dir.leftovers();
            EXPECT_EQ(std::any_of(staging.begin(), staging.end(),
                                  [&](const std::string& name) { return S_ISDIR(mode_of(dir.file(name))); }),
                      !c.no_staging);
            // Nothing of anyone else's is touched before the commit.
            EXPECT_EQ(text_of(dir.file("p/old.png")), "old");
            EXPECT_NE(access(dir.file("p/new.png").c_str(), F_OK), 0);
            if (c.fails != Fails::No) {
                ASSERT_EQ(mkdir(dir.file(c.fails == Fails::StagedName ? "p/z.png" : "p/rows.csv").c_str(), 0755), 0);
            }
            g_no_exchange = c.no_exchange;
            g_no_hard_links = c.no_hard_links;
            const bool committed = outputs.commit(error);
            g_no_exchange = g_no_hard_links = false;
            EXPECT_EQ(committed, c.fails == Fails::No);
            EXPECT_EQ(error.rfind(expand(c.error, dir), 0), 0u) << error;
        }
        EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
        EXPECT_EQ(text_of(dir.file("kept.png")), "old") << "the file replaced was written through";
        EXPECT_TRUE(S_ISLNK(mode_of(dir.file("p/link.png"))));
        if (c.fails == Fails::No) {
            EXPECT_EQ(text_of(dir.file("p/old.png")), "new");
            EXPECT_EQ(mode_of(dir.file("p/old.png")) & 0777, 0604u);
            EXPECT_EQ(text_of(dir.file("p/new.png")), "new");
            EXPECT_EQ(text_of(dir.file("p/real.png")), "new");
            EXPECT_EQ(text_of(dir.file("p/rows.csv")), "rows");
            continue;
        }
        // As it was, with the folder that took the name.
        std::vector<std::string> expected = before;
        expected.push_back(c.fails == Fails::StagedName ? "p/z.png" : "p/rows.csv");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted_contents(dir), expected);
        EXPECT_EQ(text_of(dir.file("p/old.png")), "old");
        EXPECT_EQ(text_of(dir.file("p/real.png")), "old");
        struct stat old_file, kept;
        ASSERT_EQ(stat(dir.file("p/old.png").c_str(), &old_file), 0);
        ASSERT_EQ(stat(dir.file("kept.png").c_str(), &kept), 0);
        EXPECT_EQ(old_file.st_ino, kept.st_ino) << "the file put back is the one that was there";
    }
}

// Once the last file is renamed into place, a signal (while the folders are
// synced) removes only the staging folders: the folders the run made stay
// with the files committed into them.
TEST(OutputSet, SignalAfterTheRenamesKeepsWhatWasCommitted)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("old").c_str(), 0755), 0);
    write_text(dir.file("old/b.png"), "old");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_cleanup_handlers();
        std::string error;
        OutputSet outputs;
        if (!outputs.put(dir.file("new/a.png"), "new", error) || !outputs.put(dir.file("old/b.png"), "new", error))
            _exit(10);
        g_signal_on_folder_sync = true;
        outputs.commit(error);
        _exit(0); // not reached: the signal ends the process during the commit
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(text_of(dir.file("new/a.png")), "new");
    EXPECT_EQ(text_of(dir.file("old/b.png")), "new");
    EXPECT_EQ(dir.leftovers(), std::vector<std::string>{});
}

TEST(CleanupRegistry, SignalRemovesTemporaryFilesThenEndsTheProcess)
{
    static const struct {
        const char* name;
        bool ignored_before; // the process inherited SIGTERM as ignored
        bool held;           // the signal arrives while a commit holds signals
        int dies_of;         // 0: the process lives on and exits 0
        bool temp_removed;
        bool ran_on; // the code after raise() ran before the end
    } kCases[] = {
        {"plain: removed, then the signal ends it", false, false, SIGTERM, true, false},
        {"during a hold: ends when the hold ends", false, true, SIGTERM, true, true},
        {"inherited as ignored: stays ignored", true, false, 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string temp = dir.file(".zandrel-inspect-test"), marker = dir.file("ran-on");
        write_text(temp, "staged");
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGTERM, c.ignored_before ? SIG_IGN : SIG_DFL);
            install_cleanup_handlers();
            register_temporary_file(temp);
            if (c.held && !begin_signal_hold())
                _exit(3);
            raise(SIGTERM);
            write_text(marker, "yes");
            if (c.held)
                end_signal_hold();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.dies_of != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.dies_of) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        EXPECT_EQ(access(temp.c_str(), F_OK) != 0, c.temp_removed);
        EXPECT_EQ(access(marker.c_str(), F_OK) == 0, c.ran_on);
    }
}

// A signal handled on one thread while another has just made a file and
// not yet registered it: the handler waits for the entry, so the file goes.
TEST(CleanupRegistry, FileMadeOnAnotherThreadAsTheSignalComesIsRemoved)
{
    TempDir dir;
    const std::string temp = dir.file(".zandrel-inspect-made");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        install_cleanup_handlers();
        std::thread maker([&temp] {
            RegisteredCreation creation;
            const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // The main thread takes the signal (this one holds it off) and
            // starts cleaning up before the file is registered.
            kill(getpid(), SIGTERM);
            usleep(200 * 1000);
            register_temporary_file(temp);
            close(fd);
        });
        maker.join();
        _exit(0); // not reached: the signal ends the process once the maker is done
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_NE(access(temp.c_str(), F_OK), 0) << "the file made as the signal came was left";
}

TEST(InputFiles, OnlyRegularFilesAreReadByName)
{
    TempDir dir;
    write_text(dir.file("image.bin"), "12345");
    mkdir(dir.file("folder").c_str(), 0755);
    mkfifo(dir.file("fifo").c_str(), 0644);
    static const struct {
        const char* name;
        const char* path;
        size_t limit;
        const char* error; // "" when read
    } kCases[] = {
        {"regular file", "@/image.bin", 5, ""},
        {"one byte over the limit", "@/image.bin", 4, "is larger than 4 bytes"},
        {"missing", "@/none.bin", 100, "cannot open: No such file or directory"},
        {"folder", "@/folder", 100, "is a folder, not a file"},
        {"FIFO, never opened to wait for a writer", "@/fifo", 100,
         "is a FIFO, not a regular file; give it as standard input (-) to read it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(read_input(expand(c.path, dir), c.limit, bytes, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
        if (*c.error == '\0') {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
        }
    }
}

TEST(PluginFileCheck, ForeignOrDamagedFilesAreNamedBeforeDlopen)
{
    const std::vector<uint8_t> plugin = read_bytes(ZANDREL_PLUGIN_FILE);
    ASSERT_GT(plugin.size(), 4096u);
    // The rows patch a 64-bit file: the tool's tests run on the x86_64 host.
    ASSERT_EQ(plugin[EI_CLASS], ELFCLASS64);
    static const struct {
        const char* name;
        size_t keep;    // bytes of the file kept (0: all)
        size_t offset;  // a byte patched, or SIZE_MAX
        uint8_t value;
        const char* error; // start of the reason, "" when accepted
    } kCases[] = {
        {"the built plug-in", 0, SIZE_MAX, 0, ""},
        {"cut after a page", 4096, SIZE_MAX, 0, "truncated: segment "},
        {"cut inside the ELF header", 40, SIZE_MAX, 0, "not an ELF file: too short for an ELF header"},
        {"not ELF", 0, 1, 'X', "not an ELF file"},
        {"32-bit class", 0, EI_CLASS, ELFCLASS32, "a 32-bit ELF file; this tool loads 64-bit plug-ins"},
        {"other byte order", 0, EI_DATA, ELFDATA2MSB, "an ELF file of the other byte order"},
        {"another machine", 0, offsetof(Elf64_Ehdr, e_machine), EM_ARM,
         "built for another machine (ELF machine 40; this tool runs on "},
        {"an executable, not a library", 0, offsetof(Elf64_Ehdr, e_type), ET_EXEC, "not a shared library (ELF type 2)"},
        {"program headers beyond the end", 0, offsetof(Elf64_Ehdr, e_phoff) + 3, 0x7F,
         "truncated: its program headers end at byte "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> bytes = plugin;
        if (c.keep != 0)
            bytes.resize(c.keep);
        if (c.offset != SIZE_MAX)
            bytes[c.offset] = c.value;
        write_bytes(dir.file("p.so"), bytes);
        std::string error;
        EXPECT_EQ(check_plugin_file(dir.file("p.so"), error), *c.error == '\0') << error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(UnitNames, WholeNamesUniqueInTheRunAndShortEnough)
{
    static const struct {
        const char* name;
        std::vector<std::string> inputs;
        size_t max_bytes;
        std::vector<std::string> names;
    } kCases[] = {
        {"extension kept", {"x/a.bin", "a.hex"}, 100, {"a.bin", "a.hex"}},
        {"same name in two folders", {"a.bin", "x/a.bin"}, 100, {"a.bin", "a.bin-2"}},
        {"a name is never given twice, suffixed or not", {"a.bin", "x/a.bin", "a.bin-2"}, 100,
         {"a.bin", "a.bin-2", "a.bin-2-2"}},
        {"standard input, and names without letters", {"-", "dir/", "."}, 100, {"stdin", "unit", "unit-2"}},
        {"control characters", {"a\nb.bin"}, 100, {"a_b.bin"}},
        {"cut to the limit", {"abcdefgh.bin"}, 5, {"abcde"}},
        {"cut before the suffix", {"abcdefgh.bin", "x/abcdefgh.bin"}, 5, {"abcde", "abc-2"}},
        {"cut never splits a UTF-8 character", {"ab\xC3\xA9.bin"}, 3, {"ab"}},
        // A unit's page holds its pictures: no folder beside it for a name to clash with.
        {"a name like another's page keeps it", {"a.bin.html", "a.bin"}, 100, {"a.bin.html", "a.bin"}},
        {"bytes that are not UTF-8", {"caf\xE9.bin"}, 100, {"caf_.bin"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unit_file_names(c.inputs, c.max_bytes), c.names);
    }
}

// A lot of one file name in many folders: every name stays known however
// often the table of names grows, and with it reserved as well.
TEST(UnitNames, ManyInputsOfOneNameEachGetTheirOwn)
{
    for (size_t reserved : {size_t{0}, size_t{1000}}) {
        SCOPED_TRACE(reserved);
        UnitNamer namer(100);
        namer.reserve(reserved);
        EXPECT_EQ(namer.name("a.bin"), "a.bin");
        for (size_t i = 2; i <= 1000; ++i)
            ASSERT_EQ(namer.name("d" + std::to_string(i) + "/a.bin"), "a.bin-" + std::to_string(i));
        // And every one of them is still taken.
        EXPECT_EQ(namer.name("a.bin-500"), "a.bin-500-2");
        EXPECT_EQ(namer.name("x/a.bin"), "a.bin-1001");
    }
}

TEST(MessageText, PathsWithControlCharactersAreQuoted)
{
    static const struct {
        const char* path;
        const char* shown;
    } kCases[] = {
        {"plain/path.bin", "plain/path.bin"},
        {"with space and \"quote\".bin", "with space and \"quote\".bin"},
        {"a\nb", "\"a\\nb\""},
        {"tab\tand \"quote\"\x1B", "\"tab\\tand \\\"quote\\\"\\x1B\""},
        {"\x1B]0;title\x07\x1B[2J.bin", "\"\\x1B]0;title\\x07\\x1B[2J.bin\""},
        {"c1 \xC2\x9B" "2J", "\"c1 \\xC2\\x9B2J\""},
        {"caf\xE9.bin", "\"caf\\xE9.bin\""},
        {"caf\xC3\xA9.bin", "caf\xC3\xA9.bin"},
        {"overlong \xC0\xAF", "\"overlong \\xC0\\xAF\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shown_path(c.path), c.shown);
    }
    EXPECT_EQ(one_line("line one\nline two\r"), "line one\\nline two\\r");
}

} // namespace
} // namespace zandrel_inspect
