/*
 * Builds change ids and comment ids purely from content, so that equal input gives equal ids
 * anywhere. The changes of a base come from running Diff against an empty manifest and numbering
 * the result, so their ids depend on the order in which Diff emits them. Tag adds and notes are
 * hashed instead, and do not depend on that order.
 */
#include "library/JournalDerivedIds.h"

#include "base/Digest.h"
#include "library/JournalDiff.h"
#include "records/SyncCoding.h"

#include <cstdint>
#include <limits>

namespace roza::Journal {

ChangeID baseTag(std::string_view itemId, std::string_view tag) {
    std::string text = "roza/base-tag/v1\n";
    // The newline keeps the pair apart: item "ab" with tag "c" hashes differently from item "a"
    // with tag "bc". A change to this text changes the id of each base tag add.
    text.append(itemId);
    text += '\n';
    text.append(tag);
    Sha256 digest = sha256(text);
    std::uint64_t counter = 0;
    // The first eight digest bytes, highest first: 01 02 03 04 05 06 07 08 gives
    // 0x0102030405060708.
    for (int i = 0; i < 8; ++i) counter = (counter << 8) | digest[static_cast<std::size_t>(i)];
    return ChangeID{"base", 0, counter};
}

std::vector<SyncChange> baseChanges(const Manifest& manifest, const NameIds::Catalogue& ids) {
    const Manifest empty;
    Diff diff;
    diff.before = &empty;
    diff.after = &manifest;
    diff.idsAfter = ids;
    // Nothing is minted, so a board or tag without an id in the catalogue yields no change of its
    // own.
    diff.mint = Diff::noMint();
    Diff::Result result = diff.run();

    std::vector<SyncChange> changes;
    changes.reserve(result.changes.size());
    for (std::size_t n = 0; n < result.changes.size(); ++n) {
        Diff::Change& change = result.changes[n];
        // The third change (n = 2) gets counter 3 and logic 2. Tag adds use up a number too but
        // take incarnation 0, so the two sorts of id cannot meet.
        ChangeID id{"base", 1, static_cast<std::uint64_t>(n) + 1};
        if (const auto* add = std::get_if<SyncOp::TagAdd>(&change.op.value)) id = baseTag(change.target.id, add->tag);
        const auto logic = n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                         : static_cast<std::uint32_t>(n);
        changes.push_back(
            SyncChange{std::move(id), Stamp{0, logic, "base"}, std::move(change.target), std::move(change.op)});
    }
    return changes;
}

// Hashes the time and the text: a note with at 1700 and text "hi" hashes "1700\nhi", a bare string
// "hi" hashes "-\nhi". `repeats` must be fresh for each list, as in commentIds, or the first note
// of a list could get a repeat's suffix.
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
