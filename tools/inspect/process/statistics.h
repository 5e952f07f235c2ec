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

struct ChangePoint {
    size_t at = 0; // first position after the change; 0: no change point (fewer than two values)
    double k = 0;  // Pettitt's statistic max |U_t|
    double p = 1;  // its approximate p-value 2 exp(-6 K^2 / (n^3 + n^2)), at most 1
};

// Pettitt's rank test for one change of level in a series: U_t compares
// every value up to t with every value after it through mid-ranks, so ties
// and wild values weigh like any other rank.
ChangePoint pettitt(const std::vector<double>& series);

} // namespace zandrel_inspect

#endif
