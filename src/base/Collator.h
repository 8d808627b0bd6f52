#pragma once

// The name order of search results: titles compared the way the user's language sorts them (letters
// by alphabet regardless of case, accents as a second difference), through an ICU collator.

#include <memory>
#include <string>
#include <string_view>

namespace roza {

class Collator {
public:
    // A collator for a locale identifier such as "en-US"; without one, the comparison falls back to
    // the default locale's collator, then to UTF-8 byte order.
    static Collator open(std::string_view locale);
    // The locale the user's sort order follows, as an identifier such as "de-CH": the first of LC_ALL,
    // LC_COLLATE and LANG that is set and not empty decides, as for the C library; "en-US" when it is
    // "C" or "POSIX" or none is set. LANGUAGE and LC_MESSAGES name the language of messages, not the order.
    static std::string userLocale();

    // Negative, zero or positive as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;
    // A key whose byte order is the collation order of the text.
    std::string sortKey(std::string_view text) const;

    bool hasCollator() const { return handle_ != nullptr; }

private:
    struct Handle;
    std::shared_ptr<Handle> handle_;
};

} // namespace roza
