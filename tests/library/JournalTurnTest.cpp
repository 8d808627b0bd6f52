/*
 * Follows a turn, the record of what was read from a library before it is saved. beginTurn notes a
 * whole manifest, while noteListsBefore and notePairs note just the parts a patch touches.
 * takeTurn then hands out the before and after to compare, along with the declared reasons. A turn
 * belongs to one folder and one thread, and it ends when that thread's last hold of the folder is
 * released.
 */
#include "library/JournalTurn.h"

#include "library/LibraryLine.h"
#include "TempLibrary.h"

#include <gtest/gtest.h>

#include <thread>

using namespace roza;
using Journal::Declared;

namespace {

LibraryItem item(std::string id, std::string title = "T") {
    LibraryItem i;
    i.id = std::move(id);
    i.kind = "image";
    i.title = std::move(title);
    return i;
}

// Pairs are noted as shared, constant items, the form in which a list holds its elements.
ItemList::Node node(std::string id, std::string title = "T") {
    return std::make_shared<const LibraryItem>(item(std::move(id), std::move(title)));
}

// The board is the same in every manifest, so a test can tell whether the lists were carried over.
Manifest library(std::vector<LibraryItem> items, std::vector<std::string> tags = {}) {
    Manifest m;
    m.items = std::move(items);
    m.tags = std::move(tags);
    m.folders = {"Board"};
    return m;
}

std::shared_ptr<const Manifest> shared(Manifest m) { return std::make_shared<const Manifest>(std::move(m)); }

std::vector<std::string> titles(const Manifest& m) {
    std::vector<std::string> out;
    for (const auto& i : m.items) out.push_back(i.id + "=" + i.title);
    return out;
}

class JournalTurnTest : public ::testing::Test {
protected:
    // The journal keeps the turn outside the fixture. Tests that begin one without a Guard have
    // nothing else to end it.
    void TearDown() override { Journal::endTurn(LibraryLine::keyFor(lib.root)); }
    TempLibrary lib;
};

} // namespace

TEST_F(JournalTurnTest, withoutATurnASaveHasNothingToCompare) {
    auto taken = Journal::takeTurn(shared(library({item("a")})), lib.root);
    EXPECT_FALSE(taken.before);
    ASSERT_TRUE(taken.after);
    EXPECT_TRUE(taken.declared.empty());
}

TEST_F(JournalTurnTest, aSecondSaveComparesAgainstTheFirst) {
    Journal::beginTurn(library({item("a", "read")}), lib.root);
    Journal::declare(Declared::renamed(NameIds::Kind::board, "Board", "B2"), lib.root);
    auto first = shared(library({item("a", "first")}));
    auto taken = Journal::takeTurn(first, lib.root);
    ASSERT_TRUE(taken.before);
    EXPECT_EQ(titles(*taken.before), std::vector<std::string>{"a=read"});
    // Compares pointers: the manifest handed in comes back itself, not as a copy.
    EXPECT_EQ(taken.after, first);
    EXPECT_EQ(taken.declared.size(), 1u);

    // Taking the turn made the first saved manifest the new "before". Comparing with the original
    // read again would report the first save's changes twice. The declared rename is handed out
    // once, with the save it belonged to.
    auto second = Journal::takeTurn(shared(library({item("a", "second")})), lib.root);
    ASSERT_TRUE(second.before);
    EXPECT_EQ(titles(*second.before), std::vector<std::string>{"a=first"});
    EXPECT_TRUE(second.declared.empty());
}

TEST_F(JournalTurnTest, anUnreadableReadBeginsNothing) {
    Manifest unreadable = library({item("a")});
    // A manifest that could not be read may look empty or incomplete, and comparing with it would
    // turn its gaps into changes.
    unreadable.fileUnreadable = true;
    Journal::beginTurn(unreadable, lib.root);
    EXPECT_FALSE(Journal::turn(lib.root, false));
    EXPECT_FALSE(Journal::takeTurn(shared(library({})), lib.root).before);
}

TEST_F(JournalTurnTest, aPatchComparesOnlyItsItemsAndTheLists) {
    Manifest read = library({item("a"), item("b"), item("c"), item("d")}, {"old"});
    Journal::noteListsBefore(read, lib.root);
    Journal::notePairs({{node("b"), node("b", "B")}}, lib.root);
    // Changes the manifest after its lists were noted, so the second note carries different tags
    // and would show if it replaced the first.
    read.tags = {"changed later"};
    Journal::noteListsBefore(read, lib.root); // the lists of the first patch stay
    // Pairs of later patches add to the earlier ones. e is in no manifest here, which shows that
    // the compared items come from the pairs alone.
    Journal::notePairs({{node("d"), node("d", "D")}, {node("e"), node("e", "E")}}, lib.root);

    Manifest saved = library({item("a"), item("b", "B"), item("c"), item("d", "D")}, {"old", "new"});
    auto taken = Journal::takeTurn(shared(saved), lib.root);
    ASSERT_TRUE(taken.before);
    // a and c were not patched and are left out on both sides; otherwise the comparison would have
    // to go through the whole library.
    EXPECT_EQ(titles(*taken.before), (std::vector<std::string>{"b=T", "d=T", "e=T"}));
    EXPECT_EQ(taken.before->tags, std::vector<std::string>{"old"});
    EXPECT_EQ(titles(*taken.after), (std::vector<std::string>{"b=B", "d=D", "e=E"}));
    // The lists, unlike the items, come from the manifest being saved, so the new tag is seen
    // against the noted {"old"}.
    EXPECT_EQ(taken.after->tags, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(taken.after->folders, std::vector<std::string>{"Board"});

    // Taken: the pairs and lists are gone, so the next save has nothing to compare.
    EXPECT_FALSE(Journal::takeTurn(shared(saved), lib.root).before);
}

TEST_F(JournalTurnTest, theTurnEndsWithTheLastHoldOfTheFolder) {
    {
        LibraryLine::Guard outer(lib.root);
        {
            LibraryLine::Guard inner(lib.root);
            // Begun under the inner hold, yet it must outlive that hold, since the outer one still
            // covers the folder.
            Journal::beginTurn(library({item("a")}), lib.root);
        }
        EXPECT_TRUE(Journal::turn(lib.root, false)); // another hold of the same key is still held
    }
    EXPECT_FALSE(Journal::turn(lib.root, false));
}

TEST_F(JournalTurnTest, turnsAndAuthorsBelongToTheirThread) {
    Journal::beginTurn(library({item("a")}), lib.root);
    EXPECT_EQ(Journal::threadAuthor(), "app");
    {
        Journal::AuthorScope window("window");
        EXPECT_EQ(Journal::threadAuthor(), "window");
        // The new thread sees neither the author set by the scope nor the turn, though both are
        // active in the thread that started it.
        std::thread([&] {
            EXPECT_EQ(Journal::threadAuthor(), "app");
            EXPECT_FALSE(Journal::turn(lib.root, false));
        }).join();
    }
    EXPECT_EQ(Journal::threadAuthor(), "app");
    Journal::setThreadAuthor("sync");
    EXPECT_EQ(Journal::threadAuthor(), "sync");
    // No author means the default, "app". The tests share one thread, so a name left set would
    // show up in later ones.
    Journal::setThreadAuthor(std::nullopt);
    EXPECT_EQ(Journal::threadAuthor(), "app");
}
