/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Stand-in for Android's <android/log.h>, for builds where the platform's
 * liblog is not at hand (the ARM leg, hosts without android-liblog-dev).
 * Only what the plug-in uses: the priorities and __android_log_print.
 */
#ifndef ZANDREL_STANDIN_ANDROID_LOG_H
#define ZANDREL_STANDIN_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT,
    ANDROID_LOG_VERBOSE,
    ANDROID_LOG_DEBUG,
    ANDROID_LOG_INFO,
    ANDROID_LOG_WARN,
    ANDROID_LOG_ERROR, /* 6 */
    ANDROID_LOG_FATAL,
    ANDROID_LOG_SILENT
} android_LogPriority;

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((__format__(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif /* ZANDREL_STANDIN_ANDROID_LOG_H */
