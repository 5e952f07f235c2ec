// SPDX-License-Identifier: Apache-2.0
#include "report/lot_units.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    if (shared_ != nullptr && stride_ != figures.size()) {
        shared_ = nullptr;
        own_from_ = 0;
    }
    every_column_.resize(figures.size());
    for (size_t f = 0; f < figures.size(); ++f)
        every_column_[f] = static_cast<int32_t>(f);
    if (shared_ == nullptr)
        values_.reserve(reserved_ * columns_);
}

void LotUnits::reserve(size_t units)
{
    reserved_ = units;
    records_.reserve(units);
    if (shaped_ && shared_ == nullptr)
        values_.reserve(units * columns_);
}

void LotUnits::read_figures_from(const std::vector<double>& values, size_t stride, const size_t* first_row)
{
    if (shaped_)
        return;
    shared_ = &values;
    first_row_ = first_row;
    stride_ = stride;
    own_from_ = SIZE_MAX;
}

bool LotUnits::shared_row_is(size_t unit, const UnitView& view) const
{
    const size_t first = first_shared_row();
    if (unit < first || shared_->size() < (unit - first + 1) * stride_)
        return false;
    const double* row = shared_->data() + (unit - first) * stride_;
    for (size_t f = 0; f < stride_; ++f) {
        const double v = f < view.figures.size() ? view.figures[f] : NAN;
        // Alike to the bit, but any NaN for a figure that is none.
        if (!(std::isnan(v) && std::isnan(row[f])) && std::memcmp(&v, &row[f], sizeof v) != 0)
            return false;
    }
    return true;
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
    if (sharing() && !shared_row_is(records_.size(), unit)) {
        // The units so far keep their shared rows; this one and every
        // later one its own.
        own_from_ = records_.size();
        values_.reserve((std::max(reserved_, own_from_ + 1) - own_from_) * columns_);
    }
    records_.push_back(record);
    if (sharing())
        return;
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
    if (shared_ != nullptr && i < own_from_) {
        // A table emptied since, or not yet whole again, would leave the
        // unit no figures, not another unit's.
        const size_t first = first_shared_row();
        u.values = i >= first && shared_->size() >= (i - first + 1) * stride_ ? shared_->data() + (i - first) * stride_
                                                                               : nullptr;
        u.column = every_column_.data();
    } else {
        u.values = values_.data() + (i - own_from_) * columns_;
        u.column = column_.data();
    }
    u.figures = column_.size();
    return u;
}

} // namespace zandrel_inspect
