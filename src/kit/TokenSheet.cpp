/*
 * Shows the design tokens on one scrolled page, with the live kit at its top.
 * TokenSheetBody::layout does nearly all the work: one walk down the page that measures when it
 * has no painter and draws when it has one, so height, picture and clickable motion rows come from
 * the same sums. On the way it records where the kit stands and where each motion row lies. A
 * click on a row sets its dot moving, and a timer repaints until all dots rest. A single window
 * holds the page and is kept for the next time it is shown.
 */
#include "kit/TokenSheet.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/KitSectionView.h"
#include "kit/KitSheet.h"
#include "kit/MainWindowSlot.h"
#include "kit/ToastView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cmath>

namespace roza {

namespace {

constexpr double margin = 32;
constexpr double sectionSpacing = 40;

QString count(size_t n, const char* rest) { return QString::number(qulonglong(n)) + rest; }

// Columns of an adaptive grid: as many cells of at least `least` points as fit with `gap` between.
int columnsFor(double width, double least, double gap) {
    // The gap is added to the width because the last column has none after it. A width of 936 with
    // cells of 88 and gaps of 8 gives 944 / 96 = 9.8, so 9 columns. A width too small for one cell
    // still gives 1, which keeps the divisions by the column count valid.
    return std::max(1, int(std::floor((width + gap) / (least + gap))));
}

// Draws one line, or nothing when there is no painter, and returns the height of one line either
// way, so callers can add it to y in both walks. The default width stands for no limit; any
// smaller one cuts the words with an ellipsis, never wrapping them.
double text(QPainter* p, const TextStyle& style, double x, double y, const QString& words, const ColourToken& color,
            double width = 1e5) {
    if (p) {
        QString shown = words;
        if (width < 1e5) shown = QFontMetricsF(style.font()).elidedText(words, Qt::ElideRight, width);
        style.draw(*p, QRectF(x, y, width, style.lineHeight), shown, color.color());
    }
    return style.heightOf(1);
}

// Cuts the words to the width first and measures what is left, so a shortened name is centred as
// it is shown.
double centredText(QPainter* p, const TextStyle& style, double centreX, double y, double width, const QString& words,
                   const ColourToken& color) {
    const QString shown = QFontMetricsF(style.font()).elidedText(words, Qt::ElideRight, width);
    const double w = style.width(shown);
    return text(p, style, centreX - w / 2, y, shown, color, width);
}

// Returns the height of the grid whether or not it draws. Cells share out the width left by the
// gaps: 936 in 9 columns gives (936 - 64) / 9, about 96.9 each.
double iconGrid(QPainter* p, double x, double y, double width, const std::vector<IconDrawing>& drawings) {
    const int columns = columnsFor(width, 88, 8);
    const double cell = (width - 8 * (columns - 1)) / columns;
    const double rowHeight = 16 + 6 + TextStyle::caption.heightOf(1);
    // Rounded up, so a last row that is only partly filled counts: 20 drawings in 9 columns give
    // 28 / 9 = 3 rows.
    const int rows = int((drawings.size() + size_t(columns) - 1) / size_t(columns));
    if (p)
        for (size_t i = 0; i < drawings.size(); ++i) {
            const int row = int(i) / columns, column = int(i) % columns;
            const double cx = x + column * (cell + 8) + cell / 2, top = y + row * (rowHeight + 16);
            // The icon is centred in its cell, and its name starts 22 below the top, the 16 of the
            // icon and the 6 of gap counted in rowHeight.
            Icon{drawings[i], 16, true}.paint(*p, QRectF(cx - 8, top, 16, 16), Colours::textSecondary.color());
            centredText(p, TextStyle::caption, cx, top + 22, cell, QString::fromStdString(drawings[i].name),
                        Colours::textTertiary);
        }
    // An empty set takes no height; the sum alone would give -16 for it.
    return rows == 0 ? 0 : rows * rowHeight + (rows - 1) * 16;
}

} // namespace

// motions_ has one state for each of motionRows() and is indexed alike. kit_ must exist before
// layout runs, because layout reads its height.
TokenSheetBody::TokenSheetBody(QWidget* parent)
    : QWidget(parent), kit_(new KitSectionView(this)), motions_(motionRows().size()) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how many columns fit the width, so the layout around this view has to
    // ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A walk without a painter, run for kitTop_ alone. Any width would do: only the page margin
    // and two single lines of heading stand above the kit.
    layout(1000, nullptr);
    kit_->move(int(margin), int(std::lround(kitTop_)));
}

const std::vector<std::pair<QString, double>>& TokenSheetBody::corners() {
    static const std::vector<std::pair<QString, double>> table{
        {"xs", 4}, {"sm", 6}, {"md", 8}, {"lg", 12}, {"xl", 16}, {"2xl", 24}, {"pill", 999}, {"search-chip", 4}};
    return table;
}

// Built once and kept, so references to its rows stay good. Its order is that of motions_ and
// motionRects_, which are read with the same index.
const std::vector<TokenSheetBody::MotionRowSpec>& TokenSheetBody::motionRows() {
    // The motion scale itself, one row a step.
    static const std::vector<MotionRowSpec> rows = [] {
        std::vector<MotionRowSpec> out;
        for (const auto& [name, spring] : Spring::scale())
            out.push_back({QString::fromUtf8(name.data(), qsizetype(name.size())), *spring});
        return out;
    }();
    return rows;
}

QString TokenSheetBody::timingText(const Spring& spring) {
    // Seconds in milliseconds cut to a whole number (a hair added so 0.14 s is 140, not 139.99…).
    auto ms = [](double seconds) { return QString::number(long(std::floor(seconds * 1000 + 1e-9))); };
    return ms(spring.enter) + " ms in · " + ms(spring.exit) + " ms out";
}

// Both numbers are cut, not rounded: 13.5 on a line of 18 reads "13/18".
QString TokenSheetBody::sizeText(double size, double lineHeight) {
    return QString::number(long(std::trunc(size))) + "/" + QString::number(long(std::trunc(lineHeight)));
}

// The position in this list is the case number in layout's switch. A section added, removed or
// moved here must be changed there too; a head with no case would show its two lines and nothing
// under them.
std::vector<std::pair<QString, QString>> TokenSheetBody::sectionHeads() {
    return {
        {"Kit", "menus, flyouts, tooltips, toasts and dialogs: click, right-click, rest the pointer, use the keys"},
        {"Colours", count(Colours::named().size(), " colours, the names of today's Tailwind classes")},
        {"Type", count(TextStyle::named().size(), " styles: size, line height, weight and tracking together")},
        {"Corners", "rounded-*"},
        {"Shadows", "the depth ladder, lightest to deepest"},
        {"Icons", count(IconDrawing::allGlyphs().size(),
                        " icons from design-system/icons, at the interface size, 16, in the secondary text colour")},
        {"Sidebar icons", count(IconDrawing::navSet().size(), " from icons/nav, some in their own colours")},
        {"Board faces", count(IconDrawing::boardIcons().size(), " in the board picker's order, folder first")},
        {"Motion", "click a row: opens as a spring, closes as a tween"},
    };
}

// y is the top of whatever comes next, and each part adds its own height whether it draws or not.
// Anything that moves y only when p is set would make the painted page differ from the height
// reported for it. Though const, the walk leaves kitTop_ and motionRects_ behind for the
// constructor and for clicks.
double TokenSheetBody::layout(double width, QPainter* p) const {
    const double x = margin, inner = std::max(0.0, width - 2 * margin);
    double y = margin;
    const auto heads = sectionHeads();
    motionRects_.assign(motionRows().size(), QRectF());
    for (size_t section = 0; section < heads.size(); ++section) {
        if (section > 0) y += sectionSpacing;
        y += text(p, TextStyle::title2, x, y, heads[section].first, Colours::textPrimary);
        y += 4;
        y += text(p, TextStyle::callout, x, y, heads[section].second, Colours::textSecondary, inner);
        y += 16;
        switch (section) {
        case 0: // the live kit, a view of its own laid at this point
            kitTop_ = y;
            // The kit paints itself as a child widget; the walk only leaves room for its present
            // height.
            y += kit_->height();
            break;
        case 1: { // colours
            const auto& colours = Colours::named();
            // For an inner width of 936 this is 948 / 132, so 7 columns, each (936 - 72) / 7 or
            // about 123.4 wide.
            const int columns = columnsFor(inner, 120, 12);
            const double cell = (inner - 12 * (columns - 1)) / columns;
            const double rowHeight = 40 + 6 + TextStyle::caption.heightOf(1);
            const int rows = int((colours.size() + size_t(columns) - 1) / size_t(columns));
            if (p)
                for (size_t i = 0; i < colours.size(); ++i) {
                    const double cx = x + (int(i) % columns) * (cell + 12),
                                 cy = y + (int(i) / columns) * (rowHeight + 12);
                    const QRectF swatch(cx, cy, cell, 40);
                    DesignSystem::glassSurfaceForPanel(*p, swatch, *colours[i].second, &ShadowStyle::insetHairline(),
                                                       8);
                    p->save();
                    p->setRenderHint(QPainter::Antialiasing);
                    p->setPen(QPen(Colours::border.color(), 1));
                    p->setBrush(Qt::NoBrush);
                    // Drawn half a point inside, with the radius less by the same half, so the
                    // 1-point line lies wholly within the swatch and follows its corner of 8.
                    p->drawPath(Shapes::continuousRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
                    p->restore();
                    text(p, TextStyle::caption, cx, cy + 46,
                         QString::fromUtf8(colours[i].first.data(), int(colours[i].first.size())),
                         Colours::textSecondary, cell);
                }
            y += rows * rowHeight + (rows - 1) * 12;
            break;
        }
        case 2: { // type
            const auto& styles = TextStyle::named();
            for (size_t i = 0; i < styles.size(); ++i) {
                if (i > 0) y += 12;
                const TextStyle& style = *styles[i].second;
                const QString name = QString::fromUtf8(styles[i].first.data(), int(styles[i].first.size()));
                // The three texts share the first baseline: each is moved down to the sample's.
                const double rowAscent = std::max(
                    {QFontMetricsF(style.measuringFont()).ascent() + style.extraLineSpacing() / 2,
                     QFontMetricsF(TextStyle::code.measuringFont()).ascent() + TextStyle::code.extraLineSpacing() / 2,
                     QFontMetricsF(TextStyle::caption.measuringFont()).ascent() +
                         TextStyle::caption.extraLineSpacing() / 2});
                // Where a text must start for its baseline to fall on the row's. With ascents of
                // 20, 10 and 9, the second starts 10 below the top of the row and the third 11.
                auto top = [&](const TextStyle& s) {
                    return y + rowAscent - (QFontMetricsF(s.measuringFont()).ascent() + s.extraLineSpacing() / 2);
                };
                text(p, TextStyle::code, x, top(TextStyle::code), name, Colours::textTertiary, 140);
                const QString sample = QStringLiteral("Inspiration that lives on this computer");
                // The name column of 140 and a gap of 16 put every sample at the same left edge.
                text(p, style, x + 156, top(style), sample, Colours::textPrimary);
                text(p, TextStyle::caption, x + 156 + style.width(sample) + 16, top(TextStyle::caption),
                     sizeText(style.size, style.lineHeight), Colours::textTertiary);
                // The row is as high as its lowest text. A small text moved down to the baseline
                // can end below the sample, so the sample's height alone would not do.
                double bottom = 0;
                for (const TextStyle* s : {&style, &TextStyle::code, &TextStyle::caption})
                    bottom = std::max(bottom, top(*s) - y + s->heightOf(1));
                y += bottom;
            }
            break;
        }
        case 3: { // corners
            double cx = x;
            for (const auto& [name, radius] : corners()) {
                if (p) {
                    p->save();
                    p->setRenderHint(QPainter::Antialiasing);
                    // Capped at half the side of the 64-point square, so the pill's 999 draws a
                    // circle.
                    p->fillPath(Shapes::continuousRect(QRectF(cx, y, 64, 64), std::min(radius, 32.0)),
                                Colours::gray3.color());
                    p->restore();
                    centredText(p, TextStyle::caption, cx + 32, y + 70, 90, name, Colours::textSecondary);
                }
                // Steps by the wider of square and name: a name 80 wide moves on by 96, a short
                // one by 64 + 16 = 80.
                cx += std::max(64.0, TextStyle::caption.width(name)) + 16;
            }
            y += 64 + 6 + TextStyle::caption.heightOf(1);
            break;
        }
        case 4: { // shadows
            const auto& shadows = ShadowStyle::named();
            // Tiles of 96, 24 between them and 24 at each end: five shadows would make 480 + 96 +
            // 48 = 624. The tray does not follow the page's width.
            const double rowWidth = shadows.size() * 96 + (shadows.size() - 1) * 24 + 48;
            const double height = 72 + 8 + TextStyle::caption.heightOf(1) + 48;
            if (p) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->fillPath(Shapes::continuousRect(QRectF(x, y, rowWidth, height), 16), Colours::sidebar.color());
                p->restore();
                for (size_t i = 0; i < shadows.size(); ++i) {
                    const double cx = x + 24 + i * (96 + 24);
                    DesignSystem::glassSurfaceForPanel(*p, QRectF(cx, y + 24, 96, 72), Colours::card, shadows[i].second,
                                                       12);
                    // Tiles stand 120 apart, so names held to 118 cannot run into each other.
                    centredText(p, TextStyle::caption, cx + 48, y + 24 + 80, 118,
                                QString::fromUtf8(shadows[i].first.data(), int(shadows[i].first.size())),
                                Colours::textSecondary);
                }
            }
            y += height;
            break;
        }
        case 5:
            y += iconGrid(p, x, y, inner, IconDrawing::allGlyphs());
            break;
        case 6:
            y += iconGrid(p, x, y, inner, IconDrawing::navSet());
            break;
        case 7:
            y += iconGrid(p, x, y, inner, IconDrawing::boardIcons());
            break;
        case 8: { // motion
            // Read once, so all dots in a frame are drawn for the same moment.
            const double now = FrameClock::now();
            for (size_t i = 0; i < motionRows().size(); ++i) {
                if (i > 0) y += 8;
                const auto& row = motionRows()[i];
                const double rowHeight = 24;
                text(p, TextStyle::code, x, y + (rowHeight - TextStyle::code.heightOf(1)) / 2, row.name,
                     Colours::textTertiary, 80);
                const QRectF track(x + 96, y, 320, 24);
                if (p) {
                    p->save();
                    p->setRenderHint(QPainter::Antialiasing);
                    p->fillPath(Shapes::continuousRect(track, 1000), Colours::gray3.color());
                    // The dot is 24 wide, so its left edge travels 320 - 24 = 296 and it ends
                    // flush with the track; halfway is 148.
                    const double travel = track.width() - 24;
                    // Still pictures show each dot at the end it belongs to, never on its way.
                    const double at = Kit::drawsStill() ? (motions_[i].open ? 1 : 0) : motions_[i].dot.value(now);
                    QPainterPath dot;
                    dot.addEllipse(QRectF(track.left() + travel * at, y, 24, 24));
                    p->fillPath(dot, Colours::blue9.color());
                    p->restore();
                }
                const QString timing = timingText(row.spring);
                text(p, TextStyle::caption, track.right() + 16, y + (rowHeight - TextStyle::caption.heightOf(1)) / 2,
                     timing, Colours::textTertiary);
                // The whole row answers a click, from the name to the end of the timing text. It
                // is recorded with or without a painter.
                motionRects_[i] = QRectF(x, y, track.right() + 16 + TextStyle::caption.width(timing) - x, rowHeight);
                y += rowHeight;
            }
            break;
        }
        }
    }
    return y + margin;
}

// Rounded up, so a fraction of a point cannot cut the bottom of the page.
int TokenSheetBody::heightForWidth(int width) const { return int(std::ceil(layout(width, nullptr))); }

QSize TokenSheetBody::sizeHint() const { return QSize(1000, heightForWidth(1000)); }

void TokenSheetBody::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    layout(width(), &painter);
}

// Finds the row among the rectangles left by the last walk, and only the left button counts.
void TokenSheetBody::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double now = FrameClock::now();
    for (size_t i = 0; i < motionRects_.size(); ++i) {
        if (!motionRects_[i].contains(event->position())) continue;
        MotionState& state = motions_[i];
        const Spring& spring = motionRows()[i].spring;
        // An open row closes as a tween; a closed one opens as a spring.
        if (state.open)
            state.dot.tweenTo(0, spring.exit, spring.leaving(), now);
        else
            state.dot.springTo(1, spring.entering(), now);
        // open tells where the dot is heading, not where it is, so a second click midway sends it
        // back.
        state.open = !state.open;
        // One timer serves all rows; a click while it runs must not start another, whose id would
        // replace the first.
        if (!timer_) timer_ = startTimer(16, Qt::PreciseTimer);
        update();
        return;
    }
}

void TokenSheetBody::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    // Asked for before the check, so the last tick still brings a frame with the dots at rest.
    update();
    const double now = FrameClock::now();
    bool moving = false;
    for (const MotionState& state : motions_) moving = moving || state.dot.isMoving(now);
    if (!moving) {
        killTimer(timer_);
        // Zero means no timer is running, and lets the next click start one.
        timer_ = 0;
    }
}

namespace {

// Null until the first show, then the same window from there on.
TokenSheetWindow* sharedWindow = nullptr;

// Fills the page behind the tokens, since TokenSheetBody paints no ground of its own.
class SheetBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Colours::card.color());
    }
};

} // namespace

TokenSheetWindow::TokenSheetWindow() {
    setWindowTitle("Design Tokens");
    resize(960, 760);
    auto* scroll = new QScrollArea(this);
    // The page takes the width of the viewport, so the column counts follow the window as it is
    // resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent: setWidget below hands it to the scroll area, and the body goes with
    // it as its child.
    auto* background = new SheetBackground;
    auto* body = new TokenSheetBody(background);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(body);
    scroll->setWidget(background);
    setCentralWidget(scroll);
    // The kit's toasts stand along this window's bottom, over the scrolled page.
    new ToastView(KitSection::toasts(), scroll);
}

// Does not make the window; callers get null before the first show.
TokenSheetWindow* TokenSheetWindow::shared() { return sharedWindow; }

void TokenSheetWindow::show() {
    if (!sharedWindow) {
        sharedWindow = new TokenSheetWindow; // hidden, not released, when closed
        // Placed only when made, so a later show leaves the window where it was last put.
        sharedWindow->setGeometry(MainWindowSlot::centredFrame(sharedWindow->size()));
    }
    // The base class is named because a plain show() would call this function again without end.
    sharedWindow->QMainWindow::show();
    sharedWindow->raise();
    sharedWindow->activateWindow();
}

} // namespace roza
