// SPDX-License-Identifier: Apache-2.0
#include "report/lot_units.h"

#include "report/lot_table.h"

namespace zandrel_inspect {

namespace {

// Whether the lot shows the figure: a column of the index's table, one of
// the histograms (of the figures with a limit) or an axis of the scatter.
bool shown_by_lot(const LotFigure& figure)
{
    return figure.in_table || figure.low || figure.high || figure.name == kLotScatterX || figure.name == kLotScatterY;
}

uint8_t maker_index(std::vector<std::string>& makers, const std::string& maker)
{
    for (size_t i = 0; i < makers.size(); ++i)
        if (makers[i] == maker)
            return static_cast<uint8_t>(i);
    makers.push_back(maker);
    return static_cast<uint8_t>(makers.size() - 1);
}

} // namespace

void LotUnits::shape(const std::vector<LotFigure>& figures)
{
    shaped_ = true;
    column_.assign(figures.size(), -1);
    for (size_t f = 0; f < figures.size(); ++f)
        if (shown_by_lot(figures[f]))
            column_[f] = static_cast<int32_t>(columns_++);
    values_.reserve(reserved_ * columns_);
}

void LotUnits::reserve(size_t units)
{
    reserved_ = units;
    records_.reserve(units);
    if (shaped_)
        values_.reserve(units * columns_);
}

void LotUnits::add(const std::vector<LotFigure>& figures, const UnitView& unit)
{
    if (!shaped_)
        shape(figures);
    Record record;
    record.status = unit.verdict.status;
    record.maker = maker_index(makers_, unit.maker);
    if (keep_texts_) {
        const std::string why = failing_text(unit.verdict);
        record.texts = texts_.append({unit.file, unit.name, unit.page, why});
    }
    records_.push_back(record);
    for (size_t f = 0; f < column_.size(); ++f)
        if (column_[f] >= 0)
            values_.push_back(f < unit.figures.size() ? unit.figures[f] : NAN);
}

LotUnit LotUnits::operator[](size_t i) const
{
    const Record& record = records_[i];
    LotUnit u;
    u.status = record.status;
    u.maker = makers_[record.maker];
    if (keep_texts_) {
        u.file = texts_.text(record.texts, 0);
        u.name = texts_.text(record.texts, 1);
        u.page = texts_.text(record.texts, 2);
        u.why = texts_.text(record.texts, 3);
    }
    u.values = values_.data() + i * columns_;
    u.column = column_.data();
    u.figures = column_.size();
    return u;
}

} // namespace zandrel_inspect
