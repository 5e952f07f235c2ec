// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "first_of_image.h"

namespace {

using zandrel_inspect::FirstOfImage;

// A digest whose first 16 hex digits, the table's hash, are the same for
// every `group`, so that the images of a group share their slot.
std::string digest(unsigned group, unsigned image)
{
    char hex[65];
    std::snprintf(hex, sizeof hex, "%016x%048x", group, image);
    return hex;
}

// Thousands of images, many of them sharing their first slot, across the
// table's growths (or in a table reserved to the lot's size): each repeat
// names the first file of its image and no other, and a new image is never
// taken for an earlier one.
TEST(FirstOfImage, RepeatsNameTheFirstFileOfTheirImageAcrossGrowth)
{
    const unsigned kImages = 5000, kGroups = 64;
    for (size_t reserved : {size_t{0}, size_t{kImages}}) {
        SCOPED_TRACE(reserved);
        FirstOfImage first;
        first.reserve(reserved);
        for (unsigned i = 0; i < kImages; ++i)
            ASSERT_EQ(first.earlier(digest(i % kGroups, i), "unit-" + std::to_string(i)), std::nullopt) << i;
        for (unsigned i = 0; i < kImages; i += 7) {
            const std::optional<std::string> earlier = first.earlier(digest(i % kGroups, i), "again-" + std::to_string(i));
            ASSERT_TRUE(earlier.has_value()) << i;
            EXPECT_EQ(*earlier, "unit-" + std::to_string(i));
        }
        // A digest that differs from one seen in its last digit only.
        EXPECT_EQ(first.earlier(digest(3, kImages + 3), "new"), std::nullopt);
        EXPECT_EQ(first.earlier(digest(3, kImages + 3), "newer"), std::optional<std::string>("new"));
    }
}

} // namespace
