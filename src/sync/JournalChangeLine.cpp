#include "sync/JournalChangeLine.h"

#include "base/Text.h"
#include "records/SyncCoding.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace roza {

namespace {

// A place in the line. Every read checks its bytes; the first departure from the writer's layout
// stops the cursor, and later reads then do nothing.
class Cursor {
public:
    explicit Cursor(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == end_; }
    bool sawNonAscii() const { return nonAscii_; }
    void depart() { ok_ = false; }

    // Passes over the bytes when they come next; false, the cursor unmoved, when they do not.
    bool accept(std::string_view bytes) {
        if (!ok_ || std::size_t(end_ - at_) < bytes.size() || std::string_view(at_, bytes.size()) != bytes)
            return false;
        at_ += bytes.size();
        return true;
    }

    // The writer's fixed run of bytes.
    bool literal(std::string_view bytes) {
        if (!ok_ || std::size_t(end_ - at_) < bytes.size() || std::string_view(at_, bytes.size()) != bytes)
            return ok_ = false;
        at_ += bytes.size();
        return true;
    }

    // A JSON string, its escapes undone. A raw control byte or a surrogate escape departs.
    std::string text() {
        std::string out;
        if (!literal("\"")) return out;
        const char* run = at_;
        while (at_ < end_) {
            skipPlain();
            if (at_ == end_) break;
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.append(run, std::size_t(at_ - run));
                ++at_;
                return out;
            }
            if (c < 0x20) break;
            if (c >= 0x80) nonAscii_ = true;
            if (c != '\\') {
                ++at_;
                continue;
            }
            out.append(run, std::size_t(at_ - run));
            if (end_ - at_ < 2) break;
            const char escape = at_[1];
            at_ += 2;
            if (const auto plain = PeerText::escapedCharacter(escape)) {
                out += *plain;
            } else if (escape == 'u') {
                unsigned code = 0;
                if (end_ - at_ < 4 || std::from_chars(at_, at_ + 4, code, 16).ptr != at_ + 4) return departed(out);
                if (code >= 0xD800 && code <= 0xDFFF) return departed(out);
                at_ += 4;
                appendUtf8(out, static_cast<Scalar>(code));
            } else {
                return departed(out);
            }
            run = at_;
        }
        return departed(out);
    }

    // A whole number as the writer writes one: digits, no sign, no leading zero.
    std::uint64_t unsignedWhole() {
        std::uint64_t value = 0;
        if (!ok_ || at_ == end_ || (*at_ == '0' && end_ - at_ > 1 && isDigit(at_[1]))) return departedWith(value);
        auto [next, error] = std::from_chars(at_, end_, value);
        if (error != std::errc() || next == at_ || followsNumber(next)) return departedWith(value);
        at_ = next;
        return value;
    }

    std::int64_t signedWhole() {
        std::int64_t value = 0;
        const char* digits = at_ != end_ && *at_ == '-' ? at_ + 1 : at_;
        if (!ok_ || digits == end_ || !isDigit(*digits) || (*digits == '0' && end_ - digits > 1 && isDigit(digits[1])))
            return departedWith(value);
        auto [next, error] = std::from_chars(at_, end_, value);
        if (error != std::errc() || followsNumber(next)) return departedWith(value);
        at_ = next;
        return value;
    }

    // Any JSON number, as the general reader takes it. Whole numbers of more than 18 digits and
    // "-0" the general reader reads its own way: they depart.
    double number() {
        double value = 0;
        if (!ok_) return value;
        const char* start = at_;
        const char* p = at_;
        if (p != end_ && *p == '-') ++p;
        const char* digits = p;
        while (p != end_ && isDigit(*p)) ++p;
        const std::size_t wholeDigits = std::size_t(p - digits);
        if (wholeDigits == 0 || (*digits == '0' && wholeDigits > 1)) return departedWith(value);
        bool whole = true;
        if (p != end_ && *p == '.') {
            whole = false;
            const char* fraction = ++p;
            while (p != end_ && isDigit(*p)) ++p;
            if (p == fraction) return departedWith(value);
        }
        if (p != end_ && (*p == 'e' || *p == 'E')) {
            whole = false;
            ++p;
            if (p != end_ && (*p == '+' || *p == '-')) ++p;
            const char* power = p;
            while (p != end_ && isDigit(*p)) ++p;
            if (p == power) return departedWith(value);
        }
        if (whole && (wholeDigits > 18 || (digits != start && wholeDigits == 1 && *digits == '0')))
            return departedWith(value);
        auto [next, error] = std::from_chars(start, p, value);
        if (error != std::errc() || next != p) return departedWith(value);
        at_ = p;
        return value;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // A whole number runs into a fraction or an exponent: the general reader's integer read refuses it.
    bool followsNumber(const char* next) const {
        return next != end_ && (*next == '.' || *next == 'e' || *next == 'E' || isDigit(*next));
    }
    std::string departed(std::string& out) {
        ok_ = false;
        return std::move(out);
    }
    template <class T> T departedWith(T value) {
        ok_ = false;
        return value;
    }

    // Past the bytes of a text that need no look of their own (printable ASCII but a quote or a
    // backslash) sixteen at a time, up to the first that does or the last block's start.
    void skipPlain() {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
        while (end_ - at_ >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_));
            // As signed bytes, those below a space are the control bytes and those past ASCII.
            const __m128i stop =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                             _mm_cmplt_epi8(block, space));
            if (const unsigned bits = unsigned(_mm_movemask_epi8(stop))) {
                at_ += __builtin_ctz(bits);
                return;
            }
            at_ += 16;
        }
#endif
    }

    const char* at_;
    const char* end_;
    bool ok_ = true;
    bool nonAscii_ = false;
};

// A value: {"none":{}}, {"flag":{"_0":true}}, {"number":{"_0":1.5}} or {"text":{"_0":"..."}}.
SyncValue readValue(Cursor& cursor) {
    if (cursor.accept(R"({"text":{"_0":)")) {
        std::string text = cursor.text();
        cursor.literal("}}");
        return SyncValue::text(std::move(text));
    }
    if (cursor.accept(R"({"number":{"_0":)")) {
        const double number = cursor.number();
        cursor.literal("}}");
        return SyncValue::number(number);
    }
    if (cursor.accept(R"({"flag":{"_0":true}})")) return SyncValue::flag(true);
    if (cursor.accept(R"({"flag":{"_0":false}})")) return SyncValue::flag(false);
    cursor.literal(R"({"none":{}})");
    return SyncValue::none();
}

// A map of values: {"name":value,...}, each put in as the general reader puts it.
SyncFields readFields(Cursor& cursor) {
    SyncFields fields;
    if (!cursor.literal("{") || cursor.accept("}")) return fields;
    do {
        std::string name = cursor.text();
        cursor.literal(":");
        SyncValue value = readValue(cursor);
        if (!cursor.ok()) return fields;
        fields[std::move(name)] = std::move(value);
    } while (cursor.accept(","));
    cursor.literal("}");
    return fields;
}

// The op after its case name; a tag remove (its list of ids) is left to the general reader.
std::optional<SyncOp> readOp(Cursor& cursor, std::string_view name) {
    if (name == "remove" || name == "restore" || name == "forget") {
        if (!cursor.literal("{}")) return std::nullopt;
        if (name == "remove") return SyncOp{SyncOp::Remove{}};
        if (name == "restore") return SyncOp{SyncOp::Restore{}};
        return SyncOp{SyncOp::Forget{}};
    }
    if (!cursor.literal(R"({"_0":)")) return std::nullopt;
    std::optional<SyncOp> op;
    if (name == "create") {
        op = SyncOp{SyncOp::Create{readFields(cursor)}};
    } else if (name == "machine") {
        op = SyncOp{SyncOp::Machine{readFields(cursor)}};
    } else if (name == "tagAdd") {
        op = SyncOp{SyncOp::TagAdd{cursor.text()}};
    } else if (name == "commentRemove") {
        op = SyncOp{SyncOp::CommentRemove{cursor.text()}};
    } else if (name == "set" || name == "commentAdd") {
        std::string first = cursor.text();
        cursor.literal(R"(,"_1":)");
        SyncValue value = readValue(cursor);
        if (name == "set")
            op = SyncOp{SyncOp::Set{std::move(first), std::move(value)}};
        else
            op = SyncOp{SyncOp::CommentAdd{std::move(first), std::move(value)}};
    } else {
        cursor.depart();
    }
    cursor.literal("}");
    return op;
}

} // namespace

std::optional<SyncChange> readWrittenChangeLine(std::string_view line) {
    Cursor cursor(line);
    SyncChange change;
    cursor.literal(R"({"id":{"counter":)");
    change.id.counter = cursor.unsignedWhole();
    cursor.literal(R"(,"incarnation":)");
    change.id.incarnation = cursor.unsignedWhole();
    cursor.literal(R"(,"mac":)");
    change.id.mac = cursor.text();
    cursor.literal(R"(},"op":{)");
    const std::string name = cursor.text();
    cursor.literal(":");
    std::optional<SyncOp> op = cursor.ok() ? readOp(cursor, name) : std::nullopt;
    cursor.literal(R"(},"stamp":{"logic":)");
    const std::uint64_t logic = cursor.unsignedWhole();
    if (logic > std::numeric_limits<std::uint32_t>::max()) cursor.depart();
    change.stamp.logic = static_cast<std::uint32_t>(logic);
    cursor.literal(R"(,"mac":)");
    change.stamp.mac = cursor.text();
    cursor.literal(R"(,"wall":)");
    change.stamp.wall = cursor.signedWhole();
    if (!Stamp::isReachable(change.stamp.wall)) cursor.depart();
    cursor.literal(R"(},"target":{"id":)");
    change.target.id = cursor.text();
    cursor.literal(R"(,"kind":)");
    const std::string kind = cursor.text();
    cursor.literal("}}");
    if (!cursor.atEnd() || !op) return std::nullopt;
    const auto kindNamed = SyncTarget::kindNamed(kind);
    if (!kindNamed) return std::nullopt;
    // Keys and case names are ASCII: a byte beyond it sits in a text, and the line must be UTF-8.
    if (cursor.sawNonAscii() && !isValidUtf8(line)) return std::nullopt;
    change.target.kind = *kindNamed;
    change.op = std::move(*op);
    return change;
}

} // namespace roza
