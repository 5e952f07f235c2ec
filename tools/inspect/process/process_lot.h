// SPDX-License-Identifier: Apache-2.0
// The lot as the process statistics see it: per unit a maker, a key of
// production order, the unit's verdict, its values of the lot's figures and
// its value in each grouping column (station, line, date of a manifest).
//
// What is kept per unit, whatever the figures: one double per figure, the
// order key, the maker's index, the verdict and one index per grouping
// column; 8 * (figures + 1) + 4 * columns + 3 bytes. Every statistic is
// computed from these, so the memory grows with the lot by that much and no
// more (10^4 units of 38 figures: some 3 MB).
#ifndef ZANDREL_INSPECT_PROCESS_PROCESS_LOT_H
#define ZANDREL_INSPECT_PROCESS_PROCESS_LOT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zandrel_inspect {

enum class ProcessVerdict : uint8_t { Pass, Fail, Error };

// A column of labels, one per unit, kept as an index into its values.
struct GroupColumn {
    std::string name;
    std::vector<std::string> values;  // distinct labels, in order of first appearance
    std::vector<uint32_t> of_unit;    // index into values, per unit
};

struct ProcessLot {
    std::vector<std::string> figures; // the names of the values, in column order
    std::vector<std::string> makers;  // distinct makers, in order of first appearance
    std::vector<uint16_t> maker_of;   // per unit
    std::vector<double> order;        // per unit; NaN: no key, after every keyed unit
    std::vector<ProcessVerdict> verdict;
    // Unit-major: values[(unit - values_from) * figures.size() + figure];
    // NaN: none. While the lot runs the run may set the rows of the units
    // before values_from aside; every statistic reads a lot whose
    // values_from is 0.
    std::vector<double> values;
    size_t values_from = 0;
    std::vector<GroupColumn> groups;

    size_t units() const { return maker_of.size(); }
    double value(size_t unit, size_t figure) const { return values[(unit - values_from) * figures.size() + figure]; }
};

// A lot with these figures and grouping columns and no unit yet.
ProcessLot make_process_lot(std::vector<std::string> figures, const std::vector<std::string>& group_columns);

// Room for this many units, so that no per-unit table is copied as the lot
// grows (a doubling table holds up to twice its units, three times while it
// copies), and for the values of value_rows of them at once.
void reserve_process_units(ProcessLot& lot, size_t units, size_t value_rows);

// Appends one unit. `values` has one value per figure (NaN where the unit
// has none), `labels` one per grouping column.
void add_process_unit(ProcessLot& lot, const std::string& maker, double order, ProcessVerdict verdict,
                      const std::vector<double>& values, const std::vector<std::string>& labels);

// The figure's index, or figures.size() when the lot has no such figure.
size_t figure_index(const ProcessLot& lot, const std::string& figure);

// The finite values of one figure over the units of one maker, in unit
// order.
std::vector<double> figure_values(const ProcessLot& lot, size_t figure, size_t maker);

// The units in production order: by order key, then by input position;
// units without a key last, in input order.
std::vector<size_t> production_order(const ProcessLot& lot);

// Runs job(0) .. job(count - 1), one after another or, when the caller
// hands a pool of threads, several at once: each job writes only its own
// result, so the results are the same either way.
using ParallelJobs = std::function<void(size_t count, const std::function<void(size_t)>& job)>;
void one_after_another(size_t count, const std::function<void(size_t)>& job);

} // namespace zandrel_inspect

#endif
