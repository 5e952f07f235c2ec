// SPDX-License-Identifier: Apache-2.0
#include "report/detail_file.h"

#include <climits>

#include "files/unit_names.h"
#include "report/unit_pictures.h"
#include "text/text_format.h"

namespace zandrel_inspect {

// Prefixes the stem with the one-based index: index 0 gives "000001-", which with ".json" leaves
// 243 characters for the stem if NAME_MAX is 255.
std::string detail_file_name(size_t index, const std::string& file)
{
    const std::string number = format("%06zu-", index + 1);
    static const char kExtension[] = ".json";
    return number + file_name_part(file_stem(file), NAME_MAX - number.size() - (sizeof kExtension - 1)) + kExtension;
}

} // namespace zandrel_inspect
