// SPDX-License-Identifier: Apache-2.0
#include "process_lots.h"

#include <cmath>
#include <random>

namespace zandrel_test {

namespace {

// std::mt19937_64's sequence is fixed by the standard; the library's
// normal distribution is not, so Box-Muller is done here.
struct Normal {
    std::mt19937_64 bits;
    // The top 53 bits plus a half, over 2^53: the result is never 0, so the logarithm below stays
    // finite.
    double uniform() { return (static_cast<double>(bits() >> 11) + 0.5) / 9007199254740992.0; }
    // Each value takes two uniform draws and keeps only the cosine half of the pair, so the
    // generator is the whole state.
    double operator()() { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }
};

} // namespace

zandrel_inspect::ProcessLot make_truth_lot(const TruthLot& truth)
{
    using namespace zandrel_inspect;
    ProcessLot lot = make_process_lot({"wb_ratio1", "wb_ratio3", "unit_falloff_ch0"}, {"station"});
    Normal noise{std::mt19937_64(truth.seed)};
    for (size_t u = 0; u < truth.units; ++u) {
        const bool velta = (u + 1) % 3 == 0;
        const bool station_b = u % 2 == 1;
        const double level = velta ? 1.02 : 1.0;
        const double spread = truth.spread_from != 0 && u >= truth.spread_from ? truth.spread_factor : 1.0;
        // Three noise values are drawn for each unit whatever the truth says, so two lots of one
        // seed differ only by the truth asked for.
        double wb1 = level * 0.58 + spread * kWbSigma * noise();
        if (truth.step_at != 0 && u >= truth.step_at)
            wb1 += truth.step_sigmas * kWbSigma;
        // Applied last, so the fraction scales the noise and any step as well as the level.
        if (station_b)
            wb1 *= 1 + truth.station_offset;
        const double wb3 = level * 0.63 + spread * kWbSigma * noise();
        const double falloff = level * 2.5 + spread * 0.05 * noise();
        add_process_unit(lot, velta ? "MODULE_VELTA" : "MODULE_QORIN", static_cast<double>(u + 1),
                         ProcessVerdict::Pass, {wb1, wb3, falloff}, {station_b ? "B" : "A"});
    }
    return lot;
}

} // namespace zandrel_test
