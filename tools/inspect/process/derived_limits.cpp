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

constexpr double kInf = std::numeric_limits<double>::infinity();

// Six significant digits, down (lower limit) or up (upper limit), as the
// double the text of the file reads back to.
double rounded_outwards(double v, bool up)
{
    if (!std::isfinite(v) || v == 0)
        return v;
    const double scale = std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5);
    const double steps = up ? std::ceil(v / scale - 1e-9) : std::floor(v / scale + 1e-9);
    return std::strtod(format("%.6g", steps * scale).c_str(), nullptr);
}

// The shortest text that reads back to the same double.
std::string number_field(double v)
{
    for (int digits = 6; digits < 17; ++digits) {
        const std::string text = format("%.*g", digits, v);
        if (std::strtod(text.c_str(), nullptr) == v)
            return text;
    }
    return format("%.17g", v);
}

std::string toml_text(const std::string& s)
{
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
    out.limits = in_force;
    out.limits.source.clear();
    out.limits.figures.clear();
    std::string& t = out.toml;
    t += format("# Limits derived from a pilot lot of %zu units: per figure and maker the\n"
                "# band median +- %g robust sigma (1.4826 * MAD) of the maker's units, the\n"
                "# widest of the makers' bands, never wider than the built-in limits, each\n"
                "# limit rounded outwards to six significant digits.\n\n",
                lot.units(), k);
    t += "[outliers]\nmad_k = " + number_field(in_force.mad_k) + "\n\n";
    t += "[required]\nkinds = " + toml_strings(in_force.kinds) + "\nitems = " + toml_strings(in_force.items) + "\n\n";
    if (!in_force.channels.empty())
        t += "[channels]\nnames = " + toml_strings(in_force.channels) + "\n\n";

    for (const FigureLimit& physical : built_in.figures) {
        FigureLimit derived{physical.figure, kInf, -kInf, ""};
        std::string comments;
        size_t pilot = 0;
        const size_t f = figure_index(lot, physical.figure);
        for (size_t m = 0; f < lot.figures.size() && m < lot.makers.size(); ++m) {
            const Spread s = describe(figure_values(lot, f, m));
            if (s.n < kMinPilotUnits) {
                comments += format("# %s: %zu units, too few for a band\n", lot.makers[m].c_str(), s.n);
                continue;
            }
            const double low = s.median - k * s.robust_sd, high = s.median + k * s.robust_sd;
            comments += format("# %s: median %.6g +- %g x robust sigma %.4g from %zu units: %.6g .. %.6g\n",
                               lot.makers[m].c_str(), s.median, k, s.robust_sd, s.n, low, high);
            derived.min = std::min(derived.min, low);
            derived.max = std::max(derived.max, high);
            pilot += s.n;
        }
        if (pilot == 0) {
            derived.min = physical.min;
            derived.max = physical.max;
            derived.reason = physical.reason;
            comments += "# kept as built in: no maker has enough units\n";
        } else {
            derived.min = std::max(rounded_outwards(derived.min, false), physical.min);
            derived.max = std::min(rounded_outwards(derived.max, true), physical.max);
            if (derived.min == physical.min && std::isfinite(physical.min))
                comments += format("# min clipped to the built-in %g\n", physical.min);
            if (derived.max == physical.max && std::isfinite(physical.max))
                comments += format("# max clipped to the built-in %g\n", physical.max);
            derived.reason = format("median +- %g robust sigma of %zu pilot units", k, pilot);
            // A pilot lot whose band lies outside the built-in one (a lot of
            // damaged units) derives nothing a unit could pass.
            if (derived.min > derived.max) {
                derived.min = physical.min;
                derived.max = physical.max;
                derived.reason = physical.reason;
                comments += "# kept as built in: the pilot lot's band lies outside it\n";
            }
        }
        t += "[figures." + physical.figure + "]\n" + comments;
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
