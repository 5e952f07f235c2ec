// SPDX-License-Identifier: Apache-2.0
#include "report/unit_pictures.h"

#include <algorithm>
#include <cmath>

#include "plot/heatmap.h"
#include "plot/line_plot.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

using zandrel_plot::HeatmapPanel;
using zandrel_plot::HeatmapView;

// Copies the first columns * rows values, row by row. N may be larger, as a plane can hold more
// entries than the mesh drawn, but never smaller, since the copy would then run past the array.
template <size_t N>
HeatmapPanel panel(const std::string& title, int columns, int rows, const std::array<float, N>& values)
{
    HeatmapPanel p;
    p.title = title;
    p.columns = columns;
    p.rows = rows;
    p.values.assign(values.begin(), values.begin() + static_cast<size_t>(columns) * rows);
    return p;
}

// Grows the range over the first `count` values of each plane. It never resets it, so several
// calls on one range add up: after 1.0 .. 2.0, a plane reaching 2.5 makes it 1.0 .. 2.5.
template <size_t N>
void widen(ColourRange& range, const std::array<std::array<float, N>, kChannels>& planes, int count)
{
    for (const auto& plane : planes)
        for (int i = 0; i < count; ++i) {
            const float v = plane[static_cast<size_t>(i)];
            // One infinity would stretch the colour scale until the other values looked alike, and
            // NaN cannot be ordered, so both are passed over.
            if (!std::isfinite(v))
                continue;
            // The first finite value sets both ends. Starting from the range's initial numbers
            // instead would pull them into the scale.
            range.low = range.set ? std::min(range.low, v) : v;
            range.high = range.set ? std::max(range.high, v) : v;
            range.set = true;
        }
}

void apply(const ColourRange& range, HeatmapView& view)
{
    // A fixed scale needs some width: with no finite value, or all values equal, there is none,
    // and fixed_scale stays false.
    view.fixed_scale = range.set && range.high > range.low;
    view.scale_low = range.low;
    view.scale_high = range.high;
}

// The plane's gain at a point between nodes, by bilinear interpolation;
// `column` in 0 .. 16, `row` in 0 .. 12.
double gain_at(const std::array<float, kFullNodes>& plane, double column, double row)
{
    // The lower node stops one short of the last so that its neighbour exists: column 16 gives c0
    // = 15 and fc = 1, which is exactly node 16. The cast cuts towards zero, which suits only
    // positions that are not negative.
    const int c0 = std::min(ROLLOFF_FULL_MESH_COLUMNS - 2, static_cast<int>(column));
    const int r0 = std::min(ROLLOFF_FULL_MESH_ROWS - 2, static_cast<int>(row));
    const double fc = column - c0, fr = row - r0;
    auto at = [&plane](int c, int r) { return static_cast<double>(plane[static_cast<size_t>(c + r * ROLLOFF_FULL_MESH_COLUMNS)]); };
    // Blends along the row first, then between the two rows. At column 1, row 0.75 the result is a
    // quarter of node (1, 0) and three quarters of node (1, 1).
    return (at(c0, r0) * (1 - fc) + at(c0 + 1, r0) * fc) * (1 - fr) + (at(c0, r0 + 1) * (1 - fc) + at(c0 + 1, r0 + 1) * fc) * fr;
}

// Falloff profiles of the 17 x 13 meshes: along the centre row (row 6,
// the 17 nodes) and along the diagonal from node (0, 0) to node (16, 12),
// sampled at 17 points, both through the centre node (8, 6). x runs from
// -1 at the first node to 1 at the last, 0 at the centre.
zandrel_plot::LinePlotView profile_view(const UnitReport& u, const ChannelNames& channels)
{
    constexpr int kSamples = ROLLOFF_FULL_MESH_COLUMNS;
    constexpr int kCentreRow = ROLLOFF_FULL_MESH_ROWS / 2;
    zandrel_plot::LinePlotView view;
    view.title = "Falloff profiles of the lens-shading meshes, unit (solid) and golden (dashed)";
    view.y_title = "gain (1 = 4095)";
    zandrel_plot::LinePanel row{"Centre row (row 6)", "position along the row (\u22121 left edge, 1 right edge)", {}};
    zandrel_plot::LinePanel diagonal{"Diagonal, node (0, 0) to (16, 12)",
                                     "position along the diagonal (\u22121 top left, 1 bottom right)", {}};
    for (int c = 0; c < kChannels; ++c)
        for (const auto* mesh : {&u.unit_mesh, &u.golden_mesh}) {
            // The meshes are told apart by address, so the loop must point at the members of `u`
            // and not at copies.
            const bool golden = mesh == &u.golden_mesh;
            zandrel_plot::Line along_row{channels[c] + (golden ? " golden" : " unit"), c, golden, {}, {}};
            // Copied while the points are still empty, so the diagonal takes over the name and
            // style but none of the row's points.
            zandrel_plot::Line along_diagonal = along_row;
            for (int i = 0; i < kSamples; ++i) {
                // t runs from 0 to 1 in sixteenths. At i = 8 it is 0.5, so x is 0 and the diagonal
                // stands at column 8, row 6: both profiles meet there in the same node.
                const double t = static_cast<double>(i) / (kSamples - 1);
                along_row.x.push_back(2 * t - 1);
                along_row.y.push_back((*mesh)[c][static_cast<size_t>(i + kCentreRow * ROLLOFF_FULL_MESH_COLUMNS)]);
                along_diagonal.x.push_back(2 * t - 1);
                along_diagonal.y.push_back(
                    gain_at((*mesh)[c], t * (ROLLOFF_FULL_MESH_COLUMNS - 1), t * (ROLLOFF_FULL_MESH_ROWS - 1)));
            }
            row.lines.push_back(along_row);
            diagonal.lines.push_back(along_diagonal);
        }
    view.panels = {row, diagonal};
    return view;
}

std::string who(const UnitReport& u)
{
    return format("%s, maker id 0x%02X, %s", file_stem(u.file).c_str(), u.maker_id, kind_name(u.kind));
}

} // namespace

// A lot's scale is complete only when every unit has passed through here, so this comes before any
// drawing that uses it. `rolloff_table` has to be the table that ViewSettings names, or the
// colours would belong to another table. `scales` is changed without a lock.
void widen_lot_scales(LotScales& scales, const UnitReport& u, int rolloff_table)
{
    widen(scales.mesh, u.unit_mesh, kFullNodes);
    widen(scales.mesh, u.golden_mesh, kFullNodes);
    widen(scales.ratio, u.ratio, kModeNodes);
    widen(scales.rolloff, u.rolloff_after[static_cast<size_t>(rolloff_table)].mode, kModeNodes);
}

// "lot/unit7.a.bin" gives "unit7.a", since only the last extension goes. A path that ends in a
// slash has no name left and gives "unit".
std::string file_stem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place belongs to the name: ".bin" stays as it is instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? "unit" : name;
}

// Returns four heatmaps in a fixed order: unit mesh, golden mesh, ratio and rolloff table. With
// s.lot set, their colour scales come from the lot instead of this unit, which makes pictures of
// different units comparable.
std::vector<UnitHeatmap> unit_heatmaps(const UnitReport& u, const ViewSettings& s)
{
    std::vector<UnitHeatmap> heatmaps;
    const char* scope = s.lot ? "; colours on the lot's range" : "";

    // Unit and golden mesh share one colour scale: the unit's and the
    // golden's range together, or the lot's.
    ColourRange mesh_range;
    widen(mesh_range, u.unit_mesh, kFullNodes);
    widen(mesh_range, u.golden_mesh, kFullNodes);
    if (s.lot)
        mesh_range = s.lot->mesh;

    HeatmapView unit;
    unit.title = "Unit lens-shading mesh (EEPROM), 17 \u00d7 13 nodes per channel";
    unit.subtitle = who(u) + "; gain = value / 4095" + scope;
    unit.value_label = "gain (1 = 4095)";
    unit.decimals = 2;
    apply(mesh_range, unit);
    for (int c = 0; c < kChannels; ++c)
        unit.panels.push_back(panel(s.channels[c], ROLLOFF_FULL_MESH_COLUMNS, ROLLOFF_FULL_MESH_ROWS, u.unit_mesh[c]));
    heatmaps.push_back({"unit_mesh", "unit-mesh", unit});

    // Starts as a copy of the unit's view, taken after apply(), and so inherits the colour scale,
    // label and decimals. The copied panels must be cleared, or the golden ones would follow the
    // unit's.
    HeatmapView golden = unit;
    golden.title = "Golden lens-shading mesh (host record), 17 \u00d7 13 nodes per channel";
    golden.subtitle = who(u) + "; gain = table value / 4095; same colours as the unit mesh" + scope;
    golden.panels.clear();
    for (int c = 0; c < kChannels; ++c)
        golden.panels.push_back(
            panel(s.channels[c], ROLLOFF_FULL_MESH_COLUMNS, ROLLOFF_FULL_MESH_ROWS, u.golden_mesh[c]));
    heatmaps.push_back({"golden_mesh", "golden-mesh", golden});

    HeatmapView ratio;
    ratio.title = "Golden/unit ratio at the sensor mode's 13 \u00d7 10 mesh";
    ratio.subtitle = who(u) + format("; mode %dx%d; red above 1, blue below", u.settings.width, u.settings.height) + scope;
    ratio.value_label = "ratio (golden / unit)";
    ratio.decimals = 3;
    ratio.diverging = true;
    // A ratio of 1 means golden and unit agree, so the two colour directions part there.
    ratio.centre = 1.0f;
    if (s.lot)
        apply(s.lot->ratio, ratio);
    for (int c = 0; c < kChannels; ++c)
        ratio.panels.push_back(panel(s.channels[c], ROLLOFF_MODE_MESH_COLUMNS, ROLLOFF_MODE_MESH_ROWS, u.ratio[c]));
    heatmaps.push_back({"ratio", "ratio", ratio});

    HeatmapView table;
    // s.rolloff_table is used as an index without a check, so the caller must keep it within the
    // tables of the report.
    const RolloffTable& t = u.rolloff_after[static_cast<size_t>(s.rolloff_table)];
    table.title = format("Rolloff table %d %s, entries 0-129 (13 \u00d7 10)", s.rolloff_table,
                         u.lsc_applied ? "after the correction" : "as the host filled it (slot 5 not called)");
    Range all;
    for (int c = 0; c < kChannels; ++c)
        merge_range(all, range_of(t.mode[c].data(), kModeNodes));
    // The smallest gain covers all channels together and is read only if some value is finite. The
    // temporary string behind c_str() lives until the whole statement ends, so format() can still
    // read it.
    table.subtitle = who(u) + format("; header 0x%08X; smallest gain %s", t.header,
                                     all.finite > 0 ? number_text(all.min, 4).c_str() : "none finite") +
                     scope;
    table.value_label = "gain (1 = no change)";
    table.decimals = 2;
    if (s.lot)
        apply(s.lot->rolloff, table);
    for (int c = 0; c < kChannels; ++c)
        table.panels.push_back(panel(s.channels[c], ROLLOFF_MODE_MESH_COLUMNS, ROLLOFF_MODE_MESH_ROWS, t.mode[c]));
    heatmaps.push_back({"rolloff_table", format("rolloff-%d", s.rolloff_table), table});
    return heatmaps;
}

zandrel_plot::LinePlotView unit_profile(const UnitReport& u, const ViewSettings& s)
{
    zandrel_plot::LinePlotView profile = profile_view(u, s.channels);
    profile.subtitle = who(u) + "; a gain undoes the lens's falloff, so it rises towards the edges";
    return profile;
}

// Lays each picture out once, the heatmaps first and the profile last; encode_drawings() then
// reuses the same drawings for every format.
std::vector<UnitDrawing> unit_drawings(const UnitReport& u, const ViewSettings& s)
{
    std::vector<UnitDrawing> drawings;
    for (const UnitHeatmap& h : unit_heatmaps(u, s))
        drawings.push_back({h.view, h.suffix, zandrel_plot::heatmap_drawing(h.heatmap)});
    drawings.push_back({"profile", "profile", zandrel_plot::line_plot_drawing(unit_profile(u, s))});
    return drawings;
}

// Goes format by format: five drawings in two formats make ten calls of `take`, the first five all
// in the first format. Handing pictures over one at a time means they need not all be held in
// memory.
void encode_drawings(const std::vector<UnitDrawing>& drawings, const std::vector<zandrel_plot::PictureFormat>& formats,
                     const std::function<void(EncodedPicture&)>& take)
{
    for (zandrel_plot::PictureFormat format : formats)
        for (const UnitDrawing& d : drawings) {
            EncodedPicture e{d.view, d.suffix, format, d.drawing.width, d.drawing.height, {}, {}};
            zandrel_plot::encode_drawing(d.drawing, format, e.bytes, e.error);
            // `e` is made anew for each picture and not used after this call, so `take` may move
            // its contents out, as the overload below does. It gets each picture with whatever
            // encode_drawing() left in `bytes` and `error`.
            take(e);
        }
}

std::vector<EncodedPicture> encode_drawings(const std::vector<UnitDrawing>& drawings,
                                            const std::vector<zandrel_plot::PictureFormat>& formats)
{
    std::vector<EncodedPicture> encoded;
    encode_drawings(drawings, formats, [&encoded](EncodedPicture& e) { encoded.push_back(std::move(e)); });
    return encoded;
}

} // namespace zandrel_inspect
