// SPDX-License-Identifier: Apache-2.0
// A qualified lot read back from its JSON Lines (--jsonl of an earlier
// run): the maker ("kind") and the figures of every unit that was read.
#ifndef ZANDREL_INSPECT_PROCESS_REFERENCE_LOT_H
#define ZANDREL_INSPECT_PROCESS_REFERENCE_LOT_H

#include <istream>
#include <string>
#include <vector>

#include "process/process_lot.h"

namespace zandrel_inspect {

// Line by line, so that a reference of any size costs only what the lot
// keeps per unit. Units with status "error" are left out; a figure that is
// null or missing is NaN. False with the line and reason when a line is
// not a JSON object.
bool read_reference_lot(std::istream& in, const std::vector<std::string>& figures, ProcessLot& lot,
                        std::string& error);

} // namespace zandrel_inspect

#endif
