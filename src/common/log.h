// SPDX-License-Identifier: Apache-2.0
// The plug-in's one way to log.
//
// Every line goes to __android_log_print with priority 6 (error) and the tag
// "ovrada-sensor". Formats begin "%s:%d " and end with a newline; the name
// and the line number come first among the arguments. The number is the
// fixed one that the host's engineers grep for, never __LINE__, so it stays
// the same whatever is edited around the call.
#ifndef ZANDREL_COMMON_LOG_H
#define ZANDREL_COMMON_LOG_H

#include <android/log.h>

#define ZANDREL_LOG_TAG "ovrada-sensor"

// __android_log_print is declared with printf format checking, so the
// arguments are type-checked against the literal format at every call.
#define ZANDREL_LOG(name, line, fmt, ...) \
    __android_log_print(ANDROID_LOG_ERROR, ZANDREL_LOG_TAG, fmt, name, line, ##__VA_ARGS__)

#endif
