// The chat history's rows under the gliding plate: what fades with the plate, and what jumps.

#include "UI/Chat/ChatHistoryList.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "library/TempLibrary.h"
#include "prefs/Prefs.h"
#include "support/KitClock.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/GlidingRows.h"
#include "UI/Inspector/PanelBlocks.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>
#include <memory>

using namespace roza;

namespace {

// A row that remembers how it was last lit.
struct Row : GlidingRow {
    using GlidingRow::GlidingRow;
    void setLit(bool lit, bool atOnce) override { told.push_back({lit, atOnce}); }
    double rowHeight(double) const override { return 34; }
    std::vector<std::pair<bool, bool>> told; // (lit, at once)
};

class GlidingRowsTest : public KitMotionTest {
protected:
    void SetUp() override {
        KitMotionTest::SetUp();
        list = std::make_unique<GlidingRows>(
            [this](const std::string& id, QWidget* parent) { return made[id] = new Row(parent); },
            [](const std::string&) {});
        list->show({{"Today", {"a", "b", "c"}}}, std::string("b"), std::nullopt);
        list->resize(300, list->heightForWidth(300));
    }
    void TearDown() override {
        list.reset();
        KitMotionTest::TearDown();
    }
    double middleOf(const std::string& id) const { return list->glide().frames().at(id).center().y(); }
    double plateOpacity() const {
        const auto plate = list->plate();
        return plate ? plate->second : 0;
    }

    std::map<std::string, Row*> made;
    std::unique_ptr<GlidingRows> list;
};

} // namespace

// Reaching the selected row the plate fades out over 0.08 s, and leaving it fades in again.
TEST_F(GlidingRowsTest, ThePlateFadesOutOverTheSelectedRowAndInAsItLeaves) {
    list->hoverMoved(middleOf("a"));
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(plateOpacity(), 1);
    list->hoverMoved(middleOf("b"));
    EXPECT_DOUBLE_EQ(plateOpacity(), 1);
    FrameClock::advance(0.04);
    EXPECT_GT(plateOpacity(), 0);
    EXPECT_LT(plateOpacity(), 1);
    FrameClock::advance(0.1);
    EXPECT_FALSE(list->plate());
    list->hoverMoved(middleOf("c"));
    EXPECT_FALSE(list->plate());
    FrameClock::advance(0.04);
    EXPECT_GT(plateOpacity(), 0);
    EXPECT_LT(plateOpacity(), 1);
    FrameClock::advance(0.1);
    EXPECT_DOUBLE_EQ(plateOpacity(), 1);
}

// Rows fade their lit look with the plate: coming in and leaving always, moving on only while motion
// is not reduced, where the glide too jumps.
TEST_F(GlidingRowsTest, RowsSwapAtOnceOnlyWhereTheGlideJumps) {
    list->hoverMoved(middleOf("a"));
    EXPECT_EQ(made["a"]->told.back(), std::pair(true, false));
    list->hoverMoved(middleOf("c"));
    EXPECT_EQ(made["a"]->told.back(), std::pair(false, false));
    EXPECT_EQ(made["c"]->told.back(), std::pair(true, false));
    IllustrationView::setReduceMotion(true);
    list->hoverMoved(middleOf("a"));
    EXPECT_EQ(made["c"]->told.back(), std::pair(false, true));
    EXPECT_EQ(made["a"]->told.back(), std::pair(true, true));
    list->pointerLeft();
    EXPECT_EQ(made["a"]->told.back(), std::pair(false, false));
    list->hoverMoved(middleOf("c"));
    EXPECT_EQ(made["c"]->told.back(), std::pair(true, false));
}

using HistoryRowTest = KitMotionTest;

// A lit history row fades its time out and its bin in over the plate's 0.08 s, and back; the bin
// takes clicks only while the row is lit, and leaves once faded out.
TEST_F(HistoryRowTest, TheTimeAndTheBinFadeInStepWithThePlate) {
    ChatSession session;
    session.id = "one";
    session.title = "Posters";
    session.updated = double(wallMillis());
    HistoryRow row(session, false, double(wallMillis()), {}, {});
    row.resize(300, int(row.rowHeight(300)));
    row.setLit(true, false);
    EXPECT_DOUBLE_EQ(row.litAmount(), 0);
    EXPECT_FALSE(row.bin()->isHidden());
    EXPECT_FALSE(row.bin()->testAttribute(Qt::WA_TransparentForMouseEvents));
    FrameClock::advance(0.04);
    EXPECT_GT(row.litAmount(), 0);
    EXPECT_LT(row.litAmount(), 1);
    FrameClock::advance(0.1);
    EXPECT_DOUBLE_EQ(row.litAmount(), 1);

    row.setLit(false, false);
    EXPECT_TRUE(row.bin()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(row.bin()->isHidden()); // still fading out
    FrameClock::advance(0.2);
    EXPECT_DOUBLE_EQ(row.litAmount(), 0);
    QElapsedTimer waited;
    waited.start();
    while (!row.bin()->isHidden() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(row.bin()->isHidden());

    row.setLit(true, true);
    EXPECT_DOUBLE_EQ(row.litAmount(), 1);
    row.setLit(false, true);
    EXPECT_DOUBLE_EQ(row.litAmount(), 0);
    EXPECT_TRUE(row.bin()->isHidden());
}

// A screen reader hears each history row by its chat's title, the shown chat's row as selected, and
// can press a row to open its chat as a click does.
TEST(ChatHistoryListTest, AScreenReaderHearsTheShownChatsRowAsSelectedAndOpensARowByPressingIt) {
    qtApp();
    ChatSession session;
    session.id = "one";
    session.title = "Posters";
    int opened = 0;
    for (const bool current : {true, false}) {
        HistoryRow row(session, current, double(wallMillis()), [&] { ++opened; }, {});
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), "Posters");
        EXPECT_TRUE(element->state().selectable);
        EXPECT_EQ(bool(element->state().selected), current);
        ASSERT_NE(element->actionInterface(), nullptr);
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(opened, 2);
}

// The empty history names the query as the search reads it: a no-break space at its end goes too.
TEST(ChatHistoryListTest, TheEmptyLineNamesTheQueryTrimmedAsTheSearchTrimsIt) {
    qtApp();
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    Environment::Override data{"XDG_DATA_HOME", (folder.root / "data").string()};
    ChatScreenModel chat{Prefs::open(folder.root / "prefs.json"), nullptr,
                         ChatSessionStore(folder.root / "chats.json")};
    ChatHistoryList list(chat);
    chat.setHistoryQuery("\t zebra\u00A0");
    EXPECT_EQ(list.emptyText(), QString::fromUtf8("No chats with \u201Czebra\u201D"));
    chat.setHistoryQuery("\u00A0 ");
    EXPECT_EQ(list.emptyText(), "No chats yet");
    // A query too long for two lines of the list is cut at the end of the second with "…".
    list.resize(240, 400);
    chat.setHistoryQuery("            a long query of many words that a narrow list cannot hold whole");
    const TextStyle::Block lines = list.emptyLines();
    EXPECT_EQ(lines.lines(), 2);
    EXPECT_TRUE(lines.shownText().endsWith(QChar(0x2026))) << lines.shownText().toStdString();
    EXPECT_TRUE(list.emptyText().endsWith(QChar(0x201D))) << "a reader hears it whole";
}
