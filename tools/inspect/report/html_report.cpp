// SPDX-License-Identifier: Apache-2.0
#include "report/html_report.h"

#include "plot/canvas.h"
#include "report/html_heatmap.h"
#include "report/html_pages.h"
#include "report/html_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

using zandrel_plot::PictureFormat;

} // namespace

// Turns drawings into HTML page parts and into files to be written. Each drawing is encoded first;
// SVG then passes through inline_svg() with a prefix of its own, since many pictures share one
// page. An encoding that fails gives an entry with empty bytes and the reason, so a caller has to
// look at the error of the entries it gets back.
std::vector<ReportFile> unit_page_files(const LotView& lot, const UnitView& u, const UnitReport* report,
                                        const ViewSettings& views)
{
    std::vector<std::string> shown;
    if (report != nullptr) {
        const std::vector<UnitHeatmap> heatmaps = unit_heatmaps(*report, views);
        for (size_t i = 0; i < heatmaps.size(); ++i)
            shown.push_back(heatmap_html(heatmaps[i].heatmap, format("h%zu-", i)));
        std::string svg, error;
        // A profile that cannot be encoded costs the unit its page: the heatmaps already in
        // `shown` are dropped with it.
        if (!zandrel_plot::encode_drawing(zandrel_plot::line_plot_drawing(unit_profile(*report, views)),
                                          PictureFormat::Svg, svg, error))
            return {{u.page, "", error}};
        shown.push_back("<figure>" + inline_svg(svg, "profile-") + "</figure>\n");
    }
    return {{u.page, unit_page(lot, u, shown), ""}};
}

std::vector<ReportFile> index_pictures(const LotView& lot, const RatioSpread& spread, std::vector<std::string>& shown)
{
    std::vector<ReportFile> files;
    const std::vector<UnitDrawing> drawings = lot_drawings(lot, spread);
    for (size_t i = 0; i < drawings.size(); ++i) {
        const zandrel_plot::Drawing& d = drawings[i].drawing;
        std::string bytes, error;
        // The scatter has a point per unit: megabytes of SVG for a big lot,
        // some 30 kB of PNG. The others are a few kB of SVG at any size.
        const bool png = drawings[i].view == "lot_wb_scatter";
        if (!zandrel_plot::encode_drawing(d, png ? PictureFormat::Png : PictureFormat::Svg, bytes, error)) {
            // Files made so far are still returned, `shown` ends at the picture before this one,
            // and later drawings are not tried.
            files.push_back({"index.html", "", error});
            return files;
        }
        if (!png) {
            shown.push_back(inline_svg(bytes, format("p%zu-", i)));
            continue;
        }
        // The raw path names the file, its percent-encoded form goes into src; both must come from
        // this one string.
        const std::string path = "lot/" + drawings[i].suffix + ".png";
        shown.push_back(format("<img src=\"%s\" width=\"%d\" height=\"%d\" alt=\"%s\">", html_escaped(url_path(path)).c_str(),
                               d.width, d.height, html_escaped(drawings[i].view).c_str()));
        files.push_back({path, std::move(bytes), ""});
    }
    return files;
}

} // namespace zandrel_inspect
