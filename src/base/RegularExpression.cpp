/*
 * Compiles a pattern with ICU once; each search then makes its own matcher over a UTF-16 copy of
 * the text and turns the capture back into UTF-8.
 */
#include "base/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace roza {

RegularExpression::RegularExpression(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status)) pattern_.reset();
}

RegularExpression::~RegularExpression() = default;

std::optional<std::string> RegularExpression::run(std::string_view text, bool whole) const {
    if (!pattern_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
    if (U_FAILURE(status)) return std::nullopt;
    const bool found = whole ? matcher->matches(status) : matcher->find(status);
    if (U_FAILURE(status) || !found) return std::nullopt;
    // Group 0 is the whole match. A group that took no part gives an empty string, not nothing:
    // a(b)?c found in "ac" returns "".
    const int group = matcher->groupCount() > 0 ? 1 : 0;
    const icu::UnicodeString captured = matcher->group(group, status);
    if (U_FAILURE(status)) return std::string();
    std::string out;
    captured.toUTF8String(out);
    return out;
}

} // namespace roza
