// SPDX-License-Identifier: Apache-2.0
// Syncs streamed files to the disk on a thread of its own while the run
// goes on writing them, so that the commit's sync finds little left to do:
// ext4 records a file's newly written blocks when the file is synced, some
// 0.8 ms a megabyte however long ago the data reached the disk, and a lot's
// 225 MB of rows synced only at the end held the run 190 ms after its last
// unit (measured).
#ifndef ZANDREL_INSPECT_FILES_BACKGROUND_SYNC_H
#define ZANDREL_INSPECT_FILES_BACKGROUND_SYNC_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zandrel_inspect {

class BackgroundSync {
public:
    BackgroundSync() = default;
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;
    ~BackgroundSync();

    // Syncs `fd` on the thread (started at the first request) and closes
    // it, then tells `done` there: 0, or the sync's errno. The descriptor
    // is the caller's duplicate: the file it was taken from may be closed
    // meanwhile.
    void sync(int fd, std::function<void(int error)> done);

    // Returns once every sync asked for is done, and their failures told.
    void wait();

private:
    struct Request {
        int fd;
        std::function<void(int)> done;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable work_, idle_;
    std::deque<Request> queue_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};

} // namespace zandrel_inspect

#endif
