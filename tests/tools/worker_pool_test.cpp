// SPDX-License-Identifier: Apache-2.0
// The lot's pipeline: inputs handed to workers one at a time, results
// released in input order on the caller's thread, a bounded window of
// results done ahead of the next one to release.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "worker_pool.h"

namespace {

// The pipeline's next(): 0, 1, 2 ... count - 1, `given` counting them out.
auto numbers_below(size_t count, size_t& given)
{
    return [count, &given](size_t& input) {
        if (given == count)
            return false;
        input = given++;
        return true;
    };
}

TEST(WorkerPool, SlowInputHoldsOnlyItsOwnReleaseAndTheOthersGoOnToTheWindow)
{
    constexpr size_t kInputs = 200;
    constexpr size_t kWindow = 8;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable progress;
    size_t given = 0;
    size_t done_while_held = 0; // inputs after the first, produced while it was held
    size_t furthest_while_held = 0;
    bool first_done = false;
    std::vector<size_t> consumed;

    const size_t total = zandrel_inspect::run_in_input_order<size_t, size_t>(
        4, kWindow,
        numbers_below(kInputs, given),
        [&](size_t index, const size_t& input) {
            std::unique_lock<std::mutex> lock(mutex);
            if (index == 0) {
                // The slow one: held until the others have filled the window
                // behind it (the bound only ends a hang).
                progress.wait_for(lock, std::chrono::seconds(60), [&] { return done_while_held == kWindow - 1; });
                first_done = true;
            } else if (!first_done) {
                ++done_while_held;
                furthest_while_held = std::max(furthest_while_held, index);
                progress.notify_all();
            }
            return input * input;
        },
        [&](size_t index, size_t& square) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(square, index * index);
            consumed.push_back(index);
        });

    EXPECT_EQ(total, kInputs);
    EXPECT_EQ(done_while_held, kWindow - 1);
    EXPECT_LT(furthest_while_held, kWindow);
    ASSERT_EQ(consumed.size(), kInputs);
    for (size_t i = 0; i < consumed.size(); ++i)
        EXPECT_EQ(consumed[i], i);
}

TEST(WorkerPool, NoInputsReleasesNothing)
{
    size_t consumed = 0;
    const size_t total = zandrel_inspect::run_in_input_order<int, int>(
        3, 4, [](int&) { return false; }, [](size_t, const int& v) { return v; },
        [&](size_t, int&) { ++consumed; });
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(consumed, 0u);
}

// A result that counts its frees on a thread other than the one that made
// it: such a free waits for the lock of the maker's heap.
class MadeOnThread {
public:
    MadeOnThread() = default;
    explicit MadeOnThread(std::atomic<size_t>& freed_elsewhere)
        : maker_(std::this_thread::get_id()), freed_elsewhere_(&freed_elsewhere)
    {
    }
    MadeOnThread(MadeOnThread&& other) noexcept { take(other); }
    MadeOnThread& operator=(MadeOnThread&& other) noexcept
    {
        free();
        take(other);
        return *this;
    }
    ~MadeOnThread() { free(); }
    bool made() const { return freed_elsewhere_ != nullptr; }

private:
    void take(MadeOnThread& other)
    {
        maker_ = other.maker_;
        freed_elsewhere_ = other.freed_elsewhere_;
        other.freed_elsewhere_ = nullptr;
    }
    void free()
    {
        if (freed_elsewhere_ != nullptr && maker_ != std::this_thread::get_id())
            ++*freed_elsewhere_;
        freed_elsewhere_ = nullptr;
    }
    std::thread::id maker_;
    std::atomic<size_t>* freed_elsewhere_ = nullptr;
};

TEST(WorkerPool, ResultsAreFreedByTheWorkerThatMadeThem)
{
    constexpr size_t kInputs = 2000;
    constexpr size_t kWindow = 16;
    std::atomic<size_t> freed_elsewhere{0};
    size_t given = 0, consumed = 0;
    const size_t total = zandrel_inspect::run_in_input_order<size_t, MadeOnThread>(
        4, kWindow,
        numbers_below(kInputs, given),
        [&](size_t, const size_t&) { return MadeOnThread(freed_elsewhere); },
        [&](size_t, MadeOnThread& result) { consumed += result.made() ? 1 : 0; });
    EXPECT_EQ(total, kInputs);
    EXPECT_EQ(consumed, kInputs);
    // Only those not yet consumed when the workers leave are freed by the
    // caller: the last window at most.
    EXPECT_LE(freed_elsewhere.load(), kWindow);
}

} // namespace
