// SPDX-License-Identifier: Apache-2.0
#include "lot_outputs.h"

#include <climits>

#include "report/html_outliers.h"
#include "report/html_pages.h"
#include "report/json_report.h"
#include "report/unit_pictures.h"

namespace zandrel_inspect {

namespace {

using zandrel_plot::PictureFormat;

// The longest name a unit's picture adds to the unit's name
// (unit_pictures.h), so that every picture name fits NAME_MAX.
constexpr size_t kLongestPictureSuffix = sizeof("-golden-mesh.png") - 1;

const std::string& folder_for(const Options& o, PictureFormat format)
{
    return format == PictureFormat::Png ? *o.png_dir : *o.svg_dir;
}

std::string picture_path(const Options& o, PictureFormat format, const std::string& prefix, const std::string& suffix)
{
    return folder_for(o, format) + "/" + prefix + suffix + "." + picture_extension(format);
}

} // namespace

bool LotOutputs::open(const Options& o, OutputSet& outputs, std::string& failed_path, std::string& error)
{
    o_ = &o;
    outputs_ = &outputs;
    namer_ = UnitNamer(NAME_MAX - kLongestPictureSuffix);
    if (o.png_dir)
        formats_.push_back(PictureFormat::Png);
    if (o.svg_dir)
        formats_.push_back(PictureFormat::Svg);
    wanted_ = o.json || o.html_dir || !formats_.empty();
    for (const std::optional<std::string>& dir : {o.png_dir, o.svg_dir, o.html_dir})
        if (dir && !outputs.make_folder(*dir, error)) {
            failed_path = *dir;
            return false;
        }
    // The JSON document names the pictures: renamed after them.
    if (o.json) {
        json_ = outputs.create(*o.json, error, CommitOrder::Index);
        if (json_ == nullptr) {
            failed_path = *o.json;
            return false;
        }
    }
    return true;
}

void LotOutputs::begin(const Limits& limits, const LimitsInForce& in_force, std::optional<size_t> units,
                       const ProcessLot* figures_of_units)
{
    if (json_ != nullptr)
        json_->write(json_document_begin(plugin_path_, in_force));
    units_ = units;
    // Here, before any worker names a unit: the table of names is made on
    // this thread, not on the heap of whichever worker came first.
    if (units)
        namer_.reserve(*units);
    lot_ = lot_view_shape(limits);
    if (figures_of_units != nullptr)
        lot_.units.read_figures_from(figures_of_units->values, figures_of_units->figures.size(),
                                     &figures_of_units->values_from);
    // The index alone reads the units' names, files, pages and reasons.
    lot_.units.keep_texts(o_->html_dir.has_value());
    if (units && (o_->html_dir || !formats_.empty()))
        lot_.units.reserve(*units);
    views_.rolloff_table = o_->png_table;
    views_.channels = lot_.channels;
}

std::string LotOutputs::name(const std::string& file)
{
    return namer_.name(file);
}

std::vector<PictureInfo> LotOutputs::picture_files(const std::string& name, const std::vector<UnitDrawing>& drawings) const
{
    std::vector<PictureInfo> info;
    for (PictureFormat format : formats_)
        for (const UnitDrawing& d : drawings)
            info.push_back({d.view, picture_path(*o_, format, name + "-", d.suffix), d.drawing.width, d.drawing.height});
    return info;
}

void LotOutputs::encode_pictures(const std::string& name, const UnitReport& report, const ViewSettings& views,
                                 const std::function<void(ReportFile&&)>& take) const
{
    encode_drawings(unit_drawings(report, views), formats_, [&](EncodedPicture& e) {
        take({picture_path(*o_, e.format, name + "-", e.suffix), std::move(e.bytes), e.error});
    });
}

std::vector<ReportFile> LotOutputs::page_files(const UnitView& view, const UnitReport* report,
                                               const ViewSettings& views) const
{
    std::vector<ReportFile> files = unit_page_files(lot_, view, report, views);
    for (ReportFile& f : files)
        f.path = *o_->html_dir + "/" + f.path;
    return files;
}

UnitMade LotOutputs::make(size_t index, const std::string& name, const UnitResult& unit) const
{
    UnitMade made;
    UnitView view = unit_view_of(lot_, unit, name);
    if (o_->html_dir && gets_unit_page(unit.verdict.status, index, units_))
        view.page = unit_page_path(view, index);
    const UnitReport* report = unit.report ? &*unit.report : nullptr;
    if (o_->json) {
        std::vector<PictureInfo> pictures;
        if (report != nullptr)
            pictures = picture_files(name, unit_drawings(*report, views_));
        // As the first unit's: write() puts the comma before any other.
        made.json = json_document_unit(json_lot_unit(unit, pictures), true);
    }
    if (report != nullptr && unit.verdict.status == UnitStatus::Pass)
        made.ratio = report->ratio;
    if (o_->scale_lot && report != nullptr && (!formats_.empty() || !view.page.empty())) {
        // Drawn at the end on the lot's colours; what no picture shows is
        // left out.
        made.report = *report;
        std::vector<RolloffTable>().swap(made.report->rolloff_before);
        std::vector<LogLine>().swap(made.report->log);
        std::vector<std::string>().swap(made.report->warnings);
    } else {
        // Each file written as soon as it is made: a worker holds one
        // picture's bytes at a time.
        if (report != nullptr)
            encode_pictures(name, *report, views_, [&](ReportFile&& f) {
                made.files.push_back(std::move(f));
                put_ahead(made);
            });
        if (!view.page.empty())
            for (ReportFile& f : page_files(view, report, views_))
                made.files.push_back(std::move(f));
        put_ahead(made);
    }
    made.view = std::move(view);
    return made;
}

void LotOutputs::put_ahead(UnitMade& made) const
{
    // Written here, on the worker: the units done ahead of their turn then
    // hold no picture's bytes (some 1 MB a unit), only the names to list.
    const size_t first = made.ahead.size();
    made.ahead.resize(made.files.size());
    for (size_t i = first; i < made.files.size(); ++i) {
        ReportFile& f = made.files[i];
        // A failure is reported in its turn, by write().
        if (!f.error.empty() || failure_.failed() || !outputs_->put_ahead(f.path, f.bytes, made.ahead[i], f.error))
            continue;
        if (made.ahead[i].done)
            std::string().swap(f.bytes);
    }
}

void LotOutputs::take_back(const UnitMade& made)
{
    for (const OutputSet::PutAhead& ahead : made.ahead)
        outputs_->withdraw(ahead);
}

void LotOutputs::put(const ReportFile& file, CommitOrder order)
{
    if (failure_.failed())
        return;
    // Put whole: no descriptor is held per file, whatever the lot's size,
    // and a full disk ends the lot's writing here, not after every picture.
    std::string reason = file.error;
    if (!reason.empty() || !outputs_->put(file.path, file.bytes, reason, order))
        failure_.set(file.path, reason);
}

void LotOutputs::write(UnitMade made)
{
    for (size_t i = 0; i < made.files.size(); ++i) {
        if (i < made.ahead.size() && made.ahead[i].done) {
            if (!failure_.failed())
                outputs_->list(made.ahead[i]);
        } else {
            put(made.files[i]);
        }
    }
    if (json_ != nullptr && written_ > 0)
        made.json.insert(0, ",");
    if (json_ != nullptr && !failure_.failed() && !json_->write(made.json))
        failure_.set(json_->path(), json_->failure());
    if (made.ratio)
        spread_.add(*made.ratio);
    if (made.report) {
        widen_lot_scales(scales_, *made.report, o_->png_table);
        deferred_.push_back(std::move(*made.report));
    }
    // The JSON document alone needs no unit kept.
    if (o_->html_dir || !formats_.empty())
        lot_.units.add(lot_.figures, made.view);
    // Its page is written at the end, with everything a page shows.
    if (made.report)
        deferred_views_.push_back(made.view); // a copy: the worker's own strings are freed on its heap
    ++written_;
}

bool LotOutputs::finish(const LotSummary& summary, const LotExtras& extras, std::string& failed_path,
                        std::string& error)
{
    if (!deferred_.empty()) {
        ViewSettings views = views_;
        views.lot = scales_;
        WorkerPool pool(std::max(1u, o_->jobs));
        std::vector<std::vector<ReportFile>> files;
        // A batch at a time, so that only a batch's pictures are held.
        const size_t batch = 8 * std::max(1u, o_->jobs);
        for (size_t first = 0; first < deferred_.size() && !failure_.failed(); first += batch) {
            const size_t n = std::min(batch, deferred_.size() - first);
            files.assign(n, {});
            pool.run(n, [&](size_t k) {
                const UnitReport& report = deferred_[first + k];
                const UnitView& view = deferred_views_[first + k];
                if (!formats_.empty())
                    encode_pictures(view.name, report, views,
                                    [&files, k](ReportFile&& f) { files[k].push_back(std::move(f)); });
                if (!view.page.empty())
                    for (ReportFile& f : page_files(view, &report, views))
                        files[k].push_back(std::move(f));
            });
            for (const std::vector<ReportFile>& unit_files : files)
                for (const ReportFile& f : unit_files)
                    put(f);
        }
        deferred_ = {};
        deferred_views_ = {};
    }

    const bool several = written_ > 1;
    std::vector<PictureInfo> lot_pictures;
    if (several && !formats_.empty())
        for (const std::vector<UnitDrawing>& drawings : {lot_drawings(lot_, spread_), extras.pictures})
            for (EncodedPicture& e : encode_drawings(drawings, formats_)) {
                if (failure_.failed())
                    break;
                const std::string path = picture_path(*o_, e.format, "", e.suffix);
                put({path, std::move(e.bytes), e.error});
                lot_pictures.push_back({e.view, path, e.width, e.height});
            }
    if (o_->html_dir && !failure_.failed()) {
        std::vector<std::string> shown;
        for (ReportFile& f : index_pictures(lot_, spread_, shown)) {
            f.path = *o_->html_dir + "/" + f.path;
            put(f);
        }
        std::string links;
        if (!extras.process_page.empty()) {
            put({*o_->html_dir + "/process.html", extras.process_page, ""});
            links = "<p><a href=\"process.html\">Process view: capability, production order, yield, comparisons</a></p>\n";
        }
        // The index last: whoever sees it finds every page it links to.
        const std::string index = *o_->html_dir + "/index.html";
        std::string reason;
        OutputFile* out = failure_.failed() ? nullptr : outputs_->create(index, reason, CommitOrder::Index);
        if (out == nullptr && !failure_.failed())
            failure_.set(index, reason);
        if (out != nullptr)
            write_index_page(lot_, shown, extras.html_title, links, outliers_section(lot_, summary),
                             [&](const std::string& part) {
                if (!out->write(part))
                    failure_.set(index, out->failure());
            });
    }
    if (json_ != nullptr && !failure_.failed())
        json_->write(json_document_end(written_ > 0, several ? json_summary(summary) : nlohmann::ordered_json(),
                                       lot_pictures.empty() ? nlohmann::ordered_json() : json_pictures(lot_pictures)));
    failed_path = failure_.path();
    error = failure_.reason();
    return !failure_.failed();
}

} // namespace zandrel_inspect
