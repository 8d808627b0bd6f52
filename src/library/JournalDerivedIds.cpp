#include "library/JournalDerivedIds.h"

#include "base/Digest.h"
#include "library/JournalDiff.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace roza::Journal {

ChangeID baseTag(std::string_view itemId, std::string_view tag) {
    std::string text = "roza/base-tag/v1\n";
    text.append(itemId);
    text += '\n';
    text.append(tag);
    Sha256 digest = sha256(text);
    std::uint64_t counter = 0;
    for (int i = 0; i < 8; ++i) counter = (counter << 8) | digest[static_cast<std::size_t>(i)];
    return ChangeID{"base", 0, counter};
}

std::vector<SyncChange> baseChanges(const Manifest& manifest, const NameIds::Catalogue& ids) {
    const Manifest empty;
    Diff diff;
    diff.before = &empty;
    diff.after = &manifest;
    diff.idsAfter = ids;
    diff.mint = Diff::noMint();
    Diff::Result result = diff.run();

    std::vector<SyncChange> changes;
    changes.reserve(result.changes.size());
    for (std::size_t n = 0; n < result.changes.size(); ++n) {
        Diff::Change& change = result.changes[n];
        ChangeID id{"base", 1, static_cast<std::uint64_t>(n) + 1};
        if (const auto* add = std::get_if<SyncOp::TagAdd>(&change.op.value)) id = baseTag(change.target.id, add->tag);
        const auto logic = n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                         : static_cast<std::uint32_t>(n);
        changes.push_back(
            SyncChange{std::move(id), Stamp{0, logic, "base"}, std::move(change.target), std::move(change.op)});
    }
    return changes;
}

std::string shortestNumberText(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return negative ? "-0.0" : "0.0";

    // The shortest round-trip digits and their decimal exponent: magnitude = d.ddd x 10^exponent.
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view power = text.substr(e + 1);
    if (!power.empty() && power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);

    std::string out = negative ? "-" : "";
    if (exponent < -4 || magnitude > 18014398509481984.0 /* 2^54 */) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        std::string count = std::to_string(exponent < 0 ? -exponent : exponent);
        if (count.size() < 2) count.insert(0, "0");
        return out + count;
    }
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
        return out + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

std::string commentId(const JSONValue& note, std::unordered_map<std::string, int>& repeats) {
    std::string at = "-";
    if (const JSONValue* member = note.objectValue() ? note.valueForKey("at") : nullptr) {
        if (auto integer = member->integerValue())
            at = std::to_string(*integer);
        else if (const auto* number = member->numberValue())
            at = number->integerText.empty() ? shortestNumberText(number->value) : number->integerText;
    }
    std::string text;
    if (const JSONValue* member = note.objectValue() ? note.valueForKey("text") : nullptr) {
        if (const auto* string = member->stringValue()) text = *string;
    } else if (const auto* string = note.stringValue()) {
        text = *string;
    }
    Sha256 digest = sha256(at + "\n" + text);
    std::string base = "c" + hexLower(digest.data(), 6);
    int count = ++repeats[base];
    return count == 1 ? base : base + "~" + std::to_string(count);
}

std::vector<std::pair<std::string, JSONValue>> commentIds(const std::vector<JSONValue>& notes) {
    std::unordered_map<std::string, int> repeats;
    std::vector<std::pair<std::string, JSONValue>> out;
    out.reserve(notes.size());
    for (const JSONValue& note : notes) out.emplace_back(commentId(note, repeats), note);
    return out;
}

SyncValue commentValue(const JSONValue& note) { return SyncValue::text(validUtf8(note.encoded())); }

} // namespace roza::Journal
