// SPDX-License-Identifier: Apache-2.0
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by this macro, Clang through __has_feature. The latter is tested
// in a nested #if, as a preprocessor that lacks it could not parse the call.
#define ZANDREL_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANDREL_HOST_ASAN 1
#endif
#endif
#ifdef ZANDREL_HOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zandrel_host {

namespace {

// kGuard is four times this, so the record behind the front guard has the same alignment as the
// block.
constexpr size_t kAlignment = 16;

size_t page_size()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Without AddressSanitizer this and unpoison() do nothing, so callers need no conditional code.
void poison(const void* p, size_t n)
{
#ifdef ZANDREL_HOST_ASAN
    __asan_poison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void unpoison(const void* p, size_t n)
{
#ifdef ZANDREL_HOST_ASAN
    __asan_unpoison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Appends the runs of bytes in [from, to) where `now` differs from
// `before`, joining the first to the last run already there when they
// touch; true when it found any. Eight bytes are compared at once, and the
// runs of a word that differs are read from the mask of its differing
// bytes: a float scaled by a gain near 1 keeps its exponent byte, so most
// changed words hold two or three runs.
bool append_changed_runs(const uint8_t* now, const uint8_t* before, size_t from, size_t to, std::vector<Span>& runs)
{
    bool found = false;
    // The last run may come from the preceding word or from an earlier call on the same vector, so
    // a change that crosses a word boundary is still one run.
    auto add = [&runs, &found](size_t at, size_t n) {
        found = true;
        if (!runs.empty() && runs.back().offset + runs.back().size == at)
            runs.back().size += n;
        else
            runs.push_back(Span{at, n});
    };
    size_t at = from;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Byte i of a loaded word is its bits 8i .. 8i + 7.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    // Adding 0x7F to the low seven bits of a byte sets its top bit if any of them is set, and
    // gives at most 0xFE, so nothing carries into the next byte. Or-ing in the difference itself
    // covers a byte that differs in its top bit alone.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    for (; at + 8 <= to; at += 8) {
        // Copied with memcpy because a record against a page need not be 8-byte aligned.
        uint64_t a, b;
        std::memcpy(&a, now + at, 8);
        std::memcpy(&b, before + at, 8);
        const uint64_t differ = a ^ b;
        if (differ == 0)
            continue;
        // The top bit of each byte set where that byte differs.
        uint64_t mask = (differ | ((differ & kLow7) + kLow7)) & kHigh;
        while (mask != 0) {
            // Example: bytes 0, 1 and 3 differ, so the mask is 0x80008080. The lowest set bit is
            // 7, so first is 0; the first equal byte after it is 2 (bit 23), so n is 2. Once that
            // run is cleared, bit 31 gives first 3 and n 1.
            const unsigned first = static_cast<unsigned>(__builtin_ctzll(mask)) / 8;
            // Bytes past the word's end count as equal, so a run stops there.
            const uint64_t equal_after = ~(mask >> (8 * first)) & kHigh;
            const unsigned n = equal_after == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(equal_after)) / 8;
            add(at + first, n);
            // n is 8 only when the whole word differs, and a shift by 64 bits would be undefined,
            // hence the separate case.
            const uint64_t run_bits = n == 8 ? ~0ull : ((1ull << (8 * n)) - 1) << (8 * first);
            mask &= ~run_bits;
        }
    }
#endif
    // The tail of fewer than 8 bytes, or the whole range where the byte order is not
    // little-endian.
    for (; at < to; ++at)
        if (now[at] != before[at])
            add(at, 1);
    return found;
}

// The host model cannot go on without its records: as any allocation that
// fails, so that the tool ends with its one line and leaves nothing behind
// instead of an abort that leaves its temporary files.
[[noreturn]] void out_of_memory()
{
    throw std::bad_alloc();
}

} // namespace

// Passes no contents and a content size of 0, so the pattern fill covers the whole record.
GuardedMemory::GuardedMemory(size_t size, Placement placement, uint8_t pattern)
    : GuardedMemory(nullptr, 0, size, placement, pattern)
{
}

GuardedMemory::GuardedMemory(const uint8_t* contents, size_t content_size, size_t size, Placement placement,
                             uint8_t pattern)
    : size_(size), placement_(placement)
{
    // Each byte is written once: the pattern before and after the contents.
    uint8_t* filled_from = nullptr;
    uint8_t* filled_to = nullptr;
    if (placement == Placement::kBetweenGuards) {
        block_size_ = kGuard + size + kGuard;
        block_ = static_cast<uint8_t*>(::operator new(block_size_, std::align_val_t(kAlignment), std::nothrow));
        if (block_ == nullptr)
            out_of_memory();
        record_ = block_ + kGuard; // kGuard is a multiple of kAlignment
        filled_from = block_;
        filled_to = block_ + block_size_;
    } else {
        const size_t page = page_size();
        // Rounds up to whole pages. With 4096-byte pages a record of 5000 bytes gets a body of
        // 8192 and a mapping of 12288, and starts 3192 bytes into it, so its last byte touches the
        // inaccessible page.
        const size_t body = (size + page - 1) / page * page;
        block_size_ = body + page;
        void* p = mmap(nullptr, block_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            out_of_memory();
        block_ = static_cast<uint8_t*>(p);
        if (mprotect(block_ + body, page, PROT_NONE) != 0)
            out_of_memory();
        record_ = block_ + body - size;
        filled_from = block_;
        filled_to = block_ + body;
    }
    // Contents longer than the record are cut off at its size.
    const size_t n = std::min(content_size, size);
    if (contents != nullptr && n > 0)
        std::memcpy(record_, contents, n);
    std::memset(filled_from, pattern, static_cast<size_t>(record_ - filled_from));
    std::memset(record_ + n, pattern, static_cast<size_t>(filled_to - (record_ + n)));
    // The reference is taken after the contents are in place, so they do not read as changes.
    snapshot();
}

// Poisoning is lifted before the memory goes back, so that no later user of these addresses meets
// it. The aligned operator new needs the matching aligned delete; munmap takes the inaccessible
// page along with the body.
GuardedMemory::~GuardedMemory()
{
    unlock();
    if (placement_ == Placement::kBetweenGuards)
        ::operator delete(block_, std::align_val_t(kAlignment));
    else
        munmap(block_, block_size_);
}

// Against a page only the record is refilled: the slack before it is in no reference, and the page
// after it cannot be written. The record must be writable at this point.
void GuardedMemory::fill(uint8_t pattern)
{
    if (placement_ == Placement::kBetweenGuards)
        std::memset(block_, pattern, block_size_);
    else
        std::memset(record_, pattern, size_);
    snapshot();
}

// Between guards, record byte i is reference byte kGuard + i; against a page the two indexes are
// equal. The comparisons below add this front offset.
void GuardedMemory::snapshot()
{
    if (placement_ == Placement::kBetweenGuards)
        reference_.assign(block_, block_ + block_size_);
    else
        reference_.assign(record_, record_ + size_);
}

std::vector<long> GuardedMemory::changed_outside(const std::vector<Span>& allowed) const
{
    const long front = placement_ == Placement::kBetweenGuards ? static_cast<long>(kGuard) : 0;
    const long end = static_cast<long>(size_) + front; // back guard as long as the front one
    const uint8_t* now = record_ - front;
    // The usual case of no change at all ends here, before the per-byte map is built.
    if (std::memcmp(now, reference_.data(), reference_.size()) == 0)
        return {};
    // One flag for each reference byte. Spans are cut at size_, so none can allow a change in the
    // back guard, and guard bytes stay false.
    std::vector<bool> may_change(reference_.size(), false);
    for (const Span& s : allowed)
        for (size_t i = s.offset; i < s.offset + s.size && i < size_; ++i)
            may_change[static_cast<size_t>(front) + i] = true;
    std::vector<long> changed;
    // Index 0 is offset -64 between guards and offset 0 against a page; subtracting front turns
    // the index back into an offset from the record.
    for (long i = 0; i < end + front; ++i)
        if (!may_change[static_cast<size_t>(i)] && now[i] != reference_[static_cast<size_t>(i)])
            changed.push_back(i - front);
    return changed;
}

// Leaves the reference as it is, so a second call reports the same runs again, unlike
// take_changes().
std::vector<Span> GuardedMemory::changed_runs() const
{
    const size_t front = placement_ == Placement::kBetweenGuards ? kGuard : 0;
    std::vector<Span> runs;
    if (std::memcmp(record_, reference_.data() + front, size_) != 0)
        append_changed_runs(record_, reference_.data() + front, 0, size_, runs);
    return runs;
}

std::vector<long> GuardedMemory::changed_guards() const
{
    std::vector<long> changed;
    if (placement_ != Placement::kBetweenGuards)
        return changed;
    const long guard = static_cast<long>(kGuard);
    const long size = static_cast<long>(size_);
    // Runs from -64 to -1, then jumps to size and on to size + 63, passing over the record.
    for (long i = -guard; i < size + guard; i = i == -1 ? size : i + 1)
        if (record_[i] != reference_[static_cast<size_t>(i + guard)])
            changed.push_back(i);
    return changed;
}

void GuardedMemory::take_changes(const std::vector<Span>& expected, std::vector<Span>& runs, std::vector<long>& guards,
                                 bool exact_inside_expected)
{
    runs.clear();
    guards.clear();
    const size_t front = placement_ == Placement::kBetweenGuards ? kGuard : 0;
    // Points into the reference itself, so the copies below move it forward and the next call
    // reports only later changes.
    uint8_t* before = reference_.data() + front;
    auto compare = [&](size_t from, size_t to, bool likely_changed) {
        if (from >= to || (!likely_changed && std::memcmp(record_ + from, before + from, to - from) == 0))
            return;
        // One run from the first to the last changed byte: changes at 12 and 20 of a span give
        // {12, 9}, although the bytes between them are unchanged.
        if (likely_changed && !exact_inside_expected) {
            size_t first = from, last = to;
            while (first < to && record_[first] == before[first])
                ++first;
            if (first == to)
                return;
            // Needs no lower bound, because the byte at first is known to differ and stops the
            // loop.
            while (record_[last - 1] == before[last - 1])
                --last;
            if (!runs.empty() && runs.back().offset + runs.back().size == first)
                runs.back().size += last - first;
            else
                runs.push_back(Span{first, last - first});
            std::memcpy(before + first, record_ + first, last - first);
            return;
        }
        if (append_changed_runs(record_, before, from, to, runs))
            std::memcpy(before + from, record_ + from, to - from);
    };
    if (exact_inside_expected) {
        // Lens shading rewrites nearly every float of its spans, most of
        // them as two runs around an unchanged exponent byte.
        size_t expected_bytes = 0;
        for (const Span& s : expected)
            expected_bytes += s.size;
        // Room for one run per float; the vector grows by itself if there are more.
        runs.reserve(expected_bytes / 4 + 1);
    }
    size_t at = 0;
    // Walks the record from front to back, alternating gaps and expected spans. For size 100 and
    // spans {10, 20} and {40, 8} it compares 0 to 10, 10 to 30, 30 to 40, 40 to 48, and finally 48
    // to 100. Runs therefore come out in ascending order, which the joining with the last run
    // relies on.
    for (const Span& s : expected) {
        // Clamped to the record and to what has been compared already, so no byte is compared
        // twice or past the end.
        const size_t from = std::min(std::max(s.offset, at), size_);
        const size_t to = std::min(s.offset + s.size, size_);
        compare(at, from, false);
        compare(from, std::max(from, to), true);
        at = std::max(from, to);
    }
    compare(at, size_, false);

    if (placement_ != Placement::kBetweenGuards)
        return;
    uint8_t* front_guard = reference_.data();
    uint8_t* back_guard = before + size_;
    if (std::memcmp(record_ - kGuard, front_guard, kGuard) != 0)
        for (size_t i = 0; i < kGuard; ++i)
            if ((record_ - kGuard)[i] != front_guard[i]) {
                guards.push_back(static_cast<long>(i) - static_cast<long>(kGuard));
                // Brought up to date at once, so a damaged guard byte is charged to one operation
                // and not to those after it.
                front_guard[i] = (record_ - kGuard)[i];
            }
    if (std::memcmp(record_ + size_, back_guard, kGuard) != 0)
        for (size_t i = 0; i < kGuard; ++i)
            if (record_[size_ + i] != back_guard[i]) {
                guards.push_back(static_cast<long>(size_ + i));
                back_guard[i] = record_[size_ + i];
            }
}

// After kNone or kReadOnly the access must be set back before this class fills the record, and
// after kNone also before it compares or copies it.
void GuardedMemory::set_access(Access access)
{
    if (placement_ != Placement::kAgainstPage)
        return;
    const int prot = access == Access::kNone ? PROT_NONE : access == Access::kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    const size_t page = page_size();
    // mprotect needs a page-aligned start, so it is rounded down. The end is already on a page
    // boundary, as the record ends there, so the inaccessible page keeps its protection. An empty
    // record gives end == start and is skipped.
    const uintptr_t start = reinterpret_cast<uintptr_t>(record_) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(record_) + size_;
    if (end > start && mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0)
        out_of_memory();
}

// Against a page there are no guard bytes to poison; the inaccessible page stops accesses past the
// end.
void GuardedMemory::lock()
{
    if (placement_ != Placement::kBetweenGuards)
        return;
    poison(block_, kGuard);
    poison(record_ + size_, kGuard);
}

// Poisons everything first and then opens the spans; in the other order the spans would be closed
// again. Spans must lie within the record, as they are not clamped. Call unlock() before reading
// the record back, since the comparisons here would be reported too.
void GuardedMemory::poison_except(const std::vector<Span>& open)
{
    lock();
    poison(record_, size_);
    for (const Span& s : open)
        unpoison(record_ + s.offset, s.size);
}

void GuardedMemory::unlock()
{
    if (placement_ == Placement::kBetweenGuards)
        unpoison(block_, block_size_);
    else
        unpoison(record_, size_);
}

} // namespace zandrel_host
