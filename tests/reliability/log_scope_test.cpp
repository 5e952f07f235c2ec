// SPDX-License-Identifier: Apache-2.0
// The log capture's per-thread scope: while a ThreadLogScope lives, the lines
// its thread logs are its own, and other threads' lines never reach it; a
// thread without one still logs to the global list.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...);

namespace {

constexpr int kThreads = 4;
constexpr int kLines = 200;

TEST(ThreadLogScope, EachThreadReadsOnlyItsOwnLines)
{
    clear_captured_log();
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            ThreadLogScope scope;
            for (int i = 0; i < kLines; ++i)
                __android_log_print(6, "ovrada-sensor", "thread %d line %d\n", t, i);
            seen[t] = captured_texts();
            clear_captured_log();
            EXPECT_TRUE(captured_log().empty());
        });
    // Meanwhile, a line of this thread, which has no scope.
    __android_log_print(6, "ovrada-sensor", "global line\n");
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kLines));
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(seen[t][i], "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
    }
    // The scopes' clears left the global list alone.
    EXPECT_EQ(captured_texts(), std::vector<std::string>{"global line\n"});
    clear_captured_log();
}

TEST(ThreadLogScope, EndedScopeFallsBackToTheGlobalList)
{
    clear_captured_log();
    {
        ThreadLogScope scope;
        __android_log_print(6, "tag", "scoped\n");
    }
    __android_log_print(6, "tag", "after\n");
    EXPECT_EQ(captured_texts(), std::vector<std::string>{"after\n"});
    clear_captured_log();
}

} // namespace
