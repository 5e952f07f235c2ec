// SPDX-License-Identifier: Apache-2.0
#include "process/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zandrel_inspect {

double median_in_place(std::vector<double>& values)
{
    if (values.empty())
        return NAN;
    const size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2;
}

double median_of(std::vector<double> values)
{
    return median_in_place(values);
}

Spread describe(const std::vector<double>& values)
{
    Spread s;
    s.n = values.size();
    if (values.empty()) {
        s.mean = s.sd = s.median = s.robust_sd = NAN;
        return s;
    }
    // Two passes: the squares of deviations, not the difference of two
    // large sums, which loses the digits of a tight figure.
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(s.n);
    double squares = 0;
    for (double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.sd = s.n < 2 ? NAN : std::sqrt(squares / static_cast<double>(s.n - 1));
    s.median = median_of(values);
    std::vector<double> deviations(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        deviations[i] = std::fabs(values[i] - s.median);
    s.robust_sd = kMadToSigma * median_of(std::move(deviations));
    return s;
}

double normal_cdf(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

double kolmogorov_q(double lambda)
{
    if (!(lambda > 0))
        return 1;
    // Two series of the same function: the alternating one converges fast
    // for large lambda, the theta-function one for small.
    if (lambda < 1.18) {
        const double pi = 3.14159265358979323846;
        const double y = std::exp(-pi * pi / (8 * lambda * lambda));
        double sum = 0;
        for (int k = 1; k <= 7; ++k)
            sum += std::pow(y, (2 * k - 1) * (2 * k - 1));
        return std::clamp(1 - std::sqrt(2 * pi) / lambda * sum, 0.0, 1.0);
    }
    double sum = 0;
    for (int k = 1; k <= 100; ++k) {
        const double term = std::exp(-2.0 * k * k * lambda * lambda);
        sum += (k % 2 == 1 ? term : -term);
        if (term < 1e-300)
            break;
    }
    return std::clamp(2 * sum, 0.0, 1.0);
}

KsResult ks_two_sample(std::vector<double> a, std::vector<double> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return ks_sorted(a, b);
}

KsResult ks_sorted(const std::vector<double>& a, const std::vector<double>& b)
{
    KsResult r;
    if (a.empty() || b.empty())
        return r;
    const double na = static_cast<double>(a.size()), nb = static_cast<double>(b.size());
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Step past every copy of the smaller value in both samples, so
        // that ties are one step of each distribution.
        const double v = std::min(a[i], b[j]);
        while (i < a.size() && a[i] == v)
            ++i;
        while (j < b.size() && b[j] == v)
            ++j;
        r.d = std::max(r.d, std::fabs(static_cast<double>(i) / na - static_cast<double>(j) / nb));
    }
    r.p = kolmogorov_q(std::sqrt(na * nb / (na + nb)) * r.d);
    return r;
}

ChangePoint rank_change_point(const std::vector<double>& series)
{
    ChangePoint c;
    const size_t n = series.size();
    if (n < 2)
        return c;
    std::vector<size_t> by_value(n);
    std::iota(by_value.begin(), by_value.end(), size_t{0});
    std::sort(by_value.begin(), by_value.end(), [&](size_t x, size_t y) { return series[x] < series[y]; });
    std::vector<double> rank(n);
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j + 1 < n && series[by_value[j + 1]] == series[by_value[i]])
            ++j;
        const double mid = (static_cast<double>(i) + static_cast<double>(j)) / 2 + 1;
        for (size_t m = i; m <= j; ++m)
            rank[by_value[m]] = mid;
        i = j + 1;
    }
    // U_t = 2 * (sum of the first t ranks) - t (n + 1) has mean 0 and
    // variance t (n - t) (n + 1) / 3 when nothing changed (less with ties,
    // which only makes the test stricter): z_t = U_t / sd is the
    // Mann-Whitney z of the two parts. Divided by its sd, a split near
    // either end counts as much as one in the middle, so a step in the last
    // few hundred units of a lot is found and placed as well as one at its
    // middle. The first and last hundredth are no splits: one wild value
    // there would make the largest z by chance.
    const double n1 = static_cast<double>(n) + 1, nd = static_cast<double>(n);
    const size_t edge = std::max<size_t>(1, (n + 99) / 100);
    double ranks = 0;
    for (size_t t = 1; t < n; ++t) {
        ranks += rank[t - 1];
        if (t < edge || t + edge > n)
            continue;
        const double td = static_cast<double>(t);
        const double z = std::fabs(2 * ranks - td * n1) / std::sqrt(td * (nd - td) * n1 / 3);
        if (z > c.z) {
            c.z = z;
            c.at = t;
        }
    }
    // The largest of the z_t: a standardised Brownian bridge's maximum over
    // [e, 1 - e], P(max > z) ~ z phi(z) (ln((1 - e)^2 / e^2) + 4 / z^2),
    // which errs on the side of a larger p.
    if (c.z > 0) {
        const double e = static_cast<double>(edge) / nd;
        const double phi = std::exp(-c.z * c.z / 2) / std::sqrt(2 * 3.14159265358979323846);
        c.p = std::min(1.0, c.z * phi * (std::log((1 - e) * (1 - e) / (e * e)) + 4 / (c.z * c.z)));
    } else {
        c.at = 0;
    }
    return c;
}

} // namespace zandrel_inspect
