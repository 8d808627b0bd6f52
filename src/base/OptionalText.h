#pragma once

// An optional text the size of one pointer. It reads like a std::optional<std::string_view> over a text
// it keeps, and is written as a whole (assigned, emplaced, reset), the way std::optional<std::string> is:
// the text, when there is one, lives in one block of its length and its bytes, on the heap, so that a
// record with many texts that are as a rule absent (an item of a large library has fourteen) pays 8 bytes
// for each absent one instead of 40, and a present one its bytes and a few more. A record read with others
// may keep the text in their TextRoom instead (`lend`): such a text is the room's, and a copy of it, or a
// move out of it, makes a text of its own. Copying copies the text; moving moves the pointer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

class TextRoom;

class OptionalText {
public:
    using value_type = std::string;

    // What `->` gives: the text's view, for its reading members (size, find, starts_with...).
    class Arrow {
    public:
        const std::string_view* operator->() const noexcept { return &text_; }

    private:
        friend class OptionalText;
        explicit Arrow(std::string_view text) noexcept : text_(text) {}
        std::string_view text_;
    };

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(std::string_view text) { setFresh(text); }
    OptionalText(const std::string& text) { setFresh(text); }
    OptionalText(const char* text) { setFresh(text); }
    OptionalText(const std::optional<std::string>& text) {
        if (text) setFresh(*text);
    }
    OptionalText(const std::optional<std::string_view>& text) {
        if (text) setFresh(*text);
    }
    OptionalText(const OptionalText& other) {
        if (other) setFresh(*other);
    }
    // A text lent by a room is copied, so that no text outlives its room (the move stays noexcept, so that
    // containers move records rather than copy them: a copy short of memory ends the program).
    OptionalText(OptionalText&& other) noexcept { takeFrom(other); }
    OptionalText& operator=(const OptionalText& other) {
        if (this != &other) {
            OptionalText made(other);
            *this = std::move(made);
        }
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~OptionalText() { release(); }

    // As the standard optional, for callers that take one.
    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return std::string(view());
    }

    bool has_value() const noexcept { return word_ != 0; }
    explicit operator bool() const noexcept { return word_ != 0; }
    // The text; there must be one.
    std::string_view operator*() const noexcept { return view(); }
    Arrow operator->() const noexcept { return Arrow(view()); }
    std::string_view value() const {
        if (!has_value()) throw std::bad_optional_access();
        return view();
    }
    std::string value_or(std::string_view otherwise) const { return std::string(has_value() ? view() : otherwise); }
    void reset() noexcept { release(); }
    // The text made from `args` as a std::string is made from them.
    template <class... Args> std::string_view emplace(Args&&... args) {
        const std::string text(std::forward<Args>(args)...);
        OptionalText made(std::string_view{text});
        *this = std::move(made);
        return view();
    }
    // The text given, placed in `room` rather than on the heap: for a record kept beside the room, which
    // lives no longer than it.
    void lend(std::string_view text, TextRoom& room);
    // Whether the text is a room's.
    bool isLent() const noexcept { return (word_ & kLentBit) != 0; }
    void swap(OptionalText& other) noexcept {
        OptionalText kept(std::move(other));
        other = std::move(*this);
        *this = std::move(kept);
    }

    // Absent equals absent and nothing else; texts compare by their bytes.
    friend bool operator==(const OptionalText& a, const OptionalText& b) noexcept {
        if (!a || !b) return !a && !b;
        return a.view() == b.view();
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) noexcept {
        if (!a || !b) return !a && !b;
        return a.view() == *b;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const OptionalText& a, const std::string& b) noexcept { return a && a.view() == b; }
    friend bool operator==(const OptionalText& a, std::string_view b) noexcept { return a && a.view() == b; }
    friend bool operator==(const OptionalText& a, const char* b) noexcept { return a && a.view() == b; }

private:
    // A block is the text's length, then its bytes: the length in 4 bytes, or in 8 after 4 bytes of ones for
    // a text of 4 GB or more.
    static constexpr std::uint32_t kLongLength = 0xffffffff;
    static constexpr std::uintptr_t kLentBit = 1;

    const char* block() const noexcept { return reinterpret_cast<const char*>(word_ & ~kLentBit); }
    static std::size_t headerFor(std::size_t size) noexcept {
        return size < kLongLength ? sizeof(std::uint32_t) : sizeof(std::uint32_t) + sizeof(std::uint64_t);
    }
    static void writeHeader(char* at, std::size_t size) noexcept;
    std::string_view view() const noexcept {
        const char* at = block();
        std::uint32_t length = 0;
        std::memcpy(&length, at, sizeof length);
        if (length != kLongLength) return std::string_view(at + sizeof length, length);
        std::uint64_t longLength = 0;
        std::memcpy(&longLength, at + sizeof length, sizeof longLength);
        return std::string_view(at + sizeof length + sizeof longLength, std::size_t(longLength));
    }
    // Into a value that holds nothing.
    void setFresh(std::string_view text);
    void release() noexcept;
    void takeFrom(OptionalText& other) noexcept {
        if (other.isLent())
            setFresh(*other);
        else
            word_ = other.word_;
        other.word_ = 0;
    }

    // Null when absent, else the address of the text's block, with kLentBit set when a room lent it.
    std::uintptr_t word_ = 0;
};

} // namespace roza
