// SPDX-License-Identifier: Apache-2.0
// The pictures of one unit, one per view:
//
//   <stem>-unit-mesh.<ext>    the unit's EEPROM mesh, 4 channels of 17 x 13
//   <stem>-golden-mesh.<ext>  the golden mesh, 17 x 13, on the unit mesh's scale
//   <stem>-ratio.<ext>        golden/unit at the 13 x 10 mode mesh, colours
//                             diverging around 1
//   <stem>-rolloff-N.<ext>    rolloff table N after the correction, 13 x 10
//   <stem>-profile.<ext>      each channel's gain along the centre row and
//                             the diagonal, unit and golden mesh as lines
//
// <stem> is the unit's name, unique in the run (files/unit_names.h), <ext>
// png or svg.
#ifndef ZANDREL_INSPECT_REPORT_UNIT_PICTURES_H
#define ZANDREL_INSPECT_REPORT_UNIT_PICTURES_H

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/heatmap.h"
#include "plot/line_plot.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

struct PictureInfo {
    std::string view; // "unit_mesh", "golden_mesh", "ratio", "rolloff_table", "profile", "lot_..."
    std::string file; // path as written
    int width = 0;
    int height = 0;
};

// A picture of a unit, not drawn yet.
struct UnitDrawing {
    std::string view;   // as in PictureInfo
    std::string suffix; // of the file name: "unit-mesh", "rolloff-3", ...
    zandrel_plot::Drawing drawing;
};

using ChannelNames = std::array<std::string, kChannels>;

// "ch0" .. "ch3".
inline ChannelNames default_channel_names()
{
    return {"ch0", "ch1", "ch2", "ch3"};
}

// Colour ranges shared by every unit of a lot, one per kind of heatmap
// (the unit and golden meshes share one), so colours compare across units.
struct ColourRange {
    float low = 0.0f;
    float high = 1.0f;
    bool set = false;
};
struct LotScales {
    ColourRange mesh;
    ColourRange ratio;
    ColourRange rolloff;
};

// Widens the lot's ranges by the unit's, a unit at a time.
void widen_lot_scales(LotScales& scales, const UnitReport& unit, int rolloff_table);

struct ViewSettings {
    int rolloff_table = 0;
    ChannelNames channels = default_channel_names();
    // Unset: each unit's pictures are scaled on their own (the unit and
    // golden mesh still share one scale).
    std::optional<LotScales> lot;
};

std::vector<UnitDrawing> unit_drawings(const UnitReport& unit, const ViewSettings& settings);

// The same pictures before they are drawings: the four heatmaps, in
// order, and the profile plot.
struct UnitHeatmap {
    std::string view;
    std::string suffix;
    zandrel_plot::HeatmapView heatmap;
};
std::vector<UnitHeatmap> unit_heatmaps(const UnitReport& unit, const ViewSettings& settings);
zandrel_plot::LinePlotView unit_profile(const UnitReport& unit, const ViewSettings& settings);

// A drawing encoded as a file's bytes, or the reason it could not be.
struct EncodedPicture {
    std::string view;
    std::string suffix;
    zandrel_plot::PictureFormat format;
    int width = 0;
    int height = 0;
    std::string bytes;
    std::string error; // empty when encoded
};

// Every drawing in every format, formats outermost.
std::vector<EncodedPicture> encode_drawings(const std::vector<UnitDrawing>& drawings,
                                            const std::vector<zandrel_plot::PictureFormat>& formats);
// The same, each handed to `take` as soon as it is encoded, so that a
// caller that writes it at once holds one picture's bytes at a time.
void encode_drawings(const std::vector<UnitDrawing>& drawings, const std::vector<zandrel_plot::PictureFormat>& formats,
                     const std::function<void(EncodedPicture&)>& take);

// The image's file name without folder and extension; "unit" when empty.
std::string file_stem(const std::string& path);

} // namespace zandrel_inspect

#endif
