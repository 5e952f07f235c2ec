// The summary of a lot, built as units complete and linear in their number:
// counts by verdict and maker, the limits failed most, per maker the median,
// median absolute deviation (MAD) and range of the summary's figures (those
// the figure table marks in_summary), and the lot outliers.
//
// A figure of a unit is an outlier when it lies more than k MADs (k from the
// limits file) from the median of the units of the same maker; a MAD of 0
// (all units equal) counts as 1e-6 of the median, so only a real difference
// stands out. Makers are told apart by kind, so a lot mixing two makers is
// judged maker by maker. The summary's figures of each unit go to a temporary
// file as the units are added, and are read back one figure at a time, so
// memory holds 4 bytes per unit at most.
#ifndef ZANDREL_INSPECT_REPORT_SUMMARY_H
#define ZANDREL_INSPECT_REPORT_SUMMARY_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "unit/limits.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

struct FigureStats {
    double median = 0, mad = 0, min = 0, max = 0;
    size_t count = 0;
};

struct Outlier {
    size_t unit; // index in the lot
    std::string file;
    int figure; // position among summary_figures()
    double value, median, mad;
};

class LotSummary {
public:
    LotSummary() = default;
    LotSummary(const LotSummary&) = delete;
    LotSummary& operator=(const LotSummary&) = delete;
    ~LotSummary();

    // Units are added in input order.
    void add(size_t index, const std::string& file, module_kind kind, const UnitVerdict& verdict);
    // Computes the per-maker statistics and the outliers.
    void finish(double mad_k);

    size_t units() const { return units_; }
    size_t count(UnitStatus status) const { return by_status_[static_cast<int>(status)]; }
    const std::map<std::string, size_t>& makers() const { return maker_units_; }
    const std::map<std::string, size_t>& failed_limits() const { return failed_limits_; }
    const std::map<std::string, std::vector<FigureStats>>& stats() const { return stats_; }
    const std::vector<Outlier>& outliers() const { return outliers_; }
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
    // Calls `use(row, values, name)` for every row of the temporary file.
    template <typename Use> void for_each_row(Use use);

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

} // namespace zandrel_inspect

#endif
