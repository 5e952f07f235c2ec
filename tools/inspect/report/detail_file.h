// SPDX-License-Identifier: Apache-2.0
// The per-unit detail files of --detail: NNNNNN-STEM.json, the unit's place
// in the lot and its file name without the extension. The files go through
// the run's OutputSet like every output, each put whole as its unit
// completes.
#ifndef ZANDREL_INSPECT_REPORT_DETAIL_FILE_H
#define ZANDREL_INSPECT_REPORT_DETAIL_FILE_H

#include <cstddef>
#include <string>

namespace zandrel_inspect {

// The file name of the detail file of the index-th unit (from 0): control
// characters become '_', and the stem is cut so that the name fits NAME_MAX.
std::string detail_file_name(size_t index, const std::string& file);

} // namespace zandrel_inspect

#endif
