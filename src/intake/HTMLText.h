#pragma once

// Reading the few things link saves want from a web page's HTML: entities, the title, meta tags and
// the attributes of tags. A forgiving scanner over the bytes, not a parser of the whole document:
// pages from outside are often broken, and nothing here builds a tree.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// Numeric (decimal and hexadecimal) and the named entities amp, lt, gt, quot and apos replaced, in
// one left-to-right pass: what a replacement produces is not decoded again ("&amp;lt;" gives "&lt;").
std::string decodeHTMLEntities(std::string_view text);

struct HTMLTag {
    std::string name;                              // lower-cased
    std::map<std::string, std::string> attributes; // names lower-cased, values as written
    std::size_t end = 0;                           // the offset just past the tag's ">"
};

// Every opening tag of the given name (lower-case), in document order; comments and the insides of
// script and style elements are passed over.
std::vector<HTMLTag> htmlTags(std::string_view html, std::string_view name);

// The content of the first meta tag whose property or name is `key` (ASCII case ignored), with the
// attributes in either order; nothing when there is none. The value is as written (entities kept).
std::optional<std::string> htmlMetaContent(std::string_view html, std::string_view key);

// The text of the first title element, entities decoded and white space runs made single blanks;
// nothing when the page has none or it is blank.
std::optional<std::string> htmlTitle(std::string_view html);

// A page's name in its meta tags: its og:title, else its twitter:title (each entities decoded and
// trimmed, skipped when blank).
std::optional<std::string> htmlMetaTitle(std::string_view html);
// A page's name: htmlMetaTitle, else its title element (htmlTitle).
std::optional<std::string> htmlPageTitle(std::string_view html);

} // namespace roza
