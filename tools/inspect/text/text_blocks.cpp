// SPDX-License-Identifier: Apache-2.0
#include "text/text_blocks.h"

#include <algorithm>
#include <cstring>

namespace zandrel_inspect {

TextBlocks::Place TextBlocks::append(std::initializer_list<std::string_view> texts)
{
    size_t bytes = 0;
    for (std::string_view t : texts)
        bytes += sizeof(uint32_t) + t.size();
    // A block is filled up to the room it was made with, never beyond: a
    // string that grew would move every text in it.
    if (blocks_.empty() || blocks_.back().size() + bytes > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockBytes, bytes));
    }
    std::string& block = blocks_.back();
    const Place at{static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size())};
    for (std::string_view t : texts) {
        const uint32_t size = static_cast<uint32_t>(t.size());
        block.append(reinterpret_cast<const char*>(&size), sizeof size);
        block.append(t.data(), t.size());
    }
    return at;
}

std::string_view TextBlocks::text(Place at, size_t which) const
{
    const std::string& block = blocks_[at.block];
    size_t offset = at.offset;
    for (;; --which) {
        uint32_t size = 0;
        std::memcpy(&size, block.data() + offset, sizeof size);
        offset += sizeof size;
        if (which == 0)
            return std::string_view(block.data() + offset, size);
        offset += size;
    }
}

} // namespace zandrel_inspect
