// SPDX-License-Identifier: Apache-2.0
#include "unit/figures.h"

#include <cmath>

namespace zandrel_inspect {

namespace {

// A range with a value that is not finite has no minimum or maximum.
double range_min(const Range& r)
{
    // Both tests are needed: without a finite value there is nothing to take a minimum of, and one
    // stray value that is not finite makes the whole range unusable.
    return r.finite > 0 && r.non_finite == 0 ? r.min : NAN;
}

double range_max(const Range& r)
{
    return r.finite > 0 && r.non_finite == 0 ? r.max : NAN;
}

double wb_ratio(const UnitReport& u, int k)
{
    // k runs from 0 to 2. The first two ratios are arrays of which the first element is the
    // figure, the third is a single value, so k = 1 gives wb_ratio2[0].
    const float first[3] = {u.wb_ratio1[0], u.wb_ratio2[0], u.wb_ratio3};
    return first[k];
}

// Raw over raw: the fixed-point scale cancels; an invalid value (0 or
// erased) gives no figure.
double wb_unit_over_golden(const UnitReport& u, int k)
{
    // Both values must be valid before the division. The casts make it a floating-point one: raw
    // 4000 over raw 5000 gives 0.8.
    return u.golden_wb[k].valid && u.unit_wb[k].valid
               ? static_cast<double>(u.unit_wb[k].raw) / static_cast<double>(u.golden_wb[k].raw)
               : NAN;
}

double unit_falloff(const UnitReport& u, int c)
{
    return u.unit_stats[c].corner_over_centre;
}

double unit_min(const UnitReport& u, int c)
{
    return range_min(u.unit_stats[c].range);
}

double unit_max(const UnitReport& u, int c)
{
    return range_max(u.unit_stats[c].range);
}

double ratio_min(const UnitReport& u, int c)
{
    return range_min(u.ratio_range[c]);
}

double ratio_max(const UnitReport& u, int c)
{
    return range_max(u.ratio_range[c]);
}

// A word the plug-in did not write holds the host's filler, not a value of
// the module (a QORIN unit's af_word6, say): no figure.
double af_word(const UnitReport& u, int w)
{
    return u.af_written[w] ? u.af_words[w] : NAN;
}

// Figures of one kind: the white-balance values 1..3, the planes (_chN)
// or the autofocus words (each its field's name).
enum class Naming { WbValue, Plane, AfWord };

// One row stands for several figures: build_table() makes one Figure per white-balance value,
// plane or autofocus word, all sharing the row's function and differing in the index handed to it.
struct Family {
    const char* stem;
    Naming naming;
    const char* unit;
    const char* description; // "%s" stands for the value, plane or word
    bool in_table;
    bool in_summary;
    double (*value)(const UnitReport&, int);
};

// The order of the rows is the order of the columns and fixes every position that
// figure_position() and summary_figures() give out. The autofocus row has an empty stem because
// each word brings its whole name.
const Family kFamilies[] = {
    {"wb_ratio", Naming::WbValue, "ratio, 1 = 4095", "unit white-balance ratio %s as the plug-in stored it", true,
     true, wb_ratio},
    {"wb_unit_over_golden", Naming::WbValue, "unit / golden",
     "unit white-balance value %s over the golden module's", true, true, wb_unit_over_golden},
    {"unit_falloff", Naming::Plane, "corner / centre gain", "plane %s of the unit mesh: corner gain over centre gain",
     false, true, unit_falloff},
    {"unit_min", Naming::Plane, "gain, 1 = 4095", "plane %s of the unit mesh: smallest gain", false, false, unit_min},
    {"unit_max", Naming::Plane, "gain, 1 = 4095", "plane %s of the unit mesh: largest gain", false, false, unit_max},
    {"ratio_min", Naming::Plane, "golden / unit", "plane %s: smallest golden/unit ratio at the mode mesh", true, true,
     ratio_min},
    {"ratio_max", Naming::Plane, "golden / unit", "plane %s: largest golden/unit ratio at the mode mesh", true, true,
     ratio_max},
    {"", Naming::AfWord, "EEPROM word", "autofocus word %s as the plug-in wrote it", false, false, af_word},
};

// A plain search, not printf: the first "%s" is replaced and any other percent sign stays as
// written. A pattern without "%s" comes back unchanged.
std::string described(const char* pattern, const std::string& what)
{
    std::string text = pattern;
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, what);
}

std::vector<Figure> build_table()
{
    std::vector<Figure> table;
    for (const Family& f : kFamilies) {
        const int count = f.naming == Naming::WbValue ? 3 : f.naming == Naming::Plane ? kChannels : kAfWordCount;
        for (int i = 0; i < count; ++i) {
            std::string name, what;
            switch (f.naming) {
            case Naming::WbValue:
                // White-balance names count from 1 while the index kept in the figure counts from
                // 0: i = 0 becomes "wb_ratio1". Planes count from 0 in both, as in
                // "ratio_min_ch0".
                what = std::to_string(i + 1);
                name = f.stem + what;
                break;
            case Naming::Plane:
                what = std::to_string(i);
                name = std::string(f.stem) + "_ch" + what;
                break;
            case Naming::AfWord:
                name = what = kAfWords[i].name;
                break;
            }
            table.push_back(Figure{name, f.unit, described(f.description, what), f.in_table, f.in_summary, f.value, i});
        }
    }
    return table;
}

} // namespace

const std::vector<Figure>& figure_table()
{
    // Built at the first call and constant afterwards, so references to it and positions in it
    // hold for the rest of the run.
    static const std::vector<Figure> table = build_table();
    return table;
}

int figure_position(const std::string& name)
{
    const std::vector<Figure>& table = figure_table();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const std::vector<int>& summary_figures()
{
    // Computed once, which is enough because the table does not change; the positions are in
    // ascending order.
    static const std::vector<int> positions = [] {
        std::vector<int> p;
        const std::vector<Figure>& table = figure_table();
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].in_summary)
                p.push_back(static_cast<int>(i));
        return p;
    }();
    return positions;
}

std::vector<std::pair<std::string, double>> unit_figures(const UnitReport& u)
{
    std::vector<std::pair<std::string, double>> figures;
    figures.reserve(figure_table().size());
    for (const Figure& f : figure_table()) {
        // The figure's own index goes back into the function shared by its family.
        const double v = f.value(u, f.index);
        // An infinite value becomes NaN as well, so callers have one case to test. It also makes
        // judge_unit() fail such a figure under a limit with no upper bound, which infinity itself
        // would pass.
        figures.emplace_back(f.name, std::isfinite(v) ? v : NAN);
    }
    return figures;
}

} // namespace zandrel_inspect
