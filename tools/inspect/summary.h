// The summary across the units of one run: a table of kinds, items offered,
// white-balance ratios and golden/unit ratio ranges, with the outliers
// flagged.
//
// A figure is an outlier when it lies more than kOutlierFraction of the
// batch median away from that median, or is not finite; a kind or a set of
// items offered is one when fewer than half of the units share it.
#ifndef ZANDREL_TOOLS_SUMMARY_H
#define ZANDREL_TOOLS_SUMMARY_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis.h"

namespace zandrel_inspect {

constexpr double kOutlierFraction = 0.05;

// wb_ratio1, wb_ratio2, wb_ratio3, then the minimum and maximum of each
// channel's golden/unit ratio.
constexpr int kSummaryFigures = 3 + 2 * kChannels;

struct SummaryRow {
    const UnitReport* unit;
    double values[kSummaryFigures];
    bool outlier[kSummaryFigures];
    bool kind_outlier;
    bool items_outlier;
};

struct Summary {
    std::vector<SummaryRow> rows;
    double median[kSummaryFigures];
    double low[kSummaryFigures];
    double high[kSummaryFigures];
    std::vector<std::string> outliers; // one line each, naming the unit
};

// The rows point into `units`, which must outlive the summary.
Summary summarise(const std::vector<UnitReport>& units);

std::string text_summary(const Summary& summary);
nlohmann::ordered_json json_summary(const Summary& summary);

} // namespace zandrel_inspect

#endif
