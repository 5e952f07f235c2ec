// SPDX-License-Identifier: Apache-2.0
#include "picture_decode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>

#include <cstring>

// Turns PNG bytes into packed RGB pixels and SVG bytes into a size, label texts and a symbol
// count, so that tests can check pictures by content. Both entry points report failure through
// `ok` and `error` in the struct they return. `parse_svg` checks the root element first; only then
// does `walk` collect from the elements beneath it.
DecodedPng decode_png_bytes(const std::string& bytes)
{
    DecodedPng decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        decoded.error = image.message;
        return decoded;
    }
    // Must be set after the header is read and before the buffer is sized, since PNG_IMAGE_SIZE
    // depends on it: 4 x 3 pixels in RGB take 36 bytes.
    image.format = PNG_FORMAT_RGB;
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
        decoded.error = image.message;
        png_image_free(&image);
        return decoded;
    }
    decoded.ok = true;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    return decoded;
}

namespace {

std::string attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    // xmlGetProp returns a string the caller owns; `text` already holds a copy.
    xmlFree(value);
    return text;
}

void walk(xmlNode* node, ParsedSvg& svg)
{
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(node->name);
        if (std::strcmp(name, "text") == 0) {
            xmlChar* content = xmlNodeGetContent(node);
            svg.texts.push_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
            xmlFree(content);
        } else if (std::strcmp(name, "symbol") == 0) {
            ++svg.glyph_symbols;
        }
        // Runs for <text> as well, so a nested <text> is listed again after its parent, whose
        // content already includes it.
        walk(node->children, svg);
    }
}

} // namespace

ParsedSvg parse_svg(const std::string& bytes)
{
    ParsedSvg svg;
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "picture.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        svg.error = "not well-formed XML";
        return svg;
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0) {
        svg.error = "the root element is not <svg>";
    } else {
        svg.ok = true;
        svg.width = attribute(root, "width");
        svg.height = attribute(root, "height");
        walk(root->children, svg);
    }
    // Both branches end here; `svg` holds copies, so nothing in it points into the freed tree.
    xmlFreeDoc(doc);
    return svg;
}
