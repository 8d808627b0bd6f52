// The item panel's field rows over a library on disk: what each writes, and what it shows when a
// write is refused.

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "desktop/FileViewer.h"
#include "desktop/OpenInBrowser.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/KeyFocus.h"
#include "kit/pick/BoardFind.h"
#include "kit/Toasts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/PanelText.h"
#include "model/AppModel.h"
#include "model/plain/LibraryEdits.h"
#include "prefs/Channel.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Inspector/BoardPicker.h"
#include "UI/Inspector/FactsBlock.h"
#include "UI/Inspector/NameField.h"
#include "UI/Inspector/PaletteRow.h"
#include "UI/Inspector/TagsSection.h"
#include "UI/Tags/TagPicker.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "support/ChildProcesses.h"
#include "support/PanelLibrary.h"
#include "support/PointerEvents.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace roza {
namespace {

namespace fs = std::filesystem;

class PanelFieldsTest : public ::testing::Test {
protected:
    test::PanelLibrary library{"a", "b", "c"};
    const fs::path& folder = library.folder;
    std::unique_ptr<AppModel>& model = library.model;

    void SetUp() override {
        qtApp();
        fs::create_directories(folder / "files");
        ASSERT_TRUE(library.open([](const std::function<bool()>& done) { return spinUntil(done, 60000); }));
    }
    void TearDown() override {
        AppModel::waitForWindowEdits(std::chrono::seconds(60));
        spinFor(50);
    }
    // Lets the queued edits and the library read after them run.
    void settle() {
        ASSERT_TRUE(AppModel::waitForWindowEdits(std::chrono::seconds(60)));
        spinFor(150);
    }
    std::string listText() const { return library.listText(); }
    LibraryItem onDisk(const std::string& id) const { return library.onDisk(id); }
    LibraryItem inModel(const std::string& id) const {
        for (const LibraryItem& item : model->items())
            if (item.id == id) return item;
        return {};
    }
};

// A name field in a window of its own with the keyboard in reach.
struct ShownNameField {
    explicit ShownNameField(AppModel& model) : field(model) {
        field.resize(248, field.heightForWidth(248));
        field.show();
        QApplication::setActiveWindow(&field);
    }
    void type(const QString& text) {
        field.editor()->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(spinUntil([&] { return field.editing(); }, 60000));
        field.editor()->selectAll();
        field.editor()->insert(text);
    }
    void leave() {
        field.editor()->clearFocus();
        EXPECT_FALSE(field.editing());
    }
    QString text() const { return field.editor()->text(); }
    NameField field;
};

TEST_F(PanelFieldsTest, aNameIsSavedTrimmedWhenTheFieldLetsGo) {
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    EXPECT_EQ(name.text(), "Item a");
    EXPECT_NE(&name.field.fill(), &Colours::fillPressed);
    name.type("  New  ");
    EXPECT_EQ(&name.field.fill(), &Colours::fillPressed);
    name.leave();
    EXPECT_EQ(name.text(), "  New  "); // as typed until the library is read again
    settle();
    EXPECT_EQ(onDisk("a").title, "New");
    EXPECT_EQ(onDisk("b").title, "Item b");
    name.field.setItem(inModel("a"));
    EXPECT_EQ(name.text(), "New");
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST_F(PanelFieldsTest, anEmptyBlankOrUnchangedNameSnapsBackAndWritesNothing) {
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    const std::string before = listText();
    for (const QString& typed : {QString(), QString("   "), QString("Item a"), QString(" Item a ")}) {
        name.type(typed);
        name.leave();
        EXPECT_EQ(name.text(), "Item a") << typed.toStdString();
    }
    settle();
    EXPECT_EQ(listText(), before);
}

TEST_F(PanelFieldsTest, aPastedNameIsCutTo120Characters) {
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    // 200 characters, some of them one cluster of several code points.
    QString pasted;
    for (int i = 0; i < 100; ++i) pasted += QString::fromUtf8("e\u0301x");
    name.type(pasted);
    EXPECT_EQ(name.text().toStdString(), clippedCharacters(pasted.toStdString(), 120));
    name.leave();
    settle();
    const std::string saved = onDisk("a").title;
    EXPECT_EQ(saved, clippedCharacters(pasted.toStdString(), 120));
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "e\u0301x";
    EXPECT_EQ(saved, sixty); // 120 clusters, each accent kept with its letter
}

TEST_F(PanelFieldsTest, aTitleChangedElsewhereReplacesTheTextOnlyWhileNotTyping) {
    ShownNameField name(*model);
    LibraryItem item = inModel("a");
    name.field.setItem(item);
    name.type("Typing");
    item.title = "From elsewhere";
    name.field.setItem(item);
    EXPECT_EQ(name.text(), "Typing");
    name.leave();
    item.title = "Later still";
    name.field.setItem(item);
    EXPECT_EQ(name.text(), "Later still");
}

// Another program's window coming to the front while a name is typed only borrows the keyboard: the
// field keeps it, nothing is saved, a title changed elsewhere meanwhile does not replace the typing,
// and the whole name is saved when the field lets go, also when the panel closes before the window
// is back in front.
TEST_F(PanelFieldsTest, anotherWindowInFrontWhileTypingSavesNothingUntilTheFieldLetsGo) {
    ShownNameField name(*model);
    LibraryItem item = inModel("a");
    name.field.setItem(item);
    name.type("Half");
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(name.field.editor()->hasFocus());
    EXPECT_TRUE(name.field.editing());
    settle();
    EXPECT_EQ(onDisk("a").title, "Item a") << "nothing saved while another window is in front";
    item.title = "From elsewhere";
    name.field.setItem(item);
    EXPECT_EQ(name.text(), "Half");
    QApplication::setActiveWindow(&name.field);
    ASSERT_TRUE(spinUntil([&] { return name.field.editor()->hasFocus(); }));
    name.field.editor()->insert(" a name");
    name.leave();
    settle();
    EXPECT_EQ(onDisk("a").title, "Half a name");

    name.field.setItem(inModel("b"));
    name.type("Closed behind");
    QApplication::setActiveWindow(nullptr);
    name.field.setPanelShown(false);
    EXPECT_FALSE(name.field.editing());
    settle();
    EXPECT_EQ(onDisk("b").title, "Closed behind");
}

TEST_F(PanelFieldsTest, thePanelClosingSavesWhatWasTyped) {
    ShownNameField name(*model);
    name.field.setItem(inModel("b"));
    name.type("Closed on");
    name.field.setPanelShown(false);
    EXPECT_FALSE(name.field.editing());
    settle();
    EXPECT_EQ(onDisk("b").title, "Closed on");
}

TEST_F(PanelFieldsTest, anotherItemShownWhileTypingSavesToTheFirst) {
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    name.type("For a");
    name.field.setItem(inModel("c"));
    EXPECT_EQ(name.text(), "Item c");
    name.leave(); // nothing typed for c
    settle();
    EXPECT_EQ(onDisk("a").title, "For a");
    EXPECT_EQ(onDisk("c").title, "Item c");
}

TEST_F(PanelFieldsTest, aReadOnlyLibraryShowsTheStoredNameAndSaysWhy) {
    Channel::BundleIdOverride native{std::string(kReadOnlyBundleId)};
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    const std::string before = listText();
    name.type("Refused");
    name.leave();
    EXPECT_EQ(name.text(), "Item a");
    EXPECT_EQ(model->lastError(), std::optional<std::string>("Read-only in Roza. Your library is safe."));
    settle();
    EXPECT_EQ(listText(), before);
}

TEST(PaletteRowTest, eachColourOnceACopyTicksItsSwatchAndAnotherItemClearsTheTick) {
    qtApp();
    PaletteRow row;
    row.resize(248, 100);
    LibraryItem picture;
    picture.id = "p";
    picture.kind = "image";
    picture.palette = {"FFF", "fff", "000", "1f2a3c"};
    row.setItem(picture);
    ASSERT_EQ(row.swatches().size(), 3u);
    EXPECT_EQ(row.swatches()[0]->hex(), "FFF");
    EXPECT_EQ(row.swatches()[1]->hex(), "000");
    EXPECT_GT(row.heightForWidth(248), 0);
    ColourSwatch* dark = row.swatches()[2];
    EXPECT_EQ(dark->accessibleName(), "Copy #1F2A3C");

    row.copy("1f2a3c");
    EXPECT_EQ(QApplication::clipboard()->text(), "#1F2A3C");
    EXPECT_TRUE(dark->picked());
    EXPECT_FALSE(row.swatches()[0]->picked());
    EXPECT_EQ(dark->accessibleName(), "Selected · Copy #1F2A3C");
    EXPECT_EQ(&dark->tickColour(), &Colours::onFill);
    EXPECT_EQ(&row.swatches()[0]->tickColour(), &Colours::onLight);

    // The same item read again keeps the tick; another item loses it.
    row.setItem(picture);
    EXPECT_TRUE(row.swatches()[2]->picked());
    picture.id = "q";
    row.setItem(picture);
    EXPECT_EQ(row.picked(), std::nullopt);
    EXPECT_FALSE(row.swatches()[2]->picked());
}

TEST(PaletteRowTest, theTickIsDarkFromExactly171000) {
    qtApp();
    struct Case {
        const char* hex;
        const ColourToken* tick;
    };
    for (const Case& c : {Case{"ABABAB", &Colours::onLight}, Case{"AAAAAA", &Colours::onFill},
                          Case{"F0F0F0", &Colours::onLight}, Case{"nope", &Colours::onFill}}) {
        ColourSwatch swatch(c.hex, {}, nullptr);
        EXPECT_EQ(&swatch.tickColour(), c.tick) << c.hex;
    }
    PaletteRow row;
    LibraryItem odd;
    odd.id = "o";
    odd.kind = "image";
    odd.palette = {"abc"};
    row.setItem(odd);
    row.copy("abc");
    EXPECT_EQ(QApplication::clipboard()->text(), "#AABBCC");
}

TEST(PaletteRowTest, noSectionForOtherKindsOrAnEmptyPalette) {
    qtApp();
    PaletteRow row;
    LibraryItem item;
    item.id = "v";
    item.kind = "video";
    item.palette = {"112233"};
    row.setItem(item);
    EXPECT_TRUE(row.swatches().empty());
    EXPECT_EQ(row.heightForWidth(248), 0);
    item.kind = "image";
    item.palette.clear();
    row.setItem(item);
    EXPECT_EQ(row.heightForWidth(248), 0);
}

TEST_F(PanelFieldsTest, choosingABoardWritesEveryShownItemUnlessNothingWouldChange) {
    std::atomic<int> reads{0};
    AppModel::beforeRead = [&](const fs::path&) { ++reads; };
    const std::string before = listText();
    // One item on "UX" choosing "UX": nothing written, nothing read.
    BoardPicker::choose(*model, {"a"}, std::string("UX"), std::string("UX"));
    BoardPicker::choose(*model, {"a"}, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(listText(), before);
    EXPECT_EQ(reads, 0);

    BoardPicker::choose(*model, {"a", "b"}, std::nullopt, std::string("UX"));
    settle();
    EXPECT_EQ(onDisk("a").folder, std::optional<std::string>("UX"));
    EXPECT_EQ(onDisk("b").folder, std::optional<std::string>("UX"));
    EXPECT_EQ(onDisk("c").folder, std::nullopt);
    // Two both on "UX" choosing "UX" write again.
    const int readsBefore = reads;
    BoardPicker::choose(*model, {"a", "b"}, std::string("UX"), std::string("UX"));
    settle();
    EXPECT_GT(reads, readsBefore);
    // Two on "UX" and "Web" choosing "No board": both off every board.
    BoardPicker::choose(*model, {"c"}, std::nullopt, std::string("Web"));
    BoardPicker::choose(*model, {"a", "c"}, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(onDisk("a").folder, std::nullopt);
    EXPECT_EQ(onDisk("c").folder, std::nullopt);
    EXPECT_EQ(onDisk("b").folder, std::optional<std::string>("UX"));
    AppModel::beforeRead = nullptr;
}

TEST_F(PanelFieldsTest, theBoardFieldReadsTheSharedBoardAndItsFindClosesWhenTheItemsChange) {
    BoardPicker picker(*model);
    picker.resize(248, picker.heightForWidth(248));
    LibraryItem a = inModel("a"), b = inModel("b");
    a.folder = "UX";
    b.folder = "Web";
    picker.setItems({a});
    EXPECT_EQ(picker.fieldText(), "UX");
    // A screen reader reads the field as the button "Board" whose value is the board it shows.
    auto* box = picker.findChild<QWidget*>("panelBoard");
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Board");
    EXPECT_EQ(element->text(QAccessible::Value), "UX");
    picker.setItems({a, b});
    EXPECT_EQ(picker.fieldText(), "No board");
    EXPECT_EQ(element->text(QAccessible::Value), "No board");
    EXPECT_EQ(picker.current(), std::nullopt);

    picker.openFind();
    BoardFind& find = BoardFind::shared();
    ASSERT_TRUE(find.isOpen());
    EXPECT_TRUE(picker.finding());
    EXPECT_NE(picker.findField(), nullptr);
    EXPECT_EQ(find.current(), std::nullopt);
    // The same items in another order leave it open; others close it.
    picker.setItems({b, a});
    EXPECT_TRUE(find.isOpen());
    picker.setItems({a});
    EXPECT_FALSE(find.isOpen());
    EXPECT_FALSE(picker.finding());
    EXPECT_EQ(picker.findField(), nullptr);

    picker.openFind();
    EXPECT_EQ(find.current(), std::optional<std::string>("UX"));
    picker.setPanelShown(false);
    EXPECT_FALSE(find.isOpen());
    picker.setPanelShown(true);
    // Another opening of the shared find ends this one.
    picker.openFind();
    find.open({"Other"}, std::nullopt, {}, {});
    EXPECT_FALSE(picker.finding());
    find.close();
}

// Whether the keyboard's stop of that id is registered and may be reached.
bool stopEnabled(const std::string& id) {
    for (const KeyFocus::Stop& stop : KeyFocus::shared().stops())
        if (stop.id == id) return stop.enabled;
    return false;
}

// While the board find is open the box is only the find's row: the button "Board" and its stop come
// back when it closes.
TEST_F(PanelFieldsTest, whileFindingTheBoardBoxIsNoButtonAndHasNoStop) {
    BoardPicker picker(*model);
    picker.resize(248, picker.heightForWidth(248));
    LibraryItem a = inModel("a");
    a.folder = "UX";
    picker.setItems({a});
    auto* box = picker.findChild<QWidget*>("panelBoard");
    ASSERT_NE(box, nullptr);
    const auto element = [&] { return QAccessible::queryAccessibleInterface(box); };
    ASSERT_EQ(element()->role(), QAccessible::Button);
    ASSERT_TRUE(stopEnabled("panel.board"));

    picker.openFind();
    ASSERT_TRUE(picker.finding());
    EXPECT_NE(element()->role(), QAccessible::Button);
    EXPECT_EQ(element()->text(QAccessible::Name), "");
    EXPECT_EQ(element()->text(QAccessible::Value), "");
    EXPECT_FALSE(element()->actionInterface() &&
                 element()->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(stopEnabled("panel.board"));

    BoardFind::shared().close();
    ASSERT_FALSE(picker.finding());
    EXPECT_EQ(element()->role(), QAccessible::Button);
    EXPECT_EQ(element()->text(QAccessible::Name), "Board");
    EXPECT_EQ(element()->text(QAccessible::Value), "UX");
    EXPECT_TRUE(stopEnabled("panel.board"));
    // Pressed by a reader, it opens the find again.
    element()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(picker.finding());
    BoardFind::shared().close();
}

// While the tag entry is open the control it stands in for is gone from readers and the keyboard.
TEST_F(PanelFieldsTest, whileTheTagEntryIsOpenTheAddTagControlIsGone) {
    TagPicker picker;
    TagsSection section(*model, picker);
    section.resize(248, 200);
    section.setItems(std::vector<LibraryItem>{inModel("a")});
    section.resize(248, section.heightForWidth(248));
    section.show();
    QWidget* control = nullptr;
    for (QWidget* child : section.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->accessibleName() == "Add a tag") control = child;
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    ASSERT_TRUE(stopEnabled("panel.add-tag"));

    section.startAdding();
    ASSERT_TRUE(section.adding());
    EXPECT_FALSE(control->isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(control)->state().invisible);
    EXPECT_FALSE(stopEnabled("panel.add-tag"));

    picker.close(true);
    ASSERT_FALSE(section.adding());
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(stopEnabled("panel.add-tag"));
    spinFor(20);
}

TEST_F(PanelFieldsTest, theChipsAreTheSharedTagsAndACrossTakesOneOffOnlyWhereItIs) {
    {
        LibraryStore store(folder);
        LibraryLine::Guard line(folder);
        store.updateItems({"a"}, *JSONValue::decode(R"({"tags":["ux","web"]})"));
        store.updateItems({"b"}, *JSONValue::decode(R"({"tags":["web"]})"));
        store.updateItems({"c"}, *JSONValue::decode(R"({"tags":["print"]})"));
    }
    model->reloadLibrary();
    ASSERT_TRUE(spinUntil([&] { return inModel("a").tags.size() == 2; }, 60000));
    TagPicker picker;
    TagsSection section(*model, picker);
    section.resize(248, 200);
    section.setItems(std::vector<LibraryItem>{inModel("a")});
    ASSERT_EQ(section.chips().size(), 2u);
    EXPECT_EQ(section.chips()[0]->tag(), "ux");
    EXPECT_EQ(section.chips()[1]->tag(), "web");
    EXPECT_EQ(section.chips()[0]->mark()->accessibleName(), "Remove ux");
    EXPECT_EQ(section.controlTitle(), "Add a tag");

    section.setItems(std::vector<LibraryItem>{inModel("a"), inModel("b")});
    ASSERT_EQ(section.chips().size(), 1u);
    EXPECT_EQ(section.chips()[0]->tag(), "web");
    EXPECT_EQ(section.controlTitle(), "Add a tag to all");
    section.chips()[0]->mark()->press();
    settle();
    EXPECT_EQ(onDisk("a").tags, std::vector<std::string>{"ux"});
    EXPECT_TRUE(onDisk("b").tags.empty());
    EXPECT_EQ(onDisk("c").tags, std::vector<std::string>{"print"});

    // No tags shared: no chips, and the field stands at the top of the content.
    section.setItems(std::vector<LibraryItem>{inModel("c"), inModel("a")});
    EXPECT_TRUE(section.chips().empty());
}

TEST_F(PanelFieldsTest, aRequestForTheShownItemsInAnotherOrderOpensThePickerAndOneForOthersWaits) {
    TagPicker picker;
    TagsSection section(*model, picker);
    section.resize(248, 100);
    section.show();
    picker.setRequest(std::vector<std::string>{"c"});
    section.setItems(std::vector<LibraryItem>{inModel("a"), inModel("b")});
    EXPECT_FALSE(section.adding());
    EXPECT_EQ(picker.request(), std::optional<std::vector<std::string>>(std::vector<std::string>{"c"}));

    picker.setRequest(std::vector<std::string>{"b", "a"});
    EXPECT_TRUE(section.adding());
    EXPECT_TRUE(picker.isOpen());
    EXPECT_EQ(picker.request(), std::nullopt);
    EXPECT_EQ(picker.ids(), (std::vector<std::string>{"a", "b"})) << "the shown items, in the panel's order";
    picker.close(true);
    spinFor(20);
    section.setItems(std::vector<LibraryItem>{inModel("b"), inModel("a")});
    section.startAdding();
    EXPECT_EQ(picker.ids(), (std::vector<std::string>{"b", "a"})) << "not the library's order";
    // The panel going to sleep closes the picker.
    section.setPanelShown(false);
    EXPECT_FALSE(picker.isOpen());
    spinFor(20);
    EXPECT_FALSE(section.adding());
}

struct FactsTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("roza-facts-" + uuidString());
    std::vector<std::vector<fs::path>> revealed;
    std::vector<std::string> opened;
    void SetUp() override {
        qtApp();
        fs::create_directories(root / "files");
        FileViewer::interceptor = [this](const std::vector<fs::path>& paths) { revealed.push_back(paths); };
        browserInterceptor = [this](const std::string& address) {
            opened.push_back(address);
            return true;
        };
        clear();
    }
    void TearDown() override {
        FileViewer::interceptor = nullptr;
        browserInterceptor = nullptr;
        clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void clear() {
        while (!Toasts::shared().stack().empty()) Toasts::shared().removeOldest();
    }
    static std::string lastToast() {
        return Toasts::shared().stack().empty() ? std::string() : Toasts::shared().stack().back().text;
    }
    LibraryReading reading() const { return LibraryReading(root, Manifest{}, {}); }
    // A picture with every fact: a source, its resolution, size and day, and a file of its own.
    static LibraryItem withEveryFact() {
        LibraryItem item;
        item.id = "p";
        item.kind = "image";
        item.file = "p.png";
        item.source = "Imported";
        item.width = 1920;
        item.height = 1080;
        item.size = "2 MB";
        item.date = "Jan 5, 2025";
        return item;
    }
    // A picture dropped in from a folder: its source is that folder's button.
    static LibraryItem droppedFromAFolder() {
        LibraryItem item;
        item.id = "d";
        item.kind = "image";
        item.file = "d.png";
        item.makeRare().originPath = "/home/s/Desktop/Refs/a.png";
        return item;
    }
    static std::vector<std::string> texts(const std::vector<QString>& labels) {
        std::vector<std::string> out;
        for (const QString& label : labels) out.push_back(label.toStdString());
        return out;
    }
};

TEST_F(FactsTest, theRowsKeepTheirOrderWhateverIsMissing) {
    FactsBlock facts;
    LibraryItem item = withEveryFact();
    facts.setItem(item, reading());
    using Labels = std::vector<std::string>;
    EXPECT_EQ(texts(facts.labels()), (Labels{"Source", "Resolution", "Size", "Added", "Location"}));
    const int full = facts.heightForWidth(248);
    item.width = 0;
    item.size.clear();
    facts.setItem(item, reading());
    EXPECT_EQ(texts(facts.labels()), (Labels{"Source", "Added", "Location"}));
    EXPECT_LT(facts.heightForWidth(248), full);
    item.date.clear();
    item.file.clear();
    facts.setItem(item, reading());
    EXPECT_EQ(texts(facts.labels()), Labels{"Source"});
    // A link keeps no location even with a file.
    item.kind = "link";
    item.file = "l.png";
    facts.setItem(item, reading());
    EXPECT_EQ(facts.location(), std::nullopt);
}

// A screen reader reads each fact's label, then its value, in the order they are drawn.
TEST_F(FactsTest, aScreenReaderReadsEachFactWithItsValue) {
    FactsBlock facts;
    LibraryItem item = withEveryFact();
    facts.setItem(item, reading());
    facts.resize(248, facts.heightForWidth(248));
    facts.show();
    QAccessibleInterface* block = QAccessible::queryAccessibleInterface(&facts);
    ASSERT_NE(block, nullptr);
    std::vector<std::string> heard;
    for (int i = 0; i < block->childCount(); ++i) {
        QAccessibleInterface* part = block->child(i);
        if (part->role() == QAccessible::StaticText) heard.push_back(part->text(QAccessible::Name).toStdString());
    }
    const std::string path = PanelText::homeTilde(item.filePath(root));
    EXPECT_EQ(heard,
              (std::vector<std::string>{"Source", facts.source().label, "Resolution", *PanelText::resolution(item),
                                        "Size", "2 MB", "Added", "Jan 5, 2025", "Location", path}));
    // A fact left out is out of the tree too.
    item.size.clear();
    facts.setItem(item, reading());
    heard.clear();
    for (int i = 0; i < block->childCount(); ++i)
        heard.push_back(block->child(i)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Size"), 0);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Resolution"), 1);
}

TEST_F(FactsTest, aWebSourceOpensAndOneThatDoesNotParseSaysSo) {
    FactsBlock facts;
    LibraryItem item;
    item.id = "w";
    item.kind = "image";
    item.url = "https://dribbble.com/shots/1";
    facts.setItem(item, reading());
    ASSERT_EQ(facts.source().kind, PanelSource::Kind::link);
    ASSERT_NE(facts.sourceButton(), nullptr);
    facts.pressSource();
    EXPECT_EQ(opened, std::vector<std::string>{"https://dribbble.com/shots/1"});
    EXPECT_TRUE(Toasts::shared().stack().empty());

    item.url = "https://exa mple.com/a";
    facts.setItem(item, reading());
    ASSERT_EQ(facts.source().kind, PanelSource::Kind::link);
    facts.pressSource();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(lastToast(), "Couldn't open that link");
}

// The source's link goes to the desktop's opener and is judged by how it ends, not by its start: one
// that ends with another status than 0 took nothing, and the row says so; one that ends with 0 says
// nothing.
TEST_F(FactsTest, aWebSourceTheOpenerTookNothingOfSaysSo) {
    browserInterceptor = nullptr;
    const ShortFolder folder;
    const std::string before = desktopOpener;
    FactsBlock facts;
    LibraryItem item;
    item.id = "w";
    item.kind = "image";
    item.url = "https://dribbble.com/shots/1";
    facts.setItem(item, reading());
    ASSERT_EQ(facts.source().kind, PanelSource::Kind::link);
    for (const int status : {4, 0}) {
        SCOPED_TRACE(status);
        const fs::path opener = folder / ("opener-" + std::to_string(status));
        const fs::path ran = folder / ("ran-" + std::to_string(status));
        writeReplacing(opener, "#!/bin/sh\n: >\"" + ran.string() + "\"\nexit " + std::to_string(status) + "\n");
        fs::permissions(opener, fs::perms::owner_all);
        desktopOpener = opener.string();
        clear();
        facts.pressSource();
        if (status != 0) {
            EXPECT_TRUE(spinUntil([] { return lastToast() == "Couldn't open that link"; })) << lastToast();
        } else {
            // Once the opener has run and been reaped (its end told in the same turn of the loop), and
            // the loop has settled after it, still nothing was said.
            ASSERT_TRUE(spinUntil([&] { return fs::exists(ran) && !hasChildNamed(opener.filename().string()); }));
            QCoreApplication::processEvents();
            EXPECT_TRUE(Toasts::shared().stack().empty()) << lastToast();
        }
    }
    desktopOpener = before;
}

// A source that opens is a button a screen reader reads in its place, right after "Source", by the
// site's or the folder's name, the address or path it stands for as its description; it is not read
// again after the other facts.
TEST_F(FactsTest, aSourceButtonIsReadInItsPlaceByItsOwnName) {
    struct Case {
        const char* what;
        std::string url, origin;
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {"a web source", "https://www.studio.example/page", "", "studio.example", "https://www.studio.example/page"},
        {"a folder source", "", "/home/s/Desktop/in/a.png", "in", "/home/s/Desktop/in/a.png"},
        {"a file at the root", "", "/a.png", "/a.png", "/a.png"},
    };
    for (const Case& c : cases) {
        FactsBlock facts;
        LibraryItem item = withEveryFact();
        if (!c.url.empty()) item.url = c.url;
        if (!c.origin.empty()) item.makeRare().originPath = c.origin;
        facts.setItem(item, reading());
        facts.resize(248, facts.heightForWidth(248));
        facts.show();
        QAccessibleInterface* block = QAccessible::queryAccessibleInterface(&facts);
        ASSERT_NE(block, nullptr) << c.what;
        std::vector<std::pair<QAccessible::Role, std::string>> heard;
        for (int i = 0; i < block->childCount(); ++i)
            heard.push_back({block->child(i)->role(), block->child(i)->text(QAccessible::Name).toStdString()});
        ASSERT_GE(heard.size(), 3u) << c.what;
        EXPECT_EQ(heard[0].second, "Source") << c.what;
        EXPECT_EQ(heard[1].first, QAccessible::Button) << c.what;
        EXPECT_EQ(heard[1].second, c.name) << c.what;
        EXPECT_EQ(heard[2].second, "Resolution") << c.what;
        EXPECT_EQ(block->child(1)->text(QAccessible::Description).toStdString(), c.description) << c.what;
        EXPECT_EQ(block->indexOfChild(block->child(1)), 1) << c.what;
        int buttons = 0;
        for (const auto& [role, name] : heard) buttons += role == QAccessible::Button && name == c.name;
        EXPECT_EQ(buttons, 1) << c.what << ": read once";
    }
}

// A row holding a 28-point button (the folder source, the Finder button) is as high as it, so the
// buttons stand inside their rows and the rows below follow them.
TEST_F(FactsTest, theFolderSourceAndLocationRowsAreAsHighAsTheirButtons) {
    FactsBlock facts;
    LibraryItem item = droppedFromAFolder();
    item.date = "Jan 5, 2025";
    facts.setItem(item, reading());
    ASSERT_EQ(facts.source().kind, PanelSource::Kind::file);
    facts.resize(248, facts.heightForWidth(248));
    facts.show();
    const QRect folder = facts.sourceButton()->geometry();
    EXPECT_EQ(folder.top(), 8);
    EXPECT_EQ(folder.height(), 28);
    const double locationTop = 8 + 28 + 10 + 20 + 10; // Source, Added, then Location
    EXPECT_EQ(facts.finderButton()->geometry(), QRect(248 - 28, int(locationTop), 28, 28));
    const double path = TextStyle::calloutEmphasis.lineHeight;
    EXPECT_EQ(facts.heightForWidth(248), int(std::ceil(locationTop + 28 + 2 + path + 4)));
    // A plain source keeps its row at 20.
    item.makeRare().originPath.reset();
    item.source = "Imported";
    facts.setItem(item, reading());
    EXPECT_EQ(facts.finderButton()->geometry().top(), int(8 + 20 + 10 + 20 + 10));
}

TEST_F(FactsTest, aFolderSourceAndTheFinderButtonShowTheItemsOwnFileOrSayItIsMissing) {
    FactsBlock facts;
    LibraryItem item = droppedFromAFolder();
    facts.setItem(item, reading());
    ASSERT_EQ(facts.source().kind, PanelSource::Kind::file);
    EXPECT_EQ(facts.source().label, "Refs");
    facts.pressSource();
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(lastToast(), "Couldn't find the file");
    clear();

    writeReplacing(root / "files" / "d.png", "png");
    facts.pressSource();
    ASSERT_TRUE(facts.finderButton());
    facts.finderButton()->click();
    const std::vector<fs::path> file{fs::path(item.filePath(root))};
    EXPECT_EQ(revealed, (std::vector<std::vector<fs::path>>{file, file}));
    EXPECT_EQ(facts.finderButton()->accessibleName(), "Show in Folder");
    EXPECT_TRUE(Toasts::shared().stack().empty());
}

TEST(FinderFaceTest, theFeaturesAreHolesAtAnySize) {
    qtApp();
    for (double size : {36.0, 54.0}) {
        const int side = static_cast<int>(size);
        QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::red);
        {
            QPainter painter(&canvas);
            FinderFace{size}.paint(painter, QPointF(0, 0), Qt::black);
        }
        const auto at = [&](double x, double y) { return canvas.pixelColor(int(x * size / 18), int(y * size / 18)); };
        EXPECT_EQ(at(6, 6.6), QColor(Qt::red)) << size;  // an eye: the ground shows through
        EXPECT_EQ(at(4, 4), QColor(Qt::black)) << size;  // the full left half
        EXPECT_NE(at(14, 9), QColor(Qt::black)) << size; // the faint right half
        EXPECT_NE(at(14, 9), QColor(Qt::red)) << size;
        EXPECT_EQ(at(0.5, 0.5), QColor(Qt::red)) << size; // outside the face
    }
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// The colour a widget paints at a point, drawn on nothing.
QColor paintedAt(QWidget& widget, QPointF point) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.pixelColor(point.toPoint());
}

::testing::AssertionResult paintedIn(QWidget& widget, QPointF point, const ColourToken& token) {
    const QColor painted = paintedAt(widget, point), wanted = token.color();
    const int off = std::max({std::abs(painted.red() - wanted.red()), std::abs(painted.green() - wanted.green()),
                              std::abs(painted.blue() - wanted.blue()), std::abs(painted.alpha() - wanted.alpha())});
    if (off <= 3) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "painted " << painted.name(QColor::HexArgb).toStdString() << ", wanted "
                                         << wanted.name(QColor::HexArgb).toStdString();
}

void enter(QWidget& widget, QPointF at) {
    QEnterEvent event(at, widget.mapToGlobal(at), widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}
void move(QWidget& widget, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
using PointerEvents::leave;

} // namespace

// Each pressable field of the panel is filled at rest, lit while the pointer is over it, and back at
// rest when it leaves; the name field and the board field take the pressed fill while typing.
TEST_F(PanelFieldsTest, theFieldsLightUnderThePointer) {
    ShownNameField name(*model);
    name.field.setItem(inModel("a"));
    const QRectF nameBox = name.field.box();
    const QPointF inName(nameBox.left() + 3, nameBox.center().y());
    EXPECT_TRUE(paintedIn(name.field, inName, Colours::fillRest));
    enter(name.field, inName);
    EXPECT_TRUE(paintedIn(name.field, inName, Colours::fillHover));
    name.type("typing");
    EXPECT_TRUE(paintedIn(name.field, inName, Colours::fillPressed)) << "typing outranks the pointer";
    name.leave();
    leave(name.field);
    EXPECT_TRUE(paintedIn(name.field, inName, Colours::fillRest));

    BoardPicker board(*model);
    board.resize(248, board.heightForWidth(248));
    board.setItems({inModel("a")});
    QWidget& box = *board.box();
    const QPointF inBox(3, box.height() / 2.0);
    EXPECT_TRUE(paintedIn(box, inBox, Colours::fillRest));
    enter(box, inBox);
    EXPECT_TRUE(paintedIn(box, inBox, Colours::fillHover));
    leave(box);
    EXPECT_TRUE(paintedIn(box, inBox, Colours::fillRest));

    TagPicker picker;
    TagsSection tags(*model, picker);
    tags.resize(248, 200);
    tags.setItems(std::vector<LibraryItem>{inModel("a")});
    tags.resize(248, tags.heightForWidth(248));
    const QRectF field = tags.fieldRect();
    const QPointF inField(field.left() + 3, field.center().y());
    EXPECT_TRUE(paintedIn(tags, inField, Colours::fillRest));
    enter(tags, QPointF(2, 2)); // over the section's label
    EXPECT_TRUE(paintedIn(tags, inField, Colours::fillRest)) << "the field lights only under the pointer";
    move(tags, inField);
    EXPECT_TRUE(paintedIn(tags, inField, Colours::fillHover));
    move(tags, QPointF(2, 2));
    EXPECT_TRUE(paintedIn(tags, inField, Colours::fillRest));
    move(tags, inField);
    leave(tags);
    EXPECT_TRUE(paintedIn(tags, inField, Colours::fillRest));
}

// A tag wider than the row takes the row's width: its words end in "…" and its cross stays inside
// the section, where a click reaches it. A chip that fits keeps its own width.
TEST_F(PanelFieldsTest, aTagLongerThanTheRowIsCutToItAndKeepsItsCrossInReach) {
    LibraryItem item = inModel("a");
    item.tags = {"ux", "Museum wayfinding moodboards, warm tones"};
    TagPicker picker;
    TagsSection section(*model, picker);
    section.show();
    for (const int width : {248, 180}) {
        SCOPED_TRACE(width);
        section.resize(width, 200);
        section.setItems(std::vector<LibraryItem>{item});
        ASSERT_EQ(section.chips().size(), 2u);
        TagChip* fits = section.chips()[0];
        EXPECT_EQ(fits->width(), int(fits->idealWidth()));
        EXPECT_EQ(fits->shownText(), "ux");
        TagChip* cut = section.chips()[1];
        ASSERT_GT(cut->idealWidth(), width) << "the tag is wider than the row";
        EXPECT_EQ(cut->geometry().left(), 0) << "on a line of its own";
        EXPECT_LE(cut->geometry().right() + 1, width);
        EXPECT_TRUE(cut->shownText().endsWith(QChar(0x2026))) << cut->shownText().toStdString();
        const QRect mark(cut->mark()->mapTo(&section, QPoint(0, 0)), cut->mark()->size());
        EXPECT_TRUE(section.rect().contains(mark)) << "the cross stays in reach";
        EXPECT_EQ(mark.right() + 1, width - int(TagChip::trailing));
    }
}

// The add-tag control takes presses on its rounded box, not in the corners outside it.
TEST_F(PanelFieldsTest, aPressInTheAddTagFieldsCornerMissesIt) {
    TagPicker picker;
    TagsSection section(*model, picker);
    section.resize(248, 200);
    section.setItems(std::vector<LibraryItem>{inModel("a")});
    section.resize(248, section.heightForWidth(248));
    const QRectF field = section.fieldRect();
    const auto press = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, section.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&section, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(press(field.topLeft() + QPointF(0.5, 0.5)));
    EXPECT_FALSE(press(field.bottomRight() - QPointF(0.5, 0.5)));
    EXPECT_FALSE(section.adding());
    move(section, field.topLeft() + QPointF(0.5, 0.5));
    EXPECT_TRUE(paintedIn(section, QPointF(field.left() + 3, field.center().y()), Colours::fillRest))
        << "the corner does not light it";
    EXPECT_TRUE(press(QPointF(field.left() + 1, field.center().y())));
    EXPECT_TRUE(section.adding());
    picker.close(true);
    spinFor(20);
}

// The tag entry closed from the keyboard (Escape, Return on an empty field) leaves the keyboard with
// the window: the next letters go into no field below it, such as the comment field.
TEST_F(PanelFieldsTest, closingTheTagEntryLeavesTheKeyboardWithTheWindow) {
    QWidget window;
    window.resize(300, 400);
    TagPicker picker;
    auto* section = new TagsSection(*model, picker, &window);
    section->setGeometry(0, 0, 248, 150);
    auto* comment = new QLineEdit(&window); // made after the section: next in Qt's chain of fields
    comment->setGeometry(0, 200, 248, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    section->setItems(std::vector<LibraryItem>{inModel("a")});
    section->startAdding();
    const auto inEntry = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && section->isAncestorOf(focused);
    };
    ASSERT_TRUE(spinUntil(inEntry));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &escape);
    EXPECT_FALSE(picker.isOpen());
    EXPECT_FALSE(section->adding());
    EXPECT_EQ(QApplication::focusWidget(), &window);
    EXPECT_FALSE(comment->hasFocus());
}

} // namespace roza
