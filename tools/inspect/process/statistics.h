// SPDX-License-Identifier: Apache-2.0
// The estimates and tests of the process view, on plain vectors of values.
//
// Robust sigma is 1.4826 * MAD: the median absolute deviation from the
// median, scaled so that it estimates the standard deviation of a normal
// population; one wild unit (an erased EEPROM) moves it no more than any
// other unit.
#ifndef ZANDREL_INSPECT_PROCESS_STATISTICS_H
#define ZANDREL_INSPECT_PROCESS_STATISTICS_H

#include <cstddef>
#include <vector>

namespace zandrel_inspect {

constexpr double kMadToSigma = 1.4826;

struct Spread {
    size_t n = 0;
    double mean = 0;
    double sd = 0;     // sample standard deviation (n - 1); NaN below two values
    double median = 0; // the mean of the two middle values for an even count
    double robust_sd = 0;
};

// NaN everywhere for no values.
Spread describe(const std::vector<double>& values);

// The median (the mean of the two middle values for an even count), NaN
// for no values; by selection, linear on average. The in-place form
// reorders `values`, for callers that need no copy.
double median_in_place(std::vector<double>& values);
double median_of(std::vector<double> values);

// P(Z <= z) for a standard normal Z.
double normal_cdf(double z);

// Kolmogorov's limiting distribution: P(sqrt(n) D > lambda).
double kolmogorov_q(double lambda);

struct KsResult {
    double d = 0; // the largest distance between the two empirical distributions
    double p = 1; // asymptotic, with the effective size n1 n2 / (n1 + n2)
};

// The two-sample Kolmogorov-Smirnov test; D = 0, p = 1 when either sample
// is empty.
KsResult ks_two_sample(std::vector<double> a, std::vector<double> b);

// The same of two samples already in ascending order.
KsResult ks_sorted(const std::vector<double>& a, const std::vector<double>& b);

struct ChangePoint {
    size_t at = 0; // first position after the change; 0: none (fewer than two values, or all equal)
    double z = 0;  // the largest Mann-Whitney |z| of the series split in two
    double p = 1;  // of that largest z among every split, at most 1
};

// One change of level in a series, by ranks: for every split into before
// and after (but the first and last hundredth of the series), the
// Mann-Whitney rank test's z of the two parts; the change is the split of
// the largest |z|. Mid-ranks, so ties and wild values weigh like any other
// rank.
ChangePoint rank_change_point(const std::vector<double>& series);

} // namespace zandrel_inspect

#endif
