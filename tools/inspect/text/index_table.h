// SPDX-License-Identifier: Apache-2.0
// An index of a lot's items kept elsewhere (names in a TextList, digests in
// a vector), each by its position there, found by a hash and the caller's
// test of which item is the one: open addressing over a power of two of
// slots, each the item's hash and its position, never more than half full.
// A lot of 10^5 units keeps no node per item to build and free, and with
// the lot's size known, no table that doubles.
#ifndef ZANDREL_INSPECT_TEXT_INDEX_TABLE_H
#define ZANDREL_INSPECT_TEXT_INDEX_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zandrel_inspect {

class IndexTable {
public:
    // Room for this many items without the table growing.
    void reserve(size_t items)
    {
        size_t slots = kFewestSlots;
        while (slots < 2 * items)
            slots *= 2;
        if (slots > slots_.size())
            rehash(slots);
    }

    // The position of the item under `hash` that is(position) takes for the
    // one looked for; or none, and `position` is then kept under `hash`.
    template <class Is>
    std::optional<uint32_t> find_or_add(uint32_t hash, uint32_t position, const Is& is)
    {
        if (2 * (used_ + 1) > slots_.size())
            rehash(std::max(kFewestSlots, 2 * slots_.size()));
        size_t k = hash & (slots_.size() - 1);
        for (; slots_[k].at != 0; k = (k + 1) & (slots_.size() - 1))
            if (slots_[k].hash == hash && is(slots_[k].at - 1))
                return slots_[k].at - 1;
        slots_[k] = Slot{hash, position + 1};
        ++used_;
        return std::nullopt;
    }

private:
    static constexpr size_t kFewestSlots = 16;
    struct Slot {
        uint32_t hash = 0;
        uint32_t at = 0; // 1 + the item's position, 0 for a free slot
    };
    void rehash(size_t slots)
    {
        std::vector<Slot> old(slots);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.at != 0) {
                size_t k = s.hash & (slots_.size() - 1);
                while (slots_[k].at != 0)
                    k = (k + 1) & (slots_.size() - 1);
                slots_[k] = s;
            }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

} // namespace zandrel_inspect

#endif
