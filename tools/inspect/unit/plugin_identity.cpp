// SPDX-License-Identifier: Apache-2.0
#include "unit/plugin_identity.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace zandrel_inspect {

namespace {

// Passed through dl_iterate_phdr's void pointer: loaded_build_id sets the address, and visit fills
// in the rest once it meets the object that contains it.
struct Search {
    uintptr_t address; // an address inside the plug-in
    std::string build_id;
    bool found;
};

// Notes are 4-byte aligned: name size, descriptor size, type, then the name
// and the descriptor, each padded to 4 bytes.
void read_notes(const uint8_t* notes, size_t size, std::string& build_id)
{
    static const char kHex[] = "0123456789abcdef";
    size_t at = 0;
    while (at + 12 <= size) {
        uint32_t name_size, desc_size, type;
        std::memcpy(&name_size, notes + at, 4);
        std::memcpy(&desc_size, notes + at + 4, 4);
        std::memcpy(&type, notes + at + 8, 4);
        const size_t name_at = at + 12;
        // Rounds up to a multiple of 4: a name of 5 bytes takes 8. A build-id note with a 4-byte
        // name and a 20-byte descriptor takes 12 + 4 + 20 = 36 bytes.
        const size_t desc_at = name_at + ((name_size + 3u) & ~3u);
        const size_t next = desc_at + ((desc_size + 3u) & ~3u);
        if (next > size)
            return;
        // The name size counts the terminating NUL, so the comparison covers "GNU" and its NUL.
        if (type == NT_GNU_BUILD_ID && name_size == 4 && std::memcmp(notes + name_at, "GNU", 4) == 0) {
            for (size_t i = 0; i < desc_size; ++i) {
                build_id += kHex[notes[desc_at + i] >> 4];
                build_id += kHex[notes[desc_at + i] & 15];
            }
            return;
        }
        at = next;
    }
}

// Called once per loaded object. Returning 0 moves on to the next object; returning 1 ends the
// walk, so objects after the match are not looked at.
int visit(struct dl_phdr_info* info, size_t, void* data)
{
    Search& search = *static_cast<Search*>(data);
    bool inside = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // Program headers hold addresses relative to the load address, so dlpi_addr is added
        // before comparing with a real pointer.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        inside = inside || (ph.p_type == PT_LOAD && search.address >= start && search.address < start + ph.p_memsz);
    }
    if (!inside)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // An object can have several note segments; the first build id found stops further
        // reading, so the digits of two notes are not joined.
        if (ph.p_type == PT_NOTE && search.build_id.empty())
            read_notes(reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz, search.build_id);
    }
    search.found = true;
    return 1;
}

} // namespace

std::string loaded_build_id(const Plugin& plugin)
{
    // The operation table serves as the address that picks out the plug-in, so load_plugin must
    // have filled it in first. This works because the table lies in the library's own mapped data,
    // not on the heap.
    Search search{reinterpret_cast<uintptr_t>(plugin.operations.table), "", false};
    dl_iterate_phdr(visit, &search);
    return search.build_id;
}

} // namespace zandrel_inspect
