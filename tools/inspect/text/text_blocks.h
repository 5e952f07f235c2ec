// SPDX-License-Identifier: Apache-2.0
// Texts kept for a whole lot in a few large allocations: appended to
// blocks of 64 kB that are never moved or reallocated, each text its
// length and bytes, the texts of one append side by side in one block. A
// lot of 10^5 units holds no string of its own per unit, and nothing is
// copied as the lot grows.
#ifndef ZANDREL_INSPECT_TEXT_TEXT_BLOCKS_H
#define ZANDREL_INSPECT_TEXT_TEXT_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel_inspect {

class TextBlocks {
public:
    // Where an append's texts are.
    struct Place {
        uint32_t block = 0;
        uint32_t offset = 0;
    };
    Place append(std::initializer_list<std::string_view> texts);
    // The `which`th text of the append at `at`.
    std::string_view text(Place at, size_t which) const;

private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    std::vector<std::string> blocks_;
};

// Texts one after another, read back by position: a lot's file names, say,
// some 12 bytes a name beside its text.
class TextList {
public:
    void reserve(size_t texts) { places_.reserve(texts); }
    void push_back(std::string_view text) { places_.push_back(blocks_.append({text})); }
    size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    std::string_view view(size_t i) const { return blocks_.text(places_[i], 0); }
    std::string operator[](size_t i) const { return std::string(view(i)); }

private:
    TextBlocks blocks_;
    std::vector<TextBlocks::Place> places_;
};

} // namespace zandrel_inspect

#endif
