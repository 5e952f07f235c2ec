// SPDX-License-Identifier: Apache-2.0
// The process statistics on hand-checked samples and on lots of known
// truth: capability, control limits, drift, comparisons, yield, derived
// limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process/capability.h"
#include "process/comparison.h"
#include "process/derived_limits.h"
#include "process/run_chart.h"
#include "process/statistics.h"
#include "process/yield.h"
#include "process_lots.h"
#include "unit/limits.h"

namespace {

using namespace zandrel_inspect;
using zandrel_test::make_truth_lot;
using zandrel_test::TruthLot;

// Serves both as the open side of a one-sided limit and as the Cpk expected where values have no
// spread.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ProcessStatistics, DescribeMatchesHandCheckedSamples)
{
    // The even case traced: the median of 1, 2, 3, 4 is 2.5, the distances from it are 1.5, 0.5,
    // 0.5, 1.5, their median is 1, and 1 times 1.4826 is the robust sigma. In the first case the
    // wild 100 pulls the mean to 22 but leaves the median at 3.
    static const struct {
        const char* name;
        std::vector<double> values;
        double mean, sd, median, robust_sd;
    } kCases[] = {
        // sd: sqrt((21^2 + 20^2 + 19^2 + 18^2 + 78^2) / 4); MAD of {2,1,0,1,97} is 1.
        {"odd count, one wild value", {1, 2, 3, 4, 100}, 22, 43.617656975128774, 3, 1.4826},
        {"even count: the mean of the middle two", {4, 1, 3, 2}, 2.5, 1.2909944487358056, 2.5, 1.4826},
        {"one value: no sd", {7}, 7, NAN, 7, 0},
        {"all equal", {5, 5, 5}, 5, 0, 5, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Spread s = describe(c.values);
        EXPECT_EQ(s.n, c.values.size());
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        // NaN equals nothing, itself included, so a missing sd needs its own check. One value has
        // no sd, yet its robust sigma is 0.
        if (std::isnan(c.sd))
            EXPECT_TRUE(std::isnan(s.sd));
        else
            EXPECT_NEAR(s.sd, c.sd, 1e-12);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.robust_sd, c.robust_sd);
    }
    // An empty sample must give NaN and not read past the end of the values.
    EXPECT_TRUE(std::isnan(describe({}).median));
}

TEST(ProcessStatistics, KolmogorovTailOnBothSeriesAndAcrossTheirSeam)
{
    // scipy.stats.kstwobign.sf
    static const struct {
        double lambda, q;
    } kCases[] = {
        {0.3, 0.9999906941986655},  {0.5, 0.9639452436648751},  {1.0, 0.26999967167735456},
        {1.17, 0.12939004218561884}, {1.19, 0.11774229287977166}, {1.36, 0.049485876755377876},
        {2.0, 0.0006709252557796953}, {3.0, 3.045995948942526e-08}, {0.0, 1.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.lambda);
        // The absolute part carries the far tail: at 3.0, where q is about 3e-8, the relative part
        // would allow only 3e-17. At 1.0 the relative part leads, with 2.7e-10.
        EXPECT_NEAR(kolmogorov_q(c.lambda), c.q, 1e-12 + 1e-9 * c.q);
    }
}

TEST(ProcessStatistics, KsDistanceCountsTiesAsOneStepOfEachSample)
{
    // A NAN for p means that p is not checked in that case, unlike the sd table above, where NAN
    // is the expected result. The samples need not come sorted, as {3, 2, 1} shows, and an empty
    // one gives distance 0 and p 1 instead of NaN.
    static const struct {
        const char* name;
        std::vector<double> a, b;
        double d, p;
    } kCases[] = {
        {"apart", {1, 2, 3}, {4, 5, 6}, 1.0, NAN},
        {"same", {1, 2, 3}, {3, 2, 1}, 0.0, 1.0},
        // scipy.stats.ks_2samp: D = 1/3; stepping one value at a time
        // instead would give 2/3 at the tie at 1.
        {"ties across the samples", {1, 1, 2}, {1, 2, 2}, 1.0 / 3, NAN},
        {"one sample empty", {1, 2}, {}, 0.0, 1.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const KsResult r = ks_two_sample(c.a, c.b);
        EXPECT_DOUBLE_EQ(r.d, c.d);
        if (!std::isnan(c.p)) {
            EXPECT_NEAR(r.p, c.p, 1e-12);
        }
    }
}

TEST(ProcessStatistics, RankChangePointIsTheFirstValueAfterAStep)
{
    // The index counts from 0, and 0 also stands for no change, as no value comes before the
    // first. In the wild case the zeros rank 2.5, the ones 6.5 and 1e9 ranks 9. The running sum of
    // rank less the mean rank 5 is furthest from zero, at -6, after five values, hence 5. With raw
    // values the same sum would peak after the third, at the wild value.
    static const struct {
        const char* name;
        std::vector<double> series;
        size_t at;
    } kCases[] = {
        {"low then high", {0, 0, 0, 0, 1, 1, 1}, 4},
        {"high then low", {5, 5, 1, 1, 1, 1}, 2},
        {"a wild value weighs as one rank", {0, 0, 1e9, 0, 0, 1, 1, 1, 1}, 5},
        {"constant: no change", {2, 2, 2, 2}, 0},
        {"one value", {3}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rank_change_point(c.series).at, c.at);
    }
}

TEST(ProcessCapability, CpkAgainstTwoOneOrNoUsableSpread)
{
    // One maker, values 0.9, 1.0, 1.1: mean 1, sd 0.1.
    static const struct {
        const char* name;
        std::vector<double> values;
        double min, max;
        double cpk, expected_outside;
        size_t outside;
    } kCases[] = {
        {"two-sided, centred", {0.9, 1.0, 1.1}, 0.7, 1.3, 1.0, 0.0026997960632601866, 0},
        {"two-sided, nearer the top", {0.9, 1.0, 1.1}, 0.4, 1.2, 2.0 / 3, 0.022750131948179195 + 1.0e-9, 0},
        {"upper only", {0.9, 1.0, 1.1}, -kInf, 1.6, 2.0, 9.865876450377e-10, 0},
        {"lower only", {0.9, 1.0, 1.1}, 0.7, kInf, 1.0, 0.0013498980316300933, 0},
        {"mean outside: negative", {0.9, 1.0, 1.1}, 1.05, 2.0, -1.0 / 6, 0.6914624612740131, 2},
        {"no spread, inside", {1, 1, 1}, 0, 2, kInf, 0, 0},
        {"no spread, outside", {3, 3, 3}, 0, 2, -kInf, 1, 3},
        {"one unit", {1}, 0, 2, NAN, NAN, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ProcessLot lot = make_process_lot({"f"}, {});
        for (double v : c.values)
            add_process_unit(lot, "M", NAN, ProcessVerdict::Pass, {v}, {});
        // A unit without a reading must show up in not_finite only. Were it counted in n or let
        // into the mean, every case would fail.
        add_process_unit(lot, "M", NAN, ProcessVerdict::Error, {NAN}, {});
        const std::vector<CapabilityRow> rows = capability(lot, {FigureLimit{"f", c.min, c.max, ""}});
        ASSERT_EQ(rows.size(), 1u);
        const CapabilityRow& r = rows[0];
        EXPECT_EQ(r.n, c.values.size());
        EXPECT_EQ(r.not_finite, 1u);
        EXPECT_EQ(r.outside, c.outside);
        // One value has no sd, so neither Cpk nor the expected share outside can be given. The
        // remaining checks compare numbers, which NaN would always fail, hence the continue.
        if (std::isnan(c.cpk)) {
            EXPECT_TRUE(std::isnan(r.cpk));
            EXPECT_TRUE(std::isnan(r.expected_outside));
            continue;
        }
        // Infinity less infinity is NaN, so a check by distance could not pass here; equality also
        // checks the sign.
        if (std::isinf(c.cpk))
            EXPECT_EQ(r.cpk, c.cpk);
        else
            EXPECT_NEAR(r.cpk, c.cpk, 1e-12);
        // The small constant is all the tolerance left where the expected share is 0. In the case
        // nearer the top the lower tail is rounded to 1.0e-9 from about 0.987e-9; that error of
        // 1.3e-11 fits within the 2.3e-11 allowed.
        EXPECT_NEAR(r.expected_outside, c.expected_outside, 1e-9 * c.expected_outside + 1e-15);
    }
}

TEST(ProcessCapability, WorstFirstNarrowedLimitsAndUnlimitedFiguresLeftOut)
{
    // The first three figures get the same values, so their order by Cpk depends on the limits
    // alone: the nearer limit is 0.2 from the mean for "tight" and 0.45 for "loose". "free" is
    // given no limit and must yield no row. "lonely" is read on the last unit only.
    ProcessLot lot = make_process_lot({"tight", "loose", "free", "lonely"}, {});
    for (double v : {0.9, 1.0, 1.1})
        add_process_unit(lot, "M", NAN, ProcessVerdict::Pass, {v, v, v, NAN}, {});
    add_process_unit(lot, "M", NAN, ProcessVerdict::Pass, {1.0, 1.0, 1.0, 1.0}, {});
    // Two limits on "loose" narrow each other to 0 .. 1.45: Cpk 1.5.
    const std::vector<CapabilityRow> rows =
        capability(lot, {FigureLimit{"loose", 0, 2, ""}, FigureLimit{"tight", 0.8, 1.2, ""},
                         FigureLimit{"loose", -kInf, 1.45, ""}, FigureLimit{"lonely", 0, 2, ""}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].figure, "tight");
    EXPECT_EQ(rows[1].figure, "loose");
    EXPECT_EQ(rows[1].upper, 1.45);
    EXPECT_EQ(rows[2].figure, "lonely"); // one unit: no Cpk, last
}

TEST(ProcessCapability, CsvKeepsInfiniteCpkAndLeavesMissingOnesEmpty)
{
    // Fields not set here print as 0. The comma in the maker's name forces quotes around it, and
    // the open lower limit must come out empty, while an infinite Cpk is kept as inf so that it
    // can be told from a missing one.
    CapabilityRow row;
    row.maker = "a,b";
    row.figure = "f";
    row.lower = -kInf;
    row.upper = 2;
    row.cpk = kInf;
    row.expected_outside = 0;
    CapabilityRow missing = row;
    missing.cpk = NAN;
    const std::string csv = capability_csv({row, missing});
    EXPECT_NE(csv.find("\"a,b\",f,0,0,0,0,0,0,,2,inf,0,0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"a,b\",f,0,0,0,0,0,0,,2,,0,0\n"), std::string::npos) << csv;
}

TEST(ProcessOrder, KeysThenInputOrderUnkeyedLast)
{
    ProcessLot lot = make_process_lot({"f"}, {});
    // Keys 1 and 2 are units 2 and 5, the two units with key 3 keep their input order 0 and 3, and
    // the unkeyed units 1 and 4 follow. NaN is neither less nor greater than any key, so sorting
    // by a plain less-than would have no valid order.
    for (double key : {3.0, double(NAN), 1.0, 3.0, double(NAN), 2.0})
        add_process_unit(lot, "M", key, ProcessVerdict::Pass, {0}, {});
    EXPECT_EQ(production_order(lot), (std::vector<size_t>{2, 5, 0, 3, 1, 4}));
}

TEST(ProcessRunChart, ControlLimitsAndUnitsBeyondThem)
{
    ProcessLot lot = make_process_lot({"f"}, {});
    // Median 10, MAD 1: control limits 10 -+ 4.4478; 20 and 0 beyond, in
    // production order (key), not input order.
    const double values[] = {9, 10, 11, 20, 10, 9, 11, 0, 10};
    const double keys[] = {1, 2, 3, 9, 5, 6, 7, 4, 8};
    for (size_t i = 0; i < 9; ++i)
        add_process_unit(lot, "M", keys[i], ProcessVerdict::Pass, {values[i]}, {});
    const std::vector<RunChart> charts = run_charts(lot, {FigureLimit{"f", 5, kInf, ""}});
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_DOUBLE_EQ(charts[0].lower_control, 10 - 3 * 1.4826);
    EXPECT_DOUBLE_EQ(charts[0].upper_control, 10 + 3 * 1.4826);
    // These are unit indices and not keys: unit 7 (value 0) has key 4 and so precedes unit 3
    // (value 20) with key 9.
    EXPECT_EQ(charts[0].beyond_control, (std::vector<size_t>{7, 3}));
    // Only the 0 breaks the limits, which are open at the top; the 20 is beyond control but within
    // them.
    EXPECT_EQ(charts[0].beyond_limits, 1u);
}

TEST(ProcessRunChart, ChangeReportedAtItsFirstUnitInProductionOrder)
{
    // 300 units given in reverse order of their keys. Maker M's 200 read 0
    // up to place 180 of the production order and 1 after it (a clean
    // step); the other maker's units, every third, read 5 throughout.
    ProcessLot lot = make_process_lot({"f"}, {});
    // Unit 0 belongs to the other maker, which is why that maker's chart comes first and M's
    // second.
    for (size_t i = 0; i < 300; ++i) {
        const double key = static_cast<double>(300 - i);
        const bool other = i % 3 == 0;
        const size_t place = 300 - i; // the unit's place in production order, from 1
        add_process_unit(lot, other ? "other" : "M", key, ProcessVerdict::Pass, {other ? 5.0 : place > 180 ? 1.0 : 0.0}, {});
    }
    const std::vector<RunChart> charts = run_charts(lot, {FigureLimit{"f", -1, 6, ""}});
    ASSERT_EQ(charts.size(), 2u);
    ASSERT_EQ(charts[1].maker, "M"); // makers in order of first appearance
    ASSERT_EQ(charts[1].drift.size(), 1u);
    // The position counts places in the whole lot and not among M's own units: 120 of M's units
    // lie in the first 180 places, so the change is at its 121st unit but is reported at 181.
    const DriftFinding& f = charts[1].drift[0];
    EXPECT_EQ(f.kind, DriftKind::Level);
    // The first unit of M after place 180: place 181 is unit 119 (not of the
    // other maker: 119 % 3 != 0).
    EXPECT_EQ(f.position, 181u);
    EXPECT_EQ(f.unit, 119u);
    EXPECT_EQ(f.before, 0.0);
    EXPECT_EQ(f.after, 1.0);
    EXPECT_TRUE(charts[0].drift.empty());
}

// Where a truth lot's findings lie, per kind.
std::vector<DriftFinding> findings(const std::vector<RunChart>& charts, const std::string& figure, DriftKind kind)
{
    // Findings keep the order of the charts. Both makers are included, so a change of the whole
    // lot is expected here twice.
    std::vector<DriftFinding> out;
    for (const RunChart& c : charts)
        for (const DriftFinding& f : c.drift)
            if (c.figure == figure && f.kind == kind)
                out.push_back(f);
    return out;
}

std::vector<FigureLimit> truth_limits()
{
    // Wide on purpose: even the nearest limit, the lower one of the falloff, is 24 sigma from its
    // level, so the steps and spreads asked for below do not reach the limits.
    return {FigureLimit{"wb_ratio1", 0.3, 1.2, ""}, FigureLimit{"wb_ratio3", 0.3, 1.2, ""},
            FigureLimit{"unit_falloff_ch0", 1.3, 4.5, ""}};
}

size_t drift_count(const std::vector<RunChart>& charts)
{
    // Counts both kinds over all figures and makers, so a stray finding anywhere changes the
    // total.
    size_t n = 0;
    for (const RunChart& c : charts)
        n += c.drift.size();
    return n;
}

TEST(ProcessDrift, StableLotsStayQuiet)
{
    // Twenty seeds with six charts each give 120 charts without a single false finding. One seed
    // could stay quiet by chance even if the drift test were too eager.
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        TruthLot truth;
        truth.seed = seed;
        const std::vector<RunChart> charts = run_charts(make_truth_lot(truth), truth_limits());
        // Three figures for each of two makers. Without this check an empty result would pass as a
        // quiet one.
        EXPECT_EQ(charts.size(), 6u);
        EXPECT_EQ(drift_count(charts), 0u);
    }
}

TEST(ProcessDrift, StepFoundWithin50UnitsOnlyWhereItIs)
{
    // step_at counts units of the whole lot, so both makers step at the same place. The last case
    // is the thinnest: of the 200 units after the step only 67 are VELTA's.
    static const struct {
        const char* name;
        size_t units, step_at;
        double sigmas;
    } kCases[] = {
        {"one and a half sigma up, 60 % in", 2000, 1200, 1.5},
        {"one sigma down, early", 2000, 300, -1.0},
        {"two sigma late", 1000, 850, 2.0},
        {"one sigma, 5 % from the end", 4000, 3800, 1.0},
    };
    // Every case on several lots: a rule that finds the step on one lot
    // by luck fails on another.
    for (const auto& c : kCases)
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            TruthLot truth;
            truth.units = c.units;
            truth.seed = seed;
            truth.step_at = c.step_at;
            truth.step_sigmas = c.sigmas;
            const std::vector<RunChart> charts = run_charts(make_truth_lot(truth), truth_limits());
            const std::vector<DriftFinding> level = findings(charts, "wb_ratio1", DriftKind::Level);
            // An assertion, because an empty list would skip the loop below and pass unnoticed.
            ASSERT_EQ(level.size(), 2u); // each maker
            // The 50 places allowed are places of the whole lot, so for VELTA, with every third
            // unit, they hold only some 17 of its own values.
            for (const DriftFinding& f : level) {
                // Positions count from 1: the first unit after the step is c.step_at + 1.
                EXPECT_NEAR(static_cast<double>(f.position), static_cast<double>(c.step_at + 1), 50.0);
                // Both sides are booleans: the level has to move the way the step does, up for
                // positive sigmas and down for negative ones.
                EXPECT_EQ(f.after > f.before, c.sigmas > 0);
            }
            // The two findings checked above are already the full count, so neither another figure
            // nor a change of spread may be reported.
            EXPECT_EQ(drift_count(charts), 2u) << "nothing but the step";
        }
}

TEST(ProcessDrift, SpreadDoublingFoundWhereItStartsAndNotAsAStep)
{
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        TruthLot truth;
        truth.seed = seed;
        truth.units = 3000;
        truth.spread_from = 1500;
        truth.spread_factor = 2;
        const std::vector<RunChart> charts = run_charts(make_truth_lot(truth), truth_limits());
        // The factor scales the noise of every figure, so each one must show the change for both
        // makers.
        for (const char* figure : {"wb_ratio1", "wb_ratio3", "unit_falloff_ch0"}) {
            SCOPED_TRACE(std::string(figure) + ", seed " + std::to_string(seed));
            const std::vector<DriftFinding> spread = findings(charts, figure, DriftKind::Spread);
            ASSERT_EQ(spread.size(), 2u);
            for (const DriftFinding& f : spread) {
                // A change of spread is placed less sharply than one of
                // level: from half as many values (pairs), whose sizes say
                // less than values do; VELTA's 500 pairs give its sigmas to
                // some 8 % each.
                EXPECT_NEAR(static_cast<double>(f.position), 1501.0, 300.0);
                // The sigma doubles, so the ratio should be near 2. The bounds leave room for the
                // error of two estimated sigmas, while a ratio of 1 still fails.
                EXPECT_GT(f.after / f.before, 1.5);
                EXPECT_LT(f.after / f.before, 2.6);
            }
            // The levels did not move; wider noise alone must not be taken for a step.
            EXPECT_TRUE(findings(charts, figure, DriftKind::Level).empty());
        }
    }
}

// The tool works the charts and capability rows out on every CPU; each
// must come out as it does alone, whichever runs first.
TEST(ProcessDrift, ChartsAndCapabilityWorkedOutAtOnceAreTheSame)
{
    TruthLot truth;
    truth.units = 3000;
    truth.step_at = 1200;
    truth.step_sigmas = 1.5;
    const ProcessLot lot = make_truth_lot(truth);
    // Runs job(i) once for each i below count, each on its own thread, and starts the highest
    // index first so that results stored in order of completion would come out shuffled. All
    // threads are joined before it returns, since the caller goes on to use what the jobs wrote.
    const ParallelJobs at_once_last_first = [](size_t count, const std::function<void(size_t)>& job) {
        std::vector<std::thread> threads;
        for (size_t i = count; i-- > 0;)
            threads.emplace_back(job, i);
        for (std::thread& t : threads)
            t.join();
    };
    const std::vector<RunChart> alone = run_charts(lot, truth_limits());
    // The p-value is spelled out only to reach the argument after it, which takes the jobs.
    const std::vector<RunChart> together = run_charts(lot, truth_limits(), kDriftPValue, at_once_last_first);
    ASSERT_EQ(together.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(alone[i].maker + ", " + alone[i].figure);
        EXPECT_EQ(together[i].maker, alone[i].maker);
        EXPECT_EQ(together[i].figure, alone[i].figure);
        // Compared exactly and not within a tolerance: a chart's arithmetic may not depend on
        // which other charts run beside it.
        EXPECT_EQ(together[i].median, alone[i].median);
        EXPECT_EQ(together[i].beyond_control, alone[i].beyond_control);
        ASSERT_EQ(together[i].drift.size(), alone[i].drift.size());
        for (size_t d = 0; d < alone[i].drift.size(); ++d)
            EXPECT_EQ(together[i].drift[d].position, alone[i].drift[d].position);
    }
    // Shows that the comparison above had findings to compare: the step, once for each maker.
    EXPECT_EQ(drift_count(alone), 2u);
    const std::vector<CapabilityRow> rows = capability(lot, truth_limits());
    const std::vector<CapabilityRow> rows_together = capability(lot, truth_limits(), at_once_last_first);
    ASSERT_EQ(rows_together.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows_together[i].maker + rows_together[i].figure, rows[i].maker + rows[i].figure);
        EXPECT_EQ(rows_together[i].cpk, rows[i].cpk);
    }
}

TEST(ProcessComparison, ReferenceLotNamesOnlyWhatMoved)
{
    // Another seed than the lots below, so even the stable lot has different noise from the
    // reference and the quiet result is not that of a lot compared with itself.
    TruthLot reference;
    reference.seed = 99;
    const ProcessLot ref = make_truth_lot(reference);
    // The numbers follow the order of the fields in TruthLot: units, seed, step_at, step_sigmas,
    // spread_from, spread_factor, station_offset. A start of 0 would mean no change, so a change
    // of the whole lot starts at 1 and leaves unit 0 as it was.
    static const struct {
        const char* name;
        TruthLot lot;
        std::vector<std::string> moved; // figures, each for both makers
    } kCases[] = {
        {"stable against stable", TruthLot{2000, 5, 0, 0, 0, 1, 0}, {}},
        {"spread doubled", TruthLot{2000, 5, 0, 0, 1, 2, 0}, {"wb_ratio1", "wb_ratio3", "unit_falloff_ch0"}},
        {"whole lot a sigma up", TruthLot{2000, 5, 1, 1.0, 0, 1, 0}, {"wb_ratio1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Comparison> rows = compare_with_reference(make_truth_lot(c.lot), ref);
        // Rows that did not move are returned too, with moved unset; compare_groups further down
        // leaves them out.
        EXPECT_EQ(rows.size(), 6u);
        std::vector<std::string> moved;
        for (const Comparison& r : rows)
            if (r.moved)
                moved.push_back(r.figure);
        // Each figure is expected twice in a row, so this also fixes the order of the rows: by
        // figure as the lot lists them, with the makers side by side.
        std::vector<std::string> expected;
        for (const std::string& f : c.moved)
            expected.insert(expected.end(), {f, f});
        EXPECT_EQ(moved, expected);
        for (const Comparison& r : rows)
            if (r.moved && c.lot.spread_factor == 2) {
                // Robust sigmas of 667 and 1333 units: some 5 % each.
                EXPECT_NEAR(r.spread_ratio, 2.0, 0.4);
            }
    }
}

TEST(ProcessComparison, ReferenceWithoutSpreadGivesInfiniteShiftNotNan)
{
    // Every reading is the same within a lot, so both robust sigmas are 0. The shift of 1 over 0
    // has to become infinity, and the spread ratio 0 / 0 has to be given as 1, for no change.
    ProcessLot lot = make_process_lot({"af"}, {}), ref = make_process_lot({"af"}, {});
    for (int i = 0; i < 20; ++i) {
        add_process_unit(ref, "M", NAN, ProcessVerdict::Pass, {300}, {});
        add_process_unit(lot, "M", NAN, ProcessVerdict::Pass, {301}, {});
    }
    const std::vector<Comparison> rows = compare_with_reference(lot, ref);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].shift, kInf);
    EXPECT_EQ(rows[0].spread_ratio, 1.0);
    EXPECT_TRUE(rows[0].moved);
}

TEST(ProcessComparison, SecondStationFivePercentOffNamedOnItsFigureOnly)
{
    TruthLot truth;
    // Five percent of 0.58 is 0.029, or nearly three of the noise's sigmas of 0.01, so the shift
    // must pass 2 for either maker.
    truth.station_offset = 0.05;
    const ProcessLot lot = make_truth_lot(truth);
    const std::vector<Comparison> rows = compare_groups(lot);
    // Both stations against each other, both makers, white balance only;
    // by group, then maker.
    ASSERT_EQ(rows.size(), 4u);
    const char* const kOrder[4][2] = {{"A", "MODULE_QORIN"}, {"A", "MODULE_VELTA"}, {"B", "MODULE_QORIN"}, {"B", "MODULE_VELTA"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const Comparison& r = rows[i];
        EXPECT_EQ(r.column, "station");
        EXPECT_EQ(r.group, kOrder[i][0]);
        EXPECT_EQ(r.maker, kOrder[i][1]);
        EXPECT_EQ(r.figure, "wb_ratio1");
        EXPECT_GT(std::fabs(r.shift), 2.0);
        // Each station is compared with the other, so the same gap appears twice with opposite
        // signs: up for B, down for A.
        EXPECT_EQ(r.shift > 0, r.group == "B");
    }
    // The same numbers as station B's units taken as a lot against station
    // A's as its reference.
    ProcessLot a = make_process_lot(lot.figures, {}), b = make_process_lot(lot.figures, {});
    for (size_t u = 0; u < lot.units(); ++u) {
        // Values lie unit by unit in one flat array: with three figures, unit 2 has elements 6 to
        // 8.
        const std::vector<double> v(lot.values.begin() + static_cast<std::ptrdiff_t>(u * lot.figures.size()),
                                    lot.values.begin() + static_cast<std::ptrdiff_t>((u + 1) * lot.figures.size()));
        add_process_unit(lot.groups[0].values[lot.groups[0].of_unit[u]] == "B" ? b : a, lot.makers[lot.maker_of[u]],
                         NAN, ProcessVerdict::Pass, v, {});
    }
    const std::vector<Comparison> direct = compare_with_reference(b, a);
    // Rows 2 and 3 are those of group B, as the order above has established.
    for (size_t k = 2; k < 4; ++k) {
        // Looked up by name, since the direct comparison also returns the figures that did not
        // move.
        const auto same = std::find_if(direct.begin(), direct.end(), [&](const Comparison& d) {
            return d.maker == rows[k].maker && d.figure == rows[k].figure;
        });
        ASSERT_NE(same, direct.end());
        EXPECT_EQ(same->n, rows[k].n);
        EXPECT_EQ(same->median, rows[k].median);
        EXPECT_EQ(same->robust_sd_reference, rows[k].robust_sd_reference);
        EXPECT_EQ(same->ks_d, rows[k].ks_d);
        EXPECT_EQ(same->ks_p, rows[k].ks_p);
    }
    // With the offset left at 0 the stations differ by noise alone, and no row may come back.
    EXPECT_TRUE(compare_groups(make_truth_lot(TruthLot{})).empty());
}

TEST(ProcessYield, ByMakerAndEveryGroupingColumnButASerial)
{
    // Units 0 to 3 are Q in S1 passing, Q in S2 failing, V in S1 passing and V in S2 with an
    // error; the units added after them all pass as Q in S1.
    ProcessLot lot = make_process_lot({"f"}, {"station", "serial"});
    const ProcessVerdict verdicts[] = {ProcessVerdict::Pass, ProcessVerdict::Fail, ProcessVerdict::Pass,
                                       ProcessVerdict::Error};
    for (size_t i = 0; i < 4; ++i)
        add_process_unit(lot, i < 2 ? "Q" : "V", NAN, verdicts[i], {0}, {i % 2 ? "S2" : "S1", std::to_string(i)});
    // Brings the lot to kMaxYieldGroups + 1 units, and so the serials to one more distinct value
    // than that constant.
    for (size_t i = 4; i < kMaxYieldGroups + 1; ++i)
        add_process_unit(lot, "Q", NAN, ProcessVerdict::Pass, {0}, {"S1", std::to_string(i)});
    const std::vector<YieldRow> rows = yield_by_group(lot);
    ASSERT_EQ(rows.size(), 4u); // Q, V, S1, S2; the serial has a value per unit
    EXPECT_EQ(rows[1].group, "V");
    EXPECT_EQ(rows[1].pass, 1u);
    EXPECT_EQ(rows[1].error, 1u);
    // An error counts as a unit that did not pass: one pass of V's two units.
    EXPECT_DOUBLE_EQ(rows[1].yield(), 0.5);
    EXPECT_EQ(rows[3].column, "station");
    EXPECT_EQ(rows[3].group, "S2");
    EXPECT_EQ(rows[3].fail, 1u);
    EXPECT_EQ(rows[3].error, 1u);
}

TEST(ProcessDerivedLimits, ReadBackGivesTheSameLimitsClippedToTheBuiltIn)
{
    Limits built_in;
    std::string error;
    ASSERT_TRUE(apply_limits(kDefaultLimitsToml, kDefaultLimitsName, built_in, error)) << error;
    // A name with quotes in it checks that the text written is escaped and reads back unchanged.
    built_in.channels = {"R", "Gr", "Gb", "B \"blue\""};
    TruthLot truth;
    truth.units = 300;
    ProcessLot lot = make_truth_lot(truth);
    const DerivedLimits derived = derive_limits(lot, built_in, built_in, 6);

    // As the tool reads it: laid over the built-in limits.
    Limits back = built_in;
    // The derived text has to parse by the same route as the default limits. On failure it is
    // printed, as the parser's error alone would not show what was written.
    ASSERT_TRUE(apply_limits(derived.toml, "derived", back, error)) << error << "\n" << derived.toml;
    EXPECT_EQ(back.kinds, built_in.kinds);
    EXPECT_EQ(back.items, built_in.items);
    EXPECT_EQ(back.channels, built_in.channels);
    EXPECT_EQ(back.mad_k, built_in.mad_k);
    // The loop below indexes three lists in step, so a differing length has to stop the test.
    ASSERT_EQ(back.figures.size(), built_in.figures.size());
    for (size_t i = 0; i < back.figures.size(); ++i) {
        SCOPED_TRACE(back.figures[i].figure);
        EXPECT_EQ(back.figures[i].figure, derived.limits.figures[i].figure);
        // Exact equality: the numbers must be printed with enough digits to read back as the same
        // doubles.
        EXPECT_EQ(back.figures[i].min, derived.limits.figures[i].min);
        EXPECT_EQ(back.figures[i].max, derived.limits.figures[i].max);
        // Derived limits may only narrow the built-in ones, never widen them.
        EXPECT_GE(back.figures[i].min, built_in.figures[i].min);
        EXPECT_LE(back.figures[i].max, built_in.figures[i].max);
    }
    // The last two figures are not in the lot, so there is nothing to derive their limits from.
    static const struct {
        const char* figure;
        bool derived; // from the lot, else kept as built in
    } kCases[] = {{"wb_ratio1", true}, {"unit_falloff_ch0", true}, {"unit_min_ch0", false}, {"infinity_pos1", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.figure);
        for (size_t i = 0; i < back.figures.size(); ++i)
            if (back.figures[i].figure == c.figure) {
                EXPECT_EQ(back.figures[i].min != built_in.figures[i].min, c.derived);
            }
    }
    // wb_ratio1: QORIN 0.58 and VELTA 0.5916, sigma 0.01, k 6: 0.52 .. 0.6516
    // give or take the noise of 300 units; every unit of the lot inside.
    for (const FigureLimit& f : back.figures)
        if (f.figure == "wb_ratio1") {
            EXPECT_NEAR(f.min, 0.52, 0.01);
            EXPECT_NEAR(f.max, 0.6516, 0.01);
            // Figure 0 of maker 0, which is wb_ratio1 of QORIN, the maker of the first unit.
            for (double v : figure_values(lot, 0, 0))
                EXPECT_TRUE(v >= f.min && v <= f.max) << v;
        }
    // The text states how many units each maker's band rests on: of 300 units every third is
    // VELTA's, which leaves 200 for QORIN.
    EXPECT_NE(derived.toml.find("from 200 units"), std::string::npos) << derived.toml;
    EXPECT_NE(derived.toml.find("from 100 units"), std::string::npos);
}

TEST(ProcessDerivedLimits, FiguresBeyondTheBuiltInClippedToTheirLimitAndLiftedOnesStayLifted)
{
    Limits built_in;
    // Only wb_ratio1 is built in, so the two figures checked below can reach the limits read back
    // only through the derived text.
    built_in.figures = {FigureLimit{"wb_ratio1", 0.3, 1.2, "physical"}};
    Limits in_force = built_in;
    in_force.figures.push_back(FigureLimit{"wb_ratio3", 0.62, 0.64, "tight"});
    // Infinite on both sides means that the limit was lifted. A band from the lot must not bring
    // it back, and the text has to carry the infinities.
    in_force.figures.push_back(FigureLimit{"unit_falloff_ch0", -kInf, kInf, ""});
    const DerivedLimits derived = derive_limits(make_truth_lot(TruthLot{}), built_in, in_force, 6);
    Limits back = built_in;
    std::string error;
    ASSERT_TRUE(apply_limits(derived.toml, "derived", back, error)) << error << "\n" << derived.toml;
    static const struct {
        const char* figure;
        double min, max;
    } kCases[] = {
        {"wb_ratio3", 0.62, 0.64},           // the band 0.57 .. 0.69 clipped to the limit in force
        {"unit_falloff_ch0", -kInf, kInf},   // lifted, and lifted again over the built-in limits
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.figure);
        const auto f = std::find_if(back.figures.begin(), back.figures.end(),
                                    [&](const FigureLimit& l) { return l.figure == c.figure; });
        ASSERT_NE(f, back.figures.end());
        EXPECT_EQ(f->min, c.min);
        EXPECT_EQ(f->max, c.max);
    }
}

TEST(ProcessDerivedLimits, BandOutsideTheBuiltInKeepsTheLimitInForce)
{
    Limits built_in;
    // With k 3 the band of wb_ratio1 is about 0.55 to 0.62, wholly above the upper limit 0.5.
    // Clipping it would leave a minimum above the maximum, so the limit in force stays, its reason
    // included.
    built_in.figures = {FigureLimit{"wb_ratio1", 0.3, 0.5, "physical"}, FigureLimit{"wb_ratio3", 0.3, 1.2, "physical"}};
    const DerivedLimits derived = derive_limits(make_truth_lot(TruthLot{}), built_in, built_in, 3);
    ASSERT_EQ(derived.limits.figures.size(), 2u);
    EXPECT_EQ(derived.limits.figures[0].min, 0.3);
    EXPECT_EQ(derived.limits.figures[0].max, 0.5);
    EXPECT_EQ(derived.limits.figures[0].reason, "physical");
    // The other figure is still derived: VELTA's level 0.6426 plus three sigmas is about 0.67,
    // well below the built-in 1.2.
    EXPECT_LT(derived.limits.figures[1].max, 0.7);
}

} // namespace
