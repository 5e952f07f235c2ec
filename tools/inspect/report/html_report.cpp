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

std::vector<ReportFile> unit_page_files(const LotView& lot, const UnitView& u, const UnitReport* report,
                                        const ViewSettings& views)
{
    std::vector<std::string> shown;
    if (report != nullptr) {
        const std::vector<UnitHeatmap> heatmaps = unit_heatmaps(*report, views);
        for (size_t i = 0; i < heatmaps.size(); ++i)
            shown.push_back(heatmap_html(heatmaps[i].heatmap, format("h%zu-", i)));
        std::string svg, error;
        if (!zandrel_plot::encode_drawing(zandrel_plot::line_plot_drawing(unit_profile(*report, views)),
                                          PictureFormat::Svg, svg, error))
            return {{u.page, "", error}};
        shown.push_back("<figure>" + inline_svg(svg, "profile-") + "</figure>\n");
    }
    return {{u.page, unit_page(lot, u, shown), ""}};
}

std::vector<ReportFile> index_files(const LotView& lot, const RatioSpread& spread, const std::string& title,
                                    const std::string& outliers)
{
    std::vector<ReportFile> files;
    std::vector<std::string> shown;
    const std::vector<UnitDrawing> drawings = lot_drawings(lot, spread);
    for (size_t i = 0; i < drawings.size(); ++i) {
        // Whichever is smaller: a histogram is a few kB of SVG, the scatter
        // of 10^5 units megabytes of SVG and some 30 kB of PNG.
        std::string svg, png, error;
        const zandrel_plot::Drawing& d = drawings[i].drawing;
        if (!zandrel_plot::encode_drawing(d, PictureFormat::Svg, svg, error) ||
            !zandrel_plot::encode_drawing(d, PictureFormat::Png, png, error)) {
            files.push_back({"index.html", "", error});
            return files;
        }
        if (svg.size() <= png.size()) {
            shown.push_back(inline_svg(svg, format("p%zu-", i)));
            continue;
        }
        const std::string path = "lot/" + drawings[i].suffix + ".png";
        shown.push_back(format("<img src=\"%s\" width=\"%d\" height=\"%d\" alt=\"%s\">", html_escaped(url_path(path)).c_str(),
                               d.width, d.height, html_escaped(drawings[i].view).c_str()));
        files.push_back({path, std::move(png), ""});
    }
    files.push_back({"index.html", index_page(lot, shown, title, outliers), ""});
    return files;
}

} // namespace zandrel_inspect
