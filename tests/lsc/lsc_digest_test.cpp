// SPDX-License-Identifier: Apache-2.0
// Cross-target determinism: the lens-shading battery (lsc_battery.h) run
// through the linked library, its digest written as "LSC-DIGEST <16 hex
// digits>" to lsc_digest.txt in the working directory (CTest runs the test
// in its build directory), so that the x86-64 and the ARM build can be
// compared, and compared on every leg with the digest committed in
// lsc_digest.expected beside this file: a change of output bits fails the
// test itself, even when both targets change alike. A change that is meant
// to alter the bits updates that file in the same commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lsc_battery.h"

namespace {

TEST(LscDigest, BatteryDigestMatchesTheCommittedDigest)
{
    const LscBatteryDigest digest = run_lsc_battery(
        {mesh_rolloff_V4_ScaleMesh_latest, zandrel_normalize_rolloff_table, zandrel_lensshading_calibration});
    const std::string line = lsc_digest_line(digest);
    std::printf("rescales %016llx, normalisations %016llx, calibrations %016llx\n%s\n",
                static_cast<unsigned long long>(digest.rescales),
                static_cast<unsigned long long>(digest.normalisations),
                static_cast<unsigned long long>(digest.calibrations), line.c_str());
    std::FILE* file = std::fopen("lsc_digest.txt", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_GT(std::fprintf(file, "%s\n", line.c_str()), 0);
    EXPECT_EQ(std::fclose(file), 0);

    EXPECT_EQ(line, ZANDREL_EXPECTED_LSC_DIGEST)
        << "the lens-shading battery gives other bits than tests/lsc/lsc_digest.expected records";
}

} // namespace
