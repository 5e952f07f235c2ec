#include "files/cleanup_registry.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace zandrel_inspect {

struct CleanupEntry {
    std::atomic<bool> armed{false};
    bool folder = false;
    char* path = nullptr;         // owned, never freed: the handler may be reading it
    CleanupEntry* next = nullptr; // set before the entry is published, never changed after
};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<CleanupEntry*>::is_always_lock_free, "the signal handler needs a lock-free list");

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Entries are pushed at the head and never unlinked, so the list runs from
// the newest entry to the oldest and a reader never meets a freed node.
std::atomic<CleanupEntry*> g_head{nullptr};

// Running: a signal cleans up and ends the process at once. Holding: a
// commit is renaming; the signal is kept in g_held_signal. Dying: a handler
// is already at work.
enum Phase : int { kRunning, kHolding, kDying };
std::atomic<int> g_phase{kRunning};
std::atomic<int> g_held_signal{0};

void remove_registered()
{
    for (bool folders : {false, true})
        for (CleanupEntry* e = g_head.load(std::memory_order_acquire); e != nullptr; e = e->next)
            if (e->folder == folders && e->armed.load(std::memory_order_acquire)) {
                if (folders)
                    rmdir(e->path); // only when empty: never a file that is not ours
                else
                    unlink(e->path);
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

void clean_up_and_die(int signal_number)
{
    int expected = kRunning;
    if (g_phase.compare_exchange_strong(expected, kDying)) {
        remove_registered();
        die_of(signal_number);
    }
}

// Out of memory: one line, what the run staged removed, exit status 1.
// Nothing here allocates.
void on_out_of_memory()
{
    static const char kLine[] = "zandrel-inspect: out of memory\n";
    int expected = kRunning;
    if (!g_phase.compare_exchange_strong(expected, kDying) && expected != kHolding)
        _exit(1);
    g_phase.store(kDying);
    remove_registered();
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
        // Nothing more to tell anyone.
    }
    _exit(1);
}

// An exception nobody caught (a thread that cannot be started, memory
// exhausted inside a library): one line with its reason, what the run
// staged removed, exit status 1, instead of an abort that leaves them.
void on_terminate()
{
    const char* reason = "unexpected failure";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            on_out_of_memory();
        } catch (const std::exception& x) {
            reason = x.what();
        } catch (...) {
        }
    }
    g_phase.store(kDying);
    remove_registered();
    static const char kStart[] = "zandrel-inspect: stopped: ";
    const bool ok = write(STDERR_FILENO, kStart, sizeof kStart - 1) >= 0 &&
                    write(STDERR_FILENO, reason, std::strlen(reason)) >= 0 && write(STDERR_FILENO, "\n", 1) >= 0;
    (void)ok; // nothing more to tell anyone when standard error is gone
    _exit(1);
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

CleanupEntry* register_path(const std::string& path, bool folder)
{
    CleanupEntry* entry = new (std::nothrow) CleanupEntry;
    char* copy = new (std::nothrow) char[path.size() + 1];
    if (entry == nullptr || copy == nullptr) {
        delete entry;
        delete[] copy;
        return nullptr;
    }
    std::memcpy(copy, path.c_str(), path.size() + 1);
    entry->path = copy;
    entry->folder = folder;
    entry->armed.store(true, std::memory_order_release);
    entry->next = g_head.load(std::memory_order_relaxed);
    while (!g_head.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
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
    std::set_new_handler(on_out_of_memory);
    std::set_terminate(on_terminate);
}

CleanupEntry* register_temporary_file(const std::string& path)
{
    return register_path(path, false);
}

CleanupEntry* register_new_folder(const std::string& path)
{
    return register_path(path, true);
}

void release_cleanup(CleanupEntry* entry)
{
    // The entry itself stays in the list (disarmed) for the life of the
    // process: a handler on another thread may be walking past it.
    if (entry != nullptr)
        entry->armed.store(false, std::memory_order_release);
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
