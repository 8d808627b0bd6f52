/*
 * Collects, for each thread and library folder, what a later save will be compared with: the whole
 * manifest read before a change, or just the lists and the patched item pairs, along with declared
 * changes. takeTurn hands this over and readies the turn for another save, and endTurn drops it.
 * All of it is thread local and needs no lock, but the notes and the save must run on the same
 * thread. The author's name is kept per thread in the same way.
 */
#include "library/JournalTurn.h"

#include "library/JournalBook.h"

#include <map>

namespace fs = std::filesystem;

namespace roza::Journal {

namespace {

// "roza.journal.turns": the thread's turns by library key; "roza.journal.by": who makes its changes.
thread_local std::map<std::string, std::shared_ptr<Turn>> threadTurns;
thread_local std::optional<std::string> threadBy;

// Copies everything the comparison needs except the items, which takeTurn adds from the noted
// pairs.
std::shared_ptr<Manifest> listsOf(const Manifest& manifest) {
    auto lists = std::make_shared<Manifest>();
    lists->tags = manifest.tags;
    lists->folders = manifest.folders;
    lists->folderColors = manifest.folderColors;
    lists->folderIcons = manifest.folderIcons;
    lists->boardGroups = manifest.boardGroups;
    return lists;
}

} // namespace

// With `make` false a missing turn gives null, so asking does not create one.
std::shared_ptr<Turn> turn(const fs::path& folder, bool make) {
    std::string key = folderKey(folder);
    auto found = threadTurns.find(key);
    if (found != threadTurns.end()) return found->second;
    if (!make) return nullptr;
    auto made = std::make_shared<Turn>();
    threadTurns.emplace(std::move(key), made);
    return made;
}

void beginTurn(const Manifest& manifest, const fs::path& folder) {
    // An unreadable file sets no earlier list, and a turn already begun keeps the one it has.
    if (manifest.fileUnreadable) return;
    turn(folder, true)->before = std::make_shared<const Manifest>(manifest);
}

void noteListsBefore(const Manifest& manifest, const fs::path& folder) {
    auto current = turn(folder, true);
    // The first call wins until takeTurn clears it, so several patches are compared with the lists
    // as they stood before the first.
    if (!current->listsBefore) current->listsBefore = listsOf(manifest);
}

void notePairs(std::vector<std::pair<ItemList::Node, ItemList::Node>> pairs, const fs::path& folder) {
    auto& noted = turn(folder, true)->pairs;
    if (noted.empty()) {
        noted = std::move(pairs);
        return;
    }
    noted.reserve(noted.size() + pairs.size());
    for (auto& pair : pairs) noted.push_back(std::move(pair));
}

void declare(const Declared& declared, const fs::path& folder) { turn(folder, true)->declared.push_back(declared); }

void endTurn(const std::string& lineKey) { threadTurns.erase(lineKey); }

// Without a turn, or with neither a full list nor pairs to go by, `before` stays null and there is
// nothing to compare.
TakenTurn takeTurn(const std::shared_ptr<const Manifest>& saved, const fs::path& folder) {
    TakenTurn taken;
    taken.after = saved;
    auto current = turn(folder, false);
    if (!current) return taken;
    taken.declared = std::move(current->declared);
    if (current->before) {
        taken.before = current->before;
        // A second save in the same turn compares against this one.
        current->before = saved;
    } else if (current->listsBefore && !current->pairs.empty()) {
        // A patch without a read for change: only the patched items and the lists are compared.
        auto before = std::make_shared<Manifest>(*current->listsBefore);
        auto after = listsOf(*saved);
        before->items.reserve(current->pairs.size());
        after->items.reserve(current->pairs.size());
        // Both sides are filled in the same order, so an item's old and new node stand at the same
        // position.
        for (auto& [was, now] : current->pairs) {
            before->items.pushNode(std::move(was));
            after->items.pushNode(std::move(now));
        }
        taken.before = std::move(before);
        taken.after = std::move(after);
    }
    // A moved-from vector has unspecified contents, so clearing it is what makes the next save
    // start with no declarations.
    current->declared.clear();
    current->pairs.clear();
    current->listsBefore.reset();
    return taken;
}

void setThreadAuthor(std::optional<std::string> author) { threadBy = std::move(author); }

std::string threadAuthor() { return threadBy.value_or("app"); }

// Scopes can be nested, as each restores the name it found. One must end on the thread it began
// on, since the name belongs to the thread.
AuthorScope::AuthorScope(std::string author) : previous_(threadBy) { threadBy = std::move(author); }

AuthorScope::~AuthorScope() { threadBy = std::move(previous_); }

} // namespace roza::Journal
