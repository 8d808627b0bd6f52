/*
 * Makes row ids without asking the system's random source for each one, and gives every kind of
 * menu entry a string that stands for it.
 */
#include "kit/menu/MenuEntry.h"

#include <atomic>

namespace roza {

QUuid MenuItem::freshId() {
    static const QByteArray seed = QUuid::createUuid().toRfc4122();
    static std::atomic<quint64> count{0};
    // The seed is shared by later calls, so the count goes into a copy.
    QByteArray bytes = seed;
    const quint64 n = ++count;
    // The count is mixed into the last six bytes (2^48 ids); the version and variant stay the seed's (v4).
    for (int i = 0; i < 6; ++i) bytes[10 + i] = char(quint8(bytes[10 + i]) ^ quint8(n >> (8 * i)));
    return QUuid::fromRfc4122(bytes);
}

// Entries without an id of their own are known by kind and text: two headings reading "Boards"
// share "heading-Boards", while a search entry stays "search" whatever has been typed.
QString MenuEntry::id() const {
    struct Visitor {
        QString operator()(const MenuItem& item) const { return item.id.toString(QUuid::WithoutBraces); }
        QString operator()(const Heading& heading) const { return "heading-" + heading.text; }
        QString operator()(const Header& header) const { return "header-" + header.text; }
        QString operator()(const Custom& custom) const { return custom.id; }
        QString operator()(const Search&) const { return "search"; }
        QString operator()(const Note& note) const { return "note-" + note.text; }
        QString operator()(const Separator&) const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace roza
