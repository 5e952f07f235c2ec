// What --version names: the tool's version, and the plug-in it loaded with
// the build id the linker wrote into it (the GNU build-id note), read from
// the loaded file's program headers.
#ifndef ZANDREL_TOOLS_PLUGIN_IDENTITY_H
#define ZANDREL_TOOLS_PLUGIN_IDENTITY_H

#include <string>

#include "plugin_host.h"

namespace zandrel_inspect {

// Hex digits of the build id, or empty when the file carries none.
std::string loaded_build_id(const Plugin& plugin);

// "zandrel-inspect 1.0 (lot schema 1)\nplug-in PATH\nbuild id HEX\n".
std::string version_text(const Plugin& plugin);

} // namespace zandrel_inspect

#endif
