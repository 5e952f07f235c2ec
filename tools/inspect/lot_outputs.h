// SPDX-License-Identifier: Apache-2.0
// The outputs a lot writes unit by unit beside its rows: the pictures
// (--png, --svg), the report's unit pages (--html) and the JSON document
// (--json). A unit's files are made and written on the worker that ran it
// (make()), and listed, with the JSON, by the reporting thread in input
// order (write()); of a unit the
// lot keeps only its compact view for the index and the lot's pictures,
// and its share of the ratio spread. finish() writes what needs the whole
// lot: the lot's pictures, the index, the end of the JSON document.
//
// With --scale-lot every unit's colours come from the lot's range, known
// only at the end: the units' pictures are then drawn by finish(), from
// their picture tables, which the lot keeps until then (some 11 kB a unit).
#ifndef ZANDREL_INSPECT_LOT_OUTPUTS_H
#define ZANDREL_INSPECT_LOT_OUTPUTS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/output_set.h"
#include "files/unit_names.h"
#include "options.h"
#include "process/process_lot.h"
#include "report/html_report.h"
#include "report/lot_pictures.h"
#include "report/lot_table.h"
#include "report/rows.h"
#include "report/summary.h"
#include "worker_pool.h"

namespace zandrel_inspect {

// What a worker made of one unit.
struct UnitMade {
    std::vector<ReportFile> files; // paths as written
    // Beside each of files: put ahead by the worker (its bytes then freed),
    // or left to write().
    std::vector<OutputSet::PutAhead> ahead;
    std::string json;              // the unit's object, as the document holds it
    UnitView view;                 // compact
    std::optional<ModePlanes> ratio;  // a passing unit's, for the lot's spread
    std::optional<UnitReport> report; // --scale-lot: drawn at the end
};

// What the lot's end adds beside the lot's own pictures and index.
struct LotExtras {
    std::string html_title;             // of the report's index
    std::vector<UnitDrawing> pictures;  // after the lot's, in --png and --svg (the process view's)
    std::string process_page;           // DIR/process.html, linked from the index; none when empty
};

class LotOutputs {
public:
    // The places are made (folders, the JSON file) at once; false with the
    // path and reason when one cannot be.
    bool open(const Options& options, OutputSet& outputs, std::string& failed_path, std::string& error);
    // The plug-in as the JSON document names it.
    void plugin_loaded(const std::string& path) { plugin_path_ = path; }
    // Whether any output here is asked for.
    bool wanted() const { return wanted_; }
    // A file failed: the lot takes no more units.
    bool failed() const { return failure_.failed(); }

    // Before the first unit: the lot's limits, and its size when known.
    // With a process lot, which takes each unit before write() does and
    // keeps it until finish(), the units' figures are read from it rather
    // than kept twice.
    void begin(const Limits& limits, const LimitsInForce& in_force, std::optional<size_t> units,
               const ProcessLot* figures_of_units = nullptr);
    // The unit's unique name; called in input order.
    std::string name(const std::string& file);
    // From any thread: the unit's files, from unit.report.
    UnitMade make(size_t index, const std::string& name, const UnitResult& unit) const;
    // Before a unit is made again: what its first making put ahead.
    void take_back(const UnitMade& made);
    // In input order.
    void write(UnitMade made);
    // After the last unit; false with the path and reason of the first
    // output that failed, here or in write().
    bool finish(const LotSummary& summary, const LotExtras& extras, std::string& failed_path, std::string& error);

private:
    std::vector<PictureInfo> picture_files(const std::string& name, const std::vector<UnitDrawing>& drawings) const;
    // The unit's pictures, each handed to `take` as soon as it is encoded.
    void encode_pictures(const std::string& name, const UnitReport& report, const ViewSettings& views,
                         const std::function<void(ReportFile&&)>& take) const;
    std::vector<ReportFile> page_files(const UnitView& view, const UnitReport* report, const ViewSettings& views) const;
    void put_ahead(UnitMade& made) const;
    void put(const ReportFile& file, CommitOrder order = CommitOrder::Content);

    const Options* o_ = nullptr;
    OutputSet* outputs_ = nullptr;
    bool wanted_ = false;
    OutputFile* json_ = nullptr;
    std::string plugin_path_;
    std::vector<zandrel_plot::PictureFormat> formats_;
    std::optional<size_t> units_;
    UnitNamer namer_{0};
    LotView lot_;
    ViewSettings views_;
    RatioSpread spread_;
    LotScales scales_;
    std::vector<UnitReport> deferred_; // --scale-lot
    std::vector<UnitView> deferred_views_;
    size_t written_ = 0;
    FirstFailure failure_;
};

} // namespace zandrel_inspect

#endif
