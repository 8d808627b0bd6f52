#pragma once

// An optional value the size of one pointer: reads and writes like std::optional<T>, but the value,
// when there is one, lives on the heap. For members most records lack (a font's weights, an icon's
// stroke), where an absent value costing 8 bytes instead of sizeof(std::optional<T>) adds up over a
// large library. Copying copies the value; moving moves the pointer.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace roza {

template <class T> class OptionalBox {
public:
    using value_type = T;

    OptionalBox() noexcept = default;
    OptionalBox(std::nullopt_t) noexcept {}
    OptionalBox(const T& value) : value_(std::make_unique<T>(value)) {}
    OptionalBox(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
    OptionalBox(const std::optional<T>& value) {
        if (value) value_ = std::make_unique<T>(*value);
    }
    OptionalBox(const OptionalBox& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    OptionalBox(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(const OptionalBox& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    OptionalBox& operator=(OptionalBox&&) noexcept = default;

    operator std::optional<T>() const {
        if (!value_) return std::nullopt;
        return *value_;
    }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    const T& value() const {
        if (!value_) throw std::bad_optional_access();
        return *value_;
    }
    template <class U> T value_or(U&& otherwise) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(otherwise));
    }
    void reset() noexcept { value_.reset(); }
    template <class... Args> T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }

    // As std::optional compares: absent equals absent only, values by their own ==.
    friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        return *a.value_ == *b.value_;
    }
    friend bool operator==(const OptionalBox& a, std::nullopt_t) noexcept { return !a.value_; }
    friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
        if (!a.value_ || !b) return !a.value_ && !b;
        return *a.value_ == *b;
    }
    template <class U>
    requires std::is_convertible_v<const U&, T>
    friend bool operator==(const OptionalBox& a, const U& b) { return a.value_ && *a.value_ == b; }

private:
    std::unique_ptr<T> value_;
};

} // namespace roza
