// Runs job(0) .. job(count - 1) on up to `threads` threads, each taking the
// next index as it finishes one; with one thread (or one job) everything
// runs on the caller's thread. Jobs must not share what they write.
//
// The threads started here block every signal, so that a signal (Ctrl-C)
// interrupts the caller's thread and no other: the tool's clean-up handler
// then runs while nothing else creates files.
#ifndef ZANDREL_TOOLS_PARALLEL_FOR_H
#define ZANDREL_TOOLS_PARALLEL_FOR_H

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zandrel_inspect {

template <typename Job>
void parallel_for(size_t count, unsigned threads, const Job& job)
{
    const size_t workers = std::min<size_t>(std::max(1u, threads), count);
    if (workers <= 1) {
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            job(i);
    };
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w)
        pool.emplace_back([&work] {
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            work();
        });
    work();
    for (std::thread& t : pool)
        t.join();
}

// produce(i) for every i on up to `threads` threads, and consume(i, result)
// on the caller's thread in the order of i, a batch of a few results per
// thread at a time, so memory holds one batch whatever the count. Files are
// written in consume: only the caller's thread creates them.
template <typename Result, typename Produce, typename Consume>
void parallel_batches(size_t count, unsigned threads, const Produce& produce, const Consume& consume)
{
    const size_t batch = 4 * static_cast<size_t>(std::max(1u, threads));
    std::vector<Result> results;
    for (size_t first = 0; first < count; first += batch) {
        const size_t n = std::min(batch, count - first);
        results.assign(n, Result());
        parallel_for(n, threads, [&](size_t k) { results[k] = produce(first + k); });
        for (size_t k = 0; k < n; ++k)
            consume(first + k, results[k]);
    }
}

// The first failure of jobs running at once: which file, and why.
class FirstFailure {
public:
    void set(const std::string& path, const std::string& reason)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_)
            return;
        failed_ = true;
        path_ = path;
        reason_ = reason;
    }
    bool failed() const { return failed_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::mutex mutex_;
    std::atomic<bool> failed_{false};
    std::string path_;
    std::string reason_;
};

} // namespace zandrel_inspect

#endif
