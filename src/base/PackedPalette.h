#pragma once

// A picture's colours as texts ("#rrggbb"), reading like std::vector<std::string>, in 19 bytes and
// no allocation when every entry is "#" and six lowercase hex digits and there are at most six of
// them (all the palettes this program makes); any other list (upper case, names, more colours) is
// kept as its texts, so what is read is what was put in, byte for byte.

#include "base/PackedOrHeld.h"
#include "base/PlaceIterator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class PackedPalette : private PackedOrHeld<18, std::vector<std::string>> {
public:
    using value_type = std::string;
    using size_type = std::size_t;
    static constexpr std::size_t kPackedMost = 6;

    class const_iterator : public PlaceIterator<const_iterator, const PackedPalette, const std::string, std::string> {
    public:
        const_iterator() = default;

    private:
        friend class PackedPalette;
        friend PlaceIterator;
        const_iterator(const PackedPalette* palette, std::size_t at) : PlaceIterator(palette, at) {}
        static std::string read(const PackedPalette& palette, std::size_t at) { return palette[at]; }
    };
    using iterator = const_iterator;

    PackedPalette() noexcept = default;
    PackedPalette(const std::vector<std::string>& colours) { assign(colours.begin(), colours.end()); }
    PackedPalette(std::vector<std::string>&& colours);
    PackedPalette(std::initializer_list<std::string> colours) { assign(colours.begin(), colours.end()); }

    operator std::vector<std::string>() const { return texts(); }
    std::vector<std::string> texts() const;

    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    std::string operator[](std::size_t at) const;
    // The colour at `at` without a fresh string: a held text's own bytes, a packed one's written
    // into `scratch`; valid while both are.
    std::string_view colourIn(std::size_t at, std::array<char, 7>& scratch) const;
    std::string front() const { return (*this)[0]; }
    std::string back() const { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }
    void clear() noexcept;
    void push_back(std::string_view colour);
    // The colours given, in their order: packed when there are at most six and each is "#" and six
    // lowercase hex digits, else held as their texts (as as many push_backs leave them), each
    // colour looked at once.
    void assign(const std::string_view* colours, std::size_t count);

    // Whether the colours are held packed: each "#" and six lowercase hex digits, nothing a JSON
    // string escapes (a reader sees the same colours either way).
    bool isPacked() const noexcept { return !isHeld(); }

    friend bool operator==(const PackedPalette& a, const PackedPalette& b);
    friend bool operator==(const PackedPalette& a, const std::vector<std::string>& b);

private:
    template <class Iterator> void assign(Iterator first, Iterator last) {
        std::size_t count = 0;
        for (Iterator at = first; at != last; ++at, ++count)
            if (count == kPackedMost || !packable(*at)) return hold(std::vector<std::string>(first, last));
        for (Iterator at = first; at != last; ++at) pack(*at);
    }
    static bool packable(std::string_view colour) noexcept;
    void pack(std::string_view colour) noexcept;
    // Packed: three bytes a colour and `state_` the count; else the texts held.
    static_assert(kPackedMost * 3 == 18);
};

} // namespace roza
