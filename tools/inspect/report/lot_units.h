// SPDX-License-Identifier: Apache-2.0
// The units a lot keeps for its index and its pictures, in a few large
// allocations whatever the lot's size: per unit a record of its verdict and
// maker and where its texts are, the figures the lot shows in one flat
// array of doubles, and the texts (file, name, page, why it does not pass)
// in blocks of a pooled string that are never moved. A lot of 10^5 units
// keeps no string or vector of its own per unit, so the heap neither holds
// a hole per unit nor grows by copies of a doubling table.
//
// Only the figures the lot shows are kept: those of the index's table and
// those with a limit (the lot's histograms; the scatter's are in the table),
// and none at all when the run keeps every unit's figures anyway (the
// process lot's table, read_figures_from()). The texts only when something
// reads them (the report's index); a lot of pictures alone keeps some ten
// bytes a unit.
#ifndef ZANDREL_INSPECT_REPORT_LOT_UNITS_H
#define ZANDREL_INSPECT_REPORT_LOT_UNITS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_blocks.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

struct LotFigure;
struct UnitView;

// One kept unit as the readers see it; valid while its store is alive and
// not added to.
struct LotUnit {
    UnitStatus status = UnitStatus::Pass;
    std::string_view maker; // "QORIN", "VELTA", "not supported"; empty for an error unit
    std::string_view file;  // as given
    std::string_view name;  // unique in the run
    std::string_view page;  // relative to the report's folder; empty when it has none
    std::string_view why;   // the failed limits' texts, or the error; empty for a pass
    // The figure at position f of LotView::figures; NaN where the unit has
    // none or the lot does not keep it.
    double figure(size_t f) const
    {
        return values != nullptr && f < figures && column[f] >= 0 ? values[column[f]] : NAN;
    }

    const double* values = nullptr;  // the unit's kept figures
    const int32_t* column = nullptr; // per figure of the lot: its place in values, or -1
    size_t figures = 0;
};

class LotUnits {
public:
    // The columns follow the lot's figures, fixed by the first unit added.
    // Without texts, file, name, page and why read as empty.
    void keep_texts(bool keep) { keep_texts_ = keep; }
    // Room for this many units at once, so that no table is copied as the
    // lot grows.
    void reserve(size_t units);
    void add(const std::vector<LotFigure>& figures, const UnitView& unit);
    // Before the first unit: the units' figures are the rows of `values`,
    // `stride` a unit in the order of the lot's figures, which another part
    // of the run fills with each unit before it is added here. A unit whose
    // row is not its figures ends the sharing: the store keeps its own from
    // that unit on. With `first_row`, the table may hold only the rows from
    // unit *first_row on while units are added (the others kept elsewhere),
    // and holds every row again, *first_row 0, before the units are read.
    void read_figures_from(const std::vector<double>& values, size_t stride, const size_t* first_row = nullptr);

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    LotUnit operator[](size_t i) const;

private:
    struct Record {
        TextBlocks::Place texts; // file, name, page, why
        UnitStatus status = UnitStatus::Pass;
        uint8_t maker = 0;
    };
    void shape(const std::vector<LotFigure>& figures);
    bool shared_row_is(size_t unit, const UnitView& view) const;
    size_t first_shared_row() const { return first_row_ != nullptr ? *first_row_ : 0; }
    // Every unit added so far reads its figures from the shared rows.
    bool sharing() const { return shared_ != nullptr && own_from_ == SIZE_MAX; }

    bool keep_texts_ = true;
    bool shaped_ = false;
    size_t reserved_ = 0;
    std::vector<int32_t> column_; // per figure of the lot: its column, or -1
    size_t columns_ = 0;
    std::vector<Record> records_;
    std::vector<double> values_; // unit-major, columns_ a unit, from unit own_from_ on
    const std::vector<double>* shared_ = nullptr;
    const size_t* first_row_ = nullptr;
    size_t stride_ = 0;
    size_t own_from_ = 0; // the first unit whose figures are values_'s (SIZE_MAX: none; 0 without shared_)
    std::vector<int32_t> every_column_; // 0, 1, 2 ...: the shared rows hold every figure
    std::vector<std::string> makers_;
    TextBlocks texts_;
};

} // namespace zandrel_inspect

#endif
