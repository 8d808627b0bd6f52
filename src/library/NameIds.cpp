#include "library/NameIds.h"

namespace roza::NameIds {

std::string_view rawValue(Kind kind) {
    switch (kind) {
    case Kind::board: return "board";
    case Kind::tag: return "tag";
    case Kind::group: return "group";
    }
    return "board";
}

std::optional<Kind> kindFromRaw(std::string_view raw) {
    if (raw == "board") return Kind::board;
    if (raw == "tag") return Kind::tag;
    if (raw == "group") return Kind::group;
    return std::nullopt;
}

std::string_view fileKey(Kind kind) {
    switch (kind) {
    case Kind::board: return "boards";
    case Kind::tag: return "tags";
    case Kind::group: return "groups";
    }
    return "boards";
}

char idPrefix(Kind kind) {
    switch (kind) {
    case Kind::board: return 'b';
    case Kind::tag: return 'k';
    case Kind::group: return 'g';
    }
    return 'b';
}

const TextMap& Catalogue::ids(Kind kind) const {
    switch (kind) {
    case Kind::board: return boards;
    case Kind::tag: return tags;
    case Kind::group: return groups;
    }
    return boards;
}

TextMap& Catalogue::ids(Kind kind) {
    return const_cast<TextMap&>(static_cast<const Catalogue&>(*this).ids(kind));
}

} // namespace roza::NameIds
