// SPDX-License-Identifier: Apache-2.0
// The first unit of each image in a lot, so that a unit that repeats an
// earlier one's image is named as its duplicate.
#ifndef ZANDREL_INSPECT_FIRST_OF_IMAGE_H
#define ZANDREL_INSPECT_FIRST_OF_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "text/index_table.h"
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
        names_.reserve(units);
        index_.reserve(units);
    }
    // The file of an earlier unit with this image, or nothing: this unit
    // is then the first.
    std::optional<std::string> earlier(const std::string& sha256_hex, const std::string& file)
    {
        const Digest digest = digest_of(sha256_hex);
        // The digest is a hash already.
        if (const std::optional<uint32_t> at =
                index_.find_or_add(static_cast<uint32_t>(digest.words[0]), static_cast<uint32_t>(first_.size()),
                                   [&](uint32_t k) { return first_[k] == digest; }))
            return names_[*at];
        first_.push_back(digest);
        names_.push_back(file);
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
    std::vector<Digest> first_; // and names_, the same position: its file's name
    TextList names_;
    IndexTable index_;
};

} // namespace zandrel_inspect

#endif
