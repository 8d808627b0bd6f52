/*
 * Lays out and draws the two-column list of keyboard shortcuts, and the card that centres that
 * list in its room and scrolls it. Sizes, painting and the screen reader's parts all come from the
 * same measuring helpers and row walk, so a change to one gap or height has to be made in both the
 * height sums and the drawing. Text widths, laid-out lines and key cap pictures are kept in
 * function-level caches that every list shares. The card holds the keyboard focus itself and
 * passes the scrolling keys to the scroll area, whose place, mask and close mark are set again at
 * each resize.
 */
#include "UI/Screens/ShortcutsCard.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/ScreenKit.h"
#include "kit/ScreenSheet.h"
#include "kit/ScrollThumb.h"
#include "UI/Screens/ScreenSpots.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace roza {

namespace {

const QString kHeading = QStringLiteral("Keyboard shortcuts");
const QString kFootnote = QStringLiteral("Capture keys can be changed in Settings.");
// Used only to measure the word. The painted "or" and the spoken " or " are written out where they
// are used, so all three have to change together.
const QString kOr = QStringLiteral("or");
// In order: between caps of one combination, on each side of "or", between words and keys, under a
// group's last row, and under a group's title.
constexpr double kCapGap = 2, kComboGap = 8, kLabelGap = 12, kGroupBelow = 16, kTitleBelow = 4;

QString text(const std::string& s) { return QString::fromStdString(s); }

// The list's fonts and their measures, made once: the list is drawn often and measures every row.
struct Faces {
    // Members are initialised in the order they are declared, so the fonts must stay ahead of the
    // metrics built from them, and calloutMetrics ahead of orWidth.
    QFont body = TextStyle::body.font(), callout = TextStyle::callout.font(), key = TextStyle::key.font(),
          section = TextStyle::sectionLabel.font(), heading = TextStyle::dialogTitle.font();
    QFontMetricsF bodyMetrics{body}, calloutMetrics{callout}, keyMetrics{key}, sectionMetrics{section},
        headingMetrics{heading};
    double orWidth = std::ceil(calloutMetrics.horizontalAdvance(kOr));
};

// Built at the first call rather than at program start, because font metrics need the running Qt
// application. The object is never moved or replaced, which the caches below rely on: they tell
// fonts and metrics apart by address.
const Faces& faces() {
    static const Faces made;
    return made;
}

// The width of a text in a face, measured once: the list measures the same few caps and its rows at
// every layout and drawing.
double advance(const QFontMetricsF& metrics, const std::string& words) {
    // The key holds the address of the metrics, not their content, so pass only metrics that live
    // as long as the program, such as those in faces(). A temporary could share an address with an
    // earlier one and get its widths. Entries are never dropped.
    static std::map<std::pair<const QFontMetricsF*, std::string>, double> measured;
    const auto key = std::make_pair(&metrics, words);
    if (auto found = measured.find(key); found != measured.end()) return found->second;
    return measured.emplace(key, metrics.horizontalAdvance(text(words))).first->second;
}

// The text rounded up plus 4 points on each side, and at least 20 so that a single character gets
// a square cap. A text 9.3 wide gives 10 + 8 = 18, so 20; one 17.2 wide gives 26.
double capWidth(const std::string& key) { return std::max(20.0, std::ceil(advance(faces().keyMetrics, key)) + 8); }

// The gap is added before each cap but the first: two caps of 20 make 42.
double comboWidth(const std::vector<std::string>& combo) {
    double width = 0;
    for (std::size_t k = 0; k < combo.size(); ++k) width += capWidth(combo[k]) + (k ? kCapGap : 0);
    return width;
}

// The room the label and the note take beside the keys.
double wordsWidth(const Shortcut& item, double width) {
    // Never below 1, so that wrapping still has a positive width when the keys fill the row. With
    // a width of 320 and keys taking 113, the words get 320 - 113 - 12 = 195.
    return std::max(1.0, width - ShortcutsList::keysWidth(item) - kLabelGap);
}

// The lines a text takes at a width: one when it fits, else as wrapped.
int linesOf(const std::string& words, const TextStyle& style, const QFontMetricsF& metrics, double width) {
    // The cached width settles the common case without a full text layout.
    if (advance(metrics, words) <= width) return 1;
    return std::max(1, style.lineCount(text(words), width));
}

// One line of text laid out once per face: the list draws the same texts at every paint.
const QStaticText& laidOut(const QFont& font, const std::string& words) {
    // Keyed by the font's address, so it needs the fonts of faces(). The returned reference stays
    // good as the cache grows, since a std::map does not move its entries.
    static std::map<std::pair<const QFont*, std::string>, QStaticText> made;
    const auto key = std::make_pair(&font, words);
    if (auto found = made.find(key); found != made.end()) return found->second;
    QStaticText line(text(words));
    // Without this Qt guesses the format, and a text that looks like markup would be drawn as rich
    // text.
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    // Does the layout now for an untransformed painter. Qt lays the text out again if it is drawn
    // with another font, which is why drawLines sets the painter's font first.
    line.prepare(QTransform(), font);
    return made.emplace(key, std::move(line)).first->second;
}

// A text in its line boxes from the top left of `box`, each line centred in its box; `centreX` puts a
// single line's middle there instead.
void drawLines(QPainter& painter, const QRectF& box, const std::string& words, const QFont& font,
               const QFontMetricsF& metrics, double lineHeight, int lines, const QColor& ink,
               std::optional<double> centreX = std::nullopt) {
    painter.setFont(font);
    painter.setPen(ink);
    if (lines <= 1) {
        // A middle at 100 and a text 30 wide start the line at 85.
        const double x = centreX ? *centreX - advance(metrics, words) / 2 : box.left();
        // drawStaticText takes the text's top left, not its baseline. A font 16 high in a line of
        // 20 is moved down by 2. Only the box's left and top count here, so callers may pass a
        // height of 0.
        painter.drawStaticText(QPointF(x, box.top() + (lineHeight - metrics.height()) / 2), laidOut(font, words));
        return;
    }
    // Wraps again at the box's width, so the box must be as wide as the width linesOf counted the
    // lines for; otherwise the text could need more lines than the height has room for.
    painter.drawText(QRectF(box.left(), box.top(), box.width(), lineHeight * lines), Qt::AlignLeft | Qt::TextWordWrap,
                     text(words));
}

// A cap's face of a width, drawn once for a pixel scale and an appearance: the line inside the edge
// is the border's fill showing around the face inset by a point.
const QImage& capFace(double width, double pixelScale, Appearance appearance) {
    static std::map<std::tuple<int, int, Appearance>, QImage> made;
    // Fractions become whole numbers so that they compare exactly: quarter points for the width
    // and hundredths for the scale. A cap 26 wide at scale 2 has the key 104, 200. Cap widths from
    // capWidth are whole points, so different widths never share a picture.
    const auto key = std::make_tuple(int(std::lround(width * 4)), int(std::lround(pixelScale * 100)), appearance);
    if (auto found = made.find(key); found != made.end()) return found->second;
    // Rounded up so that a part of a pixel is not cut off: 26 by 20 points at scale 1.5 take 39 by
    // 30 pixels.
    QImage image(QSize(int(std::ceil(width * pixelScale)), int(std::ceil(20 * pixelScale))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the drawing below is in points and not in pixels.
    image.setDevicePixelRatio(pixelScale);
    image.fill(Qt::transparent);
    {
        // The colours are looked up inside this scope so that they match the appearance in the
        // key. The block also ends the painter before the image is moved into the cache.
        DrawingAppearance scope(appearance);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cap(0, 0, width, 20);
        painter.fillPath(Shapes::continuousRect(cap, 4), Colours::border.color());
        // The radius shrinks with the inset, 4 - 1 = 3, which keeps the border even around the
        // corners.
        painter.fillPath(Shapes::continuousRect(cap.adjusted(1, 1, -1, -1), 3), Colours::gray0.color());
    }
    return made.emplace(key, std::move(image)).first->second;
}

void paintKeyCap(QPainter& painter, const QRectF& cap, const std::string& key) {
    painter.drawImage(cap, capFace(cap.width(), DesignSystem::pixelScale(painter), Appearances::current()));
    // The line box is centred in the cap's height, and the cap's middle is passed on so that the
    // text is centred across it too.
    drawLines(painter, QRectF(cap.left(), cap.top() + (cap.height() - TextStyle::key.lineHeight) / 2, cap.width(), 0),
              key, faces().key, faces().keyMetrics, TextStyle::key.lineHeight, 1, Colours::gray12.color(),
              cap.center().x());
}

} // namespace

// --- the list ----------------------------------------------------------------------------------------

ShortcutsList::ShortcutsList(std::vector<ShortcutGroup> groups, QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)), split_(ShortcutsLayout::columnSplit(groups_)) {
    // A screen reader reads the heading, each group's title and each row with its keys.
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] { return accessibleParts(); });
    // Tells a layout that the height depends on the width, as narrower columns wrap more labels.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Has to add up to what paintLine steps through, as the keys start this far from the row's
// trailing edge. Two combinations of 42 with an "or" of 13 take 42 + 8 + 13 + 8 + 42 = 113. No
// keys give 0.
double ShortcutsList::keysWidth(const Shortcut& item) {
    double width = 0;
    for (std::size_t c = 0; c < item.keys.size(); ++c) {
        if (c) width += kComboGap + faces().orWidth + kComboGap;
        width += comboWidth(item.keys[c]);
    }
    return width;
}

double ShortcutsList::rowHeight(const Shortcut& item, double width) {
    const double words = wordsWidth(item, width);
    double height = linesOf(item.label, TextStyle::body, faces().bodyMetrics, words) * TextStyle::body.lineHeight;
    if (item.note)
        height +=
            linesOf(*item.note, TextStyle::callout, faces().calloutMetrics, words) * TextStyle::callout.lineHeight;
    // Space above and below the words together: 8 on each side with a note, 4 without.
    height += item.note ? 16 : 8;
    return std::max(kRowHeight, height);
}

// Takes the groups from `from` up to but not including `to`, and gives 0 for an empty range. Its
// steps must match those of columnLines.
double ShortcutsList::columnHeight(int from, int to, double width) const {
    double height = 0;
    for (int g = from; g < to; ++g) {
        const auto& group = groups_[std::size_t(g)];
        height += TextStyle::sectionLabel.lineHeight + kTitleBelow;
        for (const auto& item : group.items) height += rowHeight(item, width);
        height += kGroupBelow;
    }
    return height;
}

// The whole list at a full width, padding included. The taller column decides, and its last
// group's kGroupBelow counts as well, so the footnote stands kGroupBelow + 16 under the lowest
// row.
double ShortcutsList::contentHeight(double width) const {
    const double inner = width - 2 * kPadding;
    // A list narrower than its padding and gap gets columns of 0, not a negative width.
    const double column = std::max(0.0, (inner - kColumnGap) / 2);
    const int n = int(groups_.size());
    const double columns = std::max(columnHeight(0, split_, column), columnHeight(split_, n, column));
    return kPadding + TextStyle::dialogTitle.lineHeight + 16 + columns + 16 + TextStyle::callout.lineHeight + kPadding;
}

// Rounded up, so that a fraction of a point never cuts the bottom.
int ShortcutsList::heightForWidth(int width) const { return int(std::ceil(contentHeight(width))); }

QSize ShortcutsList::sizeHint() const { return {720, heightForWidth(720)}; }

// Each line points into groups_ instead of copying from it, so use the lines only while the list
// lives and its groups stay unchanged. A null item marks a group's title.
std::vector<ShortcutsList::Line> ShortcutsList::columnLines(int from, int to, double x, double y, double width) const {
    std::vector<Line> lines;
    for (int g = from; g < to; ++g) {
        const auto& group = groups_[std::size_t(g)];
        lines.push_back({&group, nullptr, QRectF(x, y, width, TextStyle::sectionLabel.lineHeight)});
        y += TextStyle::sectionLabel.lineHeight + kTitleBelow;
        for (const Shortcut& item : group.items) {
            const double height = rowHeight(item, width);
            lines.push_back({&group, &item, QRectF(x, y, width, height)});
            y += height;
        }
        y += kGroupBelow;
    }
    return lines;
}

// Worked out afresh from the current width at each call. The left column comes first and the right
// one after it, which is also the reading order for a screen reader.
std::vector<ShortcutsList::Line> ShortcutsList::lines() const {
    const double inner = width() - 2 * kPadding;
    const double top = kPadding + TextStyle::dialogTitle.lineHeight + 16;
    const double column = std::max(0.0, (inner - kColumnGap) / 2);
    std::vector<Line> all = columnLines(0, split_, kPadding, top, column);
    for (Line& line : columnLines(split_, int(groups_.size()), kPadding + column + kColumnGap, top, column))
        all.push_back(line);
    return all;
}

// A label "Undo" with the combinations A, B and C alone reads "Undo, A+B or C". A note goes
// between the label and the keys.
QString ShortcutsList::spoken(const Shortcut& item) {
    QStringList ways;
    for (const auto& combo : item.keys) {
        QStringList caps;
        for (const auto& key : combo) caps << text(key);
        ways << caps.join('+');
    }
    QString words = text(item.label);
    if (item.note) words += ", " + text(*item.note);
    return ways.isEmpty() ? words : words + ", " + ways.join(" or ");
}

std::vector<PaintedPart> ShortcutsList::accessibleParts() const {
    const double inner = width() - 2 * kPadding;
    std::vector<PaintedPart> parts{{"heading", kHeading, QAccessible::Heading,
                                    QRectF(kPadding, kPadding, inner - 32, TextStyle::dialogTitle.lineHeight)}};
    double bottom = 0;
    for (const Line& line : lines()) {
        const std::string group = "group " + line.group->title;
        if (line.item)
            parts.push_back({group + " " + line.item->label, spoken(*line.item), QAccessible::StaticText, line.frame});
        else
            parts.push_back({group, text(line.group->title), QAccessible::Heading, line.frame});
        // The columns can end at different heights, so the lowest row of both places the footnote,
        // where paintEvent draws it.
        bottom = std::max(bottom, line.frame.bottom());
    }
    parts.push_back({"footnote", kFootnote, QAccessible::StaticText,
                     QRectF(kPadding, bottom + kGroupBelow + 16, inner, TextStyle::callout.lineHeight)});
    return parts;
}

void ShortcutsList::paintLine(QPainter& painter, const Line& line) const {
    const Faces& f = faces();
    const double x = line.frame.left(), y = line.frame.top(), width = line.frame.width();
    if (!line.item) {
        drawLines(painter, QRectF(x, y, width, 0), line.group->title, f.section, f.sectionMetrics,
                  TextStyle::sectionLabel.lineHeight, 1, Colours::gray12.color());
        return;
    }
    const Shortcut& item = *line.item;
    const double height = line.frame.height();
    // The same width rowHeight measured with; another would give other line counts, and the block
    // would not fit its row.
    const double words = wordsWidth(item, width);
    // The label and the note, centred as one block in the row.
    const int labelLines = linesOf(item.label, TextStyle::body, f.bodyMetrics, words);
    const int noteLines = item.note ? linesOf(*item.note, TextStyle::callout, f.calloutMetrics, words) : 0;
    const double block = labelLines * TextStyle::body.lineHeight + noteLines * TextStyle::callout.lineHeight;
    const double top = y + (height - block) / 2;
    drawLines(painter, QRectF(x, top, words, 0), item.label, f.body, f.bodyMetrics, TextStyle::body.lineHeight,
              labelLines, Colours::gray11.color());
    if (item.note)
        drawLines(painter, QRectF(x, top + labelLines * TextStyle::body.lineHeight, words, 0), *item.note, f.callout,
                  f.calloutMetrics, TextStyle::callout.lineHeight, noteLines, Colours::gray10.color());
    // The keys at the trailing edge, each combination after the first led by "or".
    double kx = x + width - keysWidth(item);
    // 20 is the cap's height, the same as in capFace.
    const double capTop = y + (height - 20) / 2;
    for (std::size_t c = 0; c < item.keys.size(); ++c) {
        if (c) {
            kx += kComboGap;
            drawLines(painter, QRectF(kx, y + (height - TextStyle::callout.lineHeight) / 2, f.orWidth + 1, 0), "or",
                      f.callout, f.calloutMetrics, TextStyle::callout.lineHeight, 1, Colours::gray10.color());
            kx += f.orWidth + kComboGap;
        }
        for (std::size_t k = 0; k < item.keys[c].size(); ++k) {
            const double w = capWidth(item.keys[c][k]);
            paintKeyCap(painter, QRectF(kx, capTop, w, 20), item.keys[c][k]);
            kx += w + kCapGap;
        }
        // Takes back the gap added after the combination's last cap, so that kComboGap is counted
        // from the cap's edge and the last cap ends at the row's trailing edge.
        kx -= kCapGap;
    }
    // A divider under each row but the group's last. The test compares addresses, which works
    // because the line's item points into this same vector.
    if (&item != &line.group->items.back())
        painter.fillRect(QRectF(x, y + height - 1, width, 1), Colours::divider.color());
}

void ShortcutsList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double inner = width() - 2 * kPadding;
    double y = kPadding;
    drawLines(painter, QRectF(kPadding, y, inner - 32, 0), kHeading.toStdString(), faces().heading,
              faces().headingMetrics, TextStyle::dialogTitle.lineHeight, 1, Colours::gray12.color());
    y += TextStyle::dialogTitle.lineHeight + 16;
    double bottom = y;
    for (const Line& line : lines()) {
        paintLine(painter, line);
        // Starting from the top of the columns and taking the lowest row keeps the footnote's
        // place in step with contentHeight.
        bottom = std::max(bottom, line.frame.bottom() + kGroupBelow);
    }
    y = bottom + 16;
    drawLines(painter, QRectF(kPadding, y, inner, 0), kFootnote.toStdString(), faces().callout, faces().calloutMetrics,
              TextStyle::callout.lineHeight, 1, Colours::gray10.color());
}

// --- the card ----------------------------------------------------------------------------------------

ShortcutsCard::ShortcutsCard(std::vector<ShortcutGroup> groups, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    AccessibleRole::modal(this); // a sheet's card
    setAccessibleName(kHeading);
    setFocusPolicy(Qt::StrongFocus);
    scroll_ = new ThumbScroll(std::nullopt, this);
    // The focus has to stay on the card, or keyPressEvent would not see the keys first.
    scroll_->setFocusPolicy(Qt::NoFocus); // the card's keys scroll it
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    // Leaves the viewport unfilled so that the card's surface, painted by the card underneath,
    // shows behind the list.
    scroll_->viewport()->setAutoFillBackground(false);
    list_ = new ShortcutsList(std::move(groups));
    scroll_->setContent(list_);
    closeMark_ = new SheetCloseMark(std::move(close), this);
    // Comes last because it uses the list, the scroll area and the close mark.
    place();
}

QRectF ShortcutsCard::cardRect() const {
    const double w = std::max(0.0, ShortcutsLayout::cardWidth(width()));
    // A list taller than the limit keeps the limit as the card's height, and the rest is reached
    // by scrolling.
    const double h = std::min(list_->contentHeight(w), ShortcutsLayout::scrollLimit(height()));
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void ShortcutsCard::place() {
    const QRectF card = cardRect();
    // Widened to whole pixels, since a widget cannot stand on a fraction. The mask below takes the
    // size of this same rectangle but starts at 0, 0, as a mask is in the widget's own
    // coordinates.
    scroll_->setGeometry(card.toAlignedRect());
    // The list scrolls inside the card's rounded corners, never past them.
    const QPainterPath corners = Shapes::continuousRect(QRectF(QPointF(), card.toAlignedRect().size()), 16);
    scroll_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    // The mark's left edge is 44 points in from the card's right: a card ending at 800 with its
    // top at 40 puts the mark at 756, 64.
    closeMark_->move(int(std::lround(card.right() - 24 - 20)), int(std::lround(card.top() + 24)));
    // The scroll area covers the same corner, so the mark must be on top to be seen and pressed.
    closeMark_->raise();
    if (ScreenSpots::isSnapshotRun())
        if (QWidget* content = Dialogs::contentView(window()))
            ScreenSpots::record("card", QRectF(mapTo(content, card.topLeft().toPoint()), card.size()));
}

void ShortcutsCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ShortcutsCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QCoreApplication::sendEvent(scroll_, event);
        return;
    default:
        // QWidget ignores a key it has no use for, which lets it go on to the parent.
        QWidget::keyPressEvent(event);
    }
}

// Saying the move is done keeps Tab and Shift+Tab from taking the focus off the card.
bool ShortcutsCard::focusNextPrevChild(bool) { return true; }

// A press inside stays accepted and stops here; an ignored one goes on to the parent widget.
void ShortcutsCard::mousePressEvent(QMouseEvent* event) {
    // A press outside the card is the veil's.
    if (!cardRect().contains(event->position())) event->ignore();
}

void ShortcutsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(painter, cardRect());
}

} // namespace roza
