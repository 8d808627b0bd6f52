#include "base/JSONParser.h"

#include "base/PagePrefault.h"
#include "base/SameBytes.h"
#include "base/ThreadPool.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <type_traits>

namespace roza {

namespace dom = simdjson::dom;

namespace {

template <class T> JSONElement::Handle toHandle(const T& value) {
    static_assert(sizeof(T) == sizeof(JSONElement::Handle) && std::is_trivially_copyable_v<T>);
    JSONElement::Handle handle;
    std::memcpy(handle.bytes, &value, sizeof(T));
    return handle;
}

template <class T> T fromHandle(const JSONElement::Handle& handle) {
    static_assert(sizeof(T) == sizeof(JSONElement::Handle) && std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(static_cast<void*>(&value), handle.bytes, sizeof(T));
    return value;
}

dom::element element(const JSONElement::Handle& handle) { return fromHandle<dom::element>(handle); }

JSONValue valueOf(dom::element e) {
    switch (e.type()) {
    case dom::element_type::OBJECT: {
        dom::object object = e.get_object().value_unsafe();
        std::vector<JSONMember> members;
        members.reserve(object.size());
        for (dom::key_value_pair field : object) members.push_back({std::string(field.key), valueOf(field.value)});
        return JSONValue::object(JSONObject::fromMembers(std::move(members)));
    }
    case dom::element_type::ARRAY: {
        dom::array array = e.get_array().value_unsafe();
        JSONValue::Array elements;
        elements.reserve(array.size());
        for (dom::element inner : array) elements.push_back(valueOf(inner));
        return JSONValue::array(std::move(elements));
    }
    case dom::element_type::STRING:
        return JSONValue::string(std::string(e.get_string().value_unsafe()));
    case dom::element_type::INT64:
        return JSONValue::integer(e.get_int64().value_unsafe());
    case dom::element_type::UINT64: {
        // Above the signed range: a number that keeps its digits.
        std::uint64_t big = e.get_uint64().value_unsafe();
        return JSONValue::bigInteger(static_cast<double>(big), std::to_string(big));
    }
    case dom::element_type::DOUBLE:
        return JSONValue::number(e.get_double().value_unsafe());
    case dom::element_type::BOOL:
        return JSONValue::boolean(e.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE:
        break;
    }
    return JSONValue::null();
}

} // namespace

JSONElement::Type JSONElement::type() const {
    switch (element(handle_).type()) {
    case dom::element_type::OBJECT:
        return Type::object;
    case dom::element_type::ARRAY:
        return Type::array;
    case dom::element_type::STRING:
        return Type::string;
    case dom::element_type::INT64:
        return Type::signedInteger;
    case dom::element_type::UINT64:
        return Type::unsignedInteger;
    case dom::element_type::DOUBLE:
        return Type::floating;
    case dom::element_type::BOOL:
        return Type::boolean;
    case dom::element_type::NULL_VALUE:
        break;
    }
    return Type::null;
}

std::optional<std::string_view> JSONElement::string() const {
    std::string_view text;
    if (element(handle_).get_string().get(text)) return std::nullopt;
    return text;
}

std::optional<bool> JSONElement::boolean() const {
    bool flag;
    if (element(handle_).get_bool().get(flag)) return std::nullopt;
    return flag;
}

std::optional<std::uint64_t> JSONElement::unsignedInteger() const {
    dom::element e = element(handle_);
    if (e.type() == dom::element_type::UINT64) return e.get_uint64().value_unsafe();
    if (e.type() == dom::element_type::INT64) {
        std::int64_t value = e.get_int64().value_unsafe();
        if (value >= 0) return static_cast<std::uint64_t>(value);
    }
    return std::nullopt;
}

std::optional<std::int64_t> JSONElement::signedInteger() const {
    dom::element e = element(handle_);
    if (e.type() == dom::element_type::INT64) return e.get_int64().value_unsafe();
    return std::nullopt;
}

std::optional<double> JSONElement::number() const {
    dom::element e = element(handle_);
    switch (e.type()) {
    case dom::element_type::INT64:
        return static_cast<double>(e.get_int64().value_unsafe());
    case dom::element_type::UINT64:
        return static_cast<double>(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE:
        return e.get_double().value_unsafe();
    default:
        return std::nullopt;
    }
}

std::optional<JSONElement> JSONElement::member(std::string_view key) const {
    dom::object object;
    if (element(handle_).get_object().get(object)) return std::nullopt;
    std::optional<JSONElement> found;
    for (dom::key_value_pair field : object)
        if (field.key == key) found = JSONElement(toHandle(field.value));
    return found;
}

namespace {

// Where an element lies in its parse: the document and its place on the tape (simdjson's tape
// reference, which a dom::element is).
struct TapePlace {
    const dom::document* doc;
    std::size_t index;
};

TapePlace tapePlace(const JSONElement::Handle& handle) { return fromHandle<TapePlace>(handle); }

// Read from the tape itself, where an object is its `{`, each member's key and value (a number
// taking two places, a list or an object up to its end), and its `}`: the walk takes no step
// through an iterator's copies. `slotOf` gives the slot (or none, past the keys) of a key as the
// texts hold it (its length in four bytes, then its bytes), and each value is its place, put into
// its slot by `found`.
template <class SlotOf, class Found>
void walkMembers(const JSONElement::Handle& handle, SlotOf&& slotOf, Found&& found) {
    const TapePlace object = tapePlace(handle);
    if (!object.doc) return;
    const std::uint64_t* tape = object.doc->tape.get();
    const std::uint64_t open = tape[object.index];
    if (static_cast<char>(open >> 56) != '{') return;
    const std::uint8_t* texts = object.doc->string_buf.get();
    const std::size_t close = std::size_t(std::uint32_t(open)) - 1;
    for (std::size_t at = object.index + 1; at < close;) {
        const std::uint8_t* keyText = texts + (tape[at] & simdjson::internal::JSON_VALUE_MASK);
        std::uint32_t keyLength;
        std::memcpy(&keyLength, keyText, sizeof keyLength);
        const std::size_t value = at + 1;
        at = JSONTapeValue::placeAfter(tape, value);
        found(slotOf(keyText, std::size_t(keyLength)), *object.doc, value);
    }
}

} // namespace

// The tape's own layout, which JSONTapeValue reads inline.
static_assert(simdjson::internal::JSON_VALUE_MASK == (std::uint64_t(1) << 56) - 1);

// Members come mostly in the order of the keys, so the search starts after the key found last.
void JSONElement::collectMembers(const std::string_view* keys, std::size_t count,
                                 std::optional<JSONElement>* slots) const {
    std::size_t next = 0;
    const auto slotOf = [&](const std::uint8_t* record, std::size_t length) {
        const std::string_view key(reinterpret_cast<const char*>(record + 4), length);
        for (std::size_t tried = 0; tried < count; ++tried) {
            const std::size_t slot = next + tried < count ? next + tried : next + tried - count;
            if (sameBytes(keys[slot], key)) {
                next = slot + 1 < count ? slot + 1 : 0;
                return slot;
            }
        }
        return count;
    };
    walkMembers(handle_, slotOf, [&](std::size_t slot, const dom::document& doc, std::size_t value) {
        if (slot < count) slots[slot].emplace(toHandle(TapePlace{&doc, value}));
    });
}

void JSONElement::collectMembers(const JSONKeyIndex& keys, std::uint32_t* places, std::size_t slots) const {
    const JSONTapeValue object(*this);
    if (!object) return;
    object.forEachMember(keys, [&](std::size_t slot, const JSONTapeValue& value) {
        if (slot < slots) places[slot] = std::uint32_t(value.place());
    });
}

JSONKeyIndex::JSONKeyIndex(const std::string_view* keys, std::size_t count) : count_(count) {
    keys_.reserve(count);
    texts_.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        // The key as a parse's texts hold it, with room after it for the words read in place.
        const auto length = std::uint32_t(keys[at].size());
        std::vector<std::uint8_t> record(sizeof length + length + 8, 0);
        std::memcpy(record.data(), &length, sizeof length);
        std::memcpy(record.data() + sizeof length, keys[at].data(), length);
        keys_.push_back({wordsOf(record.data(), length), length});
        texts_.emplace_back(keys[at]);
    }
    constexpr std::size_t kMostParted = 128;
    constexpr std::uint64_t kSeedsTried = 1 << 16;
    if (count > kMostParted) return;
    for (std::uint64_t seed = 0; seed < kSeedsTried && !parted_; ++seed) {
        seed_ = seed;
        places_.fill(0);
        parted_ = true;
        for (std::size_t slot = 0; slot < count && parted_; ++slot) {
            std::uint8_t& place = places_[placeOf(keys_[slot].words)];
            if (place != 0) parted_ = false;
            place = std::uint8_t(slot + 1);
        }
    }
    if (!parted_) places_.fill(0);
}

bool JSONKeyIndex::sameMiddle(std::size_t slot, const std::uint8_t* text) const {
    const std::string& own = texts_[slot];
    return std::memcmp(own.data() + 4, text + 4, own.size() - 12) == 0;
}

std::size_t JSONKeyIndex::searched(const std::uint8_t* record, std::size_t length) const {
    const std::string_view key(reinterpret_cast<const char*>(record + 4), length);
    for (std::size_t slot = 0; slot < count_; ++slot)
        if (sameBytes(texts_[slot], key)) return slot;
    return count_;
}

JSONTapeValue::JSONTapeValue(const JSONElement& element) {
    const TapePlace place = tapePlace(element.handle());
    if (!place.doc) return;
    *this = JSONTapeValue(place.doc, place.doc->tape.get(), place.doc->string_buf.get(), place.index);
}

JSONElement JSONTapeValue::element() const {
    return JSONElement(toHandle(TapePlace{static_cast<const dom::document*>(document_), index_}));
}

std::size_t JSONElement::count() const {
    // The parse keeps a count up to 2^24 - 1, which stands for that many or more.
    constexpr std::size_t saturated = simdjson::internal::JSON_COUNT_MASK;
    dom::element e = element(handle_);
    if (e.type() == dom::element_type::ARRAY) {
        dom::array array = e.get_array().value_unsafe();
        if (array.size() < saturated) return array.size();
        std::size_t elements = 0;
        for ([[maybe_unused]] dom::element inner : array) ++elements;
        return elements;
    }
    if (e.type() == dom::element_type::OBJECT) {
        dom::object object = e.get_object().value_unsafe();
        if (object.size() < saturated) return object.size();
        std::size_t members = 0;
        for ([[maybe_unused]] dom::key_value_pair field : object) ++members;
        return members;
    }
    return 0;
}

JSONValue JSONElement::value() const { return valueOf(element(handle_)); }

namespace {

// The texts of the values from the tape place `index` on lie from this place of the document's
// texts on: that of the first text at most `most` entries on, or nothing.
const std::uint8_t* firstTextFrom(const dom::document& doc, std::size_t index, std::size_t most) {
    const std::uint64_t* tape = doc.tape.get();
    for (std::size_t step = 0; step < most; ++step, ++index) {
        const std::uint64_t entry = tape[index];
        const char type = static_cast<char>(entry >> 56);
        if (type == '"') return doc.string_buf.get() + (entry & simdjson::internal::JSON_VALUE_MASK);
        if (type == 'r') return nullptr; // the end of the tape
        // A number takes a second entry: its bits.
        if (type == 'l' || type == 'u' || type == 'd') ++index;
    }
    return nullptr;
}

// The whole pages of [begin, end), freed: they read as zeros if touched again.
void freePages(const void* begin, const void* end) {
    constexpr std::uintptr_t page = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

} // namespace

void JSONElement::letGoBetween(const JSONElement& from, const JSONElement& to) {
    const TapePlace first = tapePlace(from.handle_), last = tapePlace(to.handle_);
    if (!first.doc || first.doc != last.doc || last.index <= first.index) return;
    const dom::document& doc = *first.doc;
    // The texts are written in the order of the tape: those of the values between lie between the
    // first text of `from` and the first of `to`.
    constexpr std::size_t kLook = 64;
    const std::uint8_t* textsFrom = firstTextFrom(doc, first.index, std::min(kLook, last.index - first.index));
    const std::uint8_t* textsTo = firstTextFrom(doc, last.index, kLook);
    if (textsFrom && textsTo && textsTo > textsFrom) freePages(textsFrom, textsTo);
    freePages(doc.tape.get() + first.index, doc.tape.get() + last.index);
}

// An element that is not a list iterates as an empty one: begin and end are the same place.
JSONElement::ArrayIterator JSONElement::ArrayRange::begin() const {
    dom::array array;
    if (element(owner).get_array().get(array)) return ArrayIterator(toHandle(dom::array().begin()));
    return ArrayIterator(toHandle(array.begin()));
}

JSONElement::ArrayIterator JSONElement::ArrayRange::end() const {
    dom::array array;
    if (element(owner).get_array().get(array)) return ArrayIterator(toHandle(dom::array().begin()));
    return ArrayIterator(toHandle(array.end()));
}

JSONElement JSONElement::ArrayIterator::operator*() const {
    return JSONElement(toHandle(*fromHandle<dom::array::iterator>(handle_)));
}

JSONElement::ArrayIterator& JSONElement::ArrayIterator::operator++() {
    auto it = fromHandle<dom::array::iterator>(handle_);
    ++it;
    handle_ = toHandle(it);
    return *this;
}

bool JSONElement::ArrayIterator::operator==(const ArrayIterator& other) const {
    return std::memcmp(handle_.bytes, other.handle_.bytes, sizeof handle_.bytes) == 0;
}

JSONElement::MemberIterator JSONElement::MemberRange::begin() const {
    dom::object object;
    if (element(owner).get_object().get(object)) return MemberIterator(toHandle(dom::object().begin()));
    return MemberIterator(toHandle(object.begin()));
}

JSONElement::MemberIterator JSONElement::MemberRange::end() const {
    dom::object object;
    if (element(owner).get_object().get(object)) return MemberIterator(toHandle(dom::object().begin()));
    return MemberIterator(toHandle(object.end()));
}

std::pair<std::string_view, JSONElement> JSONElement::MemberIterator::operator*() const {
    auto it = fromHandle<dom::object::iterator>(handle_);
    return {it.key(), JSONElement(toHandle(it.value()))};
}

JSONElement::MemberIterator& JSONElement::MemberIterator::operator++() {
    auto it = fromHandle<dom::object::iterator>(handle_);
    ++it;
    handle_ = toHandle(it);
    return *this;
}

bool JSONElement::MemberIterator::operator==(const MemberIterator& other) const {
    return std::memcmp(handle_.bytes, other.handle_.bytes, sizeof handle_.bytes) == 0;
}

struct JSONParser::Impl {
    Impl(JSONShape shape, std::size_t maxDepth) : shape(shape), maxDepth(maxDepth) {}
    JSONShape shape;
    std::size_t maxDepth;
    dom::parser parser;

    // Makes room for a text of this size; answers whether the buffers are new. A parser that grows
    // grows by an eighth more: one that reads text after text of about one size (the slices of a
    // list) makes its buffers, and takes their pages from the kernel, once rather than at every
    // text a little longer than the last. Only the pages a parse writes are taken.
    bool makeRoom(std::size_t size, bool& fresh) {
        fresh = size > parser.capacity() || size > parser.doc.capacity();
        if (!fresh) return true;
        const bool grows = parser.capacity() > 0;
        const std::size_t room = grows ? size + size / 8 : size;
        return parser.allocate(room, maxDepth) == simdjson::SUCCESS && parser.doc.allocate(room) == simdjson::SUCCESS;
    }

    // The part of each fresh buffer that a parse of a long text is likely to write, faulted in on
    // the pool while this thread parses. A library.json of 100,000 items writes some 0.53 bytes of
    // structural indexes per byte of text, 0.61 bytes of tape and 0.69 of texts; a little less of
    // each is asked for, so a text of another shape faults in the rest itself as it writes it, and
    // few pages are faulted in that the parse leaves unwritten. Half a byte of each would leave the
    // parse some 24 MB of a 72 MB list to fault in itself, 10 to 15 ms of its 45.
    std::optional<PagePrefault> prefault(std::size_t size, bool fresh) {
        if (!fresh || size < kLargeText || shape != JSONShape::manyValues) return std::nullopt;
        return std::make_optional<PagePrefault>(
            std::vector<PagePrefault::Range>{{parser.implementation->structural_indexes.get(), size / 2},
                                             {parser.doc.tape.get(), size / 10 * 6},
                                             {parser.doc.string_buf.get(), size / 3 * 2}});
    }

    // The structural indexes (some 0.53 bytes a byte of text) serve only the parse: what it made
    // reads from the document alone. After a long list's parse they go at once, before its items are
    // read out beside the document, freed on the pool as the parser itself is.
    void letGoOfIndexes(std::size_t size, std::optional<PagePrefault>& prefault) {
        if (size < kLargeText || shape != JSONShape::manyValues) return;
        prefault.reset(); // it may still be writing them
        ThreadPool::userInitiated().async([indexes = std::shared_ptr<simdjson::internal::dom_parser_implementation>(
                                               std::move(parser.implementation))] {});
    }

    static constexpr std::size_t kLargeText = std::size_t(1) << 20;
};

JSONParser::JSONParser(JSONShape shape) : impl_(std::make_unique<Impl>(shape, simdjson::DEFAULT_MAX_DEPTH)) {}
JSONParser::JSONParser(JSONShape shape, std::size_t levelsLess)
    : impl_(std::make_unique<Impl>(shape, simdjson::DEFAULT_MAX_DEPTH -
                                              std::min<std::size_t>(levelsLess, simdjson::DEFAULT_MAX_DEPTH - 1))) {}
JSONParser::~JSONParser() = default;

std::size_t JSONParser::padding() { return simdjson::SIMDJSON_PADDING; }

std::optional<JSONElement> JSONParser::parse(std::string_view bytes) {
    dom::element root;
    bool fresh = false;
    if (!impl_->makeRoom(bytes.size(), fresh)) return std::nullopt;
    auto prefault = impl_->prefault(bytes.size(), fresh);
    if (impl_->parser.parse(bytes.data(), bytes.size(), true).get(root)) return std::nullopt;
    impl_->letGoOfIndexes(bytes.size(), prefault);
    return JSONElement(toHandle(root));
}

bool JSONParser::makeRoomFor(std::size_t bytes) {
    bool fresh = false;
    return impl_->makeRoom(bytes, fresh);
}

std::optional<JSONElement> JSONParser::parseInPlace(std::string& bytes) {
    if (bytes.capacity() - bytes.size() < padding()) bytes.reserve(bytes.size() + padding());
    return parseWhereItLies(bytes);
}

std::optional<JSONElement> JSONParser::parseWhereItLies(std::string_view bytes) {
    dom::element root;
    bool fresh = false;
    if (!impl_->makeRoom(bytes.size(), fresh)) return std::nullopt;
    auto prefault = impl_->prefault(bytes.size(), fresh);
    if (impl_->parser.parse(bytes.data(), bytes.size(), false).get(root)) return std::nullopt;
    impl_->letGoOfIndexes(bytes.size(), prefault);
    return JSONElement(toHandle(root));
}

} // namespace roza
