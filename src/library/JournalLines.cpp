#include "library/JournalLines.h"

#include "base/JSONWriter.h"
#include "records/SyncCoding.h"

#include <stdexcept>

namespace roza::Journal {

namespace {

// Members are composed in the order given, with no spaces.
class Line {
public:
    Line& text(std::string_view key, std::string_view value) {
        begin(key);
        appendJSONString(out_, value);
        return *this;
    }
    Line& number(std::string_view key, std::int64_t value) {
        begin(key);
        out_ += std::to_string(value);
        return *this;
    }
    Line& texts(std::string_view key, const auto& values) {
        begin(key);
        out_ += '[';
        bool first = true;
        for (const auto& value : values) {
            if (!first) out_ += ',';
            first = false;
            appendJSONString(out_, value);
        }
        out_ += ']';
        return *this;
    }
    std::string done() { return std::move(out_) + "}"; }

private:
    void begin(std::string_view key) {
        out_ += out_.size() > 1 ? "," : "";
        appendJSONString(out_, key);
        out_ += ':';
    }
    std::string out_ = "{";
};

} // namespace

void appendPeerJSON(std::string& out, const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::string:
        return appendJSONString(out, *value.stringValue(), true);
    case JSONValue::Kind::integer:
        out += std::to_string(*value.integerValue());
        return;
    case JSONValue::Kind::number: {
        const auto& number = *value.numberValue();
        if (!number.integerText.empty())
            out += number.integerText;
        else
            PeerText::number(out, number.value);
        return;
    }
    case JSONValue::Kind::boolean:
        out += *value.boolValue() ? "true" : "false";
        return;
    case JSONValue::Kind::null:
        out += "null";
        return;
    case JSONValue::Kind::array: {
        out += '[';
        bool first = true;
        for (const JSONValue& element : *value.arrayValue()) {
            if (!first) out += ',';
            first = false;
            appendPeerJSON(out, element);
        }
        out += ']';
        return;
    }
    case JSONValue::Kind::object: {
        // An object's members are kept in the standard text order: the sorted order of the keys.
        out += '{';
        bool first = true;
        for (const JSONMember& member : *value.objectValue()) {
            if (!first) out += ',';
            first = false;
            appendJSONString(out, member.key, true);
            out += ':';
            appendPeerJSON(out, member.value);
        }
        out += '}';
        return;
    }
    }
}

std::string changeIdText(const ChangeID& id) {
    return id.mac.str() + "." + std::to_string(id.incarnation) + "." + std::to_string(id.counter);
}

std::optional<std::string> changeLine(const SyncChange& change) {
    try {
        std::string out;
        out.reserve(256);
        PeerText::change(out, change);
        return out;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

namespace {

std::string head(const HeadFacts& facts, bool canvas) {
    Line line;
    line.text("app", facts.app);
    if (canvas) line.number("canvas", 1);
    return line.text("inc", facts.incarnation)
        .number("journal", 1)
        .text("library", facts.library)
        .text("mac", facts.mac)
        .number("opened", facts.opened)
        .number("seg", facts.segment)
        .done();
}

} // namespace

std::string headLine(const HeadFacts& facts) { return head(facts, false); }

std::string canvasHeadLine(const HeadFacts& facts) { return head(facts, true); }

std::string savedTurnLine(std::string_view by, std::string_view saved, std::int64_t wall) {
    return Line().text("by", by).text("saved", saved).number("wall", wall).done();
}

std::string outsideTurnLine(std::string_view by, std::string_view outside, std::int64_t wall) {
    return Line().text("by", by).text("outside", outside).number("wall", wall).done();
}

std::string heldLine(std::string_view held, const std::optional<std::string>& kind,
                     const std::vector<std::string>& ids) {
    Line line;
    line.text("held", held);
    if (kind) line.text("kind", *kind);
    return line.texts("ids", ids).done();
}

std::string goneLine(std::int64_t at, std::string_view change, std::string_view fingerprint, std::string_view item,
                     std::string_view kind) {
    return Line()
        .number("at", at)
        .text("change", change)
        .text("fp", fingerprint)
        .text("item", item)
        .text("kind", kind)
        .done();
}

std::string unrecordedLine(std::string_view saved, std::string_view reason, std::int64_t wall) {
    return Line().text("saved", saved).text("unrecorded", reason).number("wall", wall).done();
}

std::string canvasTurnLine(std::string_view by, std::string_view canvas, std::string_view saved,
                           const std::set<std::string, CanonicalLess>& left, std::uint32_t logic, std::int64_t wall) {
    Line line;
    line.text("by", by).text("canvas", canvas).text("canvasSaved", saved);
    if (!left.empty()) line.texts("left", left);
    return line.number("logic", logic).number("wall", wall).done();
}

} // namespace roza::Journal
