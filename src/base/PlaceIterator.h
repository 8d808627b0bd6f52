#pragma once

// A random-access iterator over a container read by place, for containers whose elements do not lie
// side by side (runs shared between lists, places read through an index). It holds the container and
// a place; `Self`, the container's own iterator, derives from it and says how an element is read:
// `static Reference read(Owner&, std::size_t)`, reachable by this base. `Reference` is `Value&` for
// elements that are kept, or a value (a view, a fresh text) for containers that make each one as it
// is read; such an iterator has no `->`.

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace roza {

template <class Self, class Owner, class Value, class Reference = Value&> class PlaceIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<Value>;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<std::is_reference_v<Reference>, Value*, void>;
    using reference = Reference;

    PlaceIterator() = default;
    reference operator*() const { return Self::read(*owner_, at_); }
    pointer operator->() const requires std::is_reference_v<Reference> { return &Self::read(*owner_, at_); }
    reference operator[](difference_type n) const { return Self::read(*owner_, at_ + std::size_t(n)); }
    Self& operator++() {
        ++at_;
        return self();
    }
    Self operator++(int) {
        Self was = self();
        ++at_;
        return was;
    }
    Self& operator--() {
        --at_;
        return self();
    }
    Self operator--(int) {
        Self was = self();
        --at_;
        return was;
    }
    Self& operator+=(difference_type n) {
        at_ = std::size_t(difference_type(at_) + n);
        return self();
    }
    Self& operator-=(difference_type n) { return *this += -n; }
    friend Self operator+(Self it, difference_type n) { return it += n; }
    friend Self operator+(difference_type n, Self it) { return it += n; }
    friend Self operator-(Self it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Self& a, const Self& b) {
        return difference_type(a.at_) - difference_type(b.at_);
    }
    friend bool operator==(const Self& a, const Self& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Self& a, const Self& b) { return a.at_ <=> b.at_; }

    // The container and the place the iterator is at.
    Owner* owner() const { return owner_; }
    std::size_t place() const { return at_; }

protected:
    PlaceIterator(Owner* owner, std::size_t at) : owner_(owner), at_(at) {}

private:
    Self& self() { return static_cast<Self&>(*this); }
    const Self& self() const { return static_cast<const Self&>(*this); }

    Owner* owner_ = nullptr;
    std::size_t at_ = 0;
};

} // namespace roza
