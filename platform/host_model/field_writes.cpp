// SPDX-License-Identifier: Apache-2.0
#include "field_writes.h"

#include <algorithm>
#include <array>

namespace zandrel_host {

namespace {

// The rows are added in slot order. A new write by an operation needs its row here, because every
// query below reads this table and a byte without a row counts as the host's.
std::vector<FieldWrite> build_table()
{
    using R = HostRecord;
    using W = WrittenOn;
    std::vector<FieldWrite> t = {
        {0, R::kContext, W::kAlways, ZANDREL_FIELD_SPAN(calib_context, calib_items), "calib_items"},
        {0, R::kAutofocus, W::kAlways, ZANDREL_FIELD_SPAN(af_tune_record, af_module_id), "af_module_id"},
        {1, R::kContext, W::kAlways, ZANDREL_FIELDS_SPAN(calib_context, wb_ratio1, wb_ratio3),
         "wb_ratio1 .. wb_ratio3"},
        {1, R::kAutofocus, W::kQorin, ZANDREL_FIELDS_SPAN(af_tune_record, infinity_pos1, af_word5),
         "infinity_pos1 .. af_word5"},
        {1, R::kAutofocus, W::kQorin, ZANDREL_FIELDS_SPAN(af_tune_record, af_word7, af_word8), "af_word7, af_word8"},
        {1, R::kAutofocus, W::kVelta, ZANDREL_FIELDS_SPAN(af_tune_record, infinity_pos1, af_word6),
         "infinity_pos1 .. af_word6"},
        {1, R::kGoldenWb, W::kGoldenArraysDue, ZANDREL_FIELDS_SPAN(wb_golden_record, golden_wb1, golden_wb3),
         "golden_wb1 .. golden_wb3"},
        // The golden table's four planes lie back to back after its header.
        {5, R::kLensShading, W::kAlways,
         Span{LSC_GOLDEN_TABLE_OFFSET + offsetof(rolloff_table, plane), sizeof(rolloff_table::plane)},
         "golden table, all planes"},
    };
    // One row for each plane of each rolloff table. Planes start ROLLOFF_PLANE_ENTRIES floats
    // apart, but a row covers just the first 130 floats (520 bytes), so a write to the rest of a
    // plane still shows as stray.
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n)
        for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
            t.push_back({5, R::kLensShading, W::kAlways,
                         Span{LSC_ROLLOFF_TABLE_OFFSET(n) + offsetof(rolloff_table, plane) +
                                  sizeof(float) * ROLLOFF_PLANE_ENTRIES * static_cast<size_t>(c),
                              sizeof(float) * ROLLOFF_MODE_MESH_ENTRIES},
                         "rolloff table, entries 0 .. 129 of a plane"});
    t.push_back({8, R::kNameOut, W::kAlways, Span{0, sizeof(const char*)}, "*name_out"});
    return t;
}

// Decides whether a row counts on the given path. With kAnyModule both the QORIN and the VELTA
// rows hold, so their spans overlap and have to be merged afterwards.
bool taken(WrittenOn when, const WritePath& path)
{
    switch (when) {
    case WrittenOn::kAlways:
        return true;
    case WrittenOn::kQorin:
        return path.kind == MODULE_QORIN || path.kind == kAnyModule;
    case WrittenOn::kVelta:
        return path.kind == MODULE_VELTA || path.kind == kAnyModule;
    case WrittenOn::kGoldenArraysDue:
        return path.golden_arrays_due;
    }
    // Reached only by a value outside the enumeration; its row then allows nothing.
    return false;
}

std::vector<Span> sorted(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    return spans;
}

// Overlapping or touching spans joined: the QORIN and VELTA autofocus
// words share their first five.
std::vector<Span> merged(const std::vector<Span>& in)
{
    std::vector<Span> out;
    for (const Span& s : sorted(in)) {
        // Needs the input sorted by offset, since only the last span is looked at. {0, 10} and
        // {10, 6} touch and become {0, 16}; {0, 20} followed by {4, 6} stays {0, 20}, because
        // std::max keeps the farther end.
        if (!out.empty() && s.offset <= out.back().offset + out.back().size)
            out.back().size = std::max(out.back().offset + out.back().size, s.offset + s.size) - out.back().offset;
        else
            out.push_back(s);
    }
    return out;
}

} // namespace

const std::vector<FieldWrite>& field_writes()
{
    // Built on the first call. Initialization of a local static is thread-safe, so several starts
    // may get here at once, and the reference stays valid afterwards.
    static const std::vector<FieldWrite> kTable = build_table();
    return kTable;
}

// A slot or record without a row gives an empty result, which means that nothing may be written
// there.
std::vector<Span> writable_spans(int slot, HostRecord record, const WritePath& path)
{
    std::vector<Span> spans;
    for (const FieldWrite& w : field_writes())
        if (w.slot == slot && w.record == record && taken(w.when, path))
            spans.push_back(w.span);
    return merged(spans);
}

const std::vector<Span>& writable_spans_on_any_path(int slot, HostRecord record)
{
    // Slots index the array directly, so slot 8 needs nine entries; the unused slots hold empty
    // vectors.
    constexpr int kSlots = 9;
    using Table = std::array<std::array<std::vector<Span>, kHostRecordCount>, kSlots>;
    static const Table kSpans = [] {
        Table t;
        for (int s = 0; s < kSlots; ++s)
            for (int r = 0; r < kHostRecordCount; ++r)
                t[s][r] = writable_spans(s, static_cast<HostRecord>(r), WritePath{kAnyModule, true});
        return t;
    }();
    // The function returns a reference, so a slot out of range needs an empty vector that outlives
    // the call.
    static const std::vector<Span> kNone;
    return slot >= 0 && slot < kSlots ? kSpans[slot][static_cast<int>(record)] : kNone;
}

// Ignores both slot and path, so the result is the union of what any operation may write on any of
// them.
std::vector<Span> plugin_fields(HostRecord record)
{
    std::vector<Span> spans;
    for (const FieldWrite& w : field_writes())
        if (w.record == record)
            spans.push_back(w.span);
    return merged(spans);
}

} // namespace zandrel_host
