// SPDX-License-Identifier: Apache-2.0
#include "report/text_report.h"

#include "text/message_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Collects the whole report in one string. line() ends the line itself, so the text handed to it
// carries no newline at its end.
struct Text {
    std::string s;
    void line(const std::string& text) { s += text + "\n"; }
};

std::string num(float v, int decimals = 4)
{
    return number_text(v, decimals);
}

std::string range_text(const Range& range, int decimals = 4)
{
    // min and max are used only if a finite value was counted. A range of 4 values, none of them
    // finite, reads "none finite +4 not finite".
    std::string text = range.finite > 0 ? num(range.min, decimals) + ".." + num(range.max, decimals) : "none finite";
    if (range.non_finite > 0)
        text += format(" +%d not finite", range.non_finite);
    return text;
}

std::string quoted_or(const std::optional<std::string>& name, const char* otherwise)
{
    return name ? "\"" + *name + "\"" : otherwise;
}

std::string maker_char(uint8_t id)
{
    // Only printable ASCII is shown as a character: 0x41 gives " ('A')", while a space, a control
    // byte or one from 0x7F up adds nothing, so no such byte reaches the terminal.
    if (id > 0x20 && id < 0x7F)
        return format(" ('%c')", static_cast<char>(id));
    return "";
}

void mesh_table(Text& out, const MeshStats* stats)
{
    out.line("    ch  min..max          centre   corners  corner/centre  corner light");
    for (int c = 0; c < kChannels; ++c) {
        const MeshStats& m = stats[c];
        // The corners receive 1 / (corner/centre) of the centre's light.
        const double light = 100.0 / m.corner_over_centre;
        // A corner/centre ratio of 2.5 gives 100 / 2.5 = 40 % corner light.
        out.line(format("    %d   %-16s  %-7s  %-7s  %-13s  %s %%", c, range_text(m.range).c_str(), num(m.centre).c_str(),
                        num(m.corner_mean).c_str(), number_text(m.corner_over_centre, 3).c_str(),
                        number_text(light, 1).c_str()));
    }
}

void module_section(Text& out, const UnitReport& u)
{
    out.line("Module");
    out.line(format("  maker id     0x%02X%s", u.maker_id, maker_char(u.maker_id).c_str()));
    std::string decided;
    if (u.decided_by == DecidedBy::MakerId)
        decided = "decided by the maker id";
    else if (u.decided_by == DecidedBy::ActuatorName)
        decided = "decided by the host's actuator name alone (the maker id is none of the five known)";
    else
        decided = "neither the maker id nor the host's actuator name names a maker";
    out.line(format("  kind         %d %s, %s", u.kind, kind_name(u.kind), decided.c_str()));
    out.line(format("  actuator     %s (stored by slot 8)", quoted_or(u.actuator_name, "null").c_str()));
    // The state of the bit is inferred from golden_source, not read from settings.crc_flags, so
    // the line holds only while the source is chosen by that bit.
    out.line(format("  golden data  %s (crc_flags bit 0x04 %s)",
                    u.golden_source == GOLDEN_MODULE_CAL_EEPROM ? "GOLDEN_MODULE_CAL_EEPROM"
                                                                : "GOLDEN_MODULE_CAL_SOFTWARE",
                    u.golden_source == GOLDEN_MODULE_CAL_EEPROM ? "set" : "clear"));
}

void items_section(Text& out, const UnitReport& u)
{
    out.line("Calibration items (calib_items)");
    for (int i = 0; i < CALIB_ITEM_COUNT; ++i)
        out.line(format("  [%d] %-13s %-11s  %s", i, item_name(i), u.items[i].offered ? "offered" : "not offered",
                        u.items[i].reason.c_str()));
}

void autofocus_section(Text& out, const UnitReport& u)
{
    // The range includes its last byte: the last word's offset plus its two bytes, less one. A
    // last word at offset 16 would end at byte 17.
    out.line(format("Autofocus words (autofocus tuning record, bytes %zu-%zu)", offsetof(af_tune_record, af_module_id),
                    offsetof(af_tune_record, af_word8) + sizeof(uint16_t) - 1));
    for (int w = 0; w < kAfWordCount; ++w) {
        // An unwritten word gets a dash instead of a number, since a printed 0 could be taken for
        // a 0 that was written. Its source is still named.
        if (u.af_written[w])
            out.line(format("  %-14s %5u  0x%04X  %s", kAfWords[w].name, u.af_words[w], u.af_words[w],
                            af_word_source(w, u.kind).c_str()));
        else
            out.line(format("  %-14s     -          not written (%s)", kAfWords[w].name,
                            af_word_source(w, u.kind).c_str()));
    }
}

void white_balance_section(Text& out, const UnitReport& u)
{
    out.line("White balance (fixed point, 4095 = 1.0)");
    out.line("  value     byte  raw                     ratio     goes to");
    static const char* const kUnitDest[3] = {"wb_ratio1[0..11]", "wb_ratio2[0..11]", "wb_ratio3"};
    // The golden names are not in numeric order: the second value is labelled golden_wb3 and the
    // third golden_wb2. These are labels only; the figures beside them come from u.golden_wb[k].
    static const char* const kGoldenDest[3] = {"golden_wb1[0..11]", "golden_wb3[0..11]", "golden_wb2[0..11]"};
    for (int k = 0; k < 3; ++k) {
        const WbValue& v = u.unit_wb[k];
        // An invalid value is still printed with its raw word and ratio and only marked at the
        // end, so the reader can see what was stored.
        out.line(format("  unit %d    %4zu  0x%08X %10u  %-9s %s%s", k + 1, v.offset, v.raw, v.raw,
                        num(v.ratio, 6).c_str(), kUnitDest[k], v.valid ? "" : "  INVALID"));
    }
    for (int k = 0; k < 3; ++k) {
        const WbValue& v = u.golden_wb[k];
        out.line(format("  golden %d  %4zu  0x%08X %10u  %-9s %s%s", k + 1, v.offset, v.raw, v.raw,
                        num(v.ratio, 6).c_str(), kGoldenDest[k], v.valid ? "" : "  INVALID"));
    }
    // The software case is tested before the last text, which therefore applies only when the
    // golden data came from the EEPROM and were still not written.
    const char* golden_fate = u.golden_written ? "written by slot 1"
                              : u.golden_source == GOLDEN_MODULE_CAL_SOFTWARE
                                  ? "left as the host had them (golden data in software)"
                                  : "left as the host had them (a golden value is invalid)";
    out.line(std::string("  golden arrays ") + golden_fate);
    // This is floating-point division: a golden ratio of 0 yields infinity or NaN rather than
    // stopping the report.
    out.line(format("  unit/golden   %s  %s  %s", num(u.unit_wb[0].ratio / u.golden_wb[0].ratio).c_str(),
                    num(u.unit_wb[1].ratio / u.golden_wb[1].ratio).c_str(),
                    num(u.unit_wb[2].ratio / u.golden_wb[2].ratio).c_str()));
}

void lens_shading_section(Text& out, const UnitReport& u)
{
    out.line(format("Lens shading (sensor mode %dx%d, mode mesh 13x10)", u.settings.width, u.settings.height));
    out.line(format("  unit mesh, EEPROM bytes %d-%d, 17x13, gain = value / 4095", EEPROM_LSC_PLANE0_OFFSET,
                    EEPROM_MIN_SIZE - 1));
    mesh_table(out, u.unit_stats);
    out.line(format("  golden mesh, record byte %d, 17x13, gain = value / 4095", LSC_GOLDEN_TABLE_OFFSET));
    mesh_table(out, u.golden_stats);
    out.line("  golden/unit ratio at the mode mesh (both rescaled by mesh_rolloff_V4_ScaleMesh_latest)");
    out.line("    ch  min..max          centre node (4, 6)");
    // The planes are stored row by row, so node (4, 6) means row 4, column 6: with 13 columns,
    // index 4 * 13 + 6 = 58.
    for (int c = 0; c < kChannels; ++c)
        out.line(format("    %d   %-16s  %s", c, range_text(u.ratio_range[c]).c_str(),
                        num(u.ratio[c][4 * ROLLOFF_MODE_MESH_COLUMNS + 6]).c_str()));
    out.line(std::string("  rolloff tables 0-11, entries 0-129 of each plane: as the host filled them, ") +
             (u.lsc_applied ? "and as slot 5 left them" : "unchanged: slot 5 not called (lens shading not offered)"));
    out.line("    ch  before            after");
    for (int c = 0; c < kChannels; ++c)
        out.line(format("    %d   %-16s  %s", c, range_text(u.rolloff_before_range[c]).c_str(),
                        range_text(u.rolloff_after_range[c]).c_str()));
    out.line("    table  header      before            after");
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
        // Both ranges start empty for each table and gather all channels, so a row here covers one
        // table, while the rows above cover one channel each.
        Range before, after;
        for (int c = 0; c < kChannels; ++c) {
            merge_range(before, range_of(u.rolloff_before[n].mode[c].data(), kModeNodes));
            merge_range(after, range_of(u.rolloff_after[n].mode[c].data(), kModeNodes));
        }
        out.line(format("    %5d  0x%08X  %-16s  %s", n, u.rolloff_before[n].header, range_text(before).c_str(),
                        range_text(after).c_str()));
    }
    // Two questions in one optional: whether the check has a result at all, and what it was.
    // Without a result no line is printed, so a missing line is not a "NO".
    if (u.correction_consistent)
        out.line(std::string("  check: golden table / 4095 and every table = host table x ratio, renormalised: ") +
                 (*u.correction_consistent ? "yes, bit for bit" : "NO"));
}

} // namespace

// Words fall into three groups: word 0 from the maker id, words 1 .. EEPROM_AF_SLOT_COUNT from the
// slots, and the rest from the two extra words. `word` is not checked, so callers keep it within 0
// .. kAfWordCount - 1.
std::string af_word_source(int word, module_kind kind)
{
    if (word == 0)
        return "maker id byte when autofocus is offered, else 0";
    // Word w comes from slot w - 1: word 1 from slot 0 at EEPROM_AF_OFFSET, word 2 from slot 1,
    // one stride further on.
    if (word <= EEPROM_AF_SLOT_COUNT) {
        std::string text = format("EEPROM slot %d, byte %d, low 16 bits", word - 1,
                                  EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * (word - 1));
        // The note is added only for other kinds, where it explains why the word was not taken;
        // for a VELTA module it would say nothing new.
        if (word == 6 && kind != MODULE_VELTA)
            text += "; VELTA modules only";
        return text;
    }
    // Word 7 names the first extra word; any other that gets this far names the second.
    std::string text =
        format("EEPROM word at %d", word == 7 ? EEPROM_AF_EXTRA_WORD1_OFFSET : EEPROM_AF_EXTRA_WORD2_OFFSET);
    if (kind != MODULE_QORIN)
        text += "; QORIN modules only";
    return text;
}

// Builds the report in memory and returns it whole. The sections add no blank lines of their own;
// those come from here, so a section can be moved or dropped without touching its neighbours.
std::string text_report(const UnitReport& u)
{
    Text out;
    out.line("== " + shown_path(u.file) + " ==");
    out.line(format("image          %zu bytes, %s", u.image_bytes, image_format_name(u.format)));
    out.line(format("camera start   crc_flags 0x%02X, host actuator %s, mode %dx%d", u.settings.crc_flags,
                    quoted_or(u.settings.actuator, "(none)").c_str(), u.settings.width, u.settings.height));
    out.line("               lens-shading record: " + record_description(u.record_source));
    // Each number brings its own leading space, in the order of u.slots, so an empty list leaves
    // the line ending at the colon.
    std::string slots;
    for (int slot : u.slots)
        slots += " " + std::to_string(slot);
    out.line("               slots called:" + slots);
    out.line("");
    module_section(out, u);
    out.line("");
    items_section(out, u);
    out.line("");
    autofocus_section(out, u);
    out.line("");
    white_balance_section(out, u);
    out.line("");
    lens_shading_section(out, u);
    out.line("");
    // The heading is printed even without warnings, followed by "none", so that a reader can tell
    // there were none from a report cut short.
    out.line("Warnings");
    if (u.warnings.empty())
        out.line("  none");
    for (const std::string& w : u.warnings)
        out.line("  WARNING: " + w);
    out.line("");
    out.line(format("Plug-in log (%zu line%s)", u.log.size(), u.log.size() == 1 ? "" : "s"));
    for (const LogLine& line : u.log)
        out.line(logcat_line(line));
    return out.s;
}

} // namespace zandrel_inspect
