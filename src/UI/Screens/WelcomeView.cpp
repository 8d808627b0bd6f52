/*
 * Shows the welcome one full-size step at a time, and keeps a second, leaving step only while a
 * change is animated. The steps' controls write to one shared WelcomeState or call its methods;
 * stateChanged() then compares the state's step with the one on show and either builds the new
 * step or asks the current one to refresh() from the state. Motion is kept in MotionValues that 16
 * ms timers sample, turning each value into geometry and a graphics effect. An effect is taken off
 * once its motion settles, and the backdrop painting depends on that, because it skips what a step
 * covers only when no effect is on. The state and the shortcuts are held by reference and must
 * outlive the view.
 */
#include "UI/Screens/WelcomeView.h"

#include "desktop/Permissions.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/Discard.h"
#include "kit/Fade.h"
#include "kit/FlowRowsLayout.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"
#include "kit/ScreenKit.h"
#include "kit/ShortcutRecorder.h"
#include "kit/ShortcutsState.h"
#include "kit/Sounds.h"
#include "kit/TooltipAnchor.h"
#include "kit/WindowDragArea.h"
#include "platform/Places.h"
#include "prefs/Command.h"
#include "prefs/PrefKeys.h"
#include "prefs/ShortcutRules.h"
#include "UI/Drag/DropStyleClip.h"
#include "UI/Screens/ScreenSpots.h"
#include "UI/Screens/WelcomePieces.h"
#include "UI/Settings/ChoiceControls.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace roza {

namespace {

// Draws `view` at a look (its opacity, its scale about its centre, a shift) until its effect is taken off.
void drawWithLook(QWidget* view, CardEffect::Look look) {
    // An effect of this kind already on the widget is used again, so calling this on each frame
    // makes no new object. Any other kind is replaced, and setGraphicsEffect() deletes the one it
    // replaces.
    auto* effect = dynamic_cast<CardEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new CardEffect(CardEffect::Surface::cardsOwn, view);
        view->setGraphicsEffect(effect);
    }
    // The look is captured by value: the effect keeps showing this one look until the next call
    // hands it another.
    effect->follow([look] { return look; });
}

using Step = WelcomeState::Step;

QString q(const std::string& text) { return QString::fromStdString(text); }

ScreenButton* continueButton(const QString& title, QWidget* parent) {
    auto* button = new ScreenButton(title, ScreenButtonStyle::primaryCapsule(), parent);
    button->setArrow(true);
    button->setLift(true);
    return button;
}

// The layout has no owner yet. The caller must give it to a widget with setLayout(), unlike
// vstack(), which installs itself on the widget it is given.
QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The owner must not have a layout already, as Qt refuses a second one on the same widget.
QVBoxLayout* vstack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The base of the card steps: the card, centred in the step.
class CardStep : public WelcomeStep {
public:
    // The card is still empty here: the derived constructors fill it through column(), and parent
    // their widgets to content().
    CardStep(WelcomeState& state, bool centred, double gap, QWidget* parent)
        : WelcomeStep(parent), state_(state), card_(new WelcomeCard(centred, gap, this)) {
        ScreenSpots::mark(card_->face(), "card");
    }

protected:
    // The card is placed again on show as well as on resize, since its height follows content that
    // the derived constructor adds only after this base is built.
    void resizeEvent(QResizeEvent*) override { card_->placeIn(size()); }
    void showEvent(QShowEvent*) override { card_->placeIn(size()); }
    QVBoxLayout* column() const { return card_->column(); }
    QWidget* content() const { return card_->content(); }

    WelcomeState& state_;
    WelcomeCard* card_;
};

// --- hello -------------------------------------------------------------------------------------------

class HelloPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // The body as a plain rectangle; only the strip with the rounded corners is drawn smooth.
        QPainter painter(this);
        const QColor paper = Colours::paperWhite.color();
        const QRectF all(rect());
        // Only the last 16 points hold the rounded corners. In a panel 700 high the plain fill
        // covers 0 to 684 and the smooth pass 684 to 700; a panel lower than 16 is all strip, so
        // the plain fill's height never goes negative.
        const double strip = std::min(16.0, all.height());
        painter.fillRect(QRectF(all.left(), all.top(), all.width(), all.height() - strip), paper);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path below is that of the whole panel, so the clip is what keeps the antialiased
        // fill to the strip.
        painter.setClipRect(QRectF(all.left(), all.bottom() - strip, all.width(), strip));
        painter.fillPath(bottomRoundedRectangle(all, 16), paper);
    }
};

// The constructor builds the widgets and look() alone places and fades them, from six values that
// run from 0 to 1. A resize calls look() too, so a new size is taken up in the middle of the
// arrival as well as at rest.
class WelcomeHello : public WelcomeStep {
public:
    WelcomeHello(WelcomeState& state, QWidget* parent) : WelcomeStep(parent), state_(state) {
        panel_ = new HelloPanel(this);
        ScreenSpots::mark(panel_, "sheet");
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(32, 88, 32, 72);
        layout->setSpacing(0);

        auto* headline = new QWidget(panel_);
        auto* head = vstack(headline, 2);
        auto* logo = new IconView(IconDrawing::navRoza(), 48, Colours::welcomeTitle, headline);
        head->addWidget(logo, 0, Qt::AlignHCenter);
        head->addSpacing(12);
        auto* title = new ScreenText("Welcome aboard", TextStyle::title1, Colours::textPrimary, headline);
        title->setCentred(true);
        AccessibleRole::set(title, QAccessible::Heading);
        head->addWidget(title);
        auto* sub = new ScreenText("Your library is ready", TextStyle::bodyLarge, Colours::textTertiary, headline);
        sub->setCentred(true);
        head->addWidget(sub);
        layout->addWidget(headline);

        auto* cycle = new HeroCycle(state.still, panel_);
        // The stretch gives the rolling lines the height left over between the headline and the
        // buttons.
        layout->addWidget(cycle, 1);

        auto* block = new QWidget(panel_);
        auto* blockColumn = vstack(block, 16);
        auto* start = continueButton("Let's get started", block);
        ScreenSpots::mark(start, "cta");
        connect(start, &QAbstractButton::clicked, block, [this] { state_.start(); });
        blockColumn->addWidget(start, 0, Qt::AlignHCenter);
        auto* terms = new QWidget(block);
        terms->setMaximumWidth(460);
        auto* termsColumn = vstack(terms, 2);
        auto* agree =
            new ScreenText("By continuing, you agree to the", TextStyle::bodyEmphasis, Colours::textTertiary, terms);
        agree->setCentred(true);
        termsColumn->addWidget(agree);
        termsColumn->addWidget(new LinkedLine({{"Terms", q(std::string(Command::termsAddress))},
                                               {" and ", std::nullopt},
                                               {"Privacy Policy", q(std::string(Command::privacyAddress))},
                                               {".", std::nullopt}},
                                              TextStyle::bodyEmphasis, Colours::textTertiary, Colours::welcomeSecondary,
                                              terms));
        blockColumn->addWidget(terms, 0, Qt::AlignHCenter);
        layout->addWidget(block);

        // It is a child of the step and not of the panel, so it lies in the band that opens under
        // the panel and does not move or fade with it. WelcomeView::noticeLine() spells out the
        // same words in one piece, so the two must be changed together.
        notice_ = new LinkedLine({{"\u00a9 2026 ", std::nullopt},
                                  {"Gantrelle", q(std::string(Command::makerAddress))},
                                  {". Made for designers.", std::nullopt}},
                                 TextStyle::caption, Colours::textTertiary, Colours::fieldText, this);
        // The order matters: groups_[i] is driven by parts_[i], and arrive() starts the parts in
        // index order.
        groups_ = {headline, cycle, block};
        // A still step starts with every value at its end and never starts the timer, so its first
        // look() is already the final one.
        if (state.still) {
            sheetIn_.set(1);
            for (auto& part : parts_) part.set(1);
            bandIn_.set(1);
            copyrightIn_.set(1);
        } else {
            arrive();
        }
        // arrive() may have started the timer already. Setting the interval of a running QTimer
        // restarts it at that interval, and no tick can come before the connection below, as ticks
        // wait for the event loop.
        frame_.setInterval(16);
        connect(&frame_, &QTimer::timeout, this, [this] { look(); });
        // Places everything before the first paint; without it the panel and the notice would have
        // no geometry until a tick or a resize.
        look();
    }

    // Tells WelcomeView::paintEvent() which part it need not paint behind. The 16 points taken off
    // the bottom are the strip where HelloPanel rounds its corners and the backdrop shows through,
    // so the two numbers must stay equal.
    QRect opaqueArea() const override {
        if (panel_->graphicsEffect()) return {}; // fading in
        return panel_->geometry().adjusted(0, 0, 0, -16);
    }

protected:
    void resizeEvent(QResizeEvent*) override { look(); }

private:
    // The panel rises into place, the band opens, the three groups arrive one after the other and
    // the notice line comes last, each on the step spring.
    void arrive() {
        const SpringCurve spring{0.2, 0.88};
        const auto later = [this, spring](int ms, MotionValue& value) {
            // The step is the timer's context, so a step deleted before the delay is over cancels
            // the call. That is what keeps the captured reference to the member value valid.
            QTimer::singleShot(ms, this, [this, &value, spring] {
                value.springTo(1, spring, FrameClock::now());
                frame_.start();
            });
        };
        later(0, sheetIn_);
        later(180, parts_[0]);
        later(290, parts_[1]);
        later(400, parts_[2]);
        later(200, bandIn_);
        later(1050, copyrightIn_);
        frame_.start();
    }

    // At 0.999 and above the effect is removed, which lets the widget draw directly again. Below
    // that the opacity is clamped, because a spring's value may run past its ends.
    static void fade(QWidget* widget, double opacity) {
        if (opacity >= 0.999) {
            widget->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
    }

    // Works out the whole arrival for this instant from the values alone, so it can be called at
    // any time and in any number. It keeps nothing from the frame before except the effects it can
    // use again.
    void look() {
        const double now = FrameClock::now();
        const bool reduce = IllustrationView::reduceMotion();
        const double sheet = sheetIn_.value(now);
        const double band = bandIn_.value(now);
        const double offset = reduce ? 0 : 18 * (1 - sheet);
        // The band under the panel opens from 0 to 44 points. In a step 700 high the panel ends at
        // 700 while the band value is 0, at 678 when it is 0.5 and at 656 when it is 1, leaving
        // aside the rise.
        const int bottom = int(std::lround(44 * band));
        panel_->setGeometry(0, int(std::lround(offset)), width(), std::max(0, height() - bottom));
        // The panel grows from 0.965 of its size as it fades in (it only fades under Reduce Motion).
        if (sheet >= 0.999 && !sheetIn_.isMoving(now)) {
            // Both tests above are needed: a spring can reach 1 while it still moves, and dropping
            // the effect then would make it jump. With the effect gone, opaqueArea() starts to
            // report the panel.
            panel_->setGraphicsEffect(nullptr);
        } else {
            CardEffect::Look grown;
            grown.opacity = std::clamp(sheet, 0.0, 1.0);
            // The scale uses the unclamped value, so the spring's overshoot shows in the size
            // while the opacity stays within 0 to 1. At 0.5 the panel is drawn at 0.9825 of its
            // size.
            grown.scale = reduce ? 1 : 0.965 + 0.035 * sheet;
            drawWithLook(panel_, grown);
        }
        // Each group arrives from 18 points below, coming out of a blur of 6 as it fades in (only
        // fading under Reduce Motion).
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            const double part = parts_[i].value(now);
            // A group that has settled loses its effect by itself, while later groups may still be
            // on their way.
            if (part >= 0.999 && !parts_[i].isMoving(now)) {
                groups_[i]->setGraphicsEffect(nullptr);
                continue;
            }
            CardEffect::Look arriving;
            arriving.opacity = std::clamp(part, 0.0, 1.0);
            arriving.shiftY = reduce ? 0 : 18 * (1 - part);
            // At 0.5 the blur is 3. The clamp keeps it from going below zero when the spring runs
            // past 1.
            arriving.blur = reduce || state_.still ? 0 : 6 * std::clamp(1 - part, 0.0, 1.0);
            drawWithLook(groups_[i], arriving);
        }
        const double copyright = copyrightIn_.value(now);
        const QSize hint = notice_->sizeHint();
        const double drop = reduce ? 0 : 6 * (1 - copyright);
        // The notice takes its own preferred size, centred, with its foot 12 points above the
        // step's. With a step 700 high and a hint 16 high it starts at 678 and comes to rest at
        // 672.
        notice_->setGeometry((width() - hint.width()) / 2, int(height() - 12 - hint.height() + drop), hint.width(),
                             hint.height());
        fade(notice_, copyright);
        bool moving = sheetIn_.isMoving(now) || bandIn_.isMoving(now) || copyrightIn_.isMoving(now);
        for (const auto& part : parts_) moving = moving || part.isMoving(now);
        // Not moving is not enough to stop: between two delays nothing may move although more is
        // due. The notice starts last, after 1050 ms, so its target being 1 means the earlier ones
        // have been sent off too.
        if (!moving && sheetIn_.target() == 1 && copyrightIn_.target() == 1) frame_.stop();
    }

    WelcomeState& state_;
    HelloPanel* panel_;
    LinkedLine* notice_;
    std::vector<QWidget*> groups_;
    MotionValue sheetIn_{0};
    // All start at 0, the hidden end, so an animated step's first frame shows nothing of its
    // groups.
    MotionValue parts_[3] = {MotionValue{0}, MotionValue{0}, MotionValue{0}};
    MotionValue bandIn_{0};
    MotionValue copyrightIn_{0};
    QTimer frame_;
};

// --- questions ---------------------------------------------------------------------------------------

struct Question {
    const char* title;
    const char* subtitle;
    std::vector<const char*> answers;
    // Pointers to the state's getter and setter for this question. They let one loop build, store
    // and show all the questions without a case for each.
    const std::optional<std::string>& (WelcomeState::*field)() const;
    void (WelcomeState::*set)(std::string);
};

// Built once on first use and then constant for the rest of the program. The chips keep pointers
// to its elements, which stay good only because the vector is never changed or copied.
const std::vector<Question>& questions() {
    static const std::vector<Question> all = {
        {"What are you?",
         nullptr,
         {"Designer", "Thinker", "Creative Director", "Founder"},
         &WelcomeState::role,
         &WelcomeState::setRole},
        {"How will you use Roza?",
         nullptr,
         {"Personal library", "Team library", "Moodboards", "Client work"},
         &WelcomeState::useCase,
         &WelcomeState::setUseCase},
        {"Where did you hear about us?",
         "This helps us understand what's working.",
         {"Twitter/X", "Facebook", "Web", "Other"},
         &WelcomeState::source,
         &WelcomeState::setSource},
    };
    return all;
}

// The chips hold no answer of their own. A click stores the answer in the state, and refresh()
// lights the chips from what is stored there, so a step built again shows earlier answers.
class WelcomeQuestions : public CardStep {
public:
    WelcomeQuestions(WelcomeState& state, QWidget* parent) : CardStep(state, false, 40, parent) {
        auto* head = new CardHead({}, "Tell us about you", "Three quick questions. Skip any.", false, false, content());
        // Reaches into the head's own layout, so CardHead must have installed one by the time its
        // constructor returns.
        head->layout()->setContentsMargins(0, 0, 0, 16);
        column()->addWidget(head);
        // Taken by reference on purpose: the chips keep the address of the question after the loop
        // is over, and a copy would be gone by then.
        for (const Question& question : questions()) {
            auto* block = new QWidget(content());
            block->setAccessibleName(question.title);
            auto* blockColumn = vstack(block, 0);
            blockColumn->addWidget(new ScreenText(question.title, TextStyle::title2, Colours::textPrimary, block));
            if (question.subtitle) {
                blockColumn->addSpacing(4);
                blockColumn->addWidget(
                    new ScreenText(question.subtitle, TextStyle::bodyLarge, Colours::textTertiary, block));
            }
            blockColumn->addSpacing(16);
            auto* chips = new QWidget(block);
            auto* flow = new FlowRowsLayout(6, chips);
            for (const char* answer : question.answers) {
                // The chip keeps the state itself: GCC 12 under -fsanitize=undefined miscompiles a call
                // through a member function pointer on an object read through a lambda's captured
                // `this`, reading the object from an uninitialised register.
                auto* chip = new AnswerChip(
                    answer,
                    [&state = state_, &question, answer] {
                        // Only the state is changed here. The chip's own look waits for refresh(),
                        // which also turns off the answer it replaces.
                        state.play(WelcomeState::Cue::tap);
                        (state.*question.set)(answer);
                    },
                    chips);
                flow->addWidget(chip);
                // Remembers which question and answer the chip stands for, which is what refresh()
                // compares with the state.
                chips_.push_back({chip, &question, answer});
            }
            blockColumn->addWidget(chips);
            column()->addWidget(block);
        }
        auto* footer = new QWidget(content());
        auto* footerRow = row(16);
        footer->setLayout(footerRow);
        auto* skip = new ScreenButton("Skip for now", ScreenButtonStyle::skipLink(), footer);
        connect(skip, &QAbstractButton::clicked, footer, [this] { state_.skipQuestions(); });
        continue_ = continueButton("Continue", footer);
        connect(continue_, &QAbstractButton::clicked, footer, [this] { state_.finishQuestions(); });
        footerRow->addWidget(skip);
        footerRow->addWidget(continue_);
        footerRow->addStretch(1);
        footerRow->setContentsMargins(0, 8, 0, 0);
        column()->addWidget(footer);
        // Must come after continue_ and all chips exist, as refresh() uses both.
        refresh();
    }

    void refresh() override {
        for (const auto& chip : chips_) {
            const auto& answer = (state_.*chip.question->field)();
            // Compares the text, not the pointers, because the stored answer is a std::string.
            // With "Founder" stored as the role, the fourth chip of the first question is on and
            // its other three are off; with no answer stored, all four are off.
            chip.view->setOn(answer && *answer == chip.answer);
        }
        // One answer to any question may be enough here: the state decides through hasAnswer(),
        // and the skip link stays usable either way.
        continue_->setEnabled(state_.hasAnswer());
    }

private:
    struct Chip {
        // Owned by its parent widget, not by this record.
        AnswerChip* view;
        const Question* question;
        const char* answer;
    };
    std::vector<Chip> chips_;
    ScreenButton* continue_;
};

// --- folder ------------------------------------------------------------------------------------------

class FolderBox : public QWidget {
public:
    explicit FolderBox(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(48);
        // With the fixed vertical policy and the hint of 48 below, the box keeps its height and
        // takes the width the row leaves it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* layout = row(12);
        layout->setContentsMargins(12, 12, 12, 12);
        setLayout(layout);
        TextStyle style = TextStyle::bodyLarge.withWeight(TextStyle::Weight::medium);
        path_ = new ScreenText("", style, Colours::gray10, this);
        path_->setOneLine(true);
        layout->addWidget(path_, 1);
        layout->addWidget(new IconView(IconDrawing::folder(), 16, Colours::welcomeGlyph, this));
        tooltip_ = new TooltipAnchor(this, std::nullopt, std::nullopt);
    }
    // The path as shown, and in full in the kit's tooltip (none in still frames).
    void setPath(const QString& shown, const QString& full) {
        path_->setText(shown);
        tooltip_->update(Kit::drawsStill() ? std::nullopt : std::optional<QString>(full), std::nullopt);
    }
    // The hint is constant, so a long path does not ask for a wider box.
    QSize sizeHint() const override { return {300, 48}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), Colours::gray3.color());
    }

private:
    ScreenText* path_;
    TooltipAnchor* tooltip_;
};

// The name, the path and the button's state all come from the state in refresh(); choosing a
// folder only asks the state, and the labels change when the view passes the news on.
class WelcomeFolder : public CardStep {
public:
    WelcomeFolder(WelcomeState& state, QWidget* parent) : CardStep(state, false, 40, parent) {
        auto* head = new CardHead({&IconDrawing::folder(), 4}, "Where should Roza keep things?",
                                  QStringLiteral("Everything you save lives in this folder on this computer."), false,
                                  false, content());
        head->layout()->setContentsMargins(0, 0, 0, 16);
        column()->addWidget(head);
        auto* body = new QWidget(content());
        auto* bodyColumn = vstack(body, 48);
        auto* top = new QWidget(body);
        auto* topColumn = vstack(top, 12);
        auto* names = new QWidget(top);
        auto* namesColumn = vstack(names, 4);
        name_ =
            new ScreenText("", TextStyle::bodyLarge.withWeight(TextStyle::Weight::medium), Colours::fieldText, names);
        namesColumn->addWidget(name_);
        namesColumn->addWidget(
            new ScreenText("You can move it later in Settings.", TextStyle::body, Colours::gray11, names));
        topColumn->addWidget(names);
        auto* line = new QWidget(top);
        auto* lineRow = row(12);
        line->setLayout(lineRow);
        box_ = new FolderBox(line);
        choose_ = new ScreenButton("Choose folder", ScreenButtonStyle::secondaryCapsule(), line);
        connect(choose_, &QAbstractButton::clicked, line, [this] { state_.chooseFolder(); });
        lineRow->addWidget(box_, 1);
        lineRow->addWidget(choose_);
        topColumn->addWidget(line);
        bodyColumn->addWidget(top);
        auto* go = continueButton("Continue", body);
        connect(go, &QAbstractButton::clicked, body, [this] { state_.finishFolder(); });
        bodyColumn->addWidget(go, 0, Qt::AlignLeft);
        column()->addWidget(body);
        refresh();
    }

    // The path's last component, as a file path names it: a slash at its end names no empty
    // component ("/a/Lib/" is Lib), and the root is "/".
    static QString folderName(const std::string& folderPath) {
        // A view of the argument, so trimming copies nothing. The loop stops at one character,
        // which keeps "/" from being trimmed to nothing: "/a/Lib//" becomes "/a/Lib", and "//"
        // becomes "/".
        std::string_view path = folderPath;
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        // The root is handled apart because filename() of "/" is empty, and it would otherwise get
        // the fallback name below.
        const std::string last = path == "/" ? std::string("/") : std::filesystem::path(path).filename().string();
        // An empty path has no last component, so the label falls back to a fixed name and is not
        // left blank.
        if (folderPath.empty() || last.empty()) return "Roza Library";
        return q(last);
    }

    // Shortens a path inside the home folder to one that starts with "~". With a home of
    // "/home/me", "/home/me/Lib" is shown as "~/Lib", since substr() keeps the slash.
    static QString displayPath(const std::string& folderPath) {
        const std::string home = Places::home().string();
        // The slash in the test keeps "/home/me2/Lib" from matching, and leaves the home folder
        // itself written in full. The check for an empty home matters too: the prefix would then
        // be "/" and every absolute path would get a "~".
        if (!home.empty() && folderPath.rfind(home + "/", 0) == 0) return q("~" + folderPath.substr(home.size()));
        return q(folderPath);
    }

    void refresh() override {
        name_->setText(folderName(state_.folderPath()));
        box_->setPath(displayPath(state_.folderPath()), q(state_.folderPath()));
        // The button is off while a folder is being picked, so a second click cannot ask for
        // another picker.
        choose_->setEnabled(!state_.picking());
    }

private:
    ScreenText* name_;
    FolderBox* box_;
    ScreenButton* choose_;
};

// --- shortcuts ---------------------------------------------------------------------------------------

class WelcomeShortcuts : public CardStep {
public:
    // The recorders and the notes work on the shared ShortcutsState directly, so this step keeps
    // no keys itself; WelcomeState hears only whether the step was skipped or finished.
    WelcomeShortcuts(WelcomeState& state, ShortcutsState& keys, QWidget* parent) : CardStep(state, false, 40, parent) {
        column()->addWidget(new CardHead({&IconDrawing::keyboard(), 4}, "Shortcuts",
                                         "Capture from any app. Click a field and press the keys you want.", false,
                                         false, content()));
        auto* list = new QWidget(content());
        auto* listColumn = vstack(list, 16);
        bool first = true;
        for (const ShortcutRules::Shortcut& shortcut : ShortcutRules::shortcuts()) {
            // The line goes before each row but the first, so none is left hanging at the end of
            // the list.
            if (!first) listColumn->addWidget(rowSeparator(list));
            first = false;
            auto* line = new QWidget(list);
            line->setMinimumHeight(42);
            auto* lineRow = row(24);
            line->setLayout(lineRow);
            auto* texts = new QWidget(line);
            auto* textColumn = vstack(texts, 2);
            textColumn->addWidget(new ScreenText(
                q(shortcut.title), TextStyle::body.withWeight(TextStyle::Weight::semibold), Colours::fieldText, texts));
            textColumn->addWidget(new ScreenText(q(shortcut.sub), TextStyle::body, Colours::textTertiary, texts));
            // The note takes room only while it has something to say (and fades out what it said), 2 points
            // under the line above.
            auto* noteRoom = new QWidget(texts);
            auto* noteColumn = vstack(noteRoom, 0);
            noteColumn->setContentsMargins(0, 2, 0, 0);
            auto* note = new ShortcutNoteLine(shortcut.id, keys, TextStyle::body, noteRoom);
            noteColumn->addWidget(note);
            // The callback hides the whole room and not just the note, because the room's 2-point
            // margin would otherwise still take up space.
            note->roomChanged = [noteRoom, note] { noteRoom->setVisible(note->takesRoom()); };
            // Called once by hand to set the first visibility, as the callback was not yet in
            // place while the note was being built.
            note->roomChanged();
            textColumn->addWidget(noteRoom);
            lineRow->addWidget(texts, 1);
            auto* recorder = new ShortcutRecorder(shortcut.id, "Capture " + shortcut.title, keys, line);
            ScreenSpots::mark(recorder, "shortcut-" + shortcut.id);
            lineRow->addWidget(recorder, 0, Qt::AlignVCenter);
            listColumn->addWidget(line);
        }
        column()->addWidget(list);
        auto* buttons = new QWidget(content());
        auto* buttonRow = row(16);
        buttons->setLayout(buttonRow);
        auto* skip = new ScreenButton("Skip for now", ScreenButtonStyle::skipLink(), buttons);
        ScreenSpots::mark(skip, "skip-shortcuts");
        connect(skip, &QAbstractButton::clicked, buttons, [this] { state_.skipShortcuts(); });
        auto* go = continueButton("Continue", buttons);
        ScreenSpots::mark(go, "continue-shortcuts");
        connect(go, &QAbstractButton::clicked, buttons, [this] { state_.finishShortcuts(); });
        buttonRow->addWidget(skip);
        buttonRow->addWidget(go);
        buttonRow->addStretch(1);
        column()->addWidget(buttons);
        // Back from another app, the recorders and notes read the stored keys again, as the capture
        // settings do; nothing is registered anew.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this, &keys](Qt::ApplicationState s) {
            // Runs only on the way into the active state. Still steps are left out so that their
            // content does not depend on the window's activation. The step is the connection's
            // context, so it ends with the step.
            if (s == Qt::ApplicationActive && !state_.still) keys.reread();
        });
    }
};

// --- drop style --------------------------------------------------------------------------------------

class WelcomeDropStyle : public CardStep {
public:
    WelcomeDropStyle(WelcomeState& state, QWidget* parent) : CardStep(state, false, 40, parent) {
        // The tray icon takes no drops here: the style is that of the spot a drag brings up at the top of
        // the screen, worded as Settings › General words it.
        column()->addWidget(
            new CardHead({&IconDrawing::box(), 4}, "Drop to save",
                         "Drag anything to the spot that opens at the top of the screen. Pick how the drop spot looks.",
                         false, false, content()));
        choice_ = new PictureChoice(
            {{"tab", "Tab"}, {"box", "Box"}}, state.dropStyle(),
            [this](const std::string& id) { state_.pickDropStyle(id); }, QSizeF(272, 175),
            [this](QPainter& painter, const QRectF& rect, const std::string& id) {
                // The picture callback is handed over before the samples exist, and the samples
                // need the finished choice as their parent, so the order cannot be turned round.
                // Until they are there, a call paints nothing.
                if (samples_) samples_->paint(painter, rect, id);
            },
            content());
        samples_ = new DropStyleSamples(choice_);
        ScreenSpots::mark(choice_, "drop-style");
        column()->addWidget(choice_);
        auto* go = continueButton("Continue", content());
        ScreenSpots::mark(go, "continue-drop-style");
        connect(go, &QAbstractButton::clicked, this, [this] { state_.finishDropStyle(); });
        column()->addWidget(go, 0, Qt::AlignLeft);
    }

    // Takes the selection from the state, so a style set by other means than a click here shows as
    // well.
    void refresh() override { choice_->setSelected(state_.dropStyle()); }

private:
    PictureChoice* choice_;
    // The initial null is what the paint callback tests while the constructor is still running;
    // without it the test would read an unset pointer.
    DropStyleSamples* samples_ = nullptr;
};

// --- permissions -------------------------------------------------------------------------------------

class AllowedMark : public QWidget {
public:
    AllowedMark(const QString& text, QWidget* parent) : QWidget(parent) {
        auto* layout = row(4);
        layout->setContentsMargins(0, 0, 8, 0);
        setLayout(layout);
        layout->addWidget(new IconView(IconDrawing::verified(), 16, Colours::welcomeGranted, this));
        layout->addWidget(new ScreenText(text, TextStyle::callout.withWeight(TextStyle::Weight::semibold),
                                         Colours::welcomeGranted, this));
    }
};

// Passes the length along, because a string_view need not end in a null character.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The last step says what this desktop does of each permission: a desktop here grants none to a
// program, so there is nothing to allow, recheck or grant later, and "Open Roza" is the way on.
class WelcomePermissions : public CardStep {
public:
    // The states are read once, before any row is built, so the rows and what showEvent() reports
    // come from the same reading.
    WelcomePermissions(WelcomeState& state, QWidget* parent)
        : CardStep(state, true, 60, parent), states_(Permissions::desktopStates()) {
        column()->addWidget(new CardHead({&IconDrawing::quickAccess(), 8}, "One last step",
                                         QStringLiteral("What Roza can do on this desktop"), true, true, content()));
        auto* body = new QWidget(content());
        auto* bodyColumn = vstack(body, 48);
        auto* rows = new QWidget(body);
        auto* rowsColumn = vstack(rows, 16);
        bool first = true;
        // Where the capture keys reach no other app, the step says where to capture from: the tray
        // only where the desktop has one and the icon is in it.
        const bool trayShown = Permissions::session().tray && state.prefs().flag(PrefKeys::menuBarIcon);
        // The keys as the shortcuts step left them: none there, none works.
        const bool keysSet = state.shortcuts().countOn && state.shortcuts().countOn() > 0;
        // The words of each row depend on the states and on the two flags above, all read while
        // the step is being built.
        for (MacPermission permission : MacPermissions::all) {
            const MacPermissions::OnThisDesktop words =
                MacPermissions::onThisDesktop(permission, states_, trayShown, keysSet);
            if (!first) rowsColumn->addWidget(rowSeparator(rows));
            first = false;
            auto* line = new QWidget(rows);
            line->setMinimumHeight(42);
            auto* lineRow = row(24);
            line->setLayout(lineRow);
            auto* texts = new QWidget(line);
            auto* textColumn = vstack(texts, 2);
            textColumn->setContentsMargins(0, 0, 8, 0);
            textColumn->addWidget(new ScreenText(qText(words.title),
                                                 TextStyle::body.withWeight(TextStyle::Weight::semibold),
                                                 Colours::fieldText, texts));
            textColumn->addWidget(new ScreenText(qText(words.line), TextStyle::body, Colours::textTertiary, texts));
            lineRow->addWidget(texts, 1);
            // Where there is nothing to allow, the mark gets the verified glyph and the granted
            // colour; otherwise the same words stand as plain, quieter text.
            if (words.nothingToAllow)
                lineRow->addWidget(new AllowedMark(qText(words.mark), line));
            else
                lineRow->addWidget(new ScreenText(qText(words.mark),
                                                  TextStyle::callout.withWeight(TextStyle::Weight::semibold),
                                                  Colours::textTertiary, line));
            rowsColumn->addWidget(line);
        }
        bodyColumn->addWidget(rows);
        auto* buttons = new QWidget(body);
        auto* buttonRow = row(8);
        buttons->setLayout(buttonRow);
        auto* open = continueButton("Open Roza", buttons);
        connect(open, &QAbstractButton::clicked, buttons, [this] { state_.finish(); });
        buttonRow->addWidget(open);
        buttonRow->addStretch(1);
        bodyColumn->addWidget(buttons);
        column()->addWidget(body);
    }

    // Nothing to update: the rows are fixed when the step is built, so a change to the tray icon
    // or the keys shows only in a newly built step.
    void refresh() override {}

protected:
    void showEvent(QShowEvent* event) override {
        // The base call must stay, as it is what places the card on show.
        CardStep::showEvent(event);
        // What the welcome reports as it finishes: the states as this step showed them.
        if (state_.permissions() != states_) state_.setPermissions(states_);
    }

private:
    const MacPermissions::States states_;
};

} // namespace

// --- the view ----------------------------------------------------------------------------------------

const char* WelcomeView::noticeLine() { return "\u00a9 2026 Gantrelle. Made for designers."; }

WelcomeView::WelcomeView(WelcomeState& state, ShortcutsState& shortcuts, QWidget* parent)
    : QWidget(parent), state_(state), shortcuts_(shortcuts) {
    setObjectName("welcome");
    // Qt no longer clears the background before painting, so paintEvent() and the step's opaque
    // area must together cover every pixel of the view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It covers the whole window and holds the keys: to a reader, one modal element the steps lie in.
    setAccessibleName(QStringLiteral("Welcome"));
    AccessibleRole::modal(this);
    // Has to exist before buildStep(), which raises it and gives it its geometry through place().
    drag_ = new WindowDragArea(this);
    changeTick_.setInterval(16);
    connect(&changeTick_, &QTimer::timeout, this, [this] { lookOfChange(); });
    // buildStep() picks the step from shown_, so it is set first. The first step appears without a
    // change.
    shown_ = state.step();
    buildStep(false);
}

// How far the current change has come, clamped because the spring may run past 1.
double WelcomeView::stepChange() const { return std::clamp(change_.value(FrameClock::now()), 0.0, 1.0); }

WelcomeView::~WelcomeView() = default;

// Fades the whole view out and then discards it, holding `kept` alive until the view is gone. The
// view takes no more mouse input from here on, and clicks reach what lies beneath it.
void WelcomeView::leave(std::shared_ptr<void> kept) {
    // Focus is given up only if it lies inside this view, so a focus elsewhere in the application
    // is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tick is the view's last part: deleted with the view, after the view's other parts, it lets
    // `kept` go only then.
    auto* tick = new QTimer(this);
    // Shared with the tick's handler, which still needs it after this function has returned.
    auto opacity = std::make_shared<MotionValue>(1);
    if (Kit::drawsStill())
        opacity->set(0);
    else
        opacity->tweenTo(0, leaveSeconds, TimingCurve::dismiss(), FrameClock::now());
    connect(tick, &QTimer::timeout, this, [this, tick, opacity, kept = std::move(kept)] {
        const double now = FrameClock::now();
        drawAtOpacity(this, opacity->value(now));
        // When still, the value is 0 from the start, so the first tick gets past this line and
        // ends the view without a fade.
        if (opacity->isMoving(now)) return;
        // Stopped before the discard, so that no further tick can discard the view a second time.
        tick->stop();
        discardWidget(nullptr, this);
    });
    tick->start(16);
}

// A new step reads the state in its constructor, so it needs no refresh(); only a change within
// the same step does.
void WelcomeView::stateChanged(bool animatedStep) {
    if (state_.step() != shown_) {
        shown_ = state_.step();
        buildStep(animatedStep);
        return;
    }
    if (step_) step_->refresh();
}

// Makes the step named by shown_ and sends the old one away, at once or over an animated change.
// At most one old step is kept: a change that comes during another drops the one still leaving.
void WelcomeView::buildStep(bool animated) {
    WelcomeStep* old = step_;
    // Asked while the old step surely exists; for the first build it is null and the cast gives
    // null, which counts as not hello.
    const bool oldWasHello = dynamic_cast<WelcomeHello*>(old) != nullptr;
    switch (shown_) {
    case Step::hello:
        step_ = new WelcomeHello(state_, this);
        break;
    case Step::questions:
        step_ = new WelcomeQuestions(state_, this);
        break;
    case Step::folder:
        step_ = new WelcomeFolder(state_, this);
        break;
    case Step::shortcuts:
        step_ = new WelcomeShortcuts(state_, shortcuts_, this);
        break;
    case Step::dropStyle:
        step_ = new WelcomeDropStyle(state_, this);
        break;
    case Step::permissions:
        step_ = new WelcomePermissions(state_, this);
        break;
    }
    // A step still leaving from an earlier change goes now.
    discardWidget(nullptr, leaving_);
    // Cleared before place(), which would otherwise set the geometry of a step already discarded.
    leaving_ = nullptr;
    place();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    step_->show();
    // The new step was created above the drag area, so the area is lifted again to keep the top 52
    // points for moving the window.
    drag_->raise();
    if (!old) return;
    if (!animated || Kit::drawsStill()) {
        discardWidget(nullptr, old);
        // With the value set and not moving, lookOfChange() takes its settled branch, which stops
        // a tick left from an earlier change and clears the effect.
        change_.set(1);
        lookOfChange();
        return;
    }
    // The old step leaves and the new one comes on the step spring: the hello step by a fade alone,
    // every other one leaving 8 points up as it fades out and coming from 12 points below at 0.97 of
    // its size as it fades in; under Reduce Motion they only fade.
    leaving_ = old;
    leavingHello_ = oldWasHello;
    enteringHello_ = shown_ == Step::hello;
    // Puts the old step beneath the new one, so the arriving step fades in over it.
    old->lower();
    change_.set(0);
    change_.springTo(1, SpringCurve{0.2, 0.88}, FrameClock::now());
    // Applied at once, so the new step cannot be painted at full strength before the first tick.
    lookOfChange();
    changeTick_.start();
}

void WelcomeView::lookOfChange() {
    const double now = FrameClock::now();
    const bool reduce = IllustrationView::reduceMotion();
    const double t = change_.value(now);
    // The end of a change is told by the motion and not by the value, since a spring may cross 1
    // before it comes to rest. The old step is discarded only here.
    if (!change_.isMoving(now)) {
        changeTick_.stop();
        discardWidget(nullptr, leaving_);
        leaving_ = nullptr;
        if (step_) step_->setGraphicsEffect(nullptr);
        update();
        return;
    }
    if (step_) {
        CardEffect::Look coming;
        coming.opacity = std::clamp(t, 0.0, 1.0);
        if (!enteringHello_ && !reduce) {
            // Scale and shift follow the unclamped value, so the overshoot is seen. At 0.5 the new
            // step is at half opacity, 0.985 of its size and 6 points low, while the old one is at
            // half opacity and 4 points up.
            coming.scale = 0.97 + 0.03 * t;
            coming.shiftY = 12 * (1 - t);
        }
        drawWithLook(step_, coming);
    }
    if (leaving_) {
        CardEffect::Look going;
        going.opacity = std::clamp(1 - t, 0.0, 1.0);
        if (!leavingHello_ && !reduce) going.shiftY = -8 * std::clamp(t, 0.0, 1.0);
        drawWithLook(leaving_, going);
    }
    update();
}

// Both steps fill the view during a change, so a resize in the middle of it keeps them aligned.
void WelcomeView::place() {
    if (step_) step_->setGeometry(rect());
    if (leaving_) leaving_->setGeometry(rect());
    drag_->setGeometry(0, 0, width(), 52);
}

void WelcomeView::resizeEvent(QResizeEvent*) { place(); }

void WelcomeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRegion backdrop(rect());
    // What the step covers is left out to avoid painting it twice. The area is in the step's
    // coordinates, hence the shift by its position. While the step has an effect it is see-through
    // or displaced, so the whole backdrop is painted. With a settled hello step in a view 700
    // high, the panel ends at 656 and is opaque to 640, so the backdrop is painted from 640 down.
    if (step_ && !step_->graphicsEffect()) backdrop -= step_->opaqueArea().translated(step_->pos());
    painter.setClipRegion(backdrop);
    painter.fillRect(rect(), Colours::stageBackground.color());
}

} // namespace roza
