// SPDX-License-Identifier: Apache-2.0
// Marks the plug-in's exported definitions. Everything else is compiled
// hidden, and the version script (src/plugin/exports.map) lists the same
// names, so nothing else can leak out of the library.
#ifndef ZANDREL_COMMON_EXPORT_H
#define ZANDREL_COMMON_EXPORT_H

#define ZANDREL_EXPORT extern "C" __attribute__((visibility("default")))

// For exported variables, defined inside an extern "C" block.
#define ZANDREL_EXPORT_DATA __attribute__((visibility("default")))

#endif
