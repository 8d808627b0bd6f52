#pragma once

// A short text shared by many records, the size of one pointer. Every distinct text is kept once
// for the life of the program and never freed, so a handle is copied as a pointer, compares equal
// by its pointer, and reads as `const std::string&` for as long as anyone holds it. Meant for the
// few hundred texts a library repeats in every item (kinds, formats, sizes as shown, days, boards),
// not for texts that are each their own (titles, ids): those would be kept forever.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class InternedText {
public:
    InternedText() noexcept : text_(&emptyText()) {}
    InternedText(std::string_view text) : text_(intern(text)) {}
    InternedText(const std::string& text) : text_(intern(text)) {}
    InternedText(const char* text) : text_(intern(text)) {}

    const std::string& str() const noexcept { return *text_; }
    operator const std::string&() const noexcept { return *text_; }
    operator std::string_view() const noexcept { return *text_; }

    bool empty() const noexcept { return text_->empty(); }
    std::size_t size() const noexcept { return text_->size(); }
    std::size_t length() const noexcept { return text_->size(); }
    const char* data() const noexcept { return text_->data(); }
    const char* c_str() const noexcept { return text_->c_str(); }
    char front() const { return text_->front(); }
    char back() const { return text_->back(); }
    std::string::const_iterator begin() const noexcept { return text_->begin(); }
    std::string::const_iterator end() const noexcept { return text_->end(); }
    char operator[](std::size_t at) const { return (*text_)[at]; }
    std::size_t find(std::string_view part, std::size_t from = 0) const noexcept { return text_->find(part, from); }
    std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
        return text_->substr(from, count);
    }
    bool starts_with(std::string_view part) const noexcept { return text_->starts_with(part); }
    bool ends_with(std::string_view part) const noexcept { return text_->ends_with(part); }
    void clear() noexcept { text_ = &emptyText(); }

    // Equal texts are one kept copy, so equal handles are equal pointers.
    friend bool operator==(const InternedText& a, const InternedText& b) noexcept { return a.text_ == b.text_; }
    friend bool operator==(const InternedText& a, const std::string& b) noexcept { return *a.text_ == b; }
    friend bool operator==(const InternedText& a, std::string_view b) noexcept { return *a.text_ == b; }
    friend bool operator==(const InternedText& a, const char* b) noexcept { return *a.text_ == b; }
    // By bytes, as std::string orders (no <compare> here: Qt's moc cannot read it).
    friend bool operator<(const InternedText& a, const InternedText& b) noexcept { return *a.text_ < *b.text_; }
    friend std::string operator+(const InternedText& a, std::string_view b) { return *a.text_ + std::string(b); }
    friend std::string operator+(std::string_view a, const InternedText& b) { return std::string(a) + *b.text_; }
    friend std::string operator+(const InternedText& a, const char* b) { return *a.text_ + b; }
    friend std::string operator+(const char* a, const InternedText& b) { return a + *b.text_; }
    friend std::string operator+(const InternedText& a, const std::string& b) { return *a.text_ + b; }
    friend std::string operator+(const std::string& a, const InternedText& b) { return a + *b.text_; }

    // How many distinct texts are kept, for tests and figures.
    static std::size_t keptCount();
    // How many times the calling thread has looked for a text in the kept table, under its lock (a
    // text that was not among those the thread met last), for tests.
    static std::size_t tableLooksOnThisThread();

private:
    static const std::string& emptyText() noexcept;
    static const std::string* intern(std::string_view text);

    friend class OptionalInternedText;
    const std::string* text_;
};

// An optional interned text, the size of one pointer (null when absent), reading as
// std::optional<std::string>.
class OptionalInternedText {
public:
    using value_type = std::string;

    OptionalInternedText() noexcept = default;
    OptionalInternedText(std::nullopt_t) noexcept {}
    OptionalInternedText(std::string_view text) : text_(InternedText(text).text_) {}
    OptionalInternedText(const std::string& text) : text_(InternedText(text).text_) {}
    OptionalInternedText(const char* text) : text_(InternedText(text).text_) {}
    OptionalInternedText(InternedText text) noexcept : text_(text.text_) {}
    OptionalInternedText(const std::optional<std::string>& text) : text_(text ? InternedText(*text).text_ : nullptr) {}

    operator std::optional<std::string>() const {
        if (!text_) return std::nullopt;
        return *text_;
    }

    bool has_value() const noexcept { return text_ != nullptr; }
    explicit operator bool() const noexcept { return text_ != nullptr; }
    const std::string& operator*() const noexcept { return *text_; }
    const std::string* operator->() const noexcept { return text_; }
    const std::string& value() const {
        if (!text_) throw std::bad_optional_access();
        return *text_;
    }
    std::string value_or(std::string_view otherwise) const { return text_ ? *text_ : std::string(otherwise); }
    void reset() noexcept { text_ = nullptr; }
    const std::string& emplace(std::string_view text) {
        text_ = InternedText(text).text_;
        return *text_;
    }

    friend bool operator==(const OptionalInternedText& a, const OptionalInternedText& b) noexcept {
        return a.text_ == b.text_;
    }
    friend bool operator==(const OptionalInternedText& a, const std::optional<std::string>& b) {
        if (!a.text_ || !b) return !a.text_ && !b;
        return *a.text_ == *b;
    }
    friend bool operator==(const OptionalInternedText& a, std::nullopt_t) noexcept { return !a.text_; }
    friend bool operator==(const OptionalInternedText& a, const std::string& b) { return a.text_ && *a.text_ == b; }
    friend bool operator==(const OptionalInternedText& a, std::string_view b) { return a.text_ && *a.text_ == b; }
    friend bool operator==(const OptionalInternedText& a, const char* b) { return a.text_ && *a.text_ == b; }

private:
    const std::string* text_ = nullptr;
};

} // namespace roza
