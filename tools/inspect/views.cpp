/*
 * Turns one unit's report into four heatmap pictures held in memory: the unit mesh, the golden
 * mesh, their ratio and one rolloff table. Each view is filled with titles, a scale and one panel
 * per channel, then rendered and paired with the path it is meant for; nothing is written to disk
 * here. The unit mesh view is built first, because the golden view starts as a copy of it and so
 * inherits its colour scale.
 */
#include "views.h"

#include <algorithm>
#include <cmath>

#include "text_format.h"

namespace zandrel_inspect {

namespace {

// Copies the first columns x rows values, taken row after row, so N must be at least that product:
// 17 x 13 = 221 for a full mesh, 13 x 10 = 130 for a mode mesh.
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

std::string channel_title(int c)
{
    return format("channel %d", c);
}

// The range of the finite values of both meshes, for a shared colour scale.
void shared_scale(const FullPlanes& a, const FullPlanes& b, HeatmapView& view)
{
    bool any = false;
    for (const FullPlanes* planes : {&a, &b})
        for (const auto& plane : *planes)
            for (float v : plane) {
                // NaN and infinities are left out, since one of them would spoil the minimum or
                // maximum for both meshes.
                if (!std::isfinite(v))
                    continue;
                view.scale_low = any ? std::min(view.scale_low, v) : v;
                view.scale_high = any ? std::max(view.scale_high, v) : v;
                any = true;
            }
    // With no finite value, or with all of them equal, the range has no width, so the scale is not
    // fixed.
    view.fixed_scale = any && view.scale_high > view.scale_low;
}

Picture render(const std::string& name, const std::string& path, const HeatmapView& view)
{
    Picture picture;
    picture.image = render_heatmap(view);
    // The size is read from the rendered image, so this has to follow render_heatmap.
    picture.info = PictureInfo{name, path, picture.image.width, picture.image.height};
    return picture;
}

std::string who(const UnitReport& u)
{
    return format("%s, maker id 0x%02X, %s", file_stem(u.file).c_str(), u.maker_id, kind_name(u.kind));
}

} // namespace

// "lot/unit7.raw" gives "unit7" and "a.tar.gz" gives "a.tar", as only the last extension goes. A
// leading dot is kept, so ".raw" stays whole, and a path ending in a slash gives "unit".
std::string file_stem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? "unit" : name;
}

std::vector<Picture> unit_pictures(const UnitReport& u, const std::string& folder, const std::string& stem,
                                   int rolloff_table)
{
    const std::string base = folder + "/" + stem;
    std::vector<Picture> pictures;

    HeatmapView unit;
    unit.title = "Unit lens-shading mesh (EEPROM), 17x13 nodes per channel";
    unit.subtitle = who(u) + "; gain = value / 4095";
    unit.value_label = "gain";
    unit.decimals = 2;
    shared_scale(u.unit_mesh, u.golden_mesh, unit);
    for (int c = 0; c < kChannels; ++c)
        unit.panels.push_back(panel(channel_title(c), ROLLOFF_FULL_MESH_COLUMNS, ROLLOFF_FULL_MESH_ROWS, u.unit_mesh[c]));
    pictures.push_back(render("unit_mesh", base + "-unit-mesh.png", unit));

    // The copy brings along the label, the decimals and the shared scale; the title, subtitle and
    // panels are replaced, and without the clear the unit's panels would be drawn again.
    HeatmapView golden = unit;
    golden.title = "Golden lens-shading mesh (host record), 17x13 nodes per channel";
    golden.subtitle = who(u) + "; gain = table value / 4095; same colours as the unit mesh";
    golden.panels.clear();
    for (int c = 0; c < kChannels; ++c)
        golden.panels.push_back(
            panel(channel_title(c), ROLLOFF_FULL_MESH_COLUMNS, ROLLOFF_FULL_MESH_ROWS, u.golden_mesh[c]));
    pictures.push_back(render("golden_mesh", base + "-golden-mesh.png", golden));

    HeatmapView ratio;
    ratio.title = "Golden/unit ratio at the sensor mode's 13x10 mesh";
    ratio.subtitle = who(u) + format("; mode %dx%d; red above 1, blue below", u.width, u.height);
    ratio.value_label = "ratio";
    ratio.decimals = 3;
    ratio.diverging = true;
    ratio.centre = 1.0f;
    for (int c = 0; c < kChannels; ++c)
        ratio.panels.push_back(panel(channel_title(c), ROLLOFF_MODE_MESH_COLUMNS, ROLLOFF_MODE_MESH_ROWS, u.ratio[c]));
    pictures.push_back(render("ratio", base + "-ratio.png", ratio));

    HeatmapView table;
    // rolloff_table must be a valid index into rolloff_after, as operator[] does not check it.
    const RolloffTable& t = u.rolloff_after[static_cast<size_t>(rolloff_table)];
    table.title = format("Rolloff table %d %s, entries 0-129 (13x10)", rolloff_table,
                         u.lsc_applied ? "after the correction" : "as the host filled it (slot 5 not called)");
    // One range over the four channels, so the subtitle gives the smallest gain of the whole
    // table.
    Range all;
    for (int c = 0; c < kChannels; ++c)
        merge_range(all, range_of(t.mode[c].data(), kModeNodes));
    // The string from number_text lives until the end of this full statement, so its c_str() is
    // still valid while format reads it.
    table.subtitle = who(u) + format("; header 0x%08X; smallest gain %s", t.header,
                                     all.finite > 0 ? number_text(all.min, 4).c_str() : "none finite");
    table.value_label = "gain";
    table.decimals = 2;
    for (int c = 0; c < kChannels; ++c)
        table.panels.push_back(panel(channel_title(c), ROLLOFF_MODE_MESH_COLUMNS, ROLLOFF_MODE_MESH_ROWS, t.mode[c]));
    pictures.push_back(render("rolloff_table", base + format("-rolloff-%d.png", rolloff_table), table));
    return pictures;
}

} // namespace zandrel_inspect
