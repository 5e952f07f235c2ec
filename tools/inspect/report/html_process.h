// SPDX-License-Identifier: Apache-2.0
// The process view's page of the lot report (DIR/process.html): the
// capability of every limited figure, the changes found in production
// order, the yield by group and the figures that moved, as tables, and the
// process pictures inline.
#ifndef ZANDREL_INSPECT_REPORT_HTML_PROCESS_H
#define ZANDREL_INSPECT_REPORT_HTML_PROCESS_H

#include <string>
#include <vector>

#include "process/capability.h"
#include "report/process_pictures.h"
#include "text/text_blocks.h"

namespace zandrel_inspect {

struct ProcessPage {
    ProcessPictureInput pictures;
    const std::vector<CapabilityRow>* capability = nullptr;
    const TextList* files = nullptr; // per unit, where a change starts
};

// False with the reason when a picture cannot be drawn.
bool process_page(const ProcessPage& page, std::string& html, std::string& error);

} // namespace zandrel_inspect

#endif
