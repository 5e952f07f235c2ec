// SPDX-License-Identifier: Apache-2.0
// zandrel-make-lot: writes a synthetic lot for the lot benchmark and the
// process view, one raw image per unit from the tool's lens model (units
// FIRST..FIRST+COUNT-1, seed = unit number, every third unit VELTA), the
// list of their paths for --files-from beside the folder, as DIR.list, and
// a manifest DIR.manifest.csv (file, serial, station) for --manifest: inside
// the folder, a lot run over it would read them as more units.
//
// Units named with --plant get a fault each, in turn: an erased lens-shading
// area, a zeroed white balance, a red white-balance value 40 % high.
// A lot with a known process fault, for the process view:
//   --wb-step UNIT,PERCENT    from unit UNIT on, R/G is PERCENT higher
//   --wb-spread UNIT,FACTOR   from unit UNIT on, the spread of R/G is FACTOR times
//   --station2 PERCENT        every even unit comes from station S2, its R/G PERCENT higher
//
//   zandrel-make-lot DIR COUNT [--first N] [--plant N,N,N] [--wb-step U,P] [--wb-spread U,F] [--station2 P]
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/le_bytes.h"
#include "lsc_model.h"
#include "zandrel_eeprom.h"

namespace {

using zandrel_host::Maker;

// The model spreads the colour ratios uniformly by up to 3 %.
constexpr double kModelWbSpread = 0.03;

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

// R/G scaled by a factor, rounded to the nearest stored value.
void scale_wb1(std::vector<uint8_t>& image, double factor)
{
    const double raw = zandrel::read_le32(&image[EEPROM_UNIT_WB1_OFFSET]);
    zandrel::write_le32(&image[EEPROM_UNIT_WB1_OFFSET], static_cast<uint32_t>(std::lround(raw * factor)));
}

// Uniform in [-1, 1) from the unit's number, apart from the model's own
// draws (splitmix64 of a different stream).
double extra_draw(unsigned long unit)
{
    uint64_t z = unit * 0x9E3779B97F4A7C15ull + 0x5DEECE66Dull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
}

// "A,B" into two numbers.
bool number_pair(const std::string& text, double& a, double& b)
{
    char* end = nullptr;
    a = std::strtod(text.c_str(), &end);
    if (*end != ',')
        return false;
    const char* second = end + 1;
    b = std::strtod(second, &end);
    return end != second && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"writes a synthetic lot of EEPROM images"};
    std::string dir;
    unsigned long count = 0, first = 1;
    std::vector<unsigned long> planted;
    std::string wb_step, wb_spread;
    double station2 = NAN;
    app.add_option("DIR", dir, "the lot's folder")->required();
    app.add_option("COUNT", count, "units")->required();
    app.add_option("--first", first, "the first unit's number (its seed)");
    app.add_option("--plant", planted, "units that get a fault each")->delimiter(',');
    app.add_option("--wb-step", wb_step, "UNIT,PERCENT: R/G higher from unit UNIT on");
    app.add_option("--wb-spread", wb_spread, "UNIT,FACTOR: the spread of R/G FACTOR times from unit UNIT on");
    app.add_option("--station2", station2, "PERCENT: every even unit from station S2, its R/G higher");
    CLI11_PARSE(app, argc, argv);
    double step_unit = 0, step_percent = 0, spread_unit = 0, spread_factor = 1;
    if ((!wb_step.empty() && !number_pair(wb_step, step_unit, step_percent)) ||
        (!wb_spread.empty() && (!number_pair(wb_spread, spread_unit, spread_factor) || spread_factor < 1))) {
        std::fprintf(stderr, "zandrel-make-lot: --wb-step UNIT,PERCENT and --wb-spread UNIT,FACTOR (FACTOR >= 1)\n");
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // The folder is made when missing; an existing one is filled.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(dir.c_str());
        return 1;
    }
    const std::string list_path = dir + ".list", manifest_path = dir + ".manifest.csv";
    std::FILE* list = std::fopen(list_path.c_str(), "w");
    std::FILE* manifest = std::fopen(manifest_path.c_str(), "w");
    if (list == nullptr || manifest == nullptr) {
        std::perror(list == nullptr ? list_path.c_str() : manifest_path.c_str());
        return 1;
    }
    std::fprintf(manifest, "file,serial,station\n");
    for (unsigned long unit = first; unit < first + count; ++unit) {
        std::vector<uint8_t> image =
            zandrel_host::make_sample_image(unit % 3 == 0 ? Maker::Velta : Maker::Qorin, static_cast<uint32_t>(unit));
        for (size_t i = 0; i < planted.size(); ++i)
            if (planted[i] == unit)
                plant(image, static_cast<int>(i));
        if (!wb_spread.empty() && unit >= spread_unit) {
            // A second uniform draw of half-width a sqrt(f^2 - 1) makes the
            // standard deviation f times the model's.
            const double extra = kModelWbSpread * std::sqrt(spread_factor * spread_factor - 1);
            scale_wb1(image, 1 + extra * extra_draw(unit));
        }
        if (!wb_step.empty() && unit >= step_unit)
            scale_wb1(image, 1 + step_percent / 100);
        const bool on_station2 = !std::isnan(station2) && unit % 2 == 0;
        if (on_station2)
            scale_wb1(image, 1 + station2 / 100);
        char name[64];
        std::snprintf(name, sizeof name, "unit-%06lu.bin", unit);
        const std::string path = dir + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        std::fprintf(list, "%s\n", path.c_str());
        std::fprintf(manifest, "%s,SN%08lu,%s\n", name, unit, on_station2 ? "S2" : "S1");
    }
    return std::fclose(list) == 0 && std::fclose(manifest) == 0 ? 0 : 1;
}
