// SPDX-License-Identifier: Apache-2.0
// Text for HTML pages: escaping for element content and attribute values,
// and percent-encoding of a relative path for href and src.
#ifndef ZANDREL_INSPECT_REPORT_HTML_TEXT_H
#define ZANDREL_INSPECT_REPORT_HTML_TEXT_H

#include <string>

#include "plot/canvas.h"

namespace zandrel_inspect {

// & < > " ' as character references.
inline std::string html_escaped(const std::string& text)
{
    return zandrel_plot::markup_escaped(text);
}

// Every byte but letters, digits, "-._~" and "/" as %XX, so that a unit
// named "a#1?.bin" links to its own page.
std::string url_path(const std::string& path);

// An SVG document ready to be placed in a page: the XML declaration
// dropped and every id (and each reference to one) prefixed, so that the
// pictures of one page do not share ids.
std::string inline_svg(const std::string& svg, const std::string& id_prefix);

} // namespace zandrel_inspect

#endif
