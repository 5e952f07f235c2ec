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

namespace zandrel_inspect {

// The first unit of each image, by the SHA-256 of its decoded bytes: the
// digests in one table and the files' names in one string, so that a lot
// of 10^5 units keeps no node or string per unit to build and free
// (freeing the nodes of a hash map held the end of such a run 18 ms).
class FirstOfImage {
public:
    // The file of an earlier unit with this image, or nothing: this unit
    // is then the first.
    std::optional<std::string> earlier(const std::string& sha256_hex, const std::string& file)
    {
        if (2 * (first_.size() + 1) > slots_.size())
            grow();
        const Digest digest = digest_of(sha256_hex);
        size_t slot = empty_slot_or_match(digest);
        if (slots_[slot] != 0) {
            const First& f = first_[slots_[slot] - 1];
            return names_.substr(f.at, f.size);
        }
        first_.push_back(First{digest, names_.size(), file.size()});
        slots_[slot] = static_cast<uint32_t>(first_.size());
        names_ += file;
        return std::nullopt;
    }

private:
    struct Digest {
        uint64_t words[4] = {};
        bool operator==(const Digest& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }
    };
    struct First {
        Digest digest;
        size_t at, size; // the file's name in names_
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
        while (slots_[slot] != 0 && !(first_[slots_[slot] - 1].digest == digest))
            slot = (slot + 1) & mask;
        return slot;
    }
    void grow()
    {
        slots_.assign(std::max<size_t>(1024, 2 * slots_.size()), 0);
        for (size_t k = 0; k < first_.size(); ++k)
            slots_[empty_slot_or_match(first_[k].digest)] = static_cast<uint32_t>(k + 1);
    }
    // Open addressing: 1 + the index into first_, 0 for an empty slot.
    std::vector<uint32_t> slots_;
    std::vector<First> first_;
    std::string names_;
};

} // namespace zandrel_inspect

#endif
