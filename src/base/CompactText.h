#pragma once

// A text in 24 bytes that keeps up to 22 bytes in itself: for the texts a large library's every record has and
// that are most often short (an item's id, title and file name), where a std::string takes 32 bytes and keeps
// only 15 in itself, so that an id of 16 to 22 characters cost an allocation besides. A longer text is kept on
// the heap, in one block of its length. Either way its bytes end in a NUL (c_str), and it may hold any byte,
// NUL among them. It reads like a const std::string: it converts to std::string_view (and, by a copy, to
// std::string), compares with texts of every kind by their bytes, and has the usual reading members.
// A record read with others may keep its longer texts in their TextRoom instead (`lend`): such a text
// is the room's, and a copy of it, or a move out of it, makes a text of its own.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace roza {

class TextRoom;

class CompactText {
public:
    // The longest text kept in the value itself.
    static constexpr std::size_t kInlineMost = 22;
    static constexpr std::size_t npos = std::string_view::npos;

    CompactText() noexcept = default;
    CompactText(std::string_view text) { setFresh(text); }
    CompactText(const std::string& text) { setFresh(text); }
    CompactText(const char* text) { setFresh(text); }
    CompactText(const CompactText& other) { setFresh(other.view()); }
    // A text lent by a room is copied, so that no text outlives its room (the move stays noexcept, so that
    // containers move records rather than copy them: a copy short of memory ends the program).
    CompactText(CompactText&& other) noexcept { takeFrom(other); }
    CompactText& operator=(const CompactText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~CompactText() { release(); }

    // The text given, which may be a part of this one's own.
    void assign(std::string_view text);
    // The text given, a text longer than kInlineMost placed in `room` rather than on the heap: for a
    // record kept beside the room, which lives no longer than it.
    void lend(std::string_view text, TextRoom& room) {
        // A short text is written in place (moved, as it may be a part of this one's own) unless this one is
        // on the heap, which the text may be a part of.
        if (text.size() > kInlineMost || tag_ == kFar) return lendOrAssign(text, room);
        std::memmove(bytes_, text.data(), text.size());
        bytes_[text.size()] = 0;
        tag_ = std::uint8_t(text.size());
    }
    void clear() noexcept {
        release();
        bytes_[0] = 0;
        tag_ = 0;
    }
    CompactText& operator+=(std::string_view more) {
        std::string joined(view());
        joined += more;
        assign(joined);
        return *this;
    }
    void swap(CompactText& other) noexcept {
        CompactText kept(std::move(other));
        other = std::move(*this);
        *this = std::move(kept);
    }

    std::string_view view() const noexcept { return isFar() ? std::string_view(farData(), farSize()) : near(); }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    operator std::string() const { return str(); }

    // Whether the text is kept outside the value (longer than kInlineMost): on the heap, or in a room.
    bool isFar() const noexcept { return tag_ >= kLent; }
    // Whether the text is a room's.
    bool isLent() const noexcept { return tag_ == kLent; }
    bool empty() const noexcept { return tag_ == 0; }
    std::size_t size() const noexcept { return isFar() ? farSize() : tag_; }
    std::size_t length() const noexcept { return size(); }
    const char* data() const noexcept { return isFar() ? farData() : bytes_; }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](std::size_t at) const noexcept { return data()[at]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    std::size_t find(std::string_view part, std::size_t from = 0) const noexcept { return view().find(part, from); }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(std::string_view part, std::size_t from = npos) const noexcept {
        return view().rfind(part, from);
    }
    std::size_t rfind(char c, std::size_t from = npos) const noexcept { return view().rfind(c, from); }
    std::string substr(std::size_t from = 0, std::size_t count = npos) const {
        return std::string(view().substr(from, count));
    }
    bool starts_with(std::string_view part) const noexcept { return view().starts_with(part); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view part) const noexcept { return view().ends_with(part); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    friend bool operator==(const CompactText& a, const CompactText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const CompactText& a, const CompactText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const CompactText& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const CompactText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const CompactText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const CompactText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(std::string_view a, const CompactText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const CompactText& a, const char* b) { return a.str().append(b); }
    friend std::string operator+(const char* a, const CompactText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const CompactText& a, const std::string& b) { return a.str().append(b); }
    friend std::string operator+(const std::string& a, const CompactText& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const CompactText& a, const CompactText& b) { return a.str().append(b.view()); }
    friend std::string operator+(std::string&& a, const CompactText& b) { return std::move(a.append(b.view())); }
    friend std::filesystem::path operator/(const std::filesystem::path& a, const CompactText& b) {
        return a / b.view();
    }
    friend std::ostream& operator<<(std::ostream& out, const CompactText& text);

private:
    static constexpr std::uint8_t kFar = 0xff, kLent = 0xfe;

    std::string_view near() const noexcept { return std::string_view(bytes_, tag_); }
    char* farData() const noexcept {
        char* at = nullptr;
        std::memcpy(&at, bytes_, sizeof at);
        return at;
    }
    std::size_t farSize() const noexcept {
        std::size_t size = 0;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return size;
    }
    // Into a value that holds nothing on the heap.
    void setFresh(std::string_view text);
    void lendOrAssign(std::string_view text, TextRoom& room);
    void release() noexcept;
    void takeFrom(CompactText& other) noexcept {
        if (other.isLent()) {
            setFresh(other.view());
        } else {
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            tag_ = other.tag_;
        }
        other.bytes_[0] = 0;
        other.tag_ = 0;
    }
    void setFar(const char* at, std::size_t size, std::uint8_t tag) noexcept {
        std::memcpy(bytes_, &at, sizeof at);
        std::memcpy(bytes_ + sizeof at, &size, sizeof size);
        tag_ = tag;
    }

    // Near: the text and its NUL, the tag its length. Far: a pointer to the heap block (the text and its NUL)
    // and the length, the tag kFar; or the same in a room, the tag kLent.
    alignas(std::size_t) char bytes_[23] = {};
    std::uint8_t tag_ = 0;
};

static_assert(sizeof(CompactText) == 24);

} // namespace roza

template <> struct std::hash<roza::CompactText> {
    std::size_t operator()(const roza::CompactText& text) const noexcept {
        return std::hash<std::string_view>()(text.view());
    }
};
