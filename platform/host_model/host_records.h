// SPDX-License-Identifier: Apache-2.0
// The host's records for one camera start, as the host model keeps them:
// every byte set to the host's pattern before the host fills its fields,
// the three small records between guards, the lens-shading record and the
// EEPROM image each flush against an inaccessible page (a read past their
// end faults), the image read-only while the plug-in runs (a store faults).
#ifndef ZANDREL_HOST_MODEL_HOST_RECORDS_H
#define ZANDREL_HOST_MODEL_HOST_RECORDS_H

#include <cstdint>
#include <vector>

#include "field_writes.h"
#include "guarded_memory.h"
#include "zandrel_eeprom.h"

namespace zandrel_host {

class HostRecords {
public:
    // The image and the lens-shading record are copied in. The image is
    // padded with the host's pattern to a whole number of words, so that
    // eeprom_buf is 4-byte aligned as the host promises. With guard_pages
    // false the image and the lens-shading record lie between guard bytes
    // like the other records, not against an inaccessible page, and the
    // image is not made read-only for the calls (no mmap, no mprotect).
    HostRecords(const std::vector<uint8_t>& image, const std::vector<uint8_t>& lsc_record, bool guard_pages = true);

    // The host's fields of calib_context: the flags, the four record
    // pointers and the sensor output size.
    void fill_context(uint8_t crc_flags, int32_t width, int32_t height);

    // The context, autofocus, golden white-balance and name records, guards
    // included, set to `pattern` again (the context's fields to fill anew);
    // the image and the lens-shading record stay as they are.
    void refill_small_records(uint8_t pattern);

    // Guards (and, under AddressSanitizer, poisoned guards) for the
    // plug-in's calls; the image read-only. release() undoes it.
    void hold();
    void release();

    GuardedMemory& record(HostRecord which);

    calib_context* context() { return context_.get(); }
    af_tune_record* autofocus() { return autofocus_.get(); }
    wb_golden_record* golden_wb() { return golden_wb_.get(); }
    uint8_t* lsc() { return lsc_.data(); }
    const uint8_t* eeprom() const { return eeprom_.data(); }
    const char** name_out() { return name_out_.get(); }

private:
    GuardedRecord<calib_context> context_;
    GuardedRecord<af_tune_record> autofocus_;
    GuardedRecord<wb_golden_record> golden_wb_;
    GuardedMemory lsc_;
    GuardedMemory eeprom_;
    bool guard_pages_;
    GuardedRecord<const char*> name_out_;
};

} // namespace zandrel_host

#endif
