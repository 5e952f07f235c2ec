// SPDX-License-Identifier: Apache-2.0
// The operations of the plug-in linked into the program (zandrel_static),
// with its own preparation of the lens-shading working tables.
#ifndef ZANDREL_HOST_MODEL_LINKED_PLUGIN_H
#define ZANDREL_HOST_MODEL_LINKED_PLUGIN_H

#include "camera_start.h"

namespace zandrel_host {

PluginOperations linked_plugin();

} // namespace zandrel_host

#endif
