/*
 * Wraps an ICU collator in a value whose copies share one handle, and orders texts with it either
 * pair by pair or through byte-comparable keys. Opening tries the locale asked for, then ICU's
 * default; if both fail the handle stays empty, and comparing and key making work from the UTF-8
 * bytes instead.
 */
#include "base/Collator.h"

#include "base/Environment.h"
#include "base/Text.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <string>

namespace roza {

// Owns the ICU collator: it is closed when the last Collator sharing this handle goes.
struct Collator::Handle {
    UCollator* collator = nullptr;
    ~Handle() {
        if (collator) ucol_close(collator);
    }
};

namespace {

UCollator* openCollator(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    // ICU's fallback warnings do not count as failures, so a locale without rules of its own still
    // yields a collator.
    if (U_FAILURE(status)) {
        if (collator) ucol_close(collator);
        return nullptr;
    }
    // With normalization on, canonically equivalent texts compare equal even when their combining
    // marks are stored in different orders.
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return collator;
}

} // namespace

Collator Collator::open(std::string_view locale) {
    std::string id = replacingAll(locale, "-", "_");
    UCollator* collator = openCollator(id.c_str());
    if (!collator) collator = openCollator(nullptr); // the default locale
    Collator out;
    if (collator) {
        out.handle_ = std::make_shared<Handle>();
        out.handle_->collator = collator;
    }
    return out;
}

std::string Collator::userLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        std::string value = Environment::value(name).value_or("");
        if (value.empty()) continue;
        // "de_CH.UTF-8", "ca_ES@valencia": the language and region, without the charset or modifier.
        value = value.substr(0, value.find_first_of(".@"));
        // Stops the search rather than trying the next variable: LC_ALL "C.UTF-8" is cut to "C"
        // and gives "en-US" even if LANG is "de_DE".
        if (value.empty() || value == "C" || value == "POSIX") break;
        return replacingAll(value, "_", "-");
    }
    return "en-US";
}

int Collator::compare(std::string_view a, std::string_view b) const {
    if (handle_) {
        UErrorCode status = U_ZERO_ERROR;
        std::string validA = validUtf8(a), validB = validUtf8(b);
        UCollationResult result =
            ucol_strcollUTF8(handle_->collator, validA.data(), static_cast<int32_t>(validA.size()), validB.data(),
                             static_cast<int32_t>(validB.size()), &status);
        if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }
    // Reached without a collator or when ICU reports an error; here only identical bytes give 0.
    return a == b ? 0 : (utf8Less(a, b) ? -1 : 1);
}

std::string Collator::sortKey(std::string_view text) const {
    if (!handle_) return std::string(text);
    std::string valid = validUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::u16string units;
    // UTF-16 never needs more units than UTF-8 needs bytes ("é" is 2 bytes and 1 unit), so this
    // room, with one for the NUL, fits at the first try.
    units.resize(valid.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length, valid.data(),
                  static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        units.resize(static_cast<std::size_t>(length) + 1);
        u_strFromUTF8(reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()), &length, valid.data(),
                      static_cast<int32_t>(valid.size()), &status);
    }
    if (U_FAILURE(status)) return valid;
    std::string key(64, '\0');
    int32_t needed = ucol_getSortKey(handle_->collator, reinterpret_cast<const UChar*>(units.data()), length,
                                     reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    // ICU returns the full length needed, final zero included, even when the buffer is too small.
    // A key of 90 bytes is therefore made again in a buffer of 90, then cut to 89.
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(handle_->collator, reinterpret_cast<const UChar*>(units.data()), length,
                                 reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    }
    // The key ends with a zero byte, which byte comparison does not need.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed - 1) : 0);
    return key;
}

} // namespace roza
