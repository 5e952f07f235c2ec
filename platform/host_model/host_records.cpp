// SPDX-License-Identifier: Apache-2.0
#include "host_records.h"

#include <cstring>

namespace zandrel_host {

namespace {

// Builds the host's records and ties them together: fill_context() stores pointers to the sibling
// records in the context, so the context is usable only while this object lives. hold() and
// release() bracket the plug-in's calls and reach the records by number through record(). The
// EEPROM image has no number there, so both treat it separately.
size_t whole_words(size_t bytes)
{
    // Rounds up: 5 bytes give 8, while 8 and 0 stay as they are.
    return (bytes + 3) / 4 * 4;
}

} // namespace

HostRecords::HostRecords(const std::vector<uint8_t>& image, const std::vector<uint8_t>& lsc_record, bool guard_pages)
    : lsc_(lsc_record.data(), lsc_record.size(), whole_words(lsc_record.size()),
           guard_pages ? Placement::kAgainstPage : Placement::kBetweenGuards),
      eeprom_(image.data(), image.size(), whole_words(image.size()),
              guard_pages ? Placement::kAgainstPage : Placement::kBetweenGuards),
      guard_pages_(guard_pages)
{
}

void HostRecords::fill_context(uint8_t crc_flags, int32_t width, int32_t height)
{
    calib_context* ctx = context_.get();
    ctx->crc_flags = crc_flags;
    ctx->eeprom_buf = eeprom_.data();
    ctx->wb_golden_ptr = golden_wb_.get();
    ctx->lsc_tune_ptr = lsc_.data();
    ctx->af_tune_ptr = autofocus_.get();
    ctx->output_width = width;
    ctx->output_height = height;
    // Comes after the last store, so that the snapshot includes the fields set above.
    context_.snapshot();
}

void HostRecords::refill_small_records(uint8_t pattern)
{
    for (HostRecord r : {HostRecord::kContext, HostRecord::kAutofocus, HostRecord::kGoldenWb, HostRecord::kNameOut})
        record(r).fill(pattern);
}

void HostRecords::hold()
{
    for (int r = 0; r < kHostRecordCount; ++r)
        record(static_cast<HostRecord>(r)).lock();
    if (guard_pages_)
        eeprom_.set_access(Access::kReadOnly);
}

void HostRecords::release()
{
    if (guard_pages_)
        eeprom_.set_access(Access::kReadWrite);
    for (int r = 0; r < kHostRecordCount; ++r)
        record(static_cast<HostRecord>(r)).unlock();
}

GuardedMemory& HostRecords::record(HostRecord which)
{
    switch (which) {
    case HostRecord::kContext:
        return context_;
    case HostRecord::kAutofocus:
        return autofocus_;
    case HostRecord::kGoldenWb:
        return golden_wb_;
    case HostRecord::kLensShading:
        return lsc_;
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    case HostRecord::kNameOut:
        break;
    }
    return name_out_;
}

} // namespace zandrel_host
