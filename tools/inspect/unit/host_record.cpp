// SPDX-License-Identifier: Apache-2.0
#include "unit/host_record.h"

#include "text/text_format.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

using zandrel_host::Maker;

std::string record_description(const RecordSource& s)
{
    if (!s.built_in)
        return format("%s (%zu bytes)", s.path.c_str(), s.bytes);
    std::string text = format("built in, %s lens model: golden table and twelve rolloff tables",
                              maker_name(zandrel_host::kind_of(*s.built_in)));
    // The maker named here is the one whose record was taken in place of one for the module, not
    // the module's own maker.
    if (s.module_not_supported)
        text += format(" (module not supported: %s's taken)", maker_name(zandrel_host::kind_of(*s.built_in)));
    return text;
}

std::string record_file_name(const RecordSource& s)
{
    // The name is fixed whatever the given path was, so no part of that path enters the output's
    // file name.
    if (!s.built_in)
        return "host-record-given.json";
    return *s.built_in == Maker::Velta ? "host-record-velta.json" : "host-record-qorin.json";
}

// given_path_ stays unset here, and that is what makes for_module() ask the plug-in.
HostRecords::HostRecords()
    : qorin_(zandrel_host::make_lsc_record(Maker::Qorin)), velta_(zandrel_host::make_lsc_record(Maker::Velta))
{
}

HostRecords::HostRecords(std::string path, std::vector<uint8_t> given)
    : given_path_(std::move(path)), given_(std::move(given))
{
}

// The result points at a vector inside this object, so the HostRecords must outlive every
// HostRecord taken from it.
HostRecord HostRecords::for_module(const zandrel_host::PluginOperations& plugin, uint8_t maker_id) const
{
    if (given_path_)
        return HostRecord{&given_, RecordSource{std::nullopt, false, *given_path_, given_.size()}};
    const module_kind kind = plugin.check_module_info(maker_id);
    // A maker comes back for an unsupported module too, so that case is noted from kind, not from
    // maker.
    const Maker maker = zandrel_host::record_maker(kind);
    return HostRecord{maker == Maker::Velta ? &velta_ : &qorin_,
                      RecordSource{maker, kind == MODULE_NOT_SUPPORTED, "", 0}};
}

} // namespace zandrel_inspect
