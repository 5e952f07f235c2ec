// Runs job(0) .. job(count - 1) on up to `threads` threads, each taking the
// next index as it finishes one; with one thread (or one job) everything
// runs on the caller's thread. Jobs must not share what they write.
#ifndef ZANDREL_TOOLS_PARALLEL_FOR_H
#define ZANDREL_TOOLS_PARALLEL_FOR_H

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
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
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
