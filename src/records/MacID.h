#pragma once

// A machine's id as stamps and change ids hold it: the text, with the same comparisons as the text.
// A replica holds hundreds of thousands of stamps and change ids, and our machines' ids ("m" and 16 hex
// digits) are one byte past a std::string's short buffer, so each would be a heap block of its own. An id
// of up to 23 bytes is kept inside the value; a longer one, which only another program's peer writes,
// goes on the heap.

#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace roza {

class MacID {
public:
    static constexpr std::size_t inlineCapacity = 23;

    MacID() noexcept { setInline(0); }
    MacID(std::string_view text) { assignFresh(text); }
    MacID(const std::string& text) : MacID(std::string_view(text)) {}
    MacID(const char* text) : MacID(std::string_view(text)) {}
    // An id kept inside the value is copied as it lies, with no call: a replica copies two in each
    // order it stores.
    MacID(const MacID& other) {
        if (other.onHeap())
            assignFresh(other.view());
        else
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
    MacID(MacID&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(0);
    }
    ~MacID() { release(); }

    MacID& operator=(const MacID& other) {
        if (this == &other) return *this;
        if (!onHeap() && !other.onHeap())
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        else
            assign(other.view());
        return *this;
    }
    MacID& operator=(MacID&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.setInline(0);
        }
        return *this;
    }
    MacID& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    MacID& operator=(const std::string& text) { return *this = std::string_view(text); }
    MacID& operator=(const char* text) { return *this = std::string_view(text); }

    std::string_view view() const noexcept {
        if (!onHeap()) return {bytes_, std::size_t(static_cast<unsigned char>(bytes_[tagAt]))};
        return {heapData(), heapSize()};
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    // Byte for byte, as the text compared (stamps and change ids compare canonically themselves).
    friend bool operator==(const MacID& a, const MacID& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const MacID& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const MacID& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const MacID& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const MacID& a, const MacID& b) noexcept { return a.view() <=> b.view(); }

private:
    static constexpr std::size_t tagAt = inlineCapacity;
    static constexpr unsigned char heapTag = 0xFF;

    bool onHeap() const noexcept { return static_cast<unsigned char>(bytes_[tagAt]) == heapTag; }
    void setInline(std::size_t size) noexcept { bytes_[tagAt] = static_cast<char>(size); }
    char* heapData() const noexcept {
        char* data;
        std::memcpy(&data, bytes_, sizeof data);
        return data;
    }
    std::size_t heapSize() const noexcept {
        std::size_t size;
        std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
        return size;
    }
    void release() noexcept {
        if (onHeap()) delete[] heapData();
    }
    // Into a value that holds nothing yet.
    void assignFresh(std::string_view text);
    // Over what the value holds; the text may be a view of it.
    void assign(std::string_view text);

    alignas(alignof(char*)) char bytes_[inlineCapacity + 1];
};

std::ostream& operator<<(std::ostream& out, const MacID& mac);

} // namespace roza

template <> struct std::hash<roza::MacID> {
    std::size_t operator()(const roza::MacID& mac) const noexcept { return std::hash<std::string_view>()(mac.view()); }
};
