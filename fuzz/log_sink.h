// SPDX-License-Identifier: Apache-2.0
// The fuzz targets' own __android_log_print: it checks the form of every
// line the plug-in writes, keeps the line numbers of the last few and drops
// the text.
#ifndef ZANDREL_FUZZ_LOG_SINK_H
#define ZANDREL_FUZZ_LOG_SINK_H

namespace zfuzz {

// Lines since the last reset; the numbers of the first kLogKept of them (the
// "%d" after the name), and how many were the rescaler's "failed" line (its
// scratch grid could not be had).
constexpr unsigned kLogKept = 16;
void log_sink_reset();
unsigned log_sink_lines();
int log_sink_line_number(unsigned i);
unsigned log_sink_rescale_failures();

// True when the lines since the last reset carry exactly these numbers, in
// this order.
bool log_sink_lines_are(const int* numbers, unsigned count);

} // namespace zfuzz

#endif
