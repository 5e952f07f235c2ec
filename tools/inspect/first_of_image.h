// SPDX-License-Identifier: Apache-2.0
// The first unit of each image in a lot, so that a unit that repeats an
// earlier one's image is named as its duplicate.
#ifndef ZANDREL_INSPECT_FIRST_OF_IMAGE_H
#define ZANDREL_INSPECT_FIRST_OF_IMAGE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "text/text_blocks.h"

namespace zandrel_inspect {

// The first unit of each image, by the SHA-256 of its decoded bytes: the
// digests in one table and the files' names in blocks of names, so that a
// lot of 10^5 units keeps no node or string per unit to build and free
// (freeing the nodes of a hash map held the end of such a run 18 ms), and
// with the lot's size known, no table that doubles either.
class FirstOfImage {
public:
    // Room for this many units' images at once.
    void reserve(size_t units)
    {
        first_.reserve(units);
        size_t slots = std::max<size_t>(1024, slots_.size());
        while (slots < 2 * units)
            slots *= 2;
        if (slots > slots_.size())
            rehash(slots);
    }
    // The file of an earlier unit with this image, or nothing: this unit
    // is then the first.
    std::optional<std::string> earlier(const std::string& sha256_hex, const std::string& file)
    {
        if (2 * (first_.size() + 1) > slots_.size())
            rehash(std::max<size_t>(1024, 2 * slots_.size()));
        const Digest digest = digest_of(sha256_hex);
        size_t slot = empty_slot_or_match(digest);
        if (slots_[slot] != 0)
            return names_[slots_[slot] - 1];
        first_.push_back(digest);
        names_.push_back(file);
        slots_[slot] = static_cast<uint32_t>(first_.size());
        return std::nullopt;
    }

private:
    struct Digest {
        uint64_t words[4] = {};
        bool operator==(const Digest& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
    };
    static Digest digest_of(const std::string& hex)
    {
        Digest d;
        for (size_t i = 0; i < hex.size() && i < 64; ++i) {
            const unsigned c = static_cast<unsigned char>(hex[i]);
            d.words[i / 16] = d.words[i / 16] << 4 | (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return d;
    }
    // The slot that holds this digest, or the empty one where it goes: the
    // digest is a hash already, and the table is never more than half full.
    size_t empty_slot_or_match(const Digest& digest) const
    {
        const size_t mask = slots_.size() - 1;
        size_t slot = static_cast<size_t>(digest.words[0]) & mask;
        while (slots_[slot] != 0 && !(first_[slots_[slot] - 1] == digest))
            slot = (slot + 1) & mask;
        return slot;
    }
    void rehash(size_t slots)
    {
        slots_.assign(slots, 0);
        for (size_t k = 0; k < first_.size(); ++k)
            slots_[empty_slot_or_match(first_[k])] = static_cast<uint32_t>(k + 1);
    }
    // Open addressing: 1 + the index into first_, 0 for an empty slot.
    std::vector<uint32_t> slots_;
    std::vector<Digest> first_; // and names_, the same index: its file's name
    TextList names_;
};

} // namespace zandrel_inspect

#endif
