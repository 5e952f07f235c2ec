#include "report/html_report.h"

#include <cmath>

#include "plot/canvas.h"
#include "report/html_pages.h"
#include "report/html_text.h"
#include "report/lot_pictures.h"
#include "text/text_format.h"
#include "worker_pool.h"

namespace zandrel_inspect {

namespace {

using zandrel_plot::PictureFormat;

// The folder of a unit's page and pictures.
std::string folder_of(const UnitView& unit, size_t index)
{
    const std::string page = unit_page_path(unit, index);
    return page.substr(0, page.find_last_of('/'));
}

} // namespace

bool write_html_report(const LotView& lot, const HtmlReportSettings& settings, OutputSet& outputs,
                       std::string& failed_path, std::string& error)
{
    FirstFailure failure;
    auto write = [&](const std::string& path, const std::string& bytes, CommitOrder order) {
        std::string reason;
        OutputFile* file = outputs.create(path, reason, order);
        if (file == nullptr)
            failure.set(path, reason);
        else
            file->write(bytes);
    };

    // Unit pages and their pictures, drawn on `jobs` threads and written by
    // this one.
    struct UnitFiles {
        std::vector<EncodedPicture> pictures;
        std::string page;
    };
    parallel_batches<UnitFiles>(
        lot.units.size(), settings.jobs,
        [&](size_t i) {
            UnitFiles files;
            const UnitView& u = lot.units[i];
            if (!has_unit_page(lot, u))
                return files;
            if (u.report != nullptr)
                files.pictures = encode_drawings(unit_drawings(*u.report, settings.views), {PictureFormat::Png});
            std::vector<PagePicture> shown;
            for (const EncodedPicture& e : files.pictures)
                shown.push_back({u.name + "/" + e.suffix + ".png", e.width, e.height, e.view});
            files.page = unit_page(lot, u, shown);
            return files;
        },
        [&](size_t i, const UnitFiles& files) {
            const UnitView& u = lot.units[i];
            if (files.page.empty() || failure.failed())
                return;
            const std::string folder = settings.dir + "/" + folder_of(u, i);
            for (const EncodedPicture& e : files.pictures) {
                const std::string path = folder + "/" + u.name + "/" + e.suffix + ".png";
                if (!e.error.empty())
                    return failure.set(path, e.error);
                write(path, e.bytes, CommitOrder::Content);
            }
            write(settings.dir + "/" + unit_page_path(u, i), files.page, CommitOrder::Content);
        });
    if (failure.failed()) {
        failed_path = failure.path();
        error = failure.reason();
        return false;
    }

    std::vector<std::string> lot_svgs;
    const std::vector<UnitDrawing> drawings = lot_drawings(lot);
    for (size_t i = 0; i < drawings.size(); ++i) {
        std::string svg;
        if (!encode_drawing(drawings[i].drawing, PictureFormat::Svg, svg, error)) {
            failed_path = settings.dir + "/index.html";
            return false;
        }
        lot_svgs.push_back(inline_svg(svg, format("p%zu-", i)));
    }
    // The index last: whoever sees it finds every page it links to.
    write(settings.dir + "/index.html", index_page(lot, lot_svgs, settings.title), CommitOrder::Index);
    failed_path = failure.path();
    error = failure.reason();
    return !failure.failed();
}

} // namespace zandrel_inspect
