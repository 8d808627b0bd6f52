/*
 * Derives a text id for a menu entry from whichever alternative its variant holds.
 */
#include "UI/Menu/MenuEntry.h"

namespace roza {

QString MenuEntry::id() const {
    struct Visitor {
        QString operator()(const MenuItem& item) const { return item.id.toString(QUuid::WithoutBraces); }
        // The prefix keeps a heading and a note of equal text apart, but two headings of equal
        // text share an id.
        QString operator()(const Heading& heading) const { return "heading-" + heading.text; }
        QString operator()(const Header& header) const { return "header-" + header.text; }
        QString operator()(const Custom& custom) const { return custom.id; }
        QString operator()(const Search&) const { return "search"; }
        QString operator()(const Note& note) const { return "note-" + note.text; }
        // Made anew on each call, so the same separator never gives the same id twice.
        QString operator()(const Separator&) const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace roza
