// SPDX-License-Identifier: Apache-2.0
#include "report/summary.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>

#include "files/temporary_file.h"
#include "process/statistics.h"
#include "text/csv_text.h"
#include "text/message_text.h"
#include "text/text_format.h"
#include "unit/figures.h"

namespace zandrel_inspect {

namespace {

using nlohmann::ordered_json;

// The name of the k-th figure of the summary.
const std::string& figure_name(int k)
{
    // Two lookups: k picks a place in summary_figures(), and the value there is a position in
    // figure_table(). Neither index is checked, so k must lie in 0 .. summary_figure_count() - 1.
    return figure_table()[static_cast<size_t>(summary_figures()[static_cast<size_t>(k)])].name;
}

int summary_figure_count()
{
    return static_cast<int>(summary_figures().size());
}

// Jobs that each take a figure's column at a time, 16 bytes a unit: on
// four CPUs the lot's end waits a quarter as long, and memory stays small.
constexpr size_t kStatisticsLanes = 4;

// The units the text summary names; the others are counted, and the
// --outliers file and the report list them all.
constexpr size_t kTextOutlierUnits = 20;

// "+7.9", "-12.3": which side of the median, and how far.
std::string signed_mads(double mads)
{
    // Only the plus is added; a negative number brings its own minus sign.
    return (mads >= 0 ? "+" : "") + number_text(mads, 1);
}

ordered_json jdouble(double v)
{
    // JSON has no number for NaN or infinity, so the statistics of a figure without finite values
    // become an explicit null.
    return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr);
}

} // namespace

const std::string& summary_figure_name(int k)
{
    return figure_name(k);
}

// finish() unmaps its view of the spill but leaves the stream open, so it is closed here. The
// pointer is null when no row was ever due, as in a lot of error units only.
LotSummary::~LotSummary()
{
    if (spill_ != nullptr)
        std::fclose(spill_);
}

// Changes the counters, kinds_ and the spill without a lock, so calls must not overlap.
void LotSummary::add(size_t index, const std::string& file, module_kind kind, const UnitVerdict& verdict)
{
    ++units_;
    // The status is the index, so the values of UnitStatus have to stay within 0 .. 2, the size of
    // by_status_.
    ++by_status_[static_cast<int>(verdict.status)];
    for (const FailedLimit& f : verdict.failed)
        ++failed_limits_[f.figure];
    // An error unit counts in the total, but gets no maker and no row: with 10 units and 2 errors
    // the maker counts add up to 8.
    if (verdict.status == UnitStatus::Error)
        return;
    const std::string name = kind_name(kind);
    ++maker_units_[name];
    Row row{index, 0, static_cast<uint32_t>(file.size())};
    // A kind's id is its place in kinds_, in order of first sight. kinds_ only grows, so ids
    // already written to the spill keep their meaning.
    while (row.kind < kinds_.size() && kinds_[row.kind] != name)
        ++row.kind;
    if (row.kind == kinds_.size())
        kinds_.push_back(name);
    // The verdict's figures are in the order of the figure table.
    std::vector<float> values;
    for (int position : summary_figures()) {
        const size_t at = static_cast<size_t>(position);
        // A figure the verdict lacks is written as NaN, not left out: each row must hold the same
        // number of floats, because for_each_row() steps over them by a fixed width.
        values.push_back(at < verdict.figures.size() ? static_cast<float>(verdict.figures[at].second) : NAN);
    }
    // The file is made at the first unit that needs a row. A lot without such units makes none,
    // and complete() stays true with empty statistics.
    if (spill_ == nullptr && spill_ok_)
        spill_ = unnamed_temporary_file();
    spill_ok_ = spill_ != nullptr && std::fwrite(&row, sizeof row, 1, spill_) == 1 &&
                std::fwrite(values.data(), sizeof(float), values.size(), spill_) == values.size() &&
                std::fwrite(file.data(), 1, file.size(), spill_) == file.size();
}

// Rows lie back to back without padding: the 16 bytes of Row, the floats, then the name. With 10
// figures and a 20-byte name a row takes 16 + 40 + 20 = 76 bytes.
template <typename Use> void LotSummary::for_each_row(const uint8_t* rows, size_t size, Use use)
{
    Row row;
    const size_t values_bytes = summary_figures().size() * sizeof(float);
    // `at` never passes `size`, so the subtraction cannot wrap. A row cut short at the end stops
    // the walk instead of being read past the mapping.
    for (size_t at = 0; size - at >= sizeof row + values_bytes;) {
        // Names of any length leave the next row at any address, so the header is copied out
        // rather than read through a Row pointer, which could be misaligned.
        std::memcpy(&row, rows + at, sizeof row);
        const RowValues values{rows + at + sizeof row};
        at += sizeof row + values_bytes;
        if (size - at < row.name_length)
            return;
        // The values and the name point into the mapping; a caller that keeps them beyond munmap()
        // must copy them.
        use(row, values, std::string_view(reinterpret_cast<const char*>(rows + at), row.name_length));
        at += row.name_length;
    }
}

// To be called once, after the last add(), since outliers_ is appended to and not cleared. It
// takes two passes over the rows, because the outliers can be told only when every median and MAD
// is known.
void LotSummary::finish(double mad_k, const ParallelJobs& jobs)
{
    // Set before the early returns, so the summaries can name the rule even when there are no
    // statistics.
    mad_k_ = mad_k;
    // The mapping shows the file, not the stream's buffer, so the last rows must be flushed first.
    if (spill_ != nullptr)
        spill_ok_ = spill_ok_ && std::fflush(spill_) == 0;
    if (!spill_ok_ || spill_ == nullptr)
        return;
    // Read back mapped: a figure's column is a walk through memory, the
    // rows are read once per figure and never copied.
    const long length = std::ftell(spill_);
    // After the last write the stream's position is the file's length. mmap() refuses a length of
    // 0, so that case and a failed ftell() take the same path as a failed mapping.
    void* mapped = length > 0 ? mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, fileno(spill_), 0)
                              : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        spill_ok_ = false;
        return;
    }
    const uint8_t* rows = static_cast<const uint8_t*>(mapped);
    const size_t size = static_cast<size_t>(length);
    // A figure at a time in each of up to kStatisticsLanes jobs: a column
    // of the units' values per kind, its median and MAD.
    const int figures = summary_figure_count();
    // Sized in full before the jobs start. A job writes only the entries of the figures it has
    // claimed, so no lock is needed.
    std::vector<std::vector<FigureStats>> stats(kinds_.size(), std::vector<FigureStats>(static_cast<size_t>(figures)));
    std::atomic<int> next_figure{0};
    auto take_figures = [&] {
        std::vector<std::vector<double>> columns(kinds_.size());
        std::vector<double> deviations;
        // fetch_add() gives each figure to exactly one job. If the jobs run in turn, the first
        // takes all the figures and the others find none left.
        for (int k; (k = next_figure.fetch_add(1)) < figures;) {
            for (auto& column : columns)
                column.clear();
            for_each_row(rows, size, [&](const Row& row, const RowValues& values, std::string_view) {
                // NaN has no place in an order and would spoil the median, so only finite values
                // enter the column and the count.
                if (std::isfinite(values[k]))
                    columns[row.kind].push_back(values[k]);
            });
            for (size_t kind = 0; kind < kinds_.size(); ++kind) {
                std::vector<double>& values = columns[kind];
                FigureStats& s = stats[kind][k];
                s.count = values.size();
                if (values.empty()) {
                    s.median = s.mad = s.min = s.max = NAN;
                    continue;
                }
                s.min = *std::min_element(values.begin(), values.end());
                s.max = *std::max_element(values.begin(), values.end());
                // Values 1, 2, 3, 4, 10 have the median 3; their deviations 2, 1, 0, 1, 7 have the
                // median 1, which is the MAD.
                s.median = median_in_place(values);
                deviations.clear();
                for (double v : values)
                    deviations.push_back(std::fabs(v - s.median));
                s.mad = median_in_place(deviations);
            }
        }
    };
    // `jobs` must not return before every job has ended: the lambda refers to locals, and the next
    // pass reads `stats`.
    jobs(std::min<size_t>(kStatisticsLanes, static_cast<size_t>(figures)), [&take_figures](size_t) { take_figures(); });
    // This pass runs on one thread in row order, which leaves outliers_ in order of unit, then
    // figure, as rank_outliers() expects. The rank of 0 is filled in there.
    for_each_row(rows, size, [&](const Row& row, const RowValues& values, std::string_view name) {
        for (int k = 0; k < figures; ++k) {
            const FigureStats& s = stats[row.kind][k];
            // With median 2, MAD 0 and k = 5 the spread is 0.000002, so a value more than 0.00001
            // away is an outlier. If the median is 0 too, the spread is 0 and any other value lies
            // infinitely many MADs out.
            const double spread = std::max(s.mad, 1e-6 * std::fabs(s.median));
            const double v = values[k];
            if (std::isfinite(v) && std::fabs(v - s.median) > mad_k * spread)
                outliers_.push_back(
                    Outlier{0, row.index, std::string(name), kinds_[row.kind], k, v, s.median, s.mad,
                            (v - s.median) / spread});
        }
    });
    munmap(mapped, size);
    rank_outliers();
    // The map sorts by kind name, so the output order does not depend on which maker came first in
    // the lot.
    for (size_t kind = 0; kind < kinds_.size(); ++kind)
        stats_[kinds_[kind]] = stats[kind];
}

void LotSummary::rank_outliers()
{
    // The units' farthest figure decides their order; the rows of a unit
    // stay together and in the order of the figures (they came in order
    // of unit, then figure).
    std::map<size_t, double> farthest;
    for (const Outlier& o : outliers_) {
        double& f = farthest[o.unit];
        f = std::max(f, std::fabs(o.mads));
    }
    // If unit 3 has figures at +4 and -9 MADs and unit 5 one at +7, unit 3 sorts by 9 and both its
    // rows come first. The unit number breaks ties, which keeps the rows of two equally far units
    // from mixing.
    std::stable_sort(outliers_.begin(), outliers_.end(), [&farthest](const Outlier& a, const Outlier& b) {
        const double fa = farthest[a.unit], fb = farthest[b.unit];
        return fa != fb ? fa > fb : a.unit < b.unit;
    });
    size_t rank = 0;
    for (size_t i = 0; i < outliers_.size(); ++i) {
        // The rank grows only where the unit changes, so the last row's rank is the number of
        // units, which outlier_units() returns.
        if (i == 0 || outliers_[i].unit != outliers_[i - 1].unit)
            ++rank;
        outliers_[i].rank = rank;
    }
}

std::string text_summary(const LotSummary& s, const LimitsInForce& limits)
{
    std::string out = format("== Lot summary: %zu units: %zu pass, %zu fail, %zu error ==\n", s.units(),
                             s.count(UnitStatus::Pass), s.count(UnitStatus::Fail), s.count(UnitStatus::Error));
    out += "  limits: " + limits.sources + ", sha256 " + limits.sha256 + "\n";
    for (const auto& [kind, n] : s.makers())
        out += format("  %-22s %zu units\n", kind.c_str(), n);
    if (!s.failed_limits().empty()) {
        out += "  limits failed (units):";
        for (const auto& [figure, n] : s.failed_limits())
            out += format(" %s %zu", figure.c_str(), n);
        out += "\n";
    }
    if (!s.complete())
        out += "  figures and outliers: not computed (the temporary file of the figures could not be written)\n";
    for (const auto& [kind, stats] : s.stats()) {
        out += format("  %s: median, MAD, min .. max\n", kind.c_str());
        for (int k = 0; k < summary_figure_count(); ++k)
            out += format("    %-22s %s  %s  %s .. %s\n", figure_name(k).c_str(), number_text(stats[k].median, 4).c_str(),
                          number_text(stats[k].mad, 4).c_str(), number_text(stats[k].min, 4).c_str(),
                          number_text(stats[k].max, 4).c_str());
    }
    // For k = 5 this is 5 / 1.4826, about 3.4 sigma.
    const std::string rule = format("more than %s MADs (%s sigma) from the median of the units of the same maker",
                                    number_text(s.mad_k(), 2).c_str(), number_text(s.mad_k() / kSigmaPerMad, 1).c_str());
    if (s.outlier_units() == 0)
        out += "  outliers: none, no figure " + rule + "\n";
    else
        out += format("  outliers: %s: %zu unit%s, farthest out first\n", rule.c_str(), s.outlier_units(),
                      s.outlier_units() == 1 ? "" : "s");
    const std::vector<Outlier>& outliers = s.outliers();
    // The rows are sorted by rank, so the loop can stop at the first one past the limit. The limit
    // counts units, not figures.
    for (size_t i = 0; i < outliers.size() && outliers[i].rank <= kTextOutlierUnits; ++i) {
        const Outlier& o = outliers[i];
        // Comparing with both neighbours puts a unit's figures on one line: the first opens it
        // with rank and file, the last ends it.
        const bool first = i == 0 || outliers[i - 1].unit != o.unit;
        const bool last = i + 1 == outliers.size() || outliers[i + 1].unit != o.unit;
        if (first)
            out += format("    %zu. %s:", o.rank, shown_path(o.file).c_str());
        out += format(" %s %s (%s MADs)%s", figure_name(o.figure).c_str(), number_text(o.value, 4).c_str(),
                      signed_mads(o.mads).c_str(), last ? "\n" : ",");
    }
    if (s.outlier_units() > kTextOutlierUnits)
        out += format("    ... and %zu more units (--outliers FILE lists every one)\n",
                      s.outlier_units() - kTextOutlierUnits);
    return out;
}

ordered_json json_summary(const LotSummary& s)
{
    ordered_json j;
    j["units"] = s.units();
    j["pass"] = s.count(UnitStatus::Pass);
    j["fail"] = s.count(UnitStatus::Fail);
    j["error"] = s.count(UnitStatus::Error);
    j["makers"] = s.makers();
    j["limits_failed"] = s.failed_limits();
    ordered_json stats = ordered_json::object();
    for (const auto& [kind, figures] : s.stats()) {
        ordered_json per = ordered_json::object();
        // `count` tells how many finite values the other four numbers rest on; with 0 they are
        // null.
        for (int k = 0; k < summary_figure_count(); ++k)
            per[figure_name(k)] = {{"median", jdouble(figures[k].median)}, {"mad", jdouble(figures[k].mad)},
                                    {"min", jdouble(figures[k].min)},       {"max", jdouble(figures[k].max)},
                                    {"count", figures[k].count}};
        stats[kind] = per;
    }
    j["figures"] = stats;
    j["mad_k"] = s.mad_k();
    ordered_json outliers = ordered_json::array();
    for (const Outlier& o : s.outliers())
        outliers.push_back({{"rank", o.rank},
                            {"file", o.file},
                            {"kind", o.kind},
                            {"figure", figure_name(o.figure)},
                            {"value", jdouble(o.value)},
                            {"median", jdouble(o.median)},
                            {"mad", jdouble(o.mad)},
                            {"mads", jdouble(o.mads)}});
    j["outliers"] = outliers;
    return j;
}

// The names must keep the order in which outliers_csv() writes its fields.
const char* outliers_csv_columns()
{
    return "rank,file,kind,figure,value,median,mad,mads";
}

std::string outliers_csv(const LotSummary& s)
{
    std::string out = std::string(outliers_csv_columns()) + "\n";
    // Only the path is passed through csv_field(); kind and figure names go in as they are, so
    // they must hold no comma, quote or line break.
    for (const Outlier& o : s.outliers())
        out += format("%zu,", o.rank) + csv_field(o.file) + "," + o.kind + "," + figure_name(o.figure) + "," +
               csv_number(o.value) + "," + csv_number(o.median) + "," + csv_number(o.mad) + "," +
               csv_number(o.mads) + "\n";
    return out;
}

} // namespace zandrel_inspect
