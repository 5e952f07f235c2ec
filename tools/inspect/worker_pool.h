// SPDX-License-Identifier: Apache-2.0
// Jobs on several threads for the tool's pictures and reports.
#ifndef ZANDREL_INSPECT_WORKER_POOL_H
#define ZANDREL_INSPECT_WORKER_POOL_H

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zandrel_inspect {

// Threads kept for a run of parallel jobs: the caller's thread and
// threads - 1 workers. Keeping them matters for pictures: each thread keeps
// its own font face, label masks and image surfaces (cairo serialises
// shared ones), and a thread started afresh for every batch would make them
// again each time.
//
// The workers block every signal, so that a signal (Ctrl-C) interrupts the
// caller's thread and no other: the tool's clean-up handler then runs while
// nothing else creates files.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads)
    {
        for (unsigned w = 1; w < threads; ++w)
            workers_.emplace_back([this] { serve(); });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // job(0) .. job(count - 1), each thread taking the next index as it
    // finishes one; returns when all are done. Jobs must not share what
    // they write.
    template <typename Job>
    void run(size_t count, const Job& job)
    {
        if (workers_.empty() || count <= 1) {
            for (size_t i = 0; i < count; ++i)
                job(i);
            return;
        }
        const std::function<void(size_t)> task = [&job](size_t i) { job(i); };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_ = &task;
            count_ = count;
            next_ = 0;
            busy_ = workers_.size();
            ++generation_;
        }
        wake_.notify_all();
        work(task, count);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        task_ = nullptr;
    }

private:
    void work(const std::function<void(size_t)>& task, size_t count)
    {
        for (size_t i; (i = next_.fetch_add(1)) < count;)
            task(i);
    }

    void serve()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        unsigned seen = 0;
        for (;;) {
            const std::function<void(size_t)>* task;
            size_t count;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                task = task_;
                count = count_;
            }
            work(*task, count);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(size_t)>* task_ = nullptr;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    size_t busy_ = 0;
    unsigned generation_ = 0;
    bool stop_ = false;
};

// job(0) .. job(count - 1) on up to `threads` threads; with one thread (or
// one job) everything runs on the caller's thread.
template <typename Job>
void parallel_for(size_t count, unsigned threads, const Job& job)
{
    WorkerPool pool(static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), count)));
    pool.run(count, job);
}

// produce(i) for every i on up to `threads` threads, and consume(i, result)
// on the caller's thread in the order of i, a batch of a few results per
// thread at a time, so memory holds one batch whatever the count. Files are
// written in consume: only the caller's thread creates them. The same
// threads serve every batch.
template <typename Result, typename Produce, typename Consume>
void parallel_batches(size_t count, unsigned threads, const Produce& produce, const Consume& consume)
{
    const size_t batch = 4 * static_cast<size_t>(std::max(1u, threads));
    WorkerPool pool(static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), count)));
    std::vector<Result> results;
    for (size_t first = 0; first < count; first += batch) {
        const size_t n = std::min(batch, count - first);
        results.assign(n, Result());
        pool.run(n, [&](size_t k) { results[k] = produce(first + k); });
        for (size_t k = 0; k < n; ++k)
            consume(first + k, results[k]);
    }
}

// Inputs handed out to `threads` worker threads one at a time and their
// results released on the caller's thread in input order:
//   next(Input&)                 on a worker, under the pipeline's lock:
//                                the next input, false when there is none
//   produce(index, const Input&) on a worker, with a PerThread alive on
//                                that thread for its whole life
//   consume(index, Result&)      on the caller's thread, index 0, 1, 2 ...
// Up to `window` results may be done ahead of the next one to release, so
// one slow input holds up only its own release while the other workers go
// on; memory holds at most `window` results, and the consumed ones each
// worker frees as it takes its next input or leaves. Threads are woken in groups,
// never for every input: the caller once a quarter of the window is ready
// in order (or as soon as the next one is, when the window is nearly full
// or the inputs are exhausted), and releases every result ready in order
// at once; workers that found the window full, all at once, when a
// quarter of it is free again. Waking one thread per input cost a futex
// call and a cross-CPU wake-up on both sides for every unit, and the
// caller's share of them limited the lot.
// A result stays with the worker that made it: the caller consumes it in
// place, outside the lock, and that worker frees it once it is consumed,
// before it makes its next one. Its memory comes from that worker's heap,
// and a free from another thread waits for the heap's lock while its worker
// allocates: freed by the caller, the caller waited on the workers' heaps
// and every worker on the caller; freed by whichever worker came next, the
// workers waited on each other's. Returns the number of inputs.
struct NoThreadState {};

template <typename Input, typename Result, typename PerThread = NoThreadState, typename Next, typename Produce,
          typename Consume>
size_t run_in_input_order(unsigned threads, size_t window, const Next& next, const Produce& produce,
                          const Consume& consume)
{
    struct Slot {
        Result* result = nullptr;
        bool ready = false;
    };
    struct Made {
        size_t index;
        Result result;
    };
    window = std::max<size_t>(1, window);
    threads = std::max(1u, threads);
    // Each worker's results not yet freed; a list, so that what the
    // caller is consuming stays where it is while its worker frees others.
    std::vector<std::list<Made>> made_by(threads);
    const size_t group = std::max<size_t>(1, window / 4);
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable room, arrived;
    size_t taken = 0, released = 0;
    bool exhausted = false, caller_waits = false;
    unsigned workers_waiting = 0;

    // Under the lock: whether the caller has enough to take.
    auto ready_for_caller = [&] {
        if (!slots[released % window].ready)
            return false;
        if (exhausted || taken + group > released + window)
            return true;
        size_t n = 1;
        while (n < group && slots[(released + n) % window].ready)
            ++n;
        return n == group;
    };

    auto worker = [&](std::list<Made>& made) {
        PerThread state;
        (void)state;
        for (;;) {
            Input input;
            size_t index = 0, consumed;
            bool more = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (!exhausted && taken >= released + window) {
                    ++workers_waiting;
                    room.wait(lock, [&] { return exhausted || released + window >= taken + group; });
                    --workers_waiting;
                }
                consumed = released;
                if (!exhausted && next(input)) {
                    index = taken++;
                    more = true;
                } else if (!exhausted) {
                    exhausted = true;
                    // Once per run: every waiting worker leaves, and the
                    // caller learns the count.
                    room.notify_all();
                    arrived.notify_one();
                }
            }
            // Freed here, outside the lock and on this worker's own heap.
            made.remove_if([consumed](const Made& m) { return m.index < consumed; });
            if (!more)
                return;
            made.push_back(Made{index, produce(index, input)});
            bool wake_caller;
            {
                std::lock_guard<std::mutex> lock(mutex);
                Slot& slot = slots[index % window];
                slot.result = &made.back().result;
                slot.ready = true;
                wake_caller = caller_waits && ready_for_caller();
            }
            // Woken after the lock is released, so that it does not block
            // on it at once.
            if (wake_caller)
                arrived.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w)
        workers.emplace_back([&worker, &made_by, w] { worker(made_by[w]); });

    for (;;) {
        size_t first, ready = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (!ready_for_caller() && !(exhausted && released == taken)) {
                caller_waits = true;
                arrived.wait(lock);
                caller_waits = false;
            }
            first = released;
            while (ready < window && slots[(first + ready) % window].ready)
                ++ready;
        }
        if (ready == 0)
            break;
        for (size_t k = 0; k < ready; ++k)
            consume(first + k, *slots[(first + k) % window].result);
        bool wake_workers;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t k = 0; k < ready; ++k)
                slots[(first + k) % window].ready = false;
            released += ready;
            wake_workers = workers_waiting > 0 && released + window >= taken + group;
        }
        if (wake_workers)
            room.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    return taken;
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
