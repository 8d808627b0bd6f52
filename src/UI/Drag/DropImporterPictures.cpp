// The pictures of dropped HTML: the first <img> tag's attributes, the best entry of its source set,
// the ordered list of picture addresses to try, its alt text and inline data: pictures.

#include "UI/Drag/DropImporter.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "intake/HTMLText.h"
#include "intake/KnownExtensions.h"
#include "intake/LiveWeb.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace roza {

namespace {

// The match is case-sensitive and allows no leading blanks, so callers hand in text that is
// already trimmed.
bool isWebAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

// Runs of white space count as one break, so no empty token comes out; blank text gives an empty
// list.
std::vector<std::string> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!token.empty()) tokens.push_back(std::move(token));
            // A moved-from string has no promised content, so it is emptied before the next token
            // is built.
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    return tokens;
}

// A decimal number; none when the text is not one ("inf" and "nan" are words, not numbers).
std::optional<double> decimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "2px" stops at the "p" and is refused. from_chars
    // itself accepts "inf" and "nan", hence the finite check.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A number truncated toward zero, held to what a score can hold.
long long truncatedScore(double number) {
    constexpr double most = 9.2e18; // just under the largest long long
    // Casting a double that long long cannot hold is undefined behaviour, so the clamp has to come
    // before the cast.
    return static_cast<long long>(std::clamp(number, -most, most));
}

// The padding sign "=" is left out on purpose: the count feeds a size estimate, and padding adds
// no decoded bytes.
bool isBase64Digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A picture's extension, only from the known picture extensions (design files are not pictures
// a page inlines).
bool isKnownPictureExtension(const std::string& extension) {
    const auto& pictures = KnownExtensions::picturesAndDesignFiles();
    return std::find(pictures.begin(), pictures.end(), extension) != pictures.end() &&
           !KnownExtensions::isDesignFile(extension);
}

} // namespace

// None means there is no img tag at all; a tag without attributes gives an empty table instead.
std::optional<DropImporter::Attributes> DropImporter::firstImgAttributes(std::string_view html) {
    static const QRegularExpression tag(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html.data(), qsizetype(html.size()));
    const QRegularExpressionMatch found = tag.match(text);
    if (!found.hasMatch()) return std::nullopt;
    Attributes attributes;
    // Made afresh for each call; a pattern that cannot be made leaves the table empty.
    const QRegularExpression attribute(
        QString::fromUtf8(R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    if (!attribute.isValid()) return attributes;
    auto matches = attribute.globalMatch(found.captured(0));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::string name = match.captured(1).toLower().toStdString();
        // The first of repeated attributes wins, as in HTML itself. Names are lowercased
        // beforehand, so "SRC" and "src" count as the same one.
        if (attributes.count(name)) continue;
        std::string value;
        // Groups 2, 3 and 4 are the double-quoted, single-quoted and bare forms. A group that took
        // no part starts at -1, so testing the start rather than the text lets alt="" count as a
        // present, empty value.
        for (int group = 2; group <= 4; ++group)
            if (match.capturedStart(group) >= 0) {
                value = match.captured(group).toStdString();
                break;
            }
        // Addresses in attributes are often written with "&amp;" between query parts; undecoded
        // they would name a different address.
        attributes.emplace(name, decodeHTMLEntities(value));
    }
    return attributes;
}

std::vector<DropImporter::SourceEntry> DropImporter::sourceSet(const Attributes& attributes) {
    std::string set;
    if (auto it = attributes.find("srcset"); it != attributes.end())
        set = it->second;
    else if (auto data = attributes.find("data-srcset"); data != attributes.end())
        set = data->second;
    std::vector<SourceEntry> entries;
    for (auto piece : splitNonEmpty(set, ',')) {
        const auto tokens = splitAtWhiteSpace(DropRead::trimmedOfSpaces(piece));
        if (tokens.empty()) continue;
        SourceEntry entry{tokens[0], std::nullopt};
        if (tokens.size() > 1) entry.descriptor = tokens[1];
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Widths score as they stand and densities times 1000, so "800w" gives 800 and "1.5x" gives 1500.
// A missing descriptor or another unit scores 1, while a "w" or "x" without a readable number
// scores 0 and loses to both.
long long DropImporter::sourceScore(const std::optional<std::string>& descriptor) {
    if (!descriptor || descriptor->empty()) return 1;
    const char unit = descriptor->back();
    if (unit != 'w' && unit != 'x') return 1;
    const auto number = decimalNumber(std::string_view(*descriptor).substr(0, descriptor->size() - 1));
    if (!number) return 0;
    return truncatedScore(unit == 'w' ? *number : *number * 1000);
}

std::string DropImporter::bestSource(const Attributes& attributes) {
    std::string best;
    long long bestScore = 0;
    for (const auto& entry : sourceSet(attributes)) {
        const long long score = sourceScore(entry.descriptor);
        // With ">=" the later of two equal entries wins, and an entry scoring 0 can still be
        // chosen when nothing better exists.
        if (score >= bestScore) {
            best = entry.address;
            bestScore = score;
        }
    }
    if (!best.empty()) return best;
    const auto value = [&](const char* name) {
        const auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    };
    const std::string src = value("src");
    const std::string dataSrc = value("data-src");
    // A short data: source is a lazy-loading placeholder; the real picture waits in data-src.
    if (src.starts_with("data:") && scalarCount(src) < 512) return dataSrc.empty() ? src : dataSrc;
    // When both attributes are missing or empty the result is an empty string, which addPicture
    // drops.
    return src.empty() ? dataSrc : src;
}

// Appends at most one address and keeps the list's order. The first of the addresses serves as the
// base for paths that start with "/".
void DropImporter::addPicture(std::string_view candidate, const std::vector<std::string>& addresses,
                              std::vector<std::string>& list) {
    std::string text = DropRead::trimmedOfSpaces(candidate);
    if (text.empty()) return;
    if (text.starts_with("//")) {
        text = "https:" + text;
    } else if (text.starts_with("/")) {
        // Without a web address to resolve against, the path stays as it is and is turned away by
        // the prefix check below.
        if (!addresses.empty() && isWebAddress(addresses.front())) {
            const auto base = WebAddress::parse(addresses.front());
            const auto resolved = base ? base->resolved(text) : std::nullopt;
            if (!resolved) return;
            text = resolved->text();
        }
    }
    if (!isWebAddress(text) && !text.starts_with("data:image/")) return;
    // A repeat keeps its earlier, higher place in the list.
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// The order is the order of trying: source set entries as written, then bestSource's pick, then
// the drop's own addresses. When a source set entry wins in bestSource it is already listed, so
// src and data-src add something only if no entry won.
std::vector<std::string> DropImporter::pictureSources(std::string_view html,
                                                      const std::vector<std::string>& addresses) {
    std::vector<std::string> list;
    if (!html.empty())
        if (const auto attributes = firstImgAttributes(html)) {
            for (const auto& entry : sourceSet(*attributes)) addPicture(entry.address, addresses, list);
            addPicture(bestSource(*attributes), addresses, list);
        }
    for (const auto& address : addresses) addPicture(address, addresses, list);
    return list;
}

// A missing tag, a missing alt and a blank alt all give none.
std::optional<std::string> DropImporter::altText(std::string_view html) {
    const auto attributes = firstImgAttributes(html);
    if (!attributes) return std::nullopt;
    const auto alt = attributes->find("alt");
    if (alt == attributes->end()) return std::nullopt;
    const std::string text = trimmed(alt->second);
    if (text.empty()) return std::nullopt;
    return clippedCharacters(text, 60);
}

std::optional<DropImporter::DataImage> DropImporter::decodeDataImage(std::string_view address, std::size_t limit) {
    constexpr std::string_view prefix = "data:image/";
    if (!address.starts_with(prefix)) return std::nullopt;
    const std::size_t marker = address.find(";base64,", prefix.size());
    // A marker directly after the prefix means that no subtype was declared.
    if (marker == std::string_view::npos || marker == prefix.size()) return std::nullopt;
    const std::string_view declared = address.substr(prefix.size(), marker - prefix.size());
    // The cast matters because isalnum is undefined for negative char values. Further parameters
    // before the marker bring in ";" or "=" and are refused here.
    for (const char c : declared)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-')) return std::nullopt;
    const std::string_view payload = address.substr(marker + 8);
    // Too big a picture is refused before anything is decoded.
    const auto digits = std::size_t(std::count_if(payload.begin(), payload.end(), isBase64Digit));
    // Four digits carry three bytes. The division rounds down, so 10 digits are estimated at 6
    // bytes but decode to 7; the check after decoding settles the exact size.
    if (digits / 4 * 3 > limit) return std::nullopt;
    // Qt's default options skip characters outside the alphabet, so line breaks within the payload
    // do not spoil the decoding.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(payload.data(), qsizetype(payload.size())));
    if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
    std::string bytes(decoded.decoded.constData(), std::size_t(decoded.decoded.size()));
    if (bytes.size() > limit) return std::nullopt;
    std::string subtype = fullLowercased(declared);
    if (subtype == "svg+xml") subtype = "svg";
    // The declared type names the file only when it is a picture's; otherwise the bytes tell.
    if (!isKnownPictureExtension("." + subtype)) {
        // The extension told from the bytes carries its leading dot, which the lookup needs and
        // the file name must not repeat.
        const auto told = LiveWeb::mediaExtension(bytes, "", "");
        if (!told || !isKnownPictureExtension(*told)) return std::nullopt;
        subtype = told->substr(1);
    }
    return DataImage{"web-image." + subtype, std::move(bytes)};
}

} // namespace roza
