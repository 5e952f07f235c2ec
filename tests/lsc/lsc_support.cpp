// SPDX-License-Identifier: Apache-2.0
#include "lsc_support.h"

#include "field_writes.h"

// Prepares planes and tuning records with known contents and finds what a call changed in them. A
// plane starts full of the marker, and the two counting methods scan it afterwards; a record
// starts with seeded bytes, and a snapshot taken before the call is compared with its live bytes
// outside the allowed ranges.
GuardedPlane::GuardedPlane()
{
    for (float& f : storage)
        f = bits_float(kUnwrittenBits);
}

int GuardedPlane::unwritten_mode_entries() const
{
    int n = 0;
    // Compares bits because the marker is a NaN, which is unequal even to itself.
    for (int i = 0; i < kModeEntries; ++i)
        n += float_bits((*this)[i]) == kUnwrittenBits;
    return n;
}

int GuardedPlane::changed_outside_mode_mesh() const
{
    int n = 0;
    for (int i = 0; i < kGuard + kPlaneEntries + kGuard; ++i) {
        // Storage indices 16 .. 145 are the mode mesh; 0 .. 15 and 237 .. 252 are guards, 146 ..
        // 236 the plane's remaining entries.
        const bool mode_mesh = i >= kGuard && i < kGuard + kModeEntries;
        if (!mode_mesh && float_bits(storage[i]) != kUnwrittenBits)
            ++n;
    }
    return n;
}

uint64_t Rng::next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Rng::uniform(float lo, float hi)
{
    // 24 bits fit a float's significand, so u is exact and at most 1 - 2^-24.
    const float u = static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); // [0, 1), 24 bits
    return lo + (hi - lo) * u;
}

TuneRecord::TuneRecord(uint64_t seed)
{
    // LSC_TUNE_MIN_SIZE is a multiple of 4, so the record stays word-aligned.
    Rng rng(seed);
    for (size_t i = 0; i < LSC_TUNE_MIN_SIZE; ++i)
        bytes()[i] = static_cast<uint8_t>(rng.next() >> 56);
}

float TuneRecord::rolloff(int n, int c, int k) const
{
    float v;
    // Copied by byte offset: plane 1, entry 2 lies 4 + 884 + 8 = 896 bytes into its table.
    std::memcpy(&v, record_() + entry_offset(LSC_ROLLOFF_TABLE_OFFSET(n), c, k), sizeof v);
    return v;
}

void TuneRecord::set_rolloff(int n, int c, int k, float v)
{
    std::memcpy(bytes() + entry_offset(LSC_ROLLOFF_TABLE_OFFSET(n), c, k), &v, sizeof v);
}

float TuneRecord::golden(int c, int k) const
{
    float v;
    std::memcpy(&v, record_() + entry_offset(LSC_GOLDEN_TABLE_OFFSET, c, k), sizeof v);
    return v;
}

void TuneRecord::set_golden(int c, int k, float v)
{
    std::memcpy(bytes() + entry_offset(LSC_GOLDEN_TABLE_OFFSET, c, k), &v, sizeof v);
}

rolloff_table* TuneRecord::rolloff_table_ptr(int n)
{
    // Points into the record's own memory, so it must not outlive the record.
    return reinterpret_cast<rolloff_table*>(bytes() + LSC_ROLLOFF_TABLE_OFFSET(n));
}

std::vector<std::pair<size_t, size_t>> calibration_writable_ranges()
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const zandrel_host::Span& s :
         zandrel_host::writable_spans(5, zandrel_host::HostRecord::kLensShading, {zandrel_host::kAnyModule, false}))
        ranges.emplace_back(s.offset, s.size);
    return ranges;
}

std::vector<size_t> changed_outside(const std::vector<uint8_t>& before, const uint8_t* after,
                                    const std::vector<std::pair<size_t, size_t>>& allowed)
{
    std::vector<bool> may_change(before.size(), false);
    // Ranges may overlap or run past the end of before; the excess is ignored.
    for (const auto& range : allowed)
        for (size_t i = range.first; i < range.first + range.second && i < before.size(); ++i)
            may_change[i] = true;
    std::vector<size_t> changed;
    // after must hold at least before.size() bytes. With {4, 2} allowed, changes at 3 and 5 report
    // only 3.
    for (size_t i = 0; i < before.size(); ++i)
        if (!may_change[i] && before[i] != after[i])
            changed.push_back(i);
    return changed;
}
