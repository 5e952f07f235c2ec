# SPDX-License-Identifier: Apache-2.0
# The process view's files against numpy, pandas and scipy:
#   process_check.py VALUES.csv CAPABILITY.csv [HALVES.csv|-] [REL]
# VALUES.csv has a column "kind" (the maker) and one per figure, as the
# tool's --csv; HALVES.csv compares each maker's first half of the units
# with its second half. Nine significant digits printed: agreement to half
# a unit of the last digit, or to REL of the value when VALUES.csv holds
# the values to nine digits only (the tool's --csv: a single-precision
# figure printed so that it reads back to the same float, not to the same
# double); the tail fraction to 10^-8 of itself (100 REL: far out, a tail
# moves by z^2 times its sigma's error); the KS
# p-value as Kolmogorov's limit to the printed digits, and within a tenth
# of scipy's own, which takes the distribution at the finite size.
import sys
import numpy as np
import pandas as pd
from scipy import stats
values = pd.read_csv(sys.argv[1])
cap = pd.read_csv(sys.argv[2])
ref = pd.read_csv(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] != "-" else pd.DataFrame()
given_rel = float(sys.argv[4]) if len(sys.argv) > 4 else None
def close(a, b, what, rel=None):
    rel = rel or given_rel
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
    close(row["expected_outside"], stats.norm.cdf((lo - mean) / sd) + stats.norm.sf((hi - mean) / sd), what,
          100 * given_rel if given_rel else 1e-8)
    assert row["outside"] == ((x < lo) | (x > hi)).sum(), what
assert list(cap["cpk"]) == sorted(cap["cpk"]), "worst first"
for _, row in ref.iterrows():
    a = values.loc[values["kind"] == row["maker"], row["figure"]].dropna()
    ks = stats.ks_2samp(a.iloc[:len(a) // 2], a.iloc[len(a) // 2:], method="asymp")
    close(row["ks_d"], ks.statistic, row["figure"])
    en = row["n"] * row["n_reference"] / (row["n"] + row["n_reference"])
    close(row["ks_p"], stats.kstwobign.sf(np.sqrt(en) * ks.statistic), row["figure"])
    # scipy's own p-value takes the distribution at the finite size.
    assert abs(row["ks_p"] - ks.pvalue) <= 0.1 * ks.pvalue + 1e-6, (row["figure"], row["ks_p"], ks.pvalue)
print("agree", len(cap), len(ref))
