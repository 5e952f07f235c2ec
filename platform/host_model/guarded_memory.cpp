// SPDX-License-Identifier: Apache-2.0
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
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

constexpr size_t kAlignment = 16;

size_t page_size()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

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

// The host model cannot go on without its records; a test or tool that
// runs out of address space has nothing sensible left to report.
[[noreturn]] void out_of_memory()
{
    std::abort();
}

} // namespace

GuardedMemory::GuardedMemory(size_t size, Placement placement, uint8_t pattern) : size_(size), placement_(placement)
{
    if (placement == Placement::kBetweenGuards) {
        block_size_ = kGuard + size + kGuard;
        block_ = static_cast<uint8_t*>(::operator new(block_size_, std::align_val_t(kAlignment), std::nothrow));
        if (block_ == nullptr)
            out_of_memory();
        record_ = block_ + kGuard; // kGuard is a multiple of kAlignment
        std::memset(block_, pattern, block_size_);
    } else {
        const size_t page = page_size();
        const size_t body = (size + page - 1) / page * page;
        block_size_ = body + page;
        void* p = mmap(nullptr, block_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            out_of_memory();
        block_ = static_cast<uint8_t*>(p);
        if (mprotect(block_ + body, page, PROT_NONE) != 0)
            out_of_memory();
        record_ = block_ + body - size;
        std::memset(block_, pattern, body);
    }
    snapshot();
}

GuardedMemory::~GuardedMemory()
{
    unlock();
    if (placement_ == Placement::kBetweenGuards)
        ::operator delete(block_, std::align_val_t(kAlignment));
    else
        munmap(block_, block_size_);
}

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
    if (std::memcmp(now, reference_.data(), reference_.size()) == 0)
        return {};
    std::vector<bool> may_change(reference_.size(), false);
    for (const Span& s : allowed)
        for (size_t i = s.offset; i < s.offset + s.size && i < size_; ++i)
            may_change[static_cast<size_t>(front) + i] = true;
    std::vector<long> changed;
    for (long i = 0; i < end + front; ++i)
        if (!may_change[static_cast<size_t>(i)] && now[i] != reference_[static_cast<size_t>(i)])
            changed.push_back(i - front);
    return changed;
}

std::vector<Span> GuardedMemory::changed_runs() const
{
    // Compared a block at a time: most operations change a few bytes of
    // records of tens of kilobytes.
    constexpr size_t kBlock = 64;
    const size_t front = placement_ == Placement::kBetweenGuards ? kGuard : 0;
    const uint8_t* before = reference_.data() + front;
    std::vector<Span> runs;
    for (size_t at = 0; at < size_; at += kBlock) {
        const size_t n = std::min(kBlock, size_ - at);
        if (std::memcmp(record_ + at, before + at, n) == 0)
            continue;
        for (size_t i = at; i < at + n; ++i) {
            if (record_[i] == before[i])
                continue;
            if (!runs.empty() && runs.back().offset + runs.back().size == i)
                ++runs.back().size;
            else
                runs.push_back(Span{i, 1});
        }
    }
    return runs;
}

std::vector<long> GuardedMemory::changed_guards() const
{
    std::vector<long> changed;
    if (placement_ != Placement::kBetweenGuards)
        return changed;
    const long guard = static_cast<long>(kGuard);
    const long size = static_cast<long>(size_);
    for (long i = -guard; i < size + guard; i = i == -1 ? size : i + 1)
        if (record_[i] != reference_[static_cast<size_t>(i + guard)])
            changed.push_back(i);
    return changed;
}

void GuardedMemory::set_access(Access access)
{
    if (placement_ != Placement::kAgainstPage)
        return;
    const int prot = access == Access::kNone ? PROT_NONE : access == Access::kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    const size_t page = page_size();
    const uintptr_t start = reinterpret_cast<uintptr_t>(record_) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(record_) + size_;
    if (end > start && mprotect(reinterpret_cast<void*>(start), end - start, prot) != 0)
        out_of_memory();
}

void GuardedMemory::lock()
{
    if (placement_ != Placement::kBetweenGuards)
        return;
    poison(block_, kGuard);
    poison(record_ + size_, kGuard);
}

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
