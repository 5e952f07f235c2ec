// SPDX-License-Identifier: Apache-2.0
#include "files/background_sync.h"

#include <unistd.h>

#include <cerrno>

namespace zandrel_inspect {

BackgroundSync::~BackgroundSync()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundSync::sync(int fd, std::function<void(int error)> done)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Request{fd, std::move(done)});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    work_.notify_one();
}

void BackgroundSync::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void BackgroundSync::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // What is asked for is synced even when the set is going away: a
        // descriptor is never left open.
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Request request = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        const int error = fsync(request.fd) == 0 ? 0 : errno;
        close(request.fd);
        // Told outside the lock: it may take the file's own.
        request.done(error);
        lock.lock();
        busy_ = false;
        if (queue_.empty())
            idle_.notify_all();
    }
}

} // namespace zandrel_inspect
