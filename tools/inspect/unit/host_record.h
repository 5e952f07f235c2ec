// SPDX-License-Identifier: Apache-2.0
// The host's lens-shading tuning record of a run: the file given with
// --lsc-record, or the host model's record of each maker, built once; and
// where a start's record came from, as a value, never as text read back.
#ifndef ZANDREL_INSPECT_UNIT_HOST_RECORD_H
#define ZANDREL_INSPECT_UNIT_HOST_RECORD_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_start.h"
#include "lsc_model.h"
#include "zandrel_eeprom.h"

namespace zandrel_inspect {

struct RecordSource {
    // The host model's record of that maker; unset: the file given.
    std::optional<zandrel_host::Maker> built_in;
    // Built in, and taken for a module the plug-in does not support.
    bool module_not_supported = false;
    std::string path; // the file given, as named on the command line
    size_t bytes = 0;
};

// "built in, VELTA lens model: golden table and twelve rolloff tables",
// "rec.bin (62936 bytes)": what the reports say of the record.
std::string record_description(const RecordSource& source);

// The file beside the detail files that holds the record's tables:
// host-record-qorin.json, host-record-velta.json, host-record-given.json.
std::string record_file_name(const RecordSource& source);

struct HostRecord {
    const std::vector<uint8_t>* bytes;
    RecordSource source;
};

class HostRecords {
public:
    // The host model's records, one per maker.
    HostRecords();
    // The given file's record for every module.
    HostRecords(std::string path, std::vector<uint8_t> given);

    // The record the host takes for the module of that maker id byte: the
    // given one, or its maker's as the plug-in identifies it (asked only
    // then, as the host asks).
    HostRecord for_module(const zandrel_host::PluginOperations& plugin, uint8_t maker_id) const;

private:
    std::optional<std::string> given_path_;
    std::vector<uint8_t> given_, qorin_, velta_;
};

} // namespace zandrel_inspect

#endif
