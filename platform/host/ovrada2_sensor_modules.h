/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Stand-in for the host camera library libovrada2_sensor_modules.
 *
 * It exports the two functions that the plug-in imports (declared in
 * zandrel_eeprom.h) and a control interface for tests and tools: the
 * configured actuator name (null by default, and settable to null) and
 * counters of the calls the plug-in makes.
 */
#ifndef OVRADA2_SENSOR_MODULES_H
#define OVRADA2_SENSOR_MODULES_H

#include "zandrel_eeprom.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name sensor_init_get_actuator_name() returns from now on. The string is
 * not copied: it must outlive its use. Null makes the host return null. */
void ovrada_host_set_actuator_name(const char* name);

/* Calls since the last reset. */
unsigned ovrada_host_actuator_name_calls(void);
unsigned ovrada_host_whitebalance_calls(void);
void ovrada_host_reset_counters(void);

/* Calls of sensor_init_get_actuator_name() made on the calling thread since
 * it started; never reset. */
unsigned ovrada_host_actuator_name_calls_on_this_thread(void);

#ifdef __cplusplus
}
#endif

#endif /* OVRADA2_SENSOR_MODULES_H */
