// SPDX-License-Identifier: Apache-2.0
// Helpers for the lens-shading tests: float bits, a plane with guard
// entries, and a lens-shading tuning record in the host model's guarded
// memory, flush against an inaccessible page.
#ifndef ZANDREL_TESTS_LSC_SUPPORT_H
#define ZANDREL_TESTS_LSC_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "guarded_memory.h"
#include "zandrel_eeprom.h"

constexpr int kPlaneEntries = ROLLOFF_PLANE_ENTRIES; // 221
constexpr int kModeEntries = ROLLOFF_MODE_MESH_ENTRIES; // 130
constexpr int kPlanes = ROLLOFF_PLANE_COUNT;

inline uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float bits_float(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The same value: identical bits, or both NaN. Which NaN an invalid
// operation produces differs between targets (x86 gives the negative default
// NaN, ARM the positive one), so NaN bits are never compared.
inline bool same_value(float a, float b)
{
    return float_bits(a) == float_bits(b) || (a != a && b != b);
}

// A signalling NaN with a payload that no arithmetic produces: an entry that
// still holds it was not written.
constexpr uint32_t kUnwrittenBits = 0x7FA5A5A5u;

// A 221-entry destination plane with kGuard entries on either side, all set
// to kUnwrittenBits.
struct GuardedPlane {
    static constexpr int kGuard = 16;
    float storage[kGuard + kPlaneEntries + kGuard];

    GuardedPlane();
    float* data() { return storage + kGuard; }
    const float* data() const { return storage + kGuard; }
    float operator[](int i) const { return storage[kGuard + i]; }
    // Entries 0 .. 129 that still hold the marker.
    int unwritten_mode_entries() const;
    // Guard entries and entries 130 .. 220 that no longer hold it.
    int changed_outside_mode_mesh() const;
};

// A 17 x 13 plane whose node (r, c) holds f(r, c).
template <typename F>
std::vector<float> plane_from(F f)
{
    std::vector<float> plane(kPlaneEntries);
    for (int r = 0; r < ROLLOFF_FULL_MESH_ROWS; ++r)
        for (int c = 0; c < ROLLOFF_FULL_MESH_COLUMNS; ++c)
            plane[r * ROLLOFF_FULL_MESH_COLUMNS + c] = f(r, c);
    return plane;
}

// splitmix64: the same sequence on every target and library build.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    uint32_t next32() { return static_cast<uint32_t>(next() >> 32); }
    // Uniform in [lo, hi), lo < hi, exactly as computed in float.
    float uniform(float lo, float hi);
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }

private:
    uint64_t state_;
};

// A lens-shading tuning record of exactly LSC_TUNE_MIN_SIZE bytes, ending
// where an inaccessible page begins, so that touching a byte past its end
// faults on every build. Filled with a seeded byte pattern.
class TuneRecord {
public:
    explicit TuneRecord(uint64_t seed = 1);

    uint8_t* bytes() { return memory_.data(); }
    void* get() { return memory_.data(); }
    std::vector<uint8_t> snapshot() const { return memory_.bytes(); }
    // The record's pages inaccessible or read-only, and back.
    void set_access(zandrel_host::Access access) { memory_.set_access(access); }

    // Entry k of plane c of rolloff table n (0 .. 11), or of the golden table.
    float rolloff(int n, int c, int k) const;
    void set_rolloff(int n, int c, int k, float v);
    float golden(int c, int k) const;
    void set_golden(int c, int k, float v);
    rolloff_table* rolloff_table_ptr(int n);

    // Fill entries 0 .. 129 of every plane of every rolloff table with f(n, c, k).
    template <typename F>
    void fill_rolloff(F f)
    {
        for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n)
            for (int c = 0; c < kPlanes; ++c)
                for (int k = 0; k < kModeEntries; ++k)
                    set_rolloff(n, c, k, f(n, c, k));
    }
    template <typename F>
    void fill_golden(F f)
    {
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                set_golden(c, k, f(c, k));
    }

private:
    static size_t entry_offset(size_t table_offset, int c, int k) { return table_offset + 4 + 884 * c + 4 * k; }
    const uint8_t* record_() const { return memory_.data(); }
    zandrel_host::GuardedMemory memory_{LSC_TUNE_MIN_SIZE, zandrel_host::Placement::kAgainstPage};
};

// The byte ranges [offset, offset + size) of the record that the
// calibration may change, from the host model's field table: all of the
// golden table's planes, and entries 0 .. 129 of every plane of the twelve
// rolloff tables.
std::vector<std::pair<size_t, size_t>> calibration_writable_ranges();

// Offsets at which before and after differ outside the allowed ranges.
std::vector<size_t> changed_outside(const std::vector<uint8_t>& before, const uint8_t* after,
                                    const std::vector<std::pair<size_t, size_t>>& allowed);

// An EEPROM image (EEPROM_MIN_SIZE bytes) whose lens-shading planes hold
// f(c, i) for plane c, entry i.
template <typename F>
std::vector<uint8_t> eeprom_with_mesh(F f)
{
    std::vector<uint8_t> image(EEPROM_MIN_SIZE, 0);
    for (int c = 0; c < EEPROM_LSC_PLANE_COUNT; ++c)
        for (int i = 0; i < EEPROM_LSC_MESH_NODES; ++i) {
            const uint16_t v = f(c, i);
            const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c + 2 * i;
            image[at] = static_cast<uint8_t>(v);
            image[at + 1] = static_cast<uint8_t>(v >> 8);
        }
    return image;
}

#endif
