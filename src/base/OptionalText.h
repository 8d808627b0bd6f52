#pragma once

// An optional text the size of one pointer. It reads and writes like std::optional<std::string>,
// but the text, when there is one, lives on the heap: a record with many texts that are as a rule
// absent (an item of a large library has fourteen) pays 8 bytes for each absent one instead of 40.
// Copying copies the text; moving moves the pointer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace roza {

class OptionalText {
public:
    using value_type = std::string;

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(std::string text) : text_(std::make_unique<std::string>(std::move(text))) {}
    OptionalText(std::string_view text) : text_(std::make_unique<std::string>(text)) {}
    OptionalText(const char* text) : text_(std::make_unique<std::string>(text)) {}
    OptionalText(const std::optional<std::string>& text) {
        if (text) text_ = std::make_unique<std::string>(*text);
    }
    OptionalText(std::optional<std::string>&& text) {
        if (text) text_ = std::make_unique<std::string>(std::move(*text));
    }
    OptionalText(const OptionalText& other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    OptionalText(OptionalText&&) noexcept = default;
    OptionalText& operator=(const OptionalText& other) {
        if (this == &other) return *this;
        if (!other.text_)
            text_.reset();
        else if (text_)
            *text_ = *other.text_;
        else
            text_ = std::make_unique<std::string>(*other.text_);
        return *this;
    }
    OptionalText& operator=(OptionalText&&) noexcept = default;
    ~OptionalText() = default;

    // As the standard optional, for callers that take one.
    operator std::optional<std::string>() const {
        if (!text_) return std::nullopt;
        return *text_;
    }

    bool has_value() const noexcept { return text_ != nullptr; }
    explicit operator bool() const noexcept { return text_ != nullptr; }
    std::string& operator*() & { return *text_; }
    const std::string& operator*() const& { return *text_; }
    std::string&& operator*() && { return std::move(*text_); }
    std::string* operator->() { return text_.get(); }
    const std::string* operator->() const { return text_.get(); }
    std::string& value() & {
        if (!text_) throw std::bad_optional_access();
        return *text_;
    }
    const std::string& value() const& {
        if (!text_) throw std::bad_optional_access();
        return *text_;
    }
    std::string value_or(std::string_view otherwise) const { return text_ ? *text_ : std::string(otherwise); }
    void reset() noexcept { text_.reset(); }
    template <class... Args> std::string& emplace(Args&&... args) {
        text_ = std::make_unique<std::string>(std::forward<Args>(args)...);
        return *text_;
    }
    void swap(OptionalText& other) noexcept { text_.swap(other.text_); }

    // Absent equals absent and nothing else; texts compare by their bytes.
    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        if (!a.text_ || !b.text_) return !a.text_ && !b.text_;
        return *a.text_ == *b.text_;
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
        if (!a.text_ || !b) return !a.text_ && !b;
        return *a.text_ == *b;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.text_; }
    friend bool operator==(const OptionalText& a, const std::string& b) { return a.text_ && *a.text_ == b; }
    friend bool operator==(const OptionalText& a, std::string_view b) { return a.text_ && *a.text_ == b; }
    friend bool operator==(const OptionalText& a, const char* b) { return a.text_ && *a.text_ == b; }

private:
    std::unique_ptr<std::string> text_;
};

} // namespace roza
