// SPDX-License-Identifier: Apache-2.0
// The process statistics against numpy, pandas and scipy (Debian's
// python3-scipy) computed from the same values: what a factory engineer
// would get rebuilding the figures from the CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process/capability.h"
#include "process/comparison.h"
#include "process_lots.h"
#include "tool_runner.h"

namespace {

using namespace zandrel_inspect;

const char kPython[] = "/usr/bin/python3";

bool scipy_available()
{
    const std::string command = std::string(kPython) + " -c 'import scipy, pandas, numpy' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Every value as the double it is, so that both sides start from the same
// numbers and differ only by the printed precision of the results.
std::string values_csv(const ProcessLot& lot)
{
    std::string out = "kind";
    for (const std::string& f : lot.figures)
        out += "," + f;
    out += "\n";
    for (size_t u = 0; u < lot.units(); ++u) {
        out += lot.makers[lot.maker_of[u]];
        for (size_t f = 0; f < lot.figures.size(); ++f) {
            char text[40];
            std::snprintf(text, sizeof text, ",%.17g", lot.value(u, f));
            out += std::isfinite(lot.value(u, f)) ? text : ",";
        }
        out += "\n";
    }
    return out;
}


TEST(ProcessScipy, CapabilityAndKsAgreeWithScipyFromTheSameValues)
{
    if (!scipy_available())
        GTEST_SKIP() << kPython << " lacks scipy, pandas or numpy (Debian: python3-scipy python3-pandas)";
    zandrel_test::TruthLot truth;
    truth.units = 3000;
    truth.step_at = 2000;
    truth.step_sigmas = 0.3; // a small shift, for KS p-values between 0 and 1
    const ProcessLot lot = make_truth_lot(truth);
    // Limits that give two-sided, one-sided and poor Cpks.
    const std::vector<CapabilityRow> cap =
        capability(lot, {FigureLimit{"wb_ratio1", 0.55, 0.62, ""}, FigureLimit{"wb_ratio3", -INFINITY, 0.7, ""},
                         FigureLimit{"unit_falloff_ch0", 2.3, INFINITY, ""}});
    ASSERT_EQ(cap.size(), 6u);
    // Each maker's first half against its second half, through the same
    // comparison as a reference lot.
    std::vector<Comparison> halves;
    for (size_t m = 0; m < lot.makers.size(); ++m) {
        ProcessLot first = make_process_lot(lot.figures, {}), second = make_process_lot(lot.figures, {});
        const size_t count = figure_values(lot, 0, m).size();
        size_t seen = 0;
        for (size_t u = 0; u < lot.units(); ++u) {
            if (lot.maker_of[u] != m)
                continue;
            const std::vector<double> v(lot.values.begin() + static_cast<std::ptrdiff_t>(u * lot.figures.size()),
                                        lot.values.begin() + static_cast<std::ptrdiff_t>((u + 1) * lot.figures.size()));
            add_process_unit(seen++ < count / 2 ? first : second, lot.makers[m], NAN, ProcessVerdict::Pass, v, {});
        }
        for (const Comparison& c : compare_with_reference(first, second))
            halves.push_back(c);
    }
    TempDir dir;
    write_text(dir.file("values.csv"), values_csv(lot));
    write_text(dir.file("capability.csv"), capability_csv(cap));
    write_text(dir.file("halves.csv"), comparison_csv(halves));
    const std::string command = std::string(kPython) + " " + ZANDREL_PROCESS_CHECK + " " + dir.file("values.csv") + " " +
                                dir.file("capability.csv") + " " + dir.file("halves.csv") + " > " + dir.file("py.out") +
                                " 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> out = read_bytes(dir.file("py.out"));
    EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());
    EXPECT_EQ(std::string(out.begin(), out.end()), "agree 6 6\n");
}

} // namespace
