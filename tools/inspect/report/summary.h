// SPDX-License-Identifier: Apache-2.0
// The summary of a lot, built as units complete and linear in their number:
// counts by verdict and maker, the limits failed most, per maker the median,
// median absolute deviation (MAD) and range of the summary's figures (those
// the figure table marks in_summary), and the lot outliers.
//
// A figure of a unit is an outlier when it lies more than k MADs (k from the
// limits file) from the median of the units of the same maker; a MAD of 0
// (all units equal) counts as 1e-6 of the median, so only a real difference
// stands out. Makers are told apart by kind, so a lot mixing two makers is
// judged maker by maker. The units with an outlier are ranked by the figure
// that lies farthest out, in MADs; each unit's outlying figures keep the
// order of the figures. The key figures of each unit go to a temporary
// file as the units are added, and are read back (mapped, as page cache
// the kernel may drop) one figure at a time, so the heap holds one
// figure's column, 8 bytes per unit, at most.
#ifndef ZANDREL_INSPECT_REPORT_SUMMARY_H
#define ZANDREL_INSPECT_REPORT_SUMMARY_H

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/process_lot.h"
#include "unit/limits.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

struct FigureStats {
    double median = 0, mad = 0, min = 0, max = 0;
    size_t count = 0;
};

// The name of the k-th figure of the summary (Outlier::figure).
const std::string& summary_figure_name(int k);

// For a normal spread sigma = 1.4826 MAD: k MADs are k / 1.4826 sigma.
constexpr double kSigmaPerMad = 1.4826;

struct Outlier {
    size_t rank; // of the unit among the units with an outlier, 1 the farthest out
    size_t unit; // place among the lot's units (files passed over are none)
    std::string file;
    std::string kind;
    int figure; // position among summary_figures()
    double value, median, mad;
    double mads; // (value - median) / MAD, the sign saying on which side
};

class LotSummary {
public:
    LotSummary() = default;
    LotSummary(const LotSummary&) = delete;
    LotSummary& operator=(const LotSummary&) = delete;
    ~LotSummary();

    // Units are added in input order.
    void add(size_t index, const std::string& file, module_kind kind, const UnitVerdict& verdict);
    // Computes the per-maker statistics and the outliers, the figures'
    // statistics as `jobs` runs them.
    void finish(double mad_k, const ParallelJobs& jobs = one_after_another);

    size_t units() const { return units_; }
    size_t count(UnitStatus status) const { return by_status_[static_cast<int>(status)]; }
    const std::map<std::string, size_t>& makers() const { return maker_units_; }
    const std::map<std::string, size_t>& failed_limits() const { return failed_limits_; }
    const std::map<std::string, std::vector<FigureStats>>& stats() const { return stats_; }
    // Ranked: the figures of unit rank 1, then those of rank 2, ...
    const std::vector<Outlier>& outliers() const { return outliers_; }
    size_t outlier_units() const { return outliers_.empty() ? 0 : outliers_.back().rank; }
    double mad_k() const { return mad_k_; }
    // False when the temporary file failed; the statistics then are empty.
    bool complete() const { return spill_ok_; }

private:
    // A row of the temporary file: this, one float per summary figure,
    // the file name.
    struct Row {
        uint64_t index;
        uint32_t kind;
        uint32_t name_length;
    };
    // A row's figures where they lie in the spill, read one at a time: a
    // column's pass over the rows touches only its own value of each.
    struct RowValues {
        const uint8_t* bytes;
        float operator[](int k) const
        {
            float v;
            std::memcpy(&v, bytes + static_cast<size_t>(k) * sizeof v, sizeof v);
            return v;
        }
    };
    // Calls `use(row, values, name)` for every row of the temporary file's
    // `size` bytes at `rows`.
    template <typename Use> static void for_each_row(const uint8_t* rows, size_t size, Use use);
    void rank_outliers();

    size_t units_ = 0;
    size_t by_status_[3] = {0, 0, 0};
    std::map<std::string, size_t> maker_units_;
    std::map<std::string, size_t> failed_limits_;
    std::vector<std::string> kinds_; // kind id -> name
    std::FILE* spill_ = nullptr;
    bool spill_ok_ = true;
    std::map<std::string, std::vector<FigureStats>> stats_;
    std::vector<Outlier> outliers_;
    double mad_k_ = 0;
};

// The text names the limits in force (the JSON document does so itself).
std::string text_summary(const LotSummary& summary, const LimitsInForce& limits);
nlohmann::ordered_json json_summary(const LotSummary& summary);

// --outliers FILE: one CSV row per outlying figure, in rank order, with
// the columns of outliers_csv_columns().
std::string outliers_csv(const LotSummary& summary);
const char* outliers_csv_columns();

} // namespace zandrel_inspect

#endif
