// SPDX-License-Identifier: Apache-2.0
// The one guarded-memory helper of the host model: a host record placed so
// that a stray access by the plug-in shows.
//
//   kBetweenGuards   [ guard, 64 bytes | record | guard, 64 bytes ]
//                    every byte, guards included, holds the host's
//                    pattern; snapshot() and changed_outside() find any
//                    write outside the fields an operation may write
//   kAgainstPage     [ ... record ][ inaccessible page ]
//                    the record ends where an inaccessible page begins,
//                    so touching the first byte past it faults in every
//                    build; set_access() can make the record's own pages
//                    read-only (an EEPROM image: a store faults) or
//                    inaccessible (a pointer that must not be followed)
//
// Under AddressSanitizer lock() also poisons the guard bytes, and
// poison_except() every byte of the record but the given spans, while the
// plug-in runs, so that a read of them is caught at the instruction; every
// build compares the bytes afterwards, so a write is caught everywhere.
#ifndef ZANDREL_HOST_MODEL_GUARDED_MEMORY_H
#define ZANDREL_HOST_MODEL_GUARDED_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zandrel_host {

// Filler of every host byte before a camera start, so that what the plug-in
// wrote can be told from what it left. A byte written as the filler itself
// reads as left alone: a second start on records filled with
// kSecondHostPattern tells the two apart where it matters (camera_start.h).
constexpr uint8_t kHostPattern = 0xA5;
constexpr uint8_t kSecondHostPattern = 0x5A;

// A byte range of a record: [offset, offset + size).
struct Span {
    size_t offset;
    size_t size;
};

enum class Placement { kBetweenGuards, kAgainstPage };
enum class Access { kNone, kReadOnly, kReadWrite };

class GuardedMemory {
public:
    static constexpr size_t kGuard = 64;

    // size bytes, 16-byte aligned between guards, word-aligned against a
    // page when size is a multiple of 4; every byte set to pattern.
    GuardedMemory(size_t size, Placement placement, uint8_t pattern = kHostPattern);
    // The same with its first content_size (<= size) bytes copied from
    // contents, the rest the pattern; the reference holds the contents.
    GuardedMemory(const uint8_t* contents, size_t content_size, size_t size, Placement placement,
                  uint8_t pattern = kHostPattern);
    ~GuardedMemory();
    GuardedMemory(const GuardedMemory&) = delete;
    GuardedMemory& operator=(const GuardedMemory&) = delete;

    uint8_t* data() { return record_; }
    const uint8_t* data() const { return record_; }
    size_t size() const { return size_; }
    Placement placement() const { return placement_; }

    // The record's bytes as they are now.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(record_, record_ + size_); }

    // Every byte, guards included, set to pattern, and taken as the reference.
    void fill(uint8_t pattern);

    // Takes the reference that changed_outside() compares with: the record
    // and, between guards, the guards.
    void snapshot();
    // Every offset, from the record's start (negative in the front guard,
    // size() and beyond in the back guard), whose byte differs from the
    // reference outside the allowed spans.
    std::vector<long> changed_outside(const std::vector<Span>& allowed) const;
    // The record's bytes that differ from the reference, as runs, and the
    // guard bytes that do (offsets as changed_outside() gives them).
    std::vector<Span> changed_runs() const;
    std::vector<long> changed_guards() const;
    // changed_runs() and changed_guards() together, then the record as it
    // is now taken as the reference, copying only what changed. `expected`
    // (sorted, disjoint) are the spans where changes are likely, compared a
    // word at a time; the rest of the record and the guards are compared
    // with one memcmp each and looked at byte by byte only when they
    // differ. What is found does not depend on `expected`, unless
    // exact_inside_expected is false: then each expected span that changed
    // is one run from its first changed byte to its last, and only changes
    // outside them are exact.
    void take_changes(const std::vector<Span>& expected, std::vector<Span>& runs, std::vector<long>& guards,
                      bool exact_inside_expected = true);

    // Against a page: the protection of the pages the record lies in (the
    // page before it may hold the start of the mapping's slack, which has
    // the same protection). Between guards it does nothing.
    void set_access(Access access);

    // AddressSanitizer only: lock() poisons the guards, poison_except() the
    // guards and every record byte outside the spans; unlock() makes all of
    // it accessible again. Elsewhere they do nothing.
    void lock();
    void poison_except(const std::vector<Span>& open);
    void unlock();

private:
    size_t size_;
    Placement placement_;
    uint8_t* block_ = nullptr; // between guards: the whole block; against a page: the mapping
    size_t block_size_ = 0;
    uint8_t* record_ = nullptr;
    std::vector<uint8_t> reference_; // guards and record, as block_ from record_ - front guard
};

// A record of type T in guarded memory, for records with a C layout.
template <typename T>
class GuardedRecord : public GuardedMemory {
public:
    explicit GuardedRecord(Placement placement = Placement::kBetweenGuards, uint8_t pattern = kHostPattern)
        : GuardedMemory(sizeof(T), placement, pattern)
    {
    }
    T* get() { return reinterpret_cast<T*>(data()); }
    const T* get() const { return reinterpret_cast<const T*>(data()); }
    T* operator->() { return get(); }
};

// The span of one field, and of the fields first .. last together.
#define ZANDREL_FIELD_SPAN(type, field) \
    ::zandrel_host::Span{offsetof(type, field), sizeof(((type*)nullptr)->field)}
#define ZANDREL_FIELDS_SPAN(type, first, last)                                                     \
    ::zandrel_host::Span{offsetof(type, first),                                                     \
                         offsetof(type, last) + sizeof(((type*)nullptr)->last) - offsetof(type, first)}

} // namespace zandrel_host

#endif
