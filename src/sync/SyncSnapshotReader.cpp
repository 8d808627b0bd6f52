#include "sync/SyncSnapshotReader.h"

#include "base/Text.h"
#include "sync/SyncSnapshot.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace roza::SyncSnapshot {

namespace {

// The text left the writer's layout: the general reader takes over.
struct Departs {};

// A cursor over the body that reads each part where the writer puts it and nothing else.
class Cursor {
public:
    explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const { return at_ == end_; }

    // The exact bytes, or departs.
    void expect(std::string_view bytes) {
        if (std::size_t(end_ - at_) < bytes.size() || std::memcmp(at_, bytes.data(), bytes.size()) != 0)
            throw Departs{};
        at_ += bytes.size();
    }
    void expect(char c) {
        if (at_ == end_ || *at_ != c) throw Departs{};
        ++at_;
    }
    // Takes the byte when it is next.
    bool take(char c) {
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    // Takes the bytes when they are next.
    bool take(std::string_view bytes) {
        if (std::size_t(end_ - at_) < bytes.size() || std::memcmp(at_, bytes.data(), bytes.size()) != 0) return false;
        at_ += bytes.size();
        return true;
    }

    // A JSON string, its escapes undone; one holding bytes that are not UTF-8 departs.
    std::string string() {
        std::string out;
        string(out);
        return out;
    }
    void string(std::string& out) {
        out.clear();
        expect('"');
        const char* const start = at_;
        const char* run = at_;
        bool ascii = true;
        for (;;) {
            // Most texts hold nothing to undo: they are passed over eight bytes at a time.
            while (end_ - at_ >= 8 && plainWord(at_)) at_ += 8;
            if (at_ == end_) throw Departs{};
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') break;
            if (c < 0x20) throw Departs{};
            if (c >= 0x80) ascii = false;
            if (c != '\\') {
                ++at_;
                continue;
            }
            out.append(run, at_);
            ++at_;
            if (at_ == end_) throw Departs{};
            switch (*at_++) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const Scalar code = hex4();
                // A surrogate pair, or anything else the general reader rules on.
                if (code >= 0xD800 && code <= 0xDFFF) throw Departs{};
                appendUtf8(out, code);
                break;
            }
            default:
                throw Departs{};
            }
            run = at_;
        }
        // Escapes are ASCII, so the text as written is checked: outside texts only ASCII matches.
        if (!ascii && !isValidUtf8(std::string_view(start, std::size_t(at_ - start)))) throw Departs{};
        out.append(run, at_);
        ++at_;
    }

    // Digits alone, no leading zero, within 64 bits unsigned.
    std::uint64_t unsignedInteger() {
        const char* start = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == start || (*start == '0' && at_ - start > 1)) throw Departs{};
        std::uint64_t value = 0;
        const auto [stop, error] = std::from_chars(start, at_, value);
        if (error != std::errc() || stop != at_) throw Departs{};
        return value;
    }

    // An optional minus and digits, no leading zero, within 64 bits signed; "-0" is left to the
    // general reader.
    std::int64_t signedInteger() {
        const char* start = at_;
        take('-');
        const char* digits = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        if (at_ == digits || (*digits == '0' && (at_ - digits > 1 || digits != start))) throw Departs{};
        std::int64_t value = 0;
        const auto [stop, error] = std::from_chars(start, at_, value);
        if (error != std::errc() || stop != at_) throw Departs{};
        return value;
    }

    // A JSON number as the peers print a value: a whole number of up to 18 digits, or a fraction or
    // an exponent. Negative zero and longer whole numbers are left to the general reader, whose
    // integers pass through 64 bits before they become a double.
    double number() {
        const char* start = at_;
        take('-');
        const char* digits = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
        const std::ptrdiff_t whole = at_ - digits;
        if (whole == 0 || (*digits == '0' && whole > 1)) throw Departs{};
        bool fraction = false;
        if (take('.')) {
            fraction = true;
            const char* first = at_;
            while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
            if (at_ == first) throw Departs{};
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            fraction = true;
            ++at_;
            if (!take('+')) take('-');
            const char* first = at_;
            while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
            if (at_ == first) throw Departs{};
        }
        if (!fraction && (whole > 18 || (*digits == '0' && digits != start))) throw Departs{};
        double value = 0;
        const auto [stop, error] = std::from_chars(start, at_, value);
        if (error != std::errc() || stop != at_) throw Departs{};
        return value;
    }

    bool boolean() {
        if (take("true")) return true;
        expect("false");
        return false;
    }

    // A list's elements, each read by `read`, separated by commas, between the brackets.
    template <class Read> void list(Read&& read) {
        expect('[');
        if (take(']')) return;
        do read();
        while (take(','));
        expect(']');
    }
    // An object's members under names of any text, each value read by `read(name)`.
    // The name may be moved from.
    template <class Read> void members(Read&& read) {
        expect('{');
        if (take('}')) return;
        std::string name;
        do {
            string(name);
            expect(':');
            read(name);
        } while (take(','));
        expect('}');
    }

private:
    // Whether none of the eight bytes is a quote, a backslash, a control character or beyond ASCII.
    static bool plainWord(const char* bytes) {
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        std::uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        const auto anyZero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
        return !(anyZero(word ^ (ones * '"')) | anyZero(word ^ (ones * '\\')) | ((word - ones * 0x20) & ~word & highs) |
                 (word & highs));
    }

    Scalar hex4() {
        if (end_ - at_ < 4) throw Departs{};
        Scalar code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= Scalar(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= Scalar(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= Scalar(c - 'A' + 10);
            else
                throw Departs{};
        }
        return code;
    }

    const char* at_;
    const char* end_;
};

ChangeID readID(Cursor& in) {
    ChangeID id;
    in.expect(R"({"counter":)");
    id.counter = in.unsignedInteger();
    in.expect(R"(,"incarnation":)");
    id.incarnation = in.unsignedInteger();
    in.expect(R"(,"mac":)");
    in.string(id.mac);
    in.expect('}');
    return id;
}

SyncOrder readOrder(Cursor& in) {
    SyncOrder order;
    in.expect(R"({"id":)");
    order.id = readID(in);
    in.expect(R"(,"stamp":{"logic":)");
    const std::uint64_t logic = in.unsignedInteger();
    if (logic > UINT32_MAX) throw Departs{};
    order.stamp.logic = std::uint32_t(logic);
    in.expect(R"(,"mac":)");
    in.string(order.stamp.mac);
    in.expect(R"(,"wall":)");
    order.stamp.wall = in.signedInteger();
    in.expect("}}");
    return order;
}

SyncValue readValue(Cursor& in) {
    if (in.take(R"({"none":{}})")) return SyncValue::none();
    if (in.take(R"({"flag":{"_0":)")) {
        const bool flag = in.boolean();
        in.expect("}}");
        return SyncValue::flag(flag);
    }
    if (in.take(R"({"number":{"_0":)")) {
        const double number = in.number();
        in.expect("}}");
        return SyncValue::number(number);
    }
    in.expect(R"({"text":{"_0":)");
    SyncValue value = SyncValue::text(in.string());
    in.expect("}}");
    return value;
}

// Into a map whose keys the writer gives in ascending order, each member goes in at the end; one out
// of order, or canonically equal to the one before, goes in as the general reader puts it.
template <class Map, class Value> void putInOrder(Map& map, std::string& name, Value&& value) {
    if (map.empty() || map.key_comp()(std::prev(map.end())->first, name))
        map.emplace_hint(map.end(), std::move(name), std::forward<Value>(value));
    else
        map.insert_or_assign(std::move(name), std::forward<Value>(value));
}

SyncEntity::Fields readFields(Cursor& in) {
    SyncEntity::Fields fields;
    in.members([&](std::string& name) {
        in.expect(R"({"order":)");
        SyncOrder order = readOrder(in);
        in.expect(R"(,"value":)");
        SyncValue value = readValue(in);
        in.expect('}');
        putInOrder(fields, name, SyncEntity::Field{std::move(value), std::move(order)});
    });
    return fields;
}

template <class Set> void readIDs(Cursor& in, Set& ids) {
    in.list([&] { ids.insert(readID(in)); });
}

void readEntity(Cursor& in, SyncTarget& target, SyncEntity& entity) {
    in.expect(R"({"comments":)");
    entity.comments = readFields(in);
    if (in.take(R"(,"created":)")) entity.created = readOrder(in);
    in.expect(R"(,"fields":)");
    entity.fields = readFields(in);
    in.expect(R"(,"forgotten":)");
    entity.forgotten = in.boolean();
    in.expect(R"(,"machine":)");
    in.members([&](std::string& mac) {
        SyncEntity::Bundle work;
        in.expect(R"({"bundle":)");
        in.members([&](std::string& name) { putInOrder(work.bundle, name, readValue(in)); });
        in.expect(R"(,"order":)");
        work.order = readOrder(in);
        in.expect('}');
        putInOrder(entity.machine, mac, std::move(work));
    });
    if (in.take(R"(,"origin":)")) entity.origin = in.string();
    if (in.take(R"(,"removed":)")) entity.removed = readOrder(in);
    in.expect(R"(,"removedComments":)");
    in.list([&] { entity.removedComments.insert(in.string()); });
    in.expect(R"(,"removedTagAdds":)");
    readIDs(in, entity.removedTagAdds);
    if (in.take(R"(,"restored":)")) entity.restored = readOrder(in);
    in.expect(R"(,"tagAdds":)");
    in.members([&](const std::string& tag) { readIDs(in, entity.tagAdds[tag]); });
    in.expect(R"(,"target":{"id":)");
    in.string(target.id);
    in.expect(R"(,"kind":)");
    const auto kind = SyncTarget::kindNamed(in.string());
    if (!kind) throw Departs{};
    target.kind = *kind;
    entity.kind = *kind;
    in.expect("}}");
}

} // namespace

std::optional<SyncReplica> readWrittenBody(std::string_view body, const SyncRuleBook& rules) {
    Cursor in(body);
    try {
        SyncReplica replica(rules);
        in.expect(R"({"entities":)");
        // Listed first and then put in the table, sized as the general reader sizes it, so that the
        // table is the same down to its order.
        std::deque<std::pair<SyncTarget, SyncEntity>> entities;
        in.list([&] {
            auto& [target, entity] = entities.emplace_back();
            readEntity(in, target, entity);
        });
        in.expect(R"(,"mac":)");
        in.string();
        in.expect(R"(,"seen":)");
        std::vector<Seen> seen;
        std::uint64_t named = 0;
        in.list([&] {
            Seen entry;
            in.expect(R"({"incarnation":)");
            entry.incarnation = in.unsignedInteger();
            in.expect(R"(,"mac":)");
            in.string(entry.mac);
            in.expect(R"(,"ranges":)");
            in.list([&] {
                in.expect('[');
                const std::uint64_t first = in.unsignedInteger();
                in.expect(',');
                const std::uint64_t last = in.unsignedInteger();
                in.expect(']');
                // A range the general reader passes over, or one past the bound it refuses.
                if (first > last) throw Departs{};
                const std::uint64_t span = last - first;
                if (span >= kMostSeenIDs || (named += span + 1) > kMostSeenIDs) throw Departs{};
                entry.ranges.push_back({first, last});
            });
            in.expect('}');
            seen.push_back(std::move(entry));
        });
        in.expect(R"(,"version":1})");
        if (!in.atEnd()) throw Departs{};

        replica.entities.reserve(entities.size());
        for (auto& [target, entity] : entities) replica.entities.insert_or_assign(std::move(target), std::move(entity));
        addSeen(replica.seen, seen, named);
        return replica;
    } catch (const Departs&) {
        return std::nullopt;
    }
}

} // namespace roza::SyncSnapshot
