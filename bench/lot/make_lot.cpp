// zandrel-make-lot: writes a synthetic lot for the lot benchmark, one raw
// image per unit from the tool's lens model (units 1..N, seed = unit number,
// every third unit VELTA), and the list of their paths for --files-from
// beside the folder, as DIR.list: inside it, a lot run over the folder would
// read the list as one more unit.
// Units named with --plant get a fault each, in turn: an erased lens-shading
// area, a zeroed white balance, a red white-balance value 40 % high.
//
// --spread gives the units the spread of a line in production instead of
// the lens model's bounded one: every deviation normal, with tails, as the
// lot outliers are judged against:
//
//   fall-off strength (vignetting)   sigma 1.5 % per unit, 0.5 % more per plane
//   optical centre                   sigma 0.1 node spacing in x and y
//   gain at each node (noise)        sigma 0.1 %
//   R/G and B/G white balance        sigma 1.5 % around the golden module's
//   Gr/Gb white balance              sigma 0.25 %
//
//   zandrel-make-lot DIR COUNT [--plant N,N,N] [--spread]
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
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

// Box-Muller on std::mt19937_64, whose sequence the standard fixes: the
// same lot from the same seed everywhere, whatever the standard library's
// distributions do.
struct Normal {
    std::mt19937_64 engine;
    // Uniform in (0, 1].
    double uniform() { return (static_cast<double>(engine() >> 11) + 1.0) / 9007199254740992.0; }
    double operator()(double sigma)
    {
        return sigma * std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
    }
};

// Where the lens model puts the 17 x 13 EEPROM mesh on the 4208 x 3120
// pixel array (lsc_model.h): node (row, col) at (262 col, 260 row) pixels,
// the golden lens centred on the array, r = 1 at its corners.
constexpr double kNodeStepX = 262.0;
constexpr double kNodeStepY = 260.0;
constexpr double kCentreX = 2104.0;
constexpr double kCentreY = 1560.0;

void put_fixed16(std::vector<uint8_t>& image, size_t offset, double gain)
{
    const long v = std::lround(gain * EEPROM_FIXED_POINT_ONE);
    zandrel::write_le16(&image[offset], static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v));
}

// The unit's white balance and lens shading drawn afresh with the spread
// above; the rest of the sample image (maker, autofocus, golden data) stays.
void spread_unit(std::vector<uint8_t>& image, Maker maker, unsigned long unit)
{
    Normal normal{std::mt19937_64(0x5eed0000ull + unit)};
    const size_t golden_at[3] = {EEPROM_GOLDEN_WB1_OFFSET, EEPROM_GOLDEN_WB2_OFFSET, EEPROM_GOLDEN_WB3_OFFSET};
    const size_t unit_at[3] = {EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET};
    for (int k = 0; k < 3; ++k) {
        const double golden = zandrel::read_le32(&image[golden_at[k]]);
        const double value = golden * (1.0 + normal(k == 1 ? 0.0025 : 0.015));
        zandrel::write_le32(&image[unit_at[k]], static_cast<uint32_t>(std::lround(value)));
    }
    const double half_diagonal = std::hypot(kCentreX, kCentreY);
    const double centre_x = kCentreX + normal(0.1 * kNodeStepX);
    const double centre_y = kCentreY + normal(0.1 * kNodeStepY);
    const double unit_strength = 1.0 + normal(0.015);
    for (int plane = 0; plane < EEPROM_LSC_PLANE_COUNT; ++plane) {
        const double strength = unit_strength * (1.0 + normal(0.005));
        for (int i = 0; i < EEPROM_LSC_MESH_NODES; ++i) {
            const double x = kNodeStepX * (i % EEPROM_LSC_MESH_COLUMNS) - centre_x;
            const double y = kNodeStepY * (i / EEPROM_LSC_MESH_COLUMNS) - centre_y;
            const double golden = zandrel_host::golden_gain(maker, plane, std::hypot(x, y) / half_diagonal);
            const double gain = (1.0 + (golden - 1.0) * strength) * (1.0 + normal(0.001));
            put_fixed16(image, EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * plane + 2 * i, gain);
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: zandrel-make-lot DIR COUNT [--plant N,N,N] [--spread]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    std::string dir = argv[1];
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    char* count_end = nullptr;
    const unsigned long count = std::strtoul(argv[2], &count_end, 10);
    if (*argv[2] == '\0' || *count_end != '\0')
        return usage();
    std::vector<unsigned long> planted;
    bool spread = false;
    for (int a = 3; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--spread")
            spread = true;
        else if (arg == "--plant" && a + 1 < argc)
            for (const char* p = argv[++a]; *p;) {
                char* end = nullptr;
                planted.push_back(std::strtoul(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
            }
        else
            return usage();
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
        const Maker maker = unit % 3 == 0 ? Maker::Velta : Maker::Qorin;
        std::vector<uint8_t> image = zandrel_host::make_sample_image(maker, static_cast<uint32_t>(unit));
        if (spread)
            spread_unit(image, maker, unit);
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
