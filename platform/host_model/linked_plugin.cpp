// SPDX-License-Identifier: Apache-2.0
#include "linked_plugin.h"

#include "lsc/lsc_internal.h"

namespace zandrel_host {

// Fills the operations with the table from zandrel_eeprom_open_lib() and the addresses of the
// plug-in's functions and actuators, bound by the linker rather than looked up by name.
PluginOperations linked_plugin()
{
    PluginOperations plugin;
    plugin.table = zandrel_eeprom_open_lib();
    plugin.check_module_info = zandrel_check_module_info;
    plugin.goldenmodulecalibration_type = zandrel_goldenmodulecalibration_type;
    plugin.qorin_actuator = &QORIN_ACTUATOR;
    plugin.velta_actuator = &VELTA_ACTUATOR;
    plugin.prepare_working_tables = zandrel_lsc_prepare_working_tables;
    return plugin;
}

} // namespace zandrel_host
