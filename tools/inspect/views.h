// The pictures of one unit, one per view:
//
//   <stem>-unit-mesh.png      the unit's EEPROM mesh, 4 channels of 17 x 13
//   <stem>-golden-mesh.png    the golden mesh, 17 x 13, on the unit mesh's scale
//   <stem>-ratio.png          golden/unit at the 13 x 10 mode mesh, colours
//                             diverging around 1
//   <stem>-rolloff-N.png      rolloff table N after the correction, 13 x 10
//
// <stem> is the unit's name, unique in the run (files/unit_names.h).
#ifndef ZANDREL_TOOLS_VIEWS_H
#define ZANDREL_TOOLS_VIEWS_H

#include <string>
#include <vector>

#include "analysis.h"
#include "heatmap.h"

namespace zandrel_inspect {

struct PictureInfo {
    std::string view; // "unit_mesh", "golden_mesh", "ratio", "rolloff_table"
    std::string file; // path as written
    int width = 0;
    int height = 0;
};

struct Picture {
    PictureInfo info;
    RgbImage image;
};

// Renders the four views of the unit into `folder`/<stem>-*.png names.
std::vector<Picture> unit_pictures(const UnitReport& unit, const std::string& folder, const std::string& stem,
                                   int rolloff_table);

// The image's file name without folder and extension; "unit" when empty.
std::string file_stem(const std::string& path);

} // namespace zandrel_inspect

#endif
