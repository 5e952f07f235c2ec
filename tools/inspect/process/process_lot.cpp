// SPDX-License-Identifier: Apache-2.0
#include "process/process_lot.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zandrel_inspect {

namespace {

// Builds the per-unit tables of a lot and reads series and orderings out of them. make_process_lot
// must come first, because the number of figures fixes the row length of the value table.
// add_process_unit then extends every per-unit table by one entry, so one index means the same
// unit in all of them. Makers and labels are stored once each and referred to by index.
uint32_t label_index(std::vector<std::string>& values, const std::string& label)
{
    const auto found = std::find(values.begin(), values.end(), label);
    if (found != values.end())
        return static_cast<uint32_t>(found - values.begin());
    values.push_back(label);
    return static_cast<uint32_t>(values.size() - 1);
}

} // namespace

ProcessLot make_process_lot(std::vector<std::string> figures, const std::vector<std::string>& group_columns)
{
    ProcessLot lot;
    lot.figures = std::move(figures);
    for (const std::string& name : group_columns)
        lot.groups.push_back(GroupColumn{name, {}, {}});
    return lot;
}

void reserve_process_units(ProcessLot& lot, size_t units, size_t value_rows)
{
    lot.maker_of.reserve(units);
    lot.order.reserve(units);
    lot.verdict.reserve(units);
    // value_rows may be smaller than units, as the value table can hold just the rows from
    // values_from on.
    lot.values.reserve(value_rows * lot.figures.size());
    for (GroupColumn& g : lot.groups)
        g.of_unit.reserve(units);
}

void add_process_unit(ProcessLot& lot, const std::string& maker, double order, ProcessVerdict verdict,
                      const std::vector<double>& values, const std::vector<std::string>& labels)
{
    lot.maker_of.push_back(static_cast<uint16_t>(label_index(lot.makers, maker)));
    lot.order.push_back(order);
    lot.verdict.push_back(verdict);
    // Exactly one value per figure is appended, padding with NaN and dropping extras; value()
    // finds a unit by this fixed row length.
    for (size_t f = 0; f < lot.figures.size(); ++f)
        lot.values.push_back(f < values.size() ? values[f] : NAN);
    for (size_t g = 0; g < lot.groups.size(); ++g)
        lot.groups[g].of_unit.push_back(label_index(lot.groups[g].values, g < labels.size() ? labels[g] : ""));
}

size_t figure_index(const ProcessLot& lot, const std::string& figure)
{
    return static_cast<size_t>(std::find(lot.figures.begin(), lot.figures.end(), figure) - lot.figures.begin());
}

std::vector<double> figure_values(const ProcessLot& lot, size_t figure, size_t maker)
{
    std::vector<double> out;
    // Counts from unit 0, so values_from has to be 0 here: value() subtracts it from the unit.
    for (size_t u = 0; u < lot.units(); ++u) {
        const double v = lot.value(u, figure);
        if (lot.maker_of[u] == maker && std::isfinite(v))
            out.push_back(v);
    }
    return out;
}

std::vector<size_t> production_order(const ProcessLot& lot)
{
    std::vector<size_t> order(lot.units());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double ka = lot.order[a], kb = lot.order[b];
        // NaN compares false with everything, which would break the ordering the sort needs. Here
        // all NaN keys are equal to each other and after any number: keys NaN, 2, 1, 2 give the
        // units 2, 1, 3, 0.
        if (std::isnan(kb))
            return !std::isnan(ka);
        return !std::isnan(ka) && ka < kb;
    });
    return order;
}

void one_after_another(size_t count, const std::function<void(size_t)>& job)
{
    for (size_t i = 0; i < count; ++i)
        job(i);
}

} // namespace zandrel_inspect
