/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Stand-in host library. The counters are atomic so that several threads
 * may run camera starts at once; the configured name is an atomic pointer,
 * set before the plug-in is called.
 */
#include "ovrada2_sensor_modules.h"

#include <stdatomic.h>
#include <stddef.h>

static _Atomic(const char*) g_actuator_name = NULL;
static atomic_uint g_actuator_name_calls;
static atomic_uint g_whitebalance_calls;
/* The same count for the calling thread alone, which never resets: a caller
 * that runs camera starts on several threads tells from the difference
 * across one operation whether that operation asked. */
static _Thread_local unsigned t_actuator_name_calls;

const char* sensor_init_get_actuator_name(int which)
{
    (void)which; /* the plug-in always asks for sensor 0 */
    atomic_fetch_add(&g_actuator_name_calls, 1u);
    ++t_actuator_name_calls;
    return atomic_load(&g_actuator_name);
}

void eeprom_whitebalance_calibration(calib_context* ctx)
{
    (void)ctx; /* the host's own routine; the stand-in only counts */
    atomic_fetch_add(&g_whitebalance_calls, 1u);
}

void ovrada_host_set_actuator_name(const char* name)
{
    atomic_store(&g_actuator_name, name);
}

unsigned ovrada_host_actuator_name_calls(void)
{
    return atomic_load(&g_actuator_name_calls);
}

unsigned ovrada_host_actuator_name_calls_on_this_thread(void)
{
    return t_actuator_name_calls;
}

unsigned ovrada_host_whitebalance_calls(void)
{
    return atomic_load(&g_whitebalance_calls);
}

void ovrada_host_reset_counters(void)
{
    atomic_store(&g_actuator_name_calls, 0u);
    atomic_store(&g_whitebalance_calls, 0u);
}
