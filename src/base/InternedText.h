#pragma once

// A short text shared by many records, in four bytes: the number of its kept copy. Every distinct
// text is kept once for the life of the program and never freed, so a handle is copied as a
// number, compares equal by its number, and reads as `const std::string&` for as long as anyone
// holds it. Meant for the few hundred texts a library repeats in every item (kinds, formats, sizes
// as shown, days, boards), not for texts that are each their own (titles, ids): those would be kept
// forever. Four bytes rather than a pointer's eight: an item holds six of them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

namespace kept {

// The kept texts by their numbers, in chunks of 4,096 made as texts come and never moved or freed:
// a number reads its text with two loads and no lock. The first chunk is there from the start,
// with the empty text as number 0.
inline constexpr unsigned kChunkBits = 12;
inline constexpr std::uint32_t kChunkSize = std::uint32_t(1) << kChunkBits;
inline constexpr std::size_t kMostChunks = std::size_t(1) << 16;
extern std::atomic<const std::string* const*> chunks[kMostChunks];

inline const std::string& text(std::uint32_t number) noexcept {
    return *chunks[number >> kChunkBits].load(std::memory_order_acquire)[number & (kChunkSize - 1)];
}

} // namespace kept

class InternedText {
public:
    InternedText() noexcept = default;
    InternedText(std::string_view text) : number_(intern(text)) {}
    InternedText(const std::string& text) : number_(intern(text)) {}
    InternedText(const char* text) : number_(intern(text)) {}

    const std::string& str() const noexcept { return kept::text(number_); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return number_ == 0; }
    std::size_t size() const noexcept { return str().size(); }
    std::size_t length() const noexcept { return str().size(); }
    const char* data() const noexcept { return str().data(); }
    const char* c_str() const noexcept { return str().c_str(); }
    char front() const { return str().front(); }
    char back() const { return str().back(); }
    std::string::const_iterator begin() const noexcept { return str().begin(); }
    std::string::const_iterator end() const noexcept { return str().end(); }
    char operator[](std::size_t at) const { return str()[at]; }
    std::size_t find(std::string_view part, std::size_t from = 0) const noexcept { return str().find(part, from); }
    std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
        return str().substr(from, count);
    }
    bool starts_with(std::string_view part) const noexcept { return str().starts_with(part); }
    bool ends_with(std::string_view part) const noexcept { return str().ends_with(part); }
    void clear() noexcept { number_ = 0; }

    // Equal texts are one kept copy, so equal handles are equal numbers.
    friend bool operator==(const InternedText& a, const InternedText& b) noexcept { return a.number_ == b.number_; }
    friend bool operator==(const InternedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const InternedText& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const InternedText& a, const char* b) noexcept { return a.str() == b; }
    // By bytes, as std::string orders (no <compare> here: Qt's moc cannot read it).
    friend bool operator<(const InternedText& a, const InternedText& b) noexcept { return a.str() < b.str(); }
    friend std::string operator+(const InternedText& a, std::string_view b) { return a.str() + std::string(b); }
    friend std::string operator+(std::string_view a, const InternedText& b) { return std::string(a) + b.str(); }
    friend std::string operator+(const InternedText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const InternedText& b) { return a + b.str(); }
    friend std::string operator+(const InternedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const InternedText& b) { return a + b.str(); }

    // A text about to be interned on this thread, its look-up begun: what the look-up reads first is
    // asked for, to come into the cache while the caller reads on. A reader of many records begins
    // the look-ups of a record's shared texts before it reads the record's other members, and ends
    // them after. Valid while the text it views is.
    class Ahead {
    public:
        explicit Ahead(std::string_view text) noexcept;

    private:
        friend class InternedText;
        std::string_view text_;
        std::uint64_t head_ = 0, tail_ = 0; // the text's first 12 bytes and length, as the recent texts hold them
        std::size_t hash_ = 0;
        void* recent_ = nullptr; // the thread's set of recent texts it is looked for in
    };
    explicit InternedText(const Ahead& ahead) : number_(intern(ahead)) {}

    // The text one field of many records took last, for a reader of the records: a field that
    // repeats from one record to the next (a format, a source, a day) takes the same handle again
    // after two comparisons, without a look-up; any other text has its look-up begun, and ended
    // through the field's Repeat once the reader has read on.
    class Repeat {
    public:
        // Whether `text` is the text taken last; its handle then in `out`.
        bool repeats(std::string_view text, InternedText& out) const {
            const Key key = keyOf(text);
            if (key.head != head_ || key.tail != tail_ || (text.size() > kKeyed && text != kept::text(last_)))
                return false;
            out.number_ = last_;
            return true;
        }
        // The handle of a text whose look-up was begun, taken as the field's last.
        InternedText take(const Ahead& ahead) {
            InternedText handle(ahead);
            head_ = ahead.head_;
            tail_ = ahead.tail_;
            last_ = handle.number_;
            return handle;
        }

    private:
        std::uint64_t head_ = 0, tail_ = 0; // the key of the empty text, whose number is 0
        std::uint32_t last_ = 0;
    };

    // How many distinct texts are kept, for tests and figures.
    static std::size_t keptCount();
    // How many times the calling thread has looked for a text in the kept table, under its lock (a
    // text that was not among those the thread met last), for tests.
    static std::size_t tableLooksOnThisThread();

private:
    // A text's first 12 bytes and its length (13 for any longer one), which tell apart any two texts
    // of up to 12 bytes; read with a few loads that overlap rather than a copy byte by byte, bytes
    // past its end 0. The empty text's key is all zero.
    struct Key {
        std::uint64_t head = 0, tail = 0;
    };
    static constexpr std::size_t kKeyed = 12;
    static Key keyOf(std::string_view text) noexcept {
        const char* at = text.data();
        const std::size_t size = text.size();
        const auto load32 = [](const char* from) {
            std::uint32_t word;
            std::memcpy(&word, from, sizeof word);
            return std::uint64_t(word);
        };
        std::uint64_t head = 0, rest = 0;
        if (size >= 12) {
            std::memcpy(&head, at, sizeof head);
            rest = load32(at + 8);
        } else if (size >= 8) {
            std::memcpy(&head, at, sizeof head);
            rest = load32(at + size - 4) >> (8 * (12 - size));
        } else if (size >= 4) {
            head = load32(at) | (load32(at + size - 4) >> (8 * (8 - size))) << 32;
        } else {
            for (std::size_t k = 0; k < size; ++k) head |= std::uint64_t(std::uint8_t(at[k])) << (8 * k);
        }
        return {head, rest | std::uint64_t(size < kKeyed + 1 ? size : kKeyed + 1) << 60};
    }

    static std::uint32_t intern(std::string_view text);
    static std::uint32_t intern(const Ahead& ahead);

    friend class OptionalInternedText;
    friend class PackedTags; // keeps the numbers of one or two tags in its word
    std::uint32_t number_ = 0;
};

// An optional interned text, in four bytes (a number no text has when absent), reading as
// std::optional<std::string>.
class OptionalInternedText {
public:
    using value_type = std::string;

    OptionalInternedText() noexcept = default;
    OptionalInternedText(std::nullopt_t) noexcept {}
    OptionalInternedText(std::string_view text) : number_(InternedText(text).number_) {}
    OptionalInternedText(const std::string& text) : number_(InternedText(text).number_) {}
    OptionalInternedText(const char* text) : number_(InternedText(text).number_) {}
    OptionalInternedText(InternedText text) noexcept : number_(text.number_) {}
    OptionalInternedText(const std::optional<std::string>& text)
        : number_(text ? InternedText(*text).number_ : kAbsent) {}

    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return **this;
    }

    bool has_value() const noexcept { return number_ != kAbsent; }
    explicit operator bool() const noexcept { return has_value(); }
    const std::string& operator*() const noexcept { return kept::text(number_); }
    const std::string* operator->() const noexcept { return &kept::text(number_); }
    const std::string& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return **this;
    }
    std::string value_or(std::string_view otherwise) const { return has_value() ? **this : std::string(otherwise); }
    void reset() noexcept { number_ = kAbsent; }
    const std::string& emplace(std::string_view text) {
        number_ = InternedText(text).number_;
        return **this;
    }

    friend bool operator==(const OptionalInternedText& a, const OptionalInternedText& b) noexcept {
        return a.number_ == b.number_;
    }
    friend bool operator==(const OptionalInternedText& a, const std::optional<std::string>& b) {
        if (!a.has_value() || !b) return !a.has_value() && !b;
        return *a == *b;
    }
    friend bool operator==(const OptionalInternedText& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalInternedText& a, const std::string& b) { return a.has_value() && *a == b; }
    friend bool operator==(const OptionalInternedText& a, std::string_view b) { return a.has_value() && *a == b; }
    friend bool operator==(const OptionalInternedText& a, const char* b) { return a.has_value() && *a == b; }

private:
    static constexpr std::uint32_t kAbsent = ~std::uint32_t(0);
    std::uint32_t number_ = kAbsent;
};

} // namespace roza
