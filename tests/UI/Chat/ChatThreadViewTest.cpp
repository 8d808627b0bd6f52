#include "UI/Chat/ChatThreadView.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "chat/ChatScreenState.h"
#include "kit/ScrollThumb.h"
#include "kit/Sounds.h"
#include "library/LibraryReading.h"
#include "library/Manifest.h"
#include "library/TempLibrary.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/FocusHeard.h"
#include "support/QtApp.h"
#include "support/ScriptedChatTransport.h"
#include "support/TestPictures.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Chat/FoundStrip.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

using namespace roza;

namespace {

std::string words(std::size_t count, int seed) {
    static const char* vocabulary[] = {"poster", "orange", "Behance", "gig", "type", "study", "saved", "bottle"};
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        text += vocabulary[(k + std::size_t(seed)) % 8];
        text += k % 60 == 59 ? "\n\n" : " ";
    }
    return text;
}

// A shown window with one bubble text wrapped at 240 points.
struct ShownText {
    QWidget window;
    BubbleText* text = new BubbleText(&window);

    explicit ShownText(const std::string& content) {
        window.resize(260, 2000);
        set(content);
        window.show();
    }
    void set(const std::string& content) {
        text->setContent(content);
        text->resize(240, int(text->heightFor(240)));
    }
    QImage picture() const { return text->grab().toImage(); }
};

TEST(BubbleText, keptPaintingMatchesAFreshPaintingAfterEveryKindOfChange) {
    qtApp();
    const std::string start = words(300, 0);
    ShownText kept(start);
    kept.picture(); // paints, and keeps, the bands
    ASSERT_GT(kept.text->keptBands(), 0u);
    struct Step {
        const char* name;
        std::string content;
    };
    const std::vector<Step> steps{
        {"a piece on the last line", start + "orange"},
        {"a piece that wraps to a new line", start + "orange " + words(12, 3)},
        {"a new paragraph", start + "orange " + words(12, 3) + "\n\nAnd one more"},
        {"another text", words(200, 5)},
        {"a shorter text", words(20, 1)},
    };
    for (const Step& step : steps) {
        kept.set(step.content);
        const QImage drawn = kept.picture();
        ShownText fresh(step.content);
        EXPECT_EQ(drawn, fresh.picture()) << step.name;
    }
    kept.text->setInk(Qt::red);
    ShownText fresh(steps.back().content);
    fresh.text->setInk(Qt::red);
    EXPECT_EQ(kept.picture(), fresh.picture()) << "a new ink";
}

ChatMessage said(ChatMessage::Role role, std::string content) {
    ChatMessage message;
    message.role = role;
    message.content = std::move(content);
    return message;
}

// 30 questions each answered in about 3 KB.
ChatSession posters() {
    ChatSession session{ChatScreenState::newChatId(), "Posters", {}, 1736035200000.0};
    for (int k = 0; k < 30; ++k) {
        session.messages.push_back(said(ChatMessage::Role::user, "Show me poster " + std::to_string(k)));
        session.messages.push_back(said(ChatMessage::Role::assistant, words(450, k)));
    }
    return session;
}

// A thread 308 points wide in a shown window, over 30 questions each answered in about 3 KB.
struct LongThread {
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    std::shared_ptr<Prefs> prefs = Prefs::open(folder.root / "prefs.json");
    ChatScreenModel chat{prefs, nullptr, ChatSessionStore(folder.root / "chats.json")};
    AppModel app{prefs};
    QWidget window;
    ChatThreadView* view;

    explicit LongThread(int width = 308) {
        qtApp();
        chat.preset({posters()}, ChatPhase::ready);
        view = new ChatThreadView(chat, app, &window);
        window.resize(width, 650);
        view->setGeometry(0, 0, width, 650);
        window.show();
    }
    QScrollBar* bar() const { return view->scroll()->verticalScrollBar(); }
};

TEST(ChatThreadView, aNewWidthLaysOutOnlyWhatTheEndShowsAndTheRestAsItComesIntoView) {
    LongThread thread;
    const auto bubbles = thread.view->bubbles();
    ASSERT_EQ(bubbles.size(), 60u);
    thread.view->resize(360, 650);
    EXPECT_TRUE(bubbles.back()->measuredIn(360)) << "the end is laid out at the new width";
    EXPECT_FALSE(bubbles.front()->measuredIn(360)) << "the start keeps an estimate";
    EXPECT_EQ(bubbles[1]->text()->wrapWidth(), std::optional(int(308 * ChatBubble::kShare)))
        << "and its text is not wrapped again";
    EXPECT_EQ(thread.bar()->value(), thread.bar()->maximum()) << "the end stays pinned";
    for (ChatBubble* bubble : bubbles) EXPECT_LE(bubble->width(), 360 * ChatBubble::kShare + 1);

    // Scrolling to a place in the middle lays out what comes into view; the row at the view's top stays put.
    const int middle = thread.bar()->maximum() / 2;
    std::size_t top = 0;
    while (bubbles[top]->geometry().bottom() < middle) ++top;
    const int offset = bubbles[top]->geometry().top() - middle;
    thread.bar()->setValue(middle);
    EXPECT_TRUE(bubbles[top]->measuredIn(360));
    EXPECT_EQ(bubbles[top]->geometry().top() - thread.bar()->value(), offset);
    EXPECT_FALSE(bubbles.front()->measuredIn(360)) << "what is far from the view is left";

    // Once every bubble came into view the thread is laid out as one first shown at that width.
    for (int value = 0; value <= thread.bar()->maximum(); value += 300) thread.bar()->setValue(value);
    thread.view->relayout();
    LongThread whole(360);
    for (ChatBubble* bubble : whole.view->bubbles()) ASSERT_TRUE(bubble->measuredIn(360));
    EXPECT_EQ(thread.view->contentHeight(), whole.view->contentHeight());
    for (std::size_t k = 0; k < bubbles.size(); ++k)
        EXPECT_EQ(bubbles[k]->geometry(), whole.view->bubbles()[k]->geometry()) << "bubble " << k;
}

// A reader scrolled up stays where they read when the thread changes size (the rail's handle, the
// window): the row at the view's top keeps its place; a change of the chat still brings the end.
TEST(ChatThreadView, aNewSizeKeepsAReaderScrolledUpWhereTheyRead) {
    LongThread thread;
    const auto bubbles = thread.view->bubbles();
    const int middle = thread.bar()->maximum() / 2;
    thread.bar()->setValue(middle);
    std::size_t top = 0;
    while (bubbles[top]->geometry().bottom() < thread.bar()->value()) ++top;
    const int offset = bubbles[top]->geometry().top() - thread.bar()->value();
    for (const QSize size : {QSize(360, 650), QSize(360, 500), QSize(308, 650)}) {
        thread.view->resize(size);
        EXPECT_LT(thread.bar()->value(), thread.bar()->maximum()) << size.width() << "×" << size.height();
        EXPECT_EQ(bubbles[top]->geometry().top() - thread.bar()->value(), offset)
            << size.width() << "×" << size.height();
        EXPECT_TRUE(bubbles[top]->measuredIn(size.width()));
    }
    std::vector<ChatSession> chats = thread.chat.sessions();
    chats.front().messages.push_back(said(ChatMessage::Role::user, "And one more"));
    thread.chat.preset(chats, ChatPhase::ready); // the same chat shown, with a question more
    EXPECT_EQ(thread.bar()->value(), thread.bar()->maximum()) << "a change of the chat brings the end into view";
}

// An answer streams into one chat while the title menu shows another, scrolled up: its pieces leave
// the reader where they read; the end of the answer, a change of `streaming`, brings the end again.
TEST(ChatThreadView, anAnswerStreamingIntoAnotherChatKeepsTheShownOneWhereItIsRead) {
    qtApp();
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    Environment::Override data{"XDG_DATA_HOME", (folder.root / "data").string()};
    Sounds::shared().output = [](Sounds::Sound, float) {};
    writeReplacing(folder.root / "prefs.json",
                   R"({"aiServices":{"chatgpt":{"baseUrl":"https://api.openai.com/v1","model":"m"}},)"
                   R"("aiActive":"chatgpt"})");
    auto transport = std::make_shared<ScriptedChatTransport>();
    transport->lines = {piece("Hel"), piece("lo")};
    transport->hangs = true; // streaming until stopped
    std::shared_ptr<Prefs> prefs = Prefs::open(folder.root / "prefs.json");
    ChatScreenModel chat{prefs, scriptedChat(prefs, transport), ChatSessionStore(folder.root / "chats.json")};
    AppModel app{prefs};
    ChatSession kerning{ChatScreenState::newChatId(), "Kerning", {}, 1736035300000.0};
    const ChatSession read = posters();
    chat.preset({kerning, read}, ChatPhase::ready);
    QWidget window;
    auto* view = new ChatThreadView(chat, app, &window);
    window.resize(308, 650);
    view->setGeometry(0, 0, 308, 650);
    window.show();

    chat.send("what is kerning?"); // into the shown chat
    ASSERT_TRUE(chat.streaming());
    chat.setCurrentId(read.id); // the title menu shows the other chat
    QScrollBar* bar = view->scroll()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum()) << "another chat shown comes in at its end";
    const int middle = bar->maximum() / 2;
    bar->setValue(middle);

    const auto answered = [&] {
        const auto found = std::ranges::find(chat.sessions(), kerning.id, &ChatSession::id);
        return found != chat.sessions().end() && found->messages.size() == 2 && found->messages[1].content == "Hello";
    };
    ASSERT_TRUE(spinUntil(answered));
    QApplication::processEvents(); // and once the loop has settled
    EXPECT_TRUE(chat.streaming());
    EXPECT_EQ(bar->value(), middle) << "the pieces of the other chat's answer scroll nothing";
    EXPECT_EQ(view->bubbles().size(), read.messages.size());

    chat.stopOrDictate({});
    ASSERT_TRUE(spinUntil([&] { return !chat.streaming(); }));
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of streaming brings the end into view";
    Sounds::shared().output = nullptr;
}

TEST(ChatThreadView, bubblesFarFromTheViewLetGoOfTheirKeptPainting) {
    LongThread thread;
    const auto bubbles = thread.view->bubbles();
    thread.bar()->setValue(0);
    thread.window.grab(); // paints what the top shows
    EXPECT_GT(bubbles[1]->text()->keptBands(), 0u);
    thread.bar()->setValue(thread.bar()->maximum());
    EXPECT_EQ(bubbles[1]->text()->keptBands(), 0u);
}

} // namespace

// A bubble is one stop for a screen reader: one element named "You: " and the question, or the answer's
// text, that holds no element of its own; what its found tiles are pressed for, it is pressed for, and
// its text is still the text a person selects and copies.
TEST(ChatBubble, isOneElementWithItsLabelItsTextAndItsTilesPresses) {
    qtApp();
    TempLibrary folder;
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    QWidget window;
    window.resize(400, 600);
    auto* question = new ChatBubble(app, &window);
    question->setMessage(said(ChatMessage::Role::user, "Show me gig posters"));
    auto* answer = new ChatBubble(app, &window);
    ChatMessage found = said(ChatMessage::Role::assistant, "Two of them.");
    found.items = std::vector<JSONValue>{*JSONValue::decode(R"({"id":"i1","title":"Gig poster","kind":"image"})"),
                                         *JSONValue::decode(R"({"id":"i2","title":"","kind":"link"})")};
    answer->setMessage(found);
    window.show();
    ASSERT_NE(answer->strip(), nullptr);
    const struct {
        ChatBubble* bubble;
        QString label;
    } bubbles[] = {{question, "You: Show me gig posters"}, {answer, "Two of them."}};
    for (const auto& [bubble, label] : bubbles) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bubble);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), label);
        EXPECT_EQ(element->role(), QAccessible::StaticText) << label.toStdString();
        EXPECT_EQ(element->childCount(), 0) << label.toStdString() << ": its text and tiles are no stops of their own";
        EXPECT_TRUE(bubble->text()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        ASSERT_NE(element->textInterface(), nullptr) << label.toStdString();
        EXPECT_EQ(element->textInterface()->text(0, element->textInterface()->characterCount()),
                  QString::fromStdString(bubble->message().content));
    }
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(answer);
    ASSERT_NE(element->actionInterface(), nullptr);
    const QStringList actions = element->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains("Gig poster")) << actions.join(", ").toStdString();
    EXPECT_TRUE(actions.contains("Item")) << actions.join(", ").toStdString();
    element->actionInterface()->doAction("Item");
    EXPECT_EQ(app.selection(), std::set<std::string>{"i2"});
}

// Taking a bubble's text to select in it, the keyboard is told to a reader as arriving at the bubble,
// named as it reads, and at nothing inside it; the text keeps the keyboard, and its keys select.
TEST(ChatBubble, theKeyboardInItsTextIsHeardAtTheBubbleAndStillSelects) {
    qtApp();
    TempLibrary folder;
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    QWidget window;
    window.resize(400, 200);
    auto* question = new ChatBubble(app, &window);
    question->setMessage(said(ChatMessage::Role::user, "Show me gig posters"));
    question->setGeometry(0, 0, 300, 60);
    question->text()->setGeometry(12, 8, 276, 44);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    test::FocusHeard heard;
    question->text()->setFocus(Qt::MouseFocusReason); // as a click on the text gives it
    ASSERT_EQ(QApplication::focusWidget(), question->text());
    EXPECT_EQ(heard.all(), "You: Show me gig posters");
    ASSERT_FALSE(heard.told().empty());
    EXPECT_EQ(heard.told().back().role, QAccessible::StaticText);
    QKeyEvent selectToEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &selectToEnd);
    EXPECT_EQ(question->text()->textCursor().selectedText(), "Show me gig posters");
}

// A found tile is a button a screen reader presses: the press selects its item, as a click does.
TEST(FoundStrip, eachTileIsAButtonWhosePressSelectsItsItem) {
    qtApp();
    TempLibrary folder;
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    QWidget window;
    auto* strip = new FoundStrip(app, &window);
    strip->setItems({*JSONValue::decode(R"({"id":"i1","title":"Gig poster","kind":"image"})"),
                     *JSONValue::decode(R"({"id":"i2","title":"","kind":"link"})")});
    window.show();
    ASSERT_EQ(strip->tiles().size(), 2u);
    QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(strip->tiles()[1]);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("Item"));
    ASSERT_NE(tile->actionInterface(), nullptr);
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(app.selection(), std::set<std::string>{"i2"});
}

// A strip of one found tile, shown.
class OneFoundTile : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        strip = new FoundStrip(app, &window);
        strip->setItems({*JSONValue::decode(R"({"id":"i1","title":"Gig poster","kind":"image"})")});
        window.show();
        ASSERT_EQ(strip->tiles().size(), 1u);
        tile = strip->tiles()[0];
    }
    TempLibrary folder;
    AppModel app{Prefs::open(folder.root / "prefs.json")};
    QWidget window;
    FoundStrip* strip = nullptr;
    FoundTile* tile = nullptr;
};

// A found tile takes the pointer on its rounded face only: a press in a corner outside it neither
// shrinks the tile nor opens the item.
TEST_F(OneFoundTile, aPressOutsideATilesRoundedCornerMissesIt) {
    const auto pressAndRelease = [this](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(tile, &press);
        const bool pressed = tile->pressed();
        QMouseEvent release(QEvent::MouseButtonRelease, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(tile, &release);
        return pressed;
    };
    const QRectF face = FoundTile::face();
    for (const QPointF corner : {face.topLeft() + QPointF(1, 1), face.bottomRight() - QPointF(1, 1)}) {
        EXPECT_FALSE(pressAndRelease(corner)) << "the corner shrank the tile";
        EXPECT_TRUE(app.selection().empty());
    }
    EXPECT_TRUE(pressAndRelease(face.center()));
    EXPECT_EQ(app.selection(), std::set<std::string>{"i1"});
}

// The tile lifts under the pointer only over its rounded face, and a press dragged off the face no
// longer shows pressed (back on, it does again; released off it, it opens nothing).
TEST_F(OneFoundTile, theTileLiftsAndStaysPressedOnlyOverItsFace) {
    const QRectF face = FoundTile::face();
    const QPointF corner = face.topLeft() + QPointF(1, 1);
    const QPointF margin(face.left() / 2, face.center().y());
    const auto send = [this](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, tile->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(tile, &event);
    };
    QEnterEvent enter(corner, corner, tile->mapToGlobal(corner));
    QApplication::sendEvent(tile, &enter);
    EXPECT_FALSE(tile->lifted()) << "the pointer came in at a corner off the face";
    send(QEvent::MouseMove, margin, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(tile->lifted()) << "the margin round the face";
    send(QEvent::MouseMove, face.center(), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(tile->lifted());

    send(QEvent::MouseButtonPress, face.center(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(tile->pressed());
    send(QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(tile->pressed()) << "dragged off the face";
    EXPECT_FALSE(tile->lifted());
    send(QEvent::MouseMove, face.center(), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tile->pressed()) << "back on the face";
    send(QEvent::MouseMove, corner, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tile->pressed());
    EXPECT_TRUE(app.selection().empty()) << "released off the face, it opens nothing";
}

// The chat shown at launch is made before the library is read: its found tiles take their items,
// words and pictures once the reading comes, and follow each reading after it.
TEST(FoundStrip, tilesMadeBeforeTheLibraryIsReadFollowItsReadings) {
    qtApp();
    TempLibrary folder;
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder.root / "secrets.json").string()};
    std::shared_ptr<Prefs> prefs = Prefs::open(folder.root / "prefs.json");
    ChatScreenModel chat{prefs, nullptr, ChatSessionStore(folder.root / "chats.json")};
    AppModel app{prefs};
    ChatMessage answer = said(ChatMessage::Role::assistant, "One of them.");
    answer.items = std::vector<JSONValue>{*JSONValue::decode(R"({"id":"i1","title":"Gig poster","kind":"image"})")};
    ChatSession session{ChatScreenState::newChatId(), "Posters", {}, 1736035200000.0};
    session.messages = {said(ChatMessage::Role::user, "Show me gig posters"), answer};
    chat.preset({session}, ChatPhase::ready);
    QWidget window;
    auto* view = new ChatThreadView(chat, app, &window);
    window.resize(308, 650);
    view->setGeometry(0, 0, 308, 650);
    window.show();
    ASSERT_EQ(view->bubbles().size(), 2u);
    ASSERT_TRUE(view->bubbles()[1]->strip());
    FoundTile* tile = view->bubbles()[1]->strip()->tiles().at(0);
    EXPECT_FALSE(tile->hasLibraryItem()) << "no library read yet";
    EXPECT_EQ(tile->glyph(), "G");
    EXPECT_FALSE(tile->askedForThumbnail());

    folder.write("files/poster.png", test::greyPNG(8, 8));
    Manifest manifest;
    LibraryItem item;
    item.id = "i1";
    item.kind = "image";
    item.title = "Poster";
    item.file = "poster.png";
    manifest.items.push_back(item);
    app.setReading(LibraryReading(folder.root, manifest, {}));
    ASSERT_EQ(view->bubbles()[1]->strip()->tiles().at(0), tile) << "the same tile, given its item";
    EXPECT_TRUE(tile->hasLibraryItem());
    EXPECT_EQ(tile->title(), "Poster");
    EXPECT_TRUE(tile->askedForThumbnail()) << "on screen, it asks for its picture once it has its item";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tile)->text(QAccessible::Name), QStringLiteral("Poster"));

    app.setReading(LibraryReading(folder.root, Manifest{}, {}));
    EXPECT_FALSE(tile->hasLibraryItem()) << "a reading without the item";
    EXPECT_EQ(tile->title(), "Gig poster");
}
