// SPDX-License-Identifier: Apache-2.0
// zandrel-make-lot: writes a synthetic lot for the lot benchmark, one raw
// image per unit from the tool's lens model (units 1..N, seed = unit number,
// every third unit VELTA), and the list of their paths for --files-from
// beside the folder, as DIR.list: inside it, a lot run over the folder would
// read the list as one more unit.
// Units named with --plant get a fault each, in turn: an erased lens-shading
// area, a zeroed white balance, a red white-balance value 40 % high.
//
//   zandrel-make-lot DIR COUNT [--plant N,N,N]
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "lsc_model.h"
#include "zandrel_eeprom.h"

namespace {

using zandrel_host::Maker;

void plant(std::vector<uint8_t>& image, int fault)
{
    switch (fault % 3) {
    case 0:
        for (size_t i = 0; i < 4 * EEPROM_LSC_PLANE_BYTES; ++i)
            image[EEPROM_LSC_PLANE0_OFFSET + i] = 0xFF;
        break;
    case 1:
        for (size_t at : {EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET})
            zandrel::write_le32(&image[at], 0);
        break;
    default:
        zandrel::write_le32(&image[EEPROM_UNIT_WB1_OFFSET],
                            zandrel::read_le32(&image[EEPROM_UNIT_WB1_OFFSET]) * 140 / 100);
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--plant")) {
        std::fprintf(stderr, "usage: zandrel-make-lot DIR COUNT [--plant N,N,N]\n");
        return 2;
    }
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const unsigned long count = std::strtoul(argv[2], nullptr, 10);
    std::vector<unsigned long> planted;
    if (argc == 5)
        for (const char* p = argv[4]; *p;) {
            char* end = nullptr;
            planted.push_back(std::strtoul(p, &end, 10));
            p = *end == ',' ? end + 1 : end;
        }
    // The folder is made when missing; an existing one is filled.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(dir.c_str());
        return 1;
    }
    const std::string list_path = dir + ".list";
    std::FILE* list = std::fopen(list_path.c_str(), "w");
    if (list == nullptr) {
        std::perror(list_path.c_str());
        return 1;
    }
    for (unsigned long unit = 1; unit <= count; ++unit) {
        std::vector<uint8_t> image =
            zandrel_host::make_sample_image(unit % 3 == 0 ? Maker::Velta : Maker::Qorin, static_cast<uint32_t>(unit));
        for (size_t i = 0; i < planted.size(); ++i)
            if (planted[i] == unit)
                plant(image, static_cast<int>(i));
        char name[64];
        std::snprintf(name, sizeof name, "/unit-%06lu.bin", unit);
        const std::string path = dir + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        std::fprintf(list, "%s\n", path.c_str());
    }
    return std::fclose(list) == 0 ? 0 : 1;
}
