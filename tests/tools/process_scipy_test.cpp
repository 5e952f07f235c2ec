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

// Nine significant digits printed: agreement to half a unit of the last
// digit; the tail fraction to 10^-8 of itself; the KS p-value as
// Kolmogorov's limit to the printed digits, and within a tenth of scipy's
// own, which takes the distribution at the finite size.
const char kCheck[] = R"(import sys
import numpy as np
import pandas as pd
from scipy import stats
values = pd.read_csv(sys.argv[1])
cap = pd.read_csv(sys.argv[2])
ref = pd.read_csv(sys.argv[3])
def close(a, b, what, rel=None):
    # Half a unit of the ninth significant digit printed, unless told.
    step = 0.5 * 10.0 ** (np.floor(np.log10(abs(b))) - 8) if b != 0 else 1e-300
    ok = (np.isinf(a) and a == b) or abs(a - b) <= (rel * abs(b) if rel else step) * (1 + 1e-9)
    assert ok, (what, a, b)
for _, row in cap.iterrows():
    x = values.loc[values["kind"] == row["maker"], row["figure"]].dropna()
    what = (row["maker"], row["figure"])
    assert len(x) == row["n"], what
    mean, sd, med = x.mean(), x.std(), x.median()
    close(row["mean"], mean, what)
    close(row["sd"], sd, what)
    close(row["median"], med, what)
    close(row["robust_sd"], 1.4826 * np.median(np.abs(x - med)), what)
    lo = row["lower_limit"] if not pd.isna(row["lower_limit"]) else -np.inf
    hi = row["upper_limit"] if not pd.isna(row["upper_limit"]) else np.inf
    close(row["cpk"], min(hi - mean, mean - lo) / (3 * sd), what)
    close(row["expected_outside"], stats.norm.cdf((lo - mean) / sd) + stats.norm.sf((hi - mean) / sd), what, 1e-8)
    assert row["outside"] == ((x < lo) | (x > hi)).sum(), what
assert list(cap["cpk"]) == sorted(cap["cpk"]), "worst first"
half = len(values) // 2
for _, row in ref.iterrows():
    a = values.loc[values["kind"] == row["maker"], row["figure"]].dropna()
    ks = stats.ks_2samp(a.iloc[:len(a) // 2], a.iloc[len(a) // 2:], method="asymp")
    close(row["ks_d"], ks.statistic, row["figure"])
    en = row["n"] * row["n_reference"] / (row["n"] + row["n_reference"])
    close(row["ks_p"], stats.kstwobign.sf(np.sqrt(en) * ks.statistic), row["figure"])
    # scipy's own p-value takes the distribution at the finite size.
    assert abs(row["ks_p"] - ks.pvalue) <= 0.1 * ks.pvalue + 1e-6, (row["figure"], row["ks_p"], ks.pvalue)
print("agree", len(cap), len(ref))
)";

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
    write_text(dir.file("check.py"), kCheck);
    const std::string command = std::string(kPython) + " " + dir.file("check.py") + " " + dir.file("values.csv") + " " +
                                dir.file("capability.csv") + " " + dir.file("halves.csv") + " > " + dir.file("py.out") +
                                " 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> out = read_bytes(dir.file("py.out"));
    EXPECT_EQ(status, 0) << std::string(out.begin(), out.end());
    EXPECT_EQ(std::string(out.begin(), out.end()), "agree 6 6\n");
}

} // namespace
