// SPDX-License-Identifier: Apache-2.0
#include "plot/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace zandrel_plot {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
    // The file's bytes, read once for every thread's face: a face opened
    // on the file maps it again for each thread, and every mapping counts
    // its pages in the process's memory (some 0.5 MB a face and thread).
    // Never freed: faces cairo may still hold in its caches read them. Null
    // when the file cannot be read (the faces are then opened on the file).
    const std::string* bytes = nullptr;
};

const std::string* whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    auto* bytes = new std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || bytes->empty()) {
        delete bytes;
        return nullptr;
    }
    return bytes;
}

// The files fontconfig picks for the family, regular and bold.
struct FontFiles {
    FontFile style[2];
    bool found = false;
};

// Where Debian's fonts-dejavu-core puts the faces. Taken without asking
// fontconfig, which is slower to start and keeps memory it never frees.
const char* const kPackagedFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

void find_font_files(FontFiles& files)
{
    if (access(kPackagedFiles[0], R_OK) == 0 && access(kPackagedFiles[1], R_OK) == 0) {
        for (int bold = 0; bold < 2; ++bold)
            files.style[bold].path = kPackagedFiles[bold];
        files.found = true;
        return;
    }
    bool all = true;
    for (int bold = 0; bold < 2; ++bold) {
        const std::string name = std::string(kFontFamily) + (bold ? ":weight=bold" : ":weight=regular");
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            files.style[bold].path = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &files.style[bold].index);
        } else {
            all = false;
        }
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    files.found = all;
}

const FontFiles& font_files()
{
    static FontFiles files;
    static std::once_flag once;
    std::call_once(once, [] {
        find_font_files(files);
        if (files.found)
            for (FontFile& file : files.style)
                file.bytes = whole_file(file.path);
    });
    return files;
}

// One thread's faces. Sets are never freed: a thread that ends hands its
// set back for the next one, so no face cairo may still hold in its caches
// goes away, and the number of sets stays the number of threads that drew
// at once.
struct FontSet {
    FT_Library library = nullptr;
    cairo_font_face_t* face[2] = {nullptr, nullptr};
};

// At most this many sets: the threads beyond share theirs (cairo locks a
// face shared by threads). With a set per thread, -j 64 drew, but at
// -j 100 every thread soon stopped for good on one lock of cairo's, which
// keeps the scaled fonts of every face in one map of 256 unused ones.
constexpr size_t kMaxFontSets = 32;

std::mutex pool_mutex;
// Reached from globals so that leak checkers see the sets as kept.
std::vector<FontSet*>* idle_sets = new std::vector<FontSet*>;
std::vector<FontSet*>* every_set = new std::vector<FontSet*>;
size_t next_shared = 0;

FontSet* new_font_set()
{
    const FontFiles& files = font_files();
    if (!files.found)
        return nullptr;
    FontSet* set = new FontSet;
    if (FT_Init_FreeType(&set->library) != 0) {
        delete set;
        return nullptr;
    }
    for (int bold = 0; bold < 2; ++bold) {
        FT_Face face = nullptr;
        const FontFile& file = files.style[bold];
        const FT_Error failed =
            file.bytes != nullptr
                ? FT_New_Memory_Face(set->library, reinterpret_cast<const FT_Byte*>(file.bytes->data()),
                                     static_cast<FT_Long>(file.bytes->size()), file.index, &face)
                : FT_New_Face(set->library, file.path.c_str(), file.index, &face);
        if (failed != 0)
            return set; // the missing style falls back to cairo's lookup
        set->face[bold] = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    return set;
}

struct Lease {
    FontSet* set = nullptr;
    bool tried = false;
    bool shared = false; // one of every_set lent to several threads: never idle
    ~Lease()
    {
        if (set == nullptr || shared)
            return;
        std::lock_guard<std::mutex> lock(pool_mutex);
        idle_sets->push_back(set);
    }
};

} // namespace

cairo_font_face_t* thread_font_face(bool bold)
{
    thread_local Lease lease;
    if (!lease.tried) {
        lease.tried = true;
        std::lock_guard<std::mutex> lock(pool_mutex);
        if (!idle_sets->empty()) {
            lease.set = idle_sets->back();
            idle_sets->pop_back();
        } else if (every_set->size() >= kMaxFontSets) {
            lease.set = (*every_set)[next_shared++ % every_set->size()];
            lease.shared = true;
        } else if ((lease.set = new_font_set()) != nullptr) {
            every_set->push_back(lease.set);
        }
    }
    return lease.set != nullptr ? lease.set->face[bold ? 1 : 0] : nullptr;
}

} // namespace zandrel_plot
