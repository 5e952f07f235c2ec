// SPDX-License-Identifier: Apache-2.0
#include "report/lot_pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "plot/heatmap.h"
#include "plot/histogram.h"
#include "plot/scatter.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// "ratio ch0 min" -> "ratio-ch0-min", for file names.
std::string slug(const std::string& name)
{
    std::string out;
    // Each character that is not a letter or digit becomes one dash, with no runs merged. The cast
    // to unsigned char is needed because isalnum() and tolower() are undefined for negative
    // values.
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '-';
    return out;
}

bool fails(const LotUnit& u)
{
    return u.status == UnitStatus::Fail;
}

bool is_error(const LotUnit& u)
{
    return u.status == UnitStatus::Error;
}

} // namespace

// The bounds start the wrong way round, so the first finite ratio replaces both, and a node that
// never gets one keeps high below low, which is how spread() tells it apart.
RatioSpread::RatioSpread()
{
    for (int c = 0; c < kChannels; ++c) {
        low_[c].fill(INFINITY);
        high_[c].fill(-INFINITY);
    }
}

void RatioSpread::add(const ModePlanes& ratio)
{
    // Counts the unit even if some of its ratios are not finite.
    ++units_;
    for (int c = 0; c < kChannels; ++c)
        for (size_t k = 0; k < static_cast<size_t>(kModeNodes); ++k) {
            const float v = ratio[c][k];
            if (!std::isfinite(v))
                continue;
            low_[c][k] = std::min(low_[c][k], v);
            high_[c][k] = std::max(high_[c][k], v);
        }
}

ModePlanes RatioSpread::spread() const
{
    // Ratios of 0.5, 0.75 and 1.0 at a node give 0.5; a single unit gives 0.
    ModePlanes spread;
    for (int c = 0; c < kChannels; ++c)
        for (size_t k = 0; k < static_cast<size_t>(kModeNodes); ++k)
            spread[c][k] = high_[c][k] >= low_[c][k] ? high_[c][k] - low_[c][k] : NAN;
    return spread;
}

std::vector<UnitDrawing> lot_drawings(const LotView& lot, const RatioSpread& ratios)
{
    std::vector<UnitDrawing> drawings;
    size_t read = 0;
    for (size_t i = 0; i < lot.units.size(); ++i)
        read += !is_error(lot.units[i]);

    // Needs a pass of its own: whether an unbound figure gets a histogram depends on the whole
    // list. With one bound figure out of three, only that one is drawn.
    bool any_limit = false;
    for (const LotFigure& figure : lot.figures)
        any_limit = any_limit || figure.low || figure.high;
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        const LotFigure& figure = lot.figures[f];
        if (any_limit ? !(figure.low || figure.high) : !figure.in_table)
            continue;
        zandrel_plot::HistogramView h;
        h.title = figure.name;
        h.x_title = figure.name + " (" + figure.unit + ")";
        h.low = figure.low;
        h.high = figure.high;
        for (size_t i = 0; i < lot.units.size(); ++i) {
            const LotUnit u = lot.units[i];
            // Skipped before either push, so that values and failing flags keep the same index.
            if (is_error(u))
                continue;
            h.values.push_back(u.figure(f));
            h.failing.push_back(fails(u));
        }
        drawings.push_back({"lot_histogram", "lot-histogram-" + slug(figure.name), zandrel_plot::histogram_drawing(h)});
    }

    const int wb1 = figure_index(lot, kLotScatterX);
    const int wb3 = figure_index(lot, kLotScatterY);
    // The scatter is left out when the lot lacks either figure.
    if (wb1 >= 0 && wb3 >= 0) {
        zandrel_plot::ScatterView s;
        s.title = "White balance: wb1 against wb3, unit over golden, by maker";
        s.subtitle = format("%zu units read; 1 = the unit matches its golden module", read);
        const LotFigure& x = lot.figures[static_cast<size_t>(wb1)];
        const LotFigure& y = lot.figures[static_cast<size_t>(wb3)];
        s.x_title = x.name + " (" + x.unit + ")";
        s.y_title = y.name + " (" + y.unit + ")";
        // Holds positions in s.groups, not pointers, since adding a group may move the others.
        std::map<std::string, size_t> group_of;
        for (size_t i = 0; i < lot.units.size(); ++i) {
            const LotUnit u = lot.units[i];
            if (is_error(u))
                continue;
            const std::string maker(u.maker);
            // emplace() changes nothing for a maker already known and returns its old entry.
            // Makers A, B, A go to groups 0, 1, 0, so groups stand in order of first appearance.
            auto [it, added] = group_of.emplace(maker, s.groups.size());
            if (added)
                s.groups.push_back({maker, {}, {}, {}});
            // Taken after the push_back above, which could leave an earlier reference dangling.
            zandrel_plot::ScatterGroup& g = s.groups[it->second];
            g.x.push_back(u.figure(static_cast<size_t>(wb1)));
            g.y.push_back(u.figure(static_cast<size_t>(wb3)));
            g.failing.push_back(fails(u));
        }
        // index_pictures() picks PNG by comparing the view with "lot_wb_scatter", so the two
        // strings must change together.
        drawings.push_back({"lot_wb_scatter", "lot-wb-scatter", zandrel_plot::scatter_drawing(s)});
    }

    // This picture is made even when no passing unit was added; every node is then nan.
    const ModePlanes spread = ratios.spread();
    zandrel_plot::HeatmapView h;
    h.title = "Spread of the golden/unit ratio across the lot, per node of the 13 \u00d7 10 mesh";
    h.subtitle = format("%zu passing unit%s; largest minus smallest ratio at each node", ratios.units(),
                        ratios.units() == 1 ? "" : "s");
    h.value_label = "spread (ratio)";
    h.decimals = 3;
    for (int c = 0; c < kChannels; ++c) {
        zandrel_plot::HeatmapPanel p;
        p.title = lot.channels[c];
        p.columns = ROLLOFF_MODE_MESH_COLUMNS;
        p.rows = ROLLOFF_MODE_MESH_ROWS;
        p.values.assign(spread[c].begin(), spread[c].end());
        h.panels.push_back(p);
    }
    drawings.push_back({"lot_ratio_spread", "lot-ratio-spread", zandrel_plot::heatmap_drawing(h)});
    return drawings;
}

} // namespace zandrel_inspect
