// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz targets: a reader over the input bytes, the
// bookkeeping of which fields of a host record the operations so far may
// have changed (over the host model's guarded memory), and the check that
// ends a run with abort().
//
// The targets build two ways: with libFuzzer (clang, AddressSanitizer,
// UndefinedBehaviorSanitizer) and as plain replay programs (any compiler,
// the 32-bit ARM build included) that feed the committed corpus through the
// same LLVMFuzzerTestOneInput. Under AddressSanitizer the host's bytes are
// also poisoned while the plug-in runs, so a read of them is caught at the
// instruction; every build compares them afterwards, so a write is caught
// everywhere.
#ifndef ZANDREL_FUZZ_SUPPORT_H
#define ZANDREL_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "guarded_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZANDREL_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANDREL_FUZZ_ASAN 1
#endif
#endif

#ifdef ZANDREL_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zfuzz {

// A broken expectation: say which, then abort, so that libFuzzer keeps the
// input as a crash and the replay program dies with SIGABRT.
[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    fflush(stderr);
    abort();
}

#define ZFUZZ_CHECK(cond)                             \
    do {                                              \
        if (!(cond))                                  \
            ::zfuzz::fail(#cond, __FILE__, __LINE__); \
    } while (0)

inline void poison(const void* p, size_t n)
{
#ifdef ZANDREL_FUZZ_ASAN
    __asan_poison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void unpoison(const void* p, size_t n)
{
#ifdef ZANDREL_FUZZ_ASAN
    __asan_unpoison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// Copies and comparisons of the harness's own bookkeeping, tens of
// kilobytes per input. Under AddressSanitizer the libc routines are
// intercepted and check the shadow of every byte first, which costs more
// than the copy; these loops are neither instrumented nor turned back into
// library calls. The harness only ever passes ranges it owns.
#if defined(ZANDREL_FUZZ_ASAN) && defined(__clang__)
#define ZFUZZ_RAW __attribute__((no_sanitize("address", "undefined", "coverage"), no_builtin))
#else
#define ZFUZZ_RAW
#endif

ZFUZZ_RAW inline void raw_copy(void* dst, const void* src, size_t n)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
}

ZFUZZ_RAW inline bool raw_equal(const void* a, const void* b, size_t n)
{
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    uint8_t differ = 0;
    for (size_t i = 0; i < n; ++i)
        differ |= static_cast<uint8_t>(x[i] ^ y[i]);
    return differ == 0;
}

ZFUZZ_RAW inline void raw_fill32(void* dst, uint32_t bits, size_t count)
{
    uint32_t* d = static_cast<uint32_t*>(dst);
    for (size_t i = 0; i < count; ++i)
        d[i] = bits;
}

// The same value for n floats: identical bits, or both NaN. Which NaN an
// operation on NaN operands gives depends on the order of its operands,
// which the reference need not share with the plug-in.
ZFUZZ_RAW inline bool raw_same_values(const void* a, const void* b, size_t n)
{
    const uint32_t* x = static_cast<const uint32_t*>(a);
    const uint32_t* y = static_cast<const uint32_t*>(b);
    bool same = true;
    for (size_t i = 0; i < n; ++i) {
        const bool x_nan = (x[i] & 0x7FFFFFFFu) > 0x7F800000u;
        const bool y_nan = (y[i] & 0x7FFFFFFFu) > 0x7F800000u;
        same = same && (x[i] == y[i] || (x_nan && y_nan));
    }
    return same;
}

// Every one of n floats holds exactly the bits of `value`.
inline bool all_bits(const float* values, size_t n, float value)
{
    for (size_t i = 0; i < n; ++i)
        if (memcmp(&values[i], &value, sizeof value) != 0)
            return false;
    return true;
}

// Reads the input front to back; past its end every value is 0, so any
// input, however short, decides a complete run.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    int32_t i32()
    {
        const uint32_t v = u32();
        int32_t out;
        memcpy(&out, &v, sizeof out);
        return out;
    }
    // Copies up to n bytes; returns how many the input still had.
    size_t take(void* dst, size_t n)
    {
        const size_t left = pos_ < size_ ? size_ - pos_ : 0;
        const size_t k = n < left ? n : left;
        if (k > 0)
            memcpy(dst, data_ + pos_, k);
        pos_ += k;
        return k;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A byte range of a record: [offset, offset + size), as the host model's
// field table gives them.
using Span = zandrel_host::Span;

// A host record of exactly `size` bytes in the host model's guarded
// memory, kGuard guard bytes on each side. The owned spans are the
// plug-in's fields (the host model's field table); every other byte, guards
// included, is the host's and must keep what the host left there. Of the
// host's bytes, the readable spans are the fields the host fills for the
// plug-in to read; the rest the plug-in may not even read.
//
// Three images of the block are kept: the record itself, what the host
// expects (its own bytes, and the defaults of the owned fields), and the
// owned fields as the operations so far should have left them. After each
// operation settle() compares the owned fields that the operation does not
// own with the last image and takes over the ones it does; check() at the
// end compares the host's bytes.
class GuardedRecord {
public:
    static constexpr size_t kGuard = zandrel_host::GuardedMemory::kGuard;

    GuardedRecord(size_t size, std::vector<Span> owned, std::vector<Span> readable, uint8_t seed)
        : name_(nullptr), size_(size), owned_(sorted(static_cast<std::vector<Span>&&>(owned))),
          readable_(static_cast<std::vector<Span>&&>(readable)),
          memory_(size, zandrel_host::Placement::kBetweenGuards), block_(memory_.data() - kGuard),
          expect_(size + 2 * kGuard), settled_(size + 2 * kGuard)
    {
        // Instead of the host model's one filler byte, a pattern that
        // differs from byte to byte, so that a shifted copy or a stray
        // store of a common value shows up; the guards take it too.
        for (size_t i = 0; i < expect_.size(); ++i)
            expect_[i] = static_cast<uint8_t>((i * 131u + seed) ^ (i >> 8));
        raw_copy(block_, expect_.data(), expect_.size());
        locked_open_ = owned_;
        locked_open_.insert(locked_open_.end(), readable_.begin(), readable_.end());
        size_t at = 0;
        for (const Span& s : owned_) {
            const size_t begin = s.offset + kGuard;
            if (begin < at)
                fail("owned spans overlap", __FILE__, __LINE__);
            if (begin > at)
                host_.push_back(Span{at, begin - at});
            at = begin + s.size;
        }
        if (at < expect_.size())
            host_.push_back(Span{at, expect_.size() - at});
    }
    GuardedRecord(const GuardedRecord&) = delete;
    GuardedRecord& operator=(const GuardedRecord&) = delete;

    void set_name(const char* name) { name_ = name; }
    uint8_t* record() { return block_ + kGuard; }
    size_t size() const { return size_; }

    // Default content of owned bytes, applied at every reset().
    void set_default(size_t offset, const void* src, size_t n) { raw_copy(expect_.data() + kGuard + offset, src, n); }

    // A field that the host fills: the record and the expectation agree.
    void set_host(size_t offset, const void* src, size_t n)
    {
        raw_copy(record() + offset, src, n);
        raw_copy(expect_.data() + kGuard + offset, src, n);
    }

    // Owned fields back to their defaults.
    void reset()
    {
        for (const Span& s : owned_) {
            raw_copy(record() + s.offset, expect_.data() + kGuard + s.offset, s.size);
            raw_copy(settled_.data() + kGuard + s.offset, expect_.data() + kGuard + s.offset, s.size);
        }
    }

    // Poisons the host's private bytes, guards included, for the plug-in's
    // calls.
    void lock() { memory_.poison_except(locked_open_); }

    // The whole block accessible again, for the harness.
    void unlock() { memory_.unlock(); }

    // Under AddressSanitizer: every byte poisoned but the readable fields
    // and the given spans, so that an operation may touch only those.
    // Elsewhere nothing happens; settle() finds the writes afterwards.
    void expose(const Span* open, size_t n)
    {
        exposed_ = readable_;
        exposed_.insert(exposed_.end(), open, open + n);
        memory_.poison_except(exposed_);
    }
    void seal() { expose(nullptr, 0); }

    const std::vector<Span>& owned() const { return owned_; }

    // After operation `op`: the owned bytes outside `allowed` (sorted,
    // disjoint, each inside an owned span) must be as the previous
    // operations left them; the bytes inside `allowed` become the new
    // reference.
    void settle(const char* op, const Span* allowed, size_t n)
    {
        for (const Span& s : owned_) {
            size_t at = s.offset;
            const size_t end = s.offset + s.size;
            for (size_t i = 0; i < n && at < end; ++i) {
                const Span& a = allowed[i];
                if (a.offset + a.size <= at || a.offset >= end)
                    continue;
                if (a.offset > at)
                    compare_settled(op, at, a.offset - at);
                at = a.offset + a.size;
            }
            if (at < end)
                compare_settled(op, at, end - at);
        }
        for (size_t i = 0; i < n; ++i)
            raw_copy(settled_.data() + kGuard + allowed[i].offset, record() + allowed[i].offset, allowed[i].size);
    }
    void settle(const char* op, const std::vector<Span>& allowed) { settle(op, allowed.data(), allowed.size()); }
    void settle_none(const char* op) { settle(op, nullptr, 0); }
    void settle_all()
    {
        for (const Span& s : owned_)
            raw_copy(settled_.data() + kGuard + s.offset, record() + s.offset, s.size);
    }

    // Unpoisons, then aborts on any host byte that changed. Under
    // AddressSanitizer a store into a poisoned host byte has already been
    // reported where it happened, so only the bytes that were left
    // accessible are compared: the readable fields, and the granules at
    // the ends of each host span that the shadow memory could not poison
    // without also poisoning a neighbouring field.
    void check()
    {
        unlock();
#ifdef ZANDREL_FUZZ_ASAN
        constexpr size_t kGranule = 8;
        for (const Span& s : host_) {
            const size_t head = s.size < kGranule ? s.size : kGranule;
            compare_host(Span{s.offset, head});
            compare_host(Span{s.offset + s.size - head, head});
        }
        for (const Span& r : readable_) {
            const size_t begin = (r.offset + kGuard) & ~(kGranule - 1);
            const size_t end = r.offset + kGuard + r.size;
            compare_host(Span{begin, end - begin});
        }
#else
        for (const Span& s : host_)
            compare_host(s);
#endif
    }

private:
    static std::vector<Span> sorted(std::vector<Span> s)
    {
        for (size_t i = 1; i < s.size(); ++i)
            for (size_t j = i; j > 0 && s[j - 1].offset > s[j].offset; --j) {
                const Span t = s[j];
                s[j] = s[j - 1];
                s[j - 1] = t;
            }
        return s;
    }

    // Block coordinates. Owned bytes inside the span (a readable field's
    // granule may reach into one) are skipped.
    void compare_host(const Span& s)
    {
        if (raw_equal(block_ + s.offset, expect_.data() + s.offset, s.size))
            return;
        for (size_t i = s.offset; i < s.offset + s.size; ++i) {
            if (block_[i] != expect_[i] && !is_owned(i)) {
                report(Span{i, 1}, expect_.data(), "a host byte changed", -static_cast<long>(kGuard));
            }
        }
    }

    bool is_owned(size_t block_offset) const
    {
        for (const Span& o : owned_)
            if (block_offset >= o.offset + kGuard && block_offset < o.offset + kGuard + o.size)
                return true;
        return false;
    }

    void compare_settled(const char* op, size_t offset, size_t n)
    {
        if (!raw_equal(record() + offset, settled_.data() + kGuard + offset, n)) {
            fprintf(stderr, "%s: %s wrote a field it does not own\n", name_, op);
            report(Span{offset + kGuard, n}, settled_.data(), "a field changed by an operation that does not own it",
                   -static_cast<long>(kGuard));
        }
    }

    // Offsets in the message are from the record's start (negative in the
    // front guard).
    [[noreturn]] void report(const Span& s, const uint8_t* reference, const char* what, long bias)
    {
        for (size_t i = s.offset; i < s.offset + s.size; ++i) {
            if (block_[i] != reference[i]) {
                fprintf(stderr, "%s: byte %ld is 0x%02X, expected 0x%02X\n", name_ ? name_ : "record",
                        static_cast<long>(i) + bias, block_[i], reference[i]);
                break;
            }
        }
        fail(what, __FILE__, __LINE__);
    }

    const char* name_;
    size_t size_;
    std::vector<Span> owned_;
    std::vector<Span> readable_;
    std::vector<Span> host_;
    std::vector<Span> locked_open_; // owned and readable: what lock() leaves open
    std::vector<Span> exposed_;
    zandrel_host::GuardedMemory memory_;
    uint8_t* block_; // the front guard's first byte
    std::vector<uint8_t> expect_;
    std::vector<uint8_t> settled_;
};

} // namespace zfuzz

#endif
