// SPDX-License-Identifier: Apache-2.0
// The build id the linker wrote into the loaded plug-in (the GNU build-id
// note), read from the loaded file's program headers.
#ifndef ZANDREL_INSPECT_UNIT_PLUGIN_IDENTITY_H
#define ZANDREL_INSPECT_UNIT_PLUGIN_IDENTITY_H

#include <string>

#include "unit/plugin_host.h"

namespace zandrel_inspect {

// Hex digits of the build id, or empty when the file carries none.
std::string loaded_build_id(const Plugin& plugin);

} // namespace zandrel_inspect

#endif
