/*
 * Scans SVG markup as text with two small readers, `forEachStartTag` and `forEachAttribute`, on
 * which the public functions are built. `svgPaint` looks up the paint for a drawing that lacks it
 * in the head of the icon's file, while `parseSVG` splits a whole SVG into a drawing and a view
 * box. Both pass the root tag's attributes through `safePaint`, which decides what may be carried
 * over. The readers hand out views into the caller's text, so that text must outlive their use.
 * The memo, with its own lock, is the only state kept between calls.
 */
#include "library/IconPaint.h"

#include "base/Files.h"
#include "base/Text.h"
#include "library/SharedLibrary.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace roza::IconPaint {

namespace {

// A root tag cut off by this limit is still handed on by `forEachStartTag`, with those of its
// attributes that are complete.
constexpr std::size_t kHeadBytes = 8192;
constexpr std::size_t kLongestValue = 64;

// The attributes that paint an SVG drawing, carried from an icon's <svg> tag.
constexpr std::array<std::string_view, 11> paintAttributes = {
    "fill",           "fill-opacity",    "fill-rule",         "stroke",           "stroke-width",
    "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset",
    "stroke-opacity"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The comparison is exact, so "FILL" is not taken for "fill".
bool isPaintAttribute(std::string_view name) {
    for (std::string_view known : paintAttributes)
        if (name == known) return true;
    return false;
}

// Letters, digits, blanks and the punctuation of colours, lengths and lists; no quotes, no "&"
// (entities), no ":" or "/" (addresses), no ";" (style text).
bool isPlainValue(std::string_view value) {
    if (value.empty() || value.size() > kLongestValue) return false;
    for (char c : value) {
        // Quotes and angle brackets are not in the list, so a kept value cannot end the attribute
        // or the tag that `safePaint` writes it into. Of the white space only the blank is
        // allowed; a tab or line break refuses the value.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                     c == '#' || c == '.' || c == ',' || c == '-' || c == '+' || c == '%' || c == '(' || c == ')';
        if (!plain) return false;
    }
    return true;
}

// "url(" in any case, with blanks allowed before the bracket.
bool hasURLReference(std::string_view value) {
    // `isPlainValue` lets "url(#a)" through, as each of its characters is plain, so this check is
    // what refuses it. Every position is tried because the reference may follow other text.
    for (std::size_t at = 0; at + 3 <= value.size(); ++at) {
        if (!equalsIgnoringAsciiCase(value.substr(at, 3), "url")) continue;
        std::size_t next = at + 3;
        while (next < value.size() && isSpace(value[next])) ++next;
        if (next < value.size() && value[next] == '(') return true;
    }
    return false;
}

// " None " does not paint; every other value counts as painting, the empty one included.
bool paints(std::string_view value) {
    std::size_t first = 0, last = value.size();
    while (first < last && isSpace(value[first])) ++first;
    while (last > first && isSpace(value[last - 1])) --last;
    return !equalsIgnoringAsciiCase(value.substr(first, last - first), "none");
}

// Calls `each(name, value)` for every attribute of a tag's attribute text with a quoted value, in
// order. Attributes without a value or with an unquoted one are skipped; an unterminated quote ends
// the text.
template <class Each> void forEachAttribute(std::string_view text, Each&& each) {
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size()) return;
        auto endsName = [&](char c) { return isSpace(c) || c == '=' || c == '/' || c == '>' || c == '"' || c == '\''; };
        // A stray character, such as the "/" that ends a self-closing tag, is stepped over by
        // itself, so the scan always moves on.
        if (endsName(text[at])) {
            ++at;
            continue;
        }
        std::size_t nameStart = at;
        while (at < text.size() && !endsName(text[at])) ++at;
        std::string_view name = text.substr(nameStart, at - nameStart);
        std::size_t afterName = at;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '=') {
            // Goes back to just after the name, as what follows may be the next attribute: in `a
            // b="1"`, `a` is dropped and `b` is still read.
            at = afterName;
            continue;
        }
        ++at;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size()) return;
        char quote = text[at];
        if (quote != '"' && quote != '\'') {
            while (at < text.size() && !isSpace(text[at])) ++at;
            // An unquoted value runs to the next white space: `fill=red stroke="blue"` yields only
            // the stroke.
            continue;
        }
        // Only the quote that opened the value closes it, so the other kind may stand inside.
        std::size_t close = text.find(quote, at + 1);
        if (close == std::string_view::npos) return;
        each(name, text.substr(at + 1, close - at - 1));
        at = close + 1;
    }
}

// Calls `each(name, attributeText)` for every start tag of the markup, in order, skipping comments,
// processing instructions, declarations, CDATA sections and end tags; stops when `each` returns false.
template <class Each> void forEachStartTag(std::string_view text, Each&& each) {
    std::size_t at = 0;
    // A missing end mark gives the end of the text, which finishes the scan.
    auto skipPast = [&](std::string_view end, std::size_t from) {
        std::size_t found = text.find(end, from);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        // The order matters: comments and CDATA sections also begin with "<!", and the declaration
        // branch would end them at the wrong place.
        if (rest.starts_with("<!--")) {
            at = skipPast("-->", at + 4);
        } else if (rest.starts_with("<![CDATA[")) {
            at = skipPast("]]>", at + 9);
        } else if (rest.starts_with("<?")) {
            at = skipPast("?>", at + 2);
        } else if (rest.starts_with("<!")) {
            // A declaration, with quoted texts and an internal subset in brackets.
            std::size_t p = at + 2;
            int brackets = 0;
            char quote = 0;
            for (; p < text.size(); ++p) {
                char c = text[p];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++brackets;
                } else if (c == ']') {
                    // In `<!DOCTYPE svg [<!ENTITY a "b>">]>` the first ">" is inside quotes and
                    // the second inside the brackets, so only the last one ends the declaration.
                    --brackets;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            at = p + 1;
        } else if (rest.starts_with("</")) {
            at = skipPast(">", at + 2);
        } else {
            std::size_t p = at + 1;
            while (p < text.size() && !isSpace(text[p]) && text[p] != '>' && text[p] != '/') ++p;
            std::string_view name = text.substr(at + 1, p - at - 1);
            std::size_t end = p;
            char quote = 0;
            // A ">" inside a quoted value does not end the tag, so `<g a="x>y" b="1">` is read as
            // one tag with both attributes.
            for (; end < text.size(); ++end) {
                char c = text[end];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // The attribute text of a self-closing tag keeps its final "/", which `parseSVG` looks
            // for. A "<" with no name after it is passed over.
            if (!name.empty() && !each(name, text.substr(p, end - p))) return;
            at = end + 1;
        }
        if (at >= text.size()) return;
    }
}

// Any namespace prefix is accepted: "svg:svg" is judged by the part after its last colon.
bool isSVGTagName(std::string_view name) {
    std::size_t colon = name.rfind(':');
    return equalsIgnoringAsciiCase(colon == std::string_view::npos ? name : name.substr(colon + 1), "svg");
}

std::optional<std::string> readHead(const std::filesystem::path& path) {
    int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string head(kHeadBytes, '\0');
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the buffer is full
    // or the file ends; a read interrupted by a signal is tried again.
    while (filled < head.size()) {
        ssize_t got = ::read(fd, head.data() + filled, head.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Cuts off the unfilled zero bytes of a file shorter than the buffer, so that they are not
    // scanned as markup.
    head.resize(filled);
    return head;
}

} // namespace

// The lock is held for this look only, not until a later `insert`. Two threads may thus both read
// the same file, after which the set still holds its path once.
bool Memo::contains(const std::string& path) const {
    std::lock_guard guard(lock_);
    return paths_.count(path) > 0;
}

void Memo::insert(std::string path) {
    std::lock_guard guard(lock_);
    paths_.insert(std::move(path));
}

// Made at the first call; C++ guarantees that threads arriving together get the same finished
// object.
Memo& sharedMemo() {
    static Memo memo;
    return memo;
}

std::string safePaint(std::string_view attributes) {
    std::string paint;
    std::unordered_set<std::string_view> taken;
    forEachAttribute(attributes, [&](std::string_view name, std::string_view value) {
        if (!isPaintAttribute(name) || !isPlainValue(value) || hasURLReference(value)) return;
        // Only an accepted attribute is noted, so the first acceptable one of a name wins:
        // `fill="url(#a)" fill="red"` gives ` fill="red"`. A repeated name would make the written
        // tag malformed.
        if (!taken.insert(name).second) return;
        paint.append(" ").append(name).append("=\"").append(value).append("\"");
    });
    return paint;
}

bool hasPaint(std::string_view svg) {
    bool found = false;
    forEachStartTag(svg, [&](std::string_view, std::string_view attributes) {
        forEachAttribute(attributes, [&](std::string_view name, std::string_view value) {
            if ((name == "fill" || name == "stroke") && paints(value)) found = true;
        });
        // Returning false ends the scan at the first tag that paints.
        return !found;
    });
    return found;
}

std::optional<std::string> svgPaint(std::string_view path, std::string_view file, const std::filesystem::path& root,
                                    Memo& memo, bool* unread) {
    // The checks that need no disk come first, so a drawing that already paints costs no file
    // access.
    if (file.empty() || hasPaint(path)) return std::nullopt;
    std::string full = (root / "files" / std::filesystem::path(file)).string();
    if (memo.contains(full)) return std::nullopt;
    // A file, or a "files" folder, that is a link leading out of the library is not read.
    const std::optional<std::filesystem::path> inside = fileInsideLibrary(full, root);
    auto head = inside ? readHead(*inside) : std::nullopt;
    if (!head) {
        // The path does not join the memo here, so a file that cannot be read now is tried again
        // at the next call. `unread` is written only in this case; the caller must clear it
        // beforehand.
        if (unread) *unread = true;
        return std::nullopt;
    }
    std::string paint;
    forEachStartTag(*head, [&](std::string_view name, std::string_view attributes) {
        if (!isSVGTagName(name)) return true;
        paint = safePaint(attributes);
        return false;
    });
    // `hasPaint` reads tags, so the attributes are put into one to be judged. `fill="none"
    // stroke="red"` passes; `stroke-width="2"` alone does not, and neither does a head without an
    // <svg> tag, so those files join the memo.
    if (hasPaint("<g" + paint + ">")) return paint;
    memo.insert(std::move(full));
    return std::nullopt;
}

namespace {

// Comments inside a drawing are dropped whole: taking away only their markers would bring their
// text (which may hold markup) to life.
std::string withoutComments(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("<!--", at);
        if (open == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        const auto close = text.find("-->", open + 4);
        // A comment that is never closed takes the rest of the text with it.
        if (close == std::string_view::npos) break;
        at = close + 3;
    }
    return out;
}

bool isPlainViewBox(std::string_view value) {
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || isSpace(c)))
            return false;
    // Refuses a value that is empty or only white space, which the loop above lets through.
    return value.find_first_not_of(" \t\n\r\f") != std::string_view::npos;
}

// Units and signs are refused: "24" and "1.5" pass, "24px", "100%" and "-1" do not.
bool isPlainLength(std::string_view value) {
    if (value.empty() || value.size() > 16) return false;
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

} // namespace

std::optional<ParsedSVG> parseSVG(std::string_view svg) {
    std::optional<std::size_t> contentStart;
    std::string_view rootAttributes;
    forEachStartTag(svg, [&](std::string_view name, std::string_view attributes) {
        if (!isSVGTagName(name)) return true;
        rootAttributes = attributes;
        // `attributes` is a view into `svg`, so the pointer difference is its offset. In `<svg
        // fill="red">x</svg>` it starts at 4 and is 11 long, so `end` is 15, the ">", and the
        // content starts at 16. The `min` below covers a tag that is cut off before its ">".
        const std::size_t end = std::size_t(attributes.data() - svg.data()) + attributes.size();
        const bool selfClosing = !attributes.empty() && attributes.back() == '/';
        contentStart = selfClosing ? svg.size() : std::min(svg.size(), end + 1);
        return false;
    });
    if (!contentStart) return std::nullopt;
    // The root's content runs to its last end tag.
    const std::string lowered = asciiLowercased(svg.substr(*contentStart));
    // Counted from `contentStart`, so it serves as the length in the `substr` below. Without an
    // end tag the content runs to the end of the text.
    std::size_t contentEnd = lowered.size();
    // Searches backwards, so the end tag of an <svg> nested in the drawing does not cut the
    // content short.
    for (std::size_t at = lowered.rfind("</"); at != std::string::npos;
         at = at ? lowered.rfind("</", at - 1) : std::string::npos) {
        std::size_t p = at + 2;
        while (p < lowered.size() && !isSpace(lowered[p]) && lowered[p] != '>') ++p;
        if (isSVGTagName(std::string_view(lowered).substr(at + 2, p - at - 2))) {
            contentEnd = at;
            break;
        }
        if (at == 0) break;
    }
    std::string inner = withoutComments(svg.substr(*contentStart, contentEnd));
    std::size_t first = 0, last = inner.size();
    while (first < last && isSpace(inner[first])) ++first;
    while (last > first && isSpace(inner[last - 1])) --last;
    inner = inner.substr(first, last - first);

    ParsedSVG parsed;
    const std::string paint = safePaint(rootAttributes);
    // With root paint `fill="none"` and content `<path/>` this gives `<g fill="none"><path/></g>`;
    // without paint the content stands alone.
    parsed.drawing = paint.empty() ? inner : "<g" + paint + ">" + inner + "</g>";
    std::optional<std::string> viewBox, width, height;
    // The first attribute of each name wins, and names must match in case.
    forEachAttribute(rootAttributes, [&](std::string_view name, std::string_view value) {
        if (name == "viewBox" && !viewBox) viewBox = std::string(value);
        if (name == "width" && !width) width = std::string(value);
        if (name == "height" && !height) height = std::string(value);
        if (name == "fill") parsed.rootFills = true;
    });
    // A view box that is present but not plain gives the default at once, without a look at width
    // and height. Without one, width "32" and height "16" give "0 0 32 16", while a width of
    // "100%" gives the default.
    if (viewBox)
        parsed.viewBox = isPlainViewBox(*viewBox) ? *viewBox : std::string(kDefaultViewBox);
    else if (width && height && isPlainLength(*width) && isPlainLength(*height))
        parsed.viewBox = "0 0 " + *width + " " + *height;
    else
        parsed.viewBox = std::string(kDefaultViewBox);
    return parsed;
}

} // namespace roza::IconPaint
