// SPDX-License-Identifier: Apache-2.0
#include "process/derived_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "process/statistics.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Turns the medians and robust sigmas of a pilot lot into limits, in two forms that grow side by
// side: a Limits value and the text of a TOML file. For each figure in force, derive_limits joins
// the makers' bands into one, rounds it, clips it and then emits it to both forms. The number
// helpers keep the two forms equal: a rounded limit is itself read back from decimal text, and
// number_field writes text that reads back to the same double.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Six significant digits, down (lower limit) or up (upper limit), as the
// double the text of the file reads back to.
double rounded_outwards(double v, bool up)
{
    if (!std::isfinite(v) || v == 0)
        return v;
    // The power of ten of the sixth significant digit: 1234.5678 has exponent 3, so the scale is
    // 0.01 and v / scale is 123456.78. Up gives 123457 and so 1234.57, down gives 1234.56. Only
    // the exponent uses the absolute value; floor and ceil see the sign, so -1234.5678 goes down
    // to -1234.57.
    const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5);
    // The 1e-9 absorbs division noise: a value that already has six digits may come out as
    // 123457.00000000001, and ceil alone would push it out by a whole step.
    const double steps = up ? std::ceil(v / scale - 1e-9) : std::floor(v / scale + 1e-9);
    // steps * scale can carry binary noise, so the result goes through its six-digit text and
    // becomes the double that text stands for.
    return std::strtod(format("%.6g", steps * scale).c_str(), nullptr);
}

// The shortest text that reads back to the same double.
std::string number_field(double v)
{
    // Six digits are enough for a limit out of rounded_outwards; others, such as a built-in
    // 0.1234567, take more turns. Seventeen digits identify any finite double, so the last return
    // needs no check.
    for (int digits = 6; digits < 17; ++digits) {
        const std::string text = format("%.*g", digits, v);
        if (std::strtod(text.c_str(), nullptr) == v)
            return text;
    }
    return format("%.17g", v);
}

std::string toml_text(const std::string& s)
{
    // Streaming a toml::value leaves the quotes and escapes to the library, so a text holding a
    // quote or a backslash still yields valid TOML.
    std::ostringstream out;
    out << toml::value<std::string>(s);
    return out.str();
}

std::string toml_strings(const std::vector<std::string>& list)
{
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + toml_text(list[i]);
    return out + "]";
}

} // namespace

DerivedLimits derive_limits(const ProcessLot& lot, const Limits& built_in, const Limits& in_force, double k)
{
    DerivedLimits out;
    // The copy carries over the outlier factor, kinds, items and channels; the figures are emptied
    // and rebuilt one by one below.
    out.limits = in_force;
    out.limits.sources.clear();
    out.limits.figures.clear();
    std::string& t = out.toml;
    t += format("# Limits derived from a pilot lot of %zu units: per figure and maker the\n"
                "# band median +- %g robust sigma (1.4826 * MAD) of the maker's units, the\n"
                "# widest of the makers' bands, never wider than the built-in limits, each\n"
                "# limit rounded outwards to six significant digits. Every figure the lot\n"
                "# was judged by is here, so laid over the built-in limits this file\n"
                "# alone decides.\n\n",
                lot.units(), k);
    std::vector<std::string> kinds;
    for (module_kind kind : in_force.kinds)
        kinds.push_back(kind_name(kind));
    t += "[outliers]\nmad_k = " + number_field(in_force.mad_k) + "\n\n";
    t += "[required]\nkinds = " + toml_strings(kinds) + "\nitems = " + toml_strings(in_force.items) + "\n\n";
    if (!in_force.channels.empty())
        t += "[channels]\nnames = " + toml_strings(in_force.channels) + "\n\n";

    for (const FigureLimit& judged : in_force.figures) {
        // A limit the lot was judged without stays lifted.
        if (!std::isfinite(judged.min) && !std::isfinite(judged.max)) {
            t += "[figures." + judged.figure + "]\n# no limit in force\n\n";
            out.limits.figures.push_back(judged);
            continue;
        }
        const auto built = std::find_if(built_in.figures.begin(), built_in.figures.end(),
                                        [&](const FigureLimit& l) { return l.figure == judged.figure; });
        // A figure the built-in limits don't name is bounded by its limit in force, so derivation
        // can narrow that limit but not widen it.
        const FigureLimit& physical = built != built_in.figures.end() ? *built : judged;
        const char* bound = built != built_in.figures.end() ? "built-in" : "in-force";
        // The band starts inside out, so the first maker's min and max replace both ends and later
        // makers can only widen it.
        FigureLimit derived{judged.figure, kInf, -kInf, ""};
        std::string comments;
        size_t pilot = 0;
        const size_t f = figure_index(lot, judged.figure);
        // For a figure the lot lacks, f equals figures.size() and the loop does not run; pilot
        // stays 0 and the limit in force is kept.
        for (size_t m = 0; f < lot.figures.size() && m < lot.makers.size(); ++m) {
            const Spread s = describe(figure_values(lot, f, m));
            if (s.n < kMinPilotUnits) {
                comments += format("# %s: %zu units, too few for a band\n", lot.makers[m].c_str(), s.n);
                continue;
            }
            // With k = 5, a maker of median 10 and robust sigma 0.2 gives 9 .. 11, and a second of
            // median 10.5 and 0.2 gives 9.5 .. 11.5; the figure's band becomes 9 .. 11.5.
            const double low = s.median - k * s.robust_sd, high = s.median + k * s.robust_sd;
            comments += format("# %s: median %.6g +- %g x robust sigma %.4g from %zu units: %.6g .. %.6g\n",
                               lot.makers[m].c_str(), s.median, k, s.robust_sd, s.n, low, high);
            derived.min = std::min(derived.min, low);
            derived.max = std::max(derived.max, high);
            pilot += s.n;
        }
        if (pilot > 0) {
            // Rounding comes before clipping, since rounding a clipped limit outwards could carry
            // it past the physical one. An infinite physical end clips nothing.
            derived.min = std::max(rounded_outwards(derived.min, false), physical.min);
            derived.max = std::min(rounded_outwards(derived.max, true), physical.max);
            if (derived.min == physical.min && std::isfinite(physical.min))
                comments += format("# min clipped to the %s %g\n", bound, physical.min);
            if (derived.max == physical.max && std::isfinite(physical.max))
                comments += format("# max clipped to the %s %g\n", bound, physical.max);
            derived.reason = format("median +- %g robust sigma of %zu pilot units", k, pilot);
        }
        // No maker with enough units, or a pilot lot whose band lies
        // outside the physical one (a lot of damaged units): nothing a unit
        // could pass is derived, the limit it was judged by is kept.
        if (pilot == 0 || derived.min > derived.max) {
            // A band of 12 .. 14 under a physical maximum of 11 is clipped to 12 .. 11, and min >
            // max reveals that the two do not meet.
            comments += pilot == 0 ? "# kept as in force: no maker has enough units\n"
                                   : "# kept as in force: the pilot lot's band lies outside the physical one\n";
            // The whole record is replaced, reason included; the makers' bands gathered in the
            // comments are still written.
            derived = judged;
        }
        t += "[figures." + judged.figure + "]\n" + comments;
        // An infinite end gets no key, so a one-sided limit stays one-sided in the file.
        if (std::isfinite(derived.min))
            t += "min = " + number_field(derived.min) + "\n";
        if (std::isfinite(derived.max))
            t += "max = " + number_field(derived.max) + "\n";
        t += "reason = " + toml_text(derived.reason) + "\n\n";
        out.limits.figures.push_back(derived);
    }
    return out;
}

} // namespace zandrel_inspect
