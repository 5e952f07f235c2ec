// SPDX-License-Identifier: Apache-2.0
#include "files/cleanup_registry.h"

#include <fcntl.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "text/message_text.h"

namespace zandrel_inspect {

// Free: unused, on the free list (or a folder's, never used again). Busy:
// being filled by the thread that took it. Armed: to be removed.
enum EntryState : int { kFree, kBusy, kArmed };

struct CleanupEntry {
    std::atomic<int> state{kFree};
    bool folder = false;
    int dir = AT_FDCWD;
    char* path = nullptr; // owned; replaced only while no handler can be reading it
    size_t capacity = 0;
    CleanupEntry* next = nullptr; // set before the entry is published, never changed after
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<CleanupEntry*>::is_always_lock_free, "the signal handler needs a lock-free list");

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGABRT};

// Entries are pushed at the head and never unlinked, so the list runs from
// the newest entry to the oldest and a reader never meets a freed node.
// Folder entries are never used again, so armed folders stay newest first.
std::atomic<CleanupEntry*> g_head{nullptr};

// Released file entries, for the next registration; the handler never
// touches this list.
std::mutex g_free_mutex;
std::vector<CleanupEntry*> g_free;

// Running: a signal cleans up and ends the process at once. Holding: a
// commit is renaming; the signal is kept in g_held_signal. Dying: a handler
// is already at work. An entry is refilled only after its taker has seen
// the phase Running while the entry was Busy: a handler that starts walking
// later skips it, and one that walks already has set Dying first.
enum Phase : int { kRunning, kHolding, kDying };
std::atomic<int> g_phase{kRunning};
std::atomic<int> g_held_signal{0};

// Files and folders being created and registered, on any thread: a handler
// waits for their entries before it removes what is registered, or the
// file another thread made an instant before would stay. This thread's
// share, so that its own registrations go through while a handler waits.
std::atomic<int> g_creating{0};
thread_local int t_creating = 0;

// Async-signal-safe; bounded, so that a creation that never ends cannot
// keep the process alive.
void wait_for_creations()
{
    for (int i = 0; i < 100000 && g_creating.load() != 0; ++i) {
        struct timespec pause_for{0, 10000};
        nanosleep(&pause_for, nullptr);
    }
}

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

void remove_registered()
{
    wait_for_creations();
    for (bool folders : {false, true})
        for (CleanupEntry* e = g_head.load(); e != nullptr; e = e->next)
            if (e->folder == folders && e->state.load() == kArmed) {
                if (folders)
                    remove_folder_and_files(e->dir, e->path);
                else
                    unlinkat(e->dir, e->path, 0);
            }
}

[[noreturn]] void die_of(int signal_number)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number); // not reached: the default action of every cleanup signal ends the process
}

// True for the one caller that is to clean up; the others must not return.
bool start_dying()
{
    int expected = kRunning;
    if (g_phase.compare_exchange_strong(expected, kDying))
        return true;
    // A hold ends with a signal of its own; an exception during the hold
    // must still clean up.
    expected = kHolding;
    return g_phase.compare_exchange_strong(expected, kDying);
}

void clean_up_and_die(int signal_number)
{
    int expected = kRunning;
    if (g_phase.compare_exchange_strong(expected, kDying)) {
        remove_registered();
        die_of(signal_number);
    }
}

void on_cleanup_signal(int signal_number)
{
    const int saved_errno = errno;
    // Stored first, so that a hold ending at this moment sees it.
    g_held_signal.store(signal_number);
    clean_up_and_die(signal_number);
    // Holding: end_signal_hold() delivers it. Dying: another thread is
    // already removing the files and will end the process.
    errno = saved_errno;
}

void put_error_line(const std::string& text)
{
    const std::string line = "zandrel-inspect: " + one_line(text) + "\n";
    ssize_t unused = write(STDERR_FILENO, line.data(), line.size());
    (void)unused;
}

// An exception nobody caught, on any thread: one line, the same cleanup as
// a signal, status 1 instead of an abort with files left behind.
[[noreturn]] void on_uncaught_exception()
{
    if (!start_dying())
        for (;;)
            pause();
    // The reason is worked out without allocating where memory has run out.
    const std::exception_ptr current = std::current_exception();
    bool out_of_memory = false;
    std::string reason;
    try {
        if (current)
            std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (const std::exception& e) {
        try {
            reason = e.what();
        } catch (...) {
            out_of_memory = true;
        }
    } catch (...) {
    }
    remove_registered();
    if (out_of_memory) {
        static const char kLine[] = "zandrel-inspect: out of memory\n";
        ssize_t unused = write(STDERR_FILENO, kLine, sizeof kLine - 1);
        (void)unused;
    } else {
        try {
            put_error_line("internal error: " + (reason.empty() ? std::string("an unknown exception") : reason));
        } catch (...) {
        }
    }
    _exit(1);
}

CleanupEntry* register_path(int dir, const std::string& path, bool folder)
{
    CleanupEntry* entry = nullptr;
    bool reused = false;
    if (!folder) {
        std::lock_guard<std::mutex> lock(g_free_mutex);
        if (!g_free.empty()) {
            entry = g_free.back();
            g_free.pop_back();
            reused = true;
        }
    }
    if (entry == nullptr && (entry = new (std::nothrow) CleanupEntry) == nullptr)
        return nullptr;
    entry->state.store(kBusy);
    // A handler may be reading the old path: leave it as it is, unless this
    // registration belongs to a creation the handler waits for.
    if (g_phase.load() == kDying && t_creating == 0)
        return nullptr;
    if (entry->capacity < path.size() + 1) {
        char* bigger = new (std::nothrow) char[path.size() + 1];
        if (bigger == nullptr) {
            entry->state.store(kFree);
            if (reused) {
                std::lock_guard<std::mutex> lock(g_free_mutex);
                g_free.push_back(entry);
            }
            return nullptr;
        }
        delete[] entry->path;
        entry->path = bigger;
        entry->capacity = path.size() + 1;
    }
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->dir = dir;
    entry->folder = folder;
    entry->state.store(kArmed);
    if (!reused) {
        entry->next = g_head.load(std::memory_order_relaxed);
        while (!g_head.compare_exchange_weak(entry->next, entry)) {
        }
    }
    return entry;
}

} // namespace

void install_cleanup_handlers()
{
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_cleanup_signal;
    // A signal held during a commit returns from the handler: the calls it
    // interrupted on other threads carry on.
    action.sa_flags = SA_RESTART;
    // No cleanup signal interrupts the handler of another on the same thread.
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : kCleanupSignals) {
        struct sigaction previous;
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(on_uncaught_exception);
}

RegisteredCreation::RegisteredCreation()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
    g_creating.fetch_add(1);
    ++t_creating;
    ending_ = g_phase.load() == kDying;
}

RegisteredCreation::~RegisteredCreation()
{
    --t_creating;
    g_creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

CleanupEntry* register_temporary_file(int dir, const std::string& path)
{
    return register_path(dir, path, false);
}

CleanupEntry* register_temporary_file(const std::string& path)
{
    return register_path(AT_FDCWD, path, false);
}

CleanupEntry* register_new_folder(int dir, const std::string& path)
{
    return register_path(dir, path, true);
}

void release_cleanup(CleanupEntry* entry)
{
    // The entry itself stays in the list for the life of the process: a
    // handler on another thread may be walking past it.
    if (entry == nullptr)
        return;
    entry->state.store(kFree);
    if (entry->folder)
        return;
    std::lock_guard<std::mutex> lock(g_free_mutex);
    try {
        g_free.push_back(entry);
    } catch (const std::bad_alloc&) {
        // Not used again; it costs its few bytes and nothing else.
    }
}

// Async-signal-safe: system calls only, on a buffer of the stack.
void remove_folder_and_files(int dir, const char* path)
{
    const int fd = openat(dir, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        // Removing while reading may skip a name: read again until a pass
        // finds nothing left to remove.
        for (bool removed = true; removed;) {
            removed = false;
            lseek(fd, 0, SEEK_SET);
            for (;;) {
                const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                for (long at = 0; at < n;) {
                    const LinuxDirent64* d = reinterpret_cast<const LinuxDirent64*>(buffer + at);
                    at += d->d_reclen;
                    if (d->d_type == DT_DIR)
                        continue; // a folder of the run has an entry of its own, newer than this one
                    if (unlinkat(fd, d->d_name, 0) == 0)
                        removed = true;
                }
            }
        }
        close(fd);
    }
    unlinkat(dir, path, AT_REMOVEDIR); // only when empty: a folder someone else put there stays
}

bool begin_signal_hold()
{
    int expected = kRunning;
    return g_phase.compare_exchange_strong(expected, kHolding);
}

void end_signal_hold()
{
    int expected = kHolding;
    g_phase.compare_exchange_strong(expected, kRunning);
    const int held = g_held_signal.exchange(0);
    if (held == 0)
        return;
    clean_up_and_die(held);
    // A handler on another thread won the race and is ending the process.
    for (;;)
        pause();
}

} // namespace zandrel_inspect
