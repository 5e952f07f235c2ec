// SPDX-License-Identifier: Apache-2.0
#include "unit/plugin_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zandrel_inspect {

namespace {

// What this process can load.
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kMachine = EM_ARM;
#else
// No kMachine exists on such a platform, so this macro also drops the machine comparison in
// check_headers, which would not compile without it.
#define ZANDREL_ANY_MACHINE 1
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// Succeeds only when all size bytes were read. A short read moves the pointer and offset on and
// asks for the rest. pread leaves the descriptor's own position alone, so calls may come in any
// order.
bool read_at(int fd, uint64_t offset, void* out, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file. It has to count as failure, because size would never shrink and
        // the loop would not end.
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string holds(uint64_t file_size)
{
    return "the file holds " + std::to_string(file_size) + " bytes";
}

// The order of the tests matters: e_ident is an array of single bytes laid out alike in both
// classes, so magic, class and byte order are settled before a wider field of the header is
// interpreted.
bool check_headers(int fd, uint64_t file_size, std::string& error)
{
    Ehdr header;
    if (file_size < sizeof header || !read_at(fd, 0, &header, sizeof header)) {
        error = "not an ELF file: too short for an ELF header";
        return false;
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        error = "not an ELF file";
        return false;
    }
    if (header.e_ident[EI_CLASS] != kClass) {
        error = std::string(header.e_ident[EI_CLASS] == ELFCLASS32 ? "a 32-bit" : "a 64-bit") +
                " ELF file; this tool loads " + (kClass == ELFCLASS32 ? "32-bit" : "64-bit") + " plug-ins";
        return false;
    }
    if (header.e_ident[EI_DATA] != kByteOrder) {
        error = "an ELF file of the other byte order";
        return false;
    }
#ifndef ZANDREL_ANY_MACHINE
    if (header.e_machine != kMachine) {
        error = "built for another machine (ELF machine " + std::to_string(header.e_machine) +
                "; this tool runs on " + std::to_string(kMachine) + ")";
        return false;
    }
#endif
    if (header.e_type != ET_DYN) {
        error = "not a shared library (ELF type " + std::to_string(header.e_type) + ")";
        return false;
    }
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(Phdr)) {
        error = "damaged: no program header table of the expected form";
        return false;
    }
    // Computed in 64 bits, also for a 32-bit class. With 56-byte entries, 9 of them at offset 64
    // end at 64 + 504 = 568. The offset is also compared on its own below, since a huge e_phoff
    // could wrap this sum to a small number.
    const uint64_t table_end = static_cast<uint64_t>(header.e_phoff) + uint64_t{header.e_phnum} * sizeof(Phdr);
    if (header.e_phoff > file_size || table_end > file_size) {
        error = "truncated: its program headers end at byte " + std::to_string(table_end) + ", " + holds(file_size);
        return false;
    }
    std::vector<Phdr> segments(header.e_phnum);
    if (!read_at(fd, header.e_phoff, segments.data(), segments.size() * sizeof(Phdr))) {
        error = "cannot read: " + std::string(std::strerror(errno));
        return false;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const uint64_t offset = segments[i].p_offset, size = segments[i].p_filesz;
        // A segment may take memory but no file bytes, as one of zero-initialised data does; its
        // offset is then not tested.
        if (size == 0)
            continue;
        // Written as a subtraction because offset + size could wrap. With offset 4096, size 13000
        // and a file of 4096 bytes, nothing is left after the offset, so the segment is reported
        // as ending at byte 17096.
        if (offset > file_size || size > file_size - offset) {
            error = "truncated: segment " + std::to_string(i) + " ends at byte " + std::to_string(offset + size) +
                    ", " + holds(file_size);
            return false;
        }
    }
    return true;
}

} // namespace

bool check_plugin_file(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. Both kinds are then refused by the
    // S_ISREG test.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = false;
    // Type and size are asked of the open descriptor, not of the path, so they describe the same
    // file whose headers are read.
    if (fstat(fd, &st) != 0)
        error = "cannot read: " + std::string(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        error = "not a regular file";
    else
        ok = check_headers(fd, static_cast<uint64_t>(st.st_size), error);
    close(fd);
    return ok;
}

} // namespace zandrel_inspect
