#pragma once

// A fixed regular expression in ICU's syntax, built once and asked for its first capture. An
// expression that fails to build matches nothing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace roza {

class RegularExpression {
public:
    explicit RegularExpression(const char* pattern);
    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    bool valid() const { return pattern_ != nullptr; }
    // The first capture of the first match anywhere in the text (the whole match without one).
    std::optional<std::string> find(std::string_view text) const { return run(text, false); }
    // The first capture when the whole text matches.
    std::optional<std::string> whole(std::string_view text) const { return run(text, true); }

private:
    std::optional<std::string> run(std::string_view text, bool whole) const;

    std::unique_ptr<icu::RegexPattern> pattern_;
};

} // namespace roza
