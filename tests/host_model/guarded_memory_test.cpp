// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "guarded_memory.h"

namespace {

using zandrel_host::Access;
using zandrel_host::GuardedMemory;
using zandrel_host::Placement;
using zandrel_host::Span;

// Checks GuardedMemory by writing chosen bytes and comparing what its queries report with tables
// of expected offsets and runs. Offsets count from the record's start, so front guard bytes are
// negative and back guard bytes begin at the record's size. Changes are measured against a
// reference copy, which snapshot() and take_changes() both renew, so the order of writes and calls
// decides what is reported. The last test covers placement against an inaccessible page and
// switching access.
struct StrayCase {
    const char* name;
    long offset;           // written, from the record's start
    bool reported;         // outside the allowed span [8, 16)
};

// A record of 40 bytes whose bytes 8 .. 15 may change.
const StrayCase kStrayCases[] = {
    {"last byte of the front guard", -1, true},
    {"first byte of the front guard", -64, true},
    {"first byte of the record", 0, true},
    {"last byte before the allowed span", 7, true},
    {"first allowed byte", 8, false},
    {"last allowed byte", 15, false},
    {"first byte after the allowed span", 16, true},
    {"first byte of the back guard", 40, true},
    {"last byte of the back guard", 103, true},
};

TEST(GuardedMemory, WriteOutsideAllowedSpansIsReportedGuardsIncluded)
{
    for (const StrayCase& c : kStrayCases) {
        SCOPED_TRACE(c.name);
        GuardedMemory memory(40, Placement::kBetweenGuards);
        // Has to differ from kHostPattern, or the write would leave nothing to detect.
        memory.data()[c.offset] = 0x5A;
        // Span is offset then size, so {8, 8} allows bytes 8 .. 15 and byte 16 is already a stray
        // write.
        const std::vector<long> changed = memory.changed_outside({Span{8, 8}});
        EXPECT_EQ(changed, c.reported ? std::vector<long>{c.offset} : std::vector<long>{});
        // The same change as a run of the record or as a guard byte.
        const bool in_guard = c.offset < 0 || c.offset >= 40;
        EXPECT_EQ(memory.changed_guards(), in_guard ? std::vector<long>{c.offset} : std::vector<long>{});
        const std::vector<Span> runs = memory.changed_runs();
        // changed_runs() knows no allowed span: a write at offset 8 gives one run here although
        // changed_outside() returned nothing. The assertion also guards the runs[0] accesses
        // below.
        ASSERT_EQ(runs.size(), in_guard ? 0u : 1u);
        if (!in_guard) {
            EXPECT_EQ(runs[0].offset, static_cast<size_t>(c.offset));
            EXPECT_EQ(runs[0].size, 1u);
        }
    }
}

struct ChangeCase {
    const char* name;
    std::vector<long> offsets;       // bytes written, from the record's start
    std::vector<Span> runs;          // what take_changes finds in the record
    // Inside the expected span, changes merge into one run from the first to the last changed
    // byte: writes at 8, 10 and 11 give {8, 4}, which takes in the unchanged byte 9.
    std::vector<Span> coarse_runs;   // the same, exact only outside the expected span
    std::vector<long> guards;        // and in the guards
};

// A record of 43 bytes: five whole words and a tail of three, of which
// bytes 8 .. 23 are where changes are expected.
const ChangeCase kChangeCases[] = {
    {"one byte inside an expected word", {9}, {{9, 1}}, {{9, 1}}, {}},
    {"a run across a word and the expected span's start", {6, 7, 8, 9, 10}, {{6, 5}}, {{6, 5}}, {}},
    {"a whole word", {16, 17, 18, 19, 20, 21, 22, 23}, {{16, 8}}, {{16, 8}}, {}},
    {"two runs in one word", {8, 10, 11}, {{8, 1}, {10, 2}}, {{8, 4}}, {}},
    {"both ends of the expected span", {8, 23}, {{8, 1}, {23, 1}}, {{8, 16}}, {}},
    {"the first and last byte of a word", {24, 31}, {{24, 1}, {31, 1}}, {{24, 1}, {31, 1}}, {}},
    {"a run into the tail", {39, 40, 41}, {{39, 3}}, {{39, 3}}, {}},
    {"the last byte", {42}, {{42, 1}}, {{42, 1}}, {}},
    {"only outside the expected span", {30}, {{30, 1}}, {{30, 1}}, {}},
    {"a guard byte on each side and the bytes next to them", {-1, 0, 42, 43}, {{0, 1}, {42, 1}}, {{0, 1}, {42, 1}},
     {-1, 43}},
};

void expect_runs(const std::vector<Span>& got, const std::vector<Span>& expected)
{
    // A fatal failure returns from this helper only, before the loop can index past the shorter
    // vector; the calling test carries on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].offset, expected[i].offset) << i;
        EXPECT_EQ(got[i].size, expected[i].size) << i;
    }
}

TEST(GuardedMemory, TakeChangesFindsEveryChangedByteAndRenewsTheReference)
{
    for (const ChangeCase& c : kChangeCases)
        for (bool exact : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (exact ? "" : ", coarse inside the expected span"));
            // Built anew for each mode, because take_changes moves the reference and a second mode
            // would find no changes.
            GuardedMemory memory(43, Placement::kBetweenGuards);
            for (long at : c.offsets)
                memory.data()[at] = 0x5A;
            std::vector<Span> runs;
            std::vector<long> guards;
            memory.take_changes({Span{8, 16}}, runs, guards, exact);
            expect_runs(runs, exact ? c.runs : c.coarse_runs);
            EXPECT_EQ(guards, c.guards);
            // The bytes as they are now are the next call's reference.
            EXPECT_TRUE(memory.changed_outside({}).empty());
            // The vectors still hold the first call's results, so finding them empty afterwards
            // also shows that take_changes replaces old contents instead of appending.
            memory.take_changes({Span{8, 16}}, runs, guards, exact);
            EXPECT_TRUE(runs.empty());
            EXPECT_TRUE(guards.empty());
        }
}

TEST(GuardedMemory, EveryByteHoldsTheHostPatternAndSnapshotTakesTheHostsFill)
{
    GuardedMemory memory(24, Placement::kBetweenGuards);
    // The cast comes before the minus sign so that an unsigned kGuard can't wrap to a huge start
    // value.
    for (long i = -static_cast<long>(GuardedMemory::kGuard); i < 24 + static_cast<long>(GuardedMemory::kGuard); ++i)
        ASSERT_EQ(memory.data()[i], zandrel_host::kHostPattern) << i;
    memory.data()[3] = 1; // what the host fills
    // Without this call offset 3 would be reported below, since an empty list of spans exempts no
    // byte.
    memory.snapshot();
    EXPECT_TRUE(memory.changed_outside({}).empty());
}

TEST(GuardedMemory, PagePlacementEndsWhereTheInaccessiblePageBegins)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (size_t size : {size_t{4}, size_t{4288}, size_t{62936}}) {
        SCOPED_TRACE(size);
        GuardedMemory memory(size, Placement::kAgainstPage);
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory.data());
        // With 4096-byte pages, a size of 4288 starts 3904 bytes into a page: 3904 + 4288 = 8192,
        // exactly two pages.
        EXPECT_EQ((start + size) % page, 0u);
        // Holds because every size listed is a multiple of 4; a size such as 43 ending on a page
        // boundary would start unaligned.
        EXPECT_EQ(start % 4, 0u);
        // Read-only still reads; writable again takes a store.
        memory.set_access(Access::kReadOnly);
        EXPECT_EQ(memory.data()[size - 1], zandrel_host::kHostPattern);
        memory.set_access(Access::kReadWrite);
        memory.data()[size - 1] = 0;
        EXPECT_EQ(memory.changed_outside({}), std::vector<long>{static_cast<long>(size - 1)});
    }
}

} // namespace
