/*
 * Draws the open search palette and turns its keys, clicks and pointer moves into calls on
 * CommandPalette. The state lives in that object: field, card and layer change it and redraw on
 * its `changed` signal, so a typed word goes out through `textEdited` and comes back as a refresh
 * of the rows. The layer dims the window, makes the card on opening and deletes it once the
 * closing delay has passed. Result rows are painted, not widgets; painting, pointer hits and
 * accessibility elements take their places from `rowFrames`.
 */
#include "UI/Palette/CommandPaletteLayer.h"

#include "desktop/AccessibleFactories.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldCommands.h"
#include "kit/Kit.h"
#include "kit/KitOverlay.h"
#include "kit/OverlayStack.h"
#include "kit/PaintedElement.h"
#include "model/AppModel.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/Thumbnails.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

namespace {

constexpr double kHeader = 56;
constexpr double kDivider = 1;
constexpr double kListPad = 8;
constexpr double kAllRow = 48;
// The heading's 12 above, 16 for its line and 4 below. The card's paintEvent adds the same 12 and
// 16 by hand, so the two must change together.
constexpr double kHeading = 12 + 16 + 4;
constexpr double kRow = 56;
// The least height of the box for the empty line; a longer text makes it taller.
constexpr double kEmptyBox = 64;
constexpr double kBox = 40;

bool motionIsReduced() { return IllustrationView::reduceMotion() || Kit::drawsStill(); }

QString qt(const std::string& text) { return QString::fromStdString(text); }

// One line of text in a style, cut at the end to the box's width, centred on the box's height.
void drawLine(QPainter& painter, const TextStyle& style, const QRectF& box, const QString& text, const QColor& colour,
              Qt::Alignment alignment = Qt::AlignLeft) {
    // The text is cut before it is measured below, so right and centre alignment place what is
    // really drawn, the ellipsis included.
    const QString shown = QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, box.width());
    const double height = style.heightOf(1);
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - style.width(shown);
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - style.width(shown) / 2;
    style.draw(painter, QRectF(x, box.center().y() - height / 2, box.right() - x, height), shown, colour);
}

// What assistive technologies reach of the card: its field, then what the list paints, each an
// element of its own: the empty line, or the All row, the heading and the result rows. A row merges
// its picture and lines into one button named by its label, selected while lit, whose press opens it.
struct ListPart {
    enum class Kind { emptyLine, heading, row } kind;
    CommandPaletteCard::RowFrame frame; // a row's
};

// Builds the list afresh from the card's current rows. With two results and a total above 0 it
// gives four parts: the All row, the heading, row 0 and row 1. With a total of 0 the heading comes
// first.
std::vector<ListPart> listParts(const CommandPaletteCard& card) {
    std::vector<ListPart> parts;
    const std::vector<CommandPaletteCard::RowFrame> frames = card.rowFrames();
    if (frames.empty()) {
        parts.push_back({ListPart::Kind::emptyLine, {}});
        return parts;
    }
    for (const CommandPaletteCard::RowFrame& frame : frames) {
        // The heading stands between the All row and the first result.
        if (!frame.all && frame.index == 0) parts.push_back({ListPart::Kind::heading, {}});
        parts.push_back({ListPart::Kind::row, frame});
    }
    return parts;
}

// One painted part of the list, known only by its index. It keeps no copy of what it stands for
// and looks the part up at each call, so the same element may be the heading now and a result row
// after the next keystroke.
class ListPartElement : public PaintedElement, public QAccessibleActionInterface {
public:
    ListPartElement(CommandPaletteCard* card, std::size_t index) : PaintedElement(card), card_(card), index_(index) {}

    // Elements outlive the parts they were made for: when the list shrinks, those past its end
    // answer as invalid until it grows again.
    bool isValid() const override { return part().has_value(); }
    QString text(QAccessible::Text kind) const override {
        const auto shown = part();
        if (!shown || kind != QAccessible::Name) return {};
        switch (shown->kind) {
        case ListPart::Kind::emptyLine:
            return card_->emptyLine();
        case ListPart::Kind::heading:
            return card_->heading();
        case ListPart::Kind::row:
            return card_->accessibleLabel(shown->frame);
        }
        return {};
    }
    QRect rect() const override {
        const auto shown = part();
        if (!shown) return {};
        QRectF box = shown->frame.rect;
        if (shown->kind == ListPart::Kind::emptyLine) {
            box = card_->emptyBox();
        } else if (shown->kind == ListPart::Kind::heading) {
            // Neither the heading nor the empty line has a frame of its own. The heading's box is
            // rebuilt here from the same offsets as `rowFrames`, and is pushed down by the All row
            // when there is one.
            const QRectF face = card_->face();
            box = QRectF(face.left() + kListPad, face.top() + kHeader + kDivider + kListPad,
                         face.width() - 2 * kListPad, kHeading);
            if (card_->rows().total > 0) box.translate(0, kAllRow);
        }
        return QRect(card_->mapToGlobal(box.topLeft().toPoint()), box.size().toSize());
    }
    QAccessible::Role role() const override {
        const auto shown = part();
        if (!shown) return QAccessible::NoRole;
        switch (shown->kind) {
        case ListPart::Kind::emptyLine:
            return QAccessible::StaticText;
        case ListPart::Kind::heading:
            return QAccessible::Heading;
        case ListPart::Kind::row:
            return QAccessible::Button;
        }
        return QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto shown = part();
        if (!shown || shown->kind != ListPart::Kind::row) return state;
        state.selectable = true;
        state.selected = card_->isLit(shown->frame);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only a row offers the press action. As the part at this index can change kind, the
        // answer is worked out at each call rather than fixed when the element is made.
        const auto shown = part();
        const bool row = shown && shown->kind == ListPart::Kind::row;
        return row && type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const auto shown = part();
        if (name == pressAction() && shown && shown->kind == ListPart::Kind::row) card_->press(shown->frame);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<ListPart> part() const {
        // The card can be deleted while an assistive technology still holds this element; the weak
        // pointer then turns every answer into the empty one.
        if (!card_) return std::nullopt;
        std::vector<ListPart> parts = listParts(*card_);
        if (index_ >= parts.size()) return std::nullopt;
        return parts[index_];
    }

    QPointer<CommandPaletteCard> card_;
    std::size_t index_;
};

class CardElement : public QAccessibleWidget {
public:
    explicit CardElement(CommandPaletteCard* card) : QAccessibleWidget(card, QAccessible::Dialog), card_(card) {}
    ~CardElement() override {
        // The elements were registered by `child`, so they are given back here; the registry would
        // otherwise keep them after the card's own element is gone.
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QStringLiteral("Search your library");
        return QAccessibleWidget::text(kind);
    }
    // Its field holds the keys and its dimming takes every click outside it: nothing behind is reached.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = true;
        return state;
    }
    // The field first, then the list's parts.
    int childCount() const override { return 1 + int(listParts(*card_).size()); }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(&card_->field());
        if (index < 0 || index >= childCount()) return nullptr;
        // Child 0 is the field, so child n is part n - 1. Elements are made in order up to the one
        // asked for, which keeps `ids_[i]` the element of part i even when a later child is asked
        // for first. They are kept and reused, so a child stays the same object between calls.
        const std::size_t part = std::size_t(index - 1);
        while (ids_.size() <= part)
            ids_.push_back(QAccessible::registerAccessibleInterface(new ListPartElement(card_, ids_.size())));
        return QAccessible::accessibleInterface(ids_[part]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && child->object() == &card_->field()) return 0;
        // `ids_` can be longer than the present list, so the search stops at the current count: an
        // element left from a longer list answers -1, not a stale index.
        const int count = childCount();
        for (std::size_t i = 0; i < ids_.size() && int(i) + 1 < count; ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return int(i) + 1;
        return -1;
    }

private:
    CommandPaletteCard* card_;
    mutable std::vector<QAccessible::Id> ids_;
};

// Answers null for an object that is not a card, as a Qt accessibility factory may be asked about
// any object.
QAccessibleInterface* makeElement(const QString&, QObject* object) {
    if (auto* card = qobject_cast<CommandPaletteCard*>(object)) return new CardElement(card);
    return nullptr;
}

// Tells assistive technologies that the card's list changed, or which row is lit now.
void announce(CommandPaletteCard* card, QAccessible::Event event) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent changed(card, event);
    QAccessible::updateAccessibility(&changed);
}

} // namespace

// --- the field ------------------------------------------------------------------------------------

CommandPaletteField::CommandPaletteField(QWidget* parent) : QLineEdit(parent) {
    setObjectName("paletteField");
    setFrame(false);
    setPlaceholderText("Search your library");
    setAccessibleName(placeholderText());
    // Keeps macOS from drawing its own focus ring round the field, which has no frame and sits
    // flat in the card's header.
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = this->font();
    font.setPixelSize(16);
    setFont(font);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

bool CommandPaletteField::event(QEvent* event) {
    // Qt offers a key as ShortcutOverride before it tries the shortcuts. Claiming it here makes it
    // arrive again as an ordinary key press, which the switch below then acts on.
    if (event->type() == QEvent::ShortcutOverride) {
        // Only the four keys the palette acts on are kept from the window's shortcuts.
        const auto command = FieldCommands::of(*static_cast<QKeyEvent*>(event));
        if (command && *command != FieldCommand::insertTab && *command != FieldCommand::insertBacktab &&
            *command != FieldCommand::deleteBackward)
            return FieldCommands::claimShortcut(event);
    }
    // The four keys return true even when no callback is set, so QLineEdit never sees them: the
    // arrows do not move its caret and Return does not set off its own signal.
    if (const auto command = FieldCommands::fromEvent(event)) {
        switch (*command) {
        case FieldCommand::moveDown:
            if (onMove) onMove(1);
            return true;
        case FieldCommand::moveUp:
            if (onMove) onMove(-1);
            return true;
        case FieldCommand::insertNewline:
            if (onReturn) onReturn();
            return true;
        case FieldCommand::cancelOperation:
            if (onEscape) onEscape();
            return true;
        default:
            break; // Tab, Shift-Tab and Backspace keep their default
        }
    }
    return QLineEdit::event(event);
}

// Waits one turn of the event loop, since focus may be changing right now, and checks again at
// that time. CommandPalette::close marks the palette closed before it clears the focus, so the
// request that this very focus loss sets off finds `isOpen` false and leaves the keyboard alone.
void CommandPaletteField::askForFocus() {
    QTimer::singleShot(0, this, [this] {
        if (CommandPalette::shared().isOpen() && !hasFocus() && isVisible()) setFocus(Qt::OtherFocusReason);
    });
}

void CommandPaletteField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window taking the keyboard is no reason to pull it back.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) askForFocus();
}

// --- the card ------------------------------------------------------------------------------------

CommandPaletteCard::CommandPaletteCard(AppModel& model, CommandPalette& palette, QWidget* parent)
    : QWidget(parent), model_(model), palette_(palette), field_(new CommandPaletteField(this)) {
    installAccessibleFactory(&makeElement);
    setObjectName("paletteCard");
    // Without tracking, Qt sends move events only while a button is held, and the pointer could
    // not light rows.
    setMouseTracking(true);
    field_->setText(qt(palette_.text()));
    // The count is read from `rows_` at each key press, so the limit of the move follows the rows
    // now shown.
    field_->onMove = [this](int step) { palette_.move(step, palettePositions(rows_)); };
    field_->onReturn = [this] { palette_.choose(model_, rows_); };
    field_->onEscape = [this] { palette_.close(); };
    // `textEdited` fires for the user's edits only, not for `setText`, so text put in by the
    // palette does not come back as typing.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { palette_.setText(text.toStdString()); });
    connect(&palette_, &CommandPalette::changed, this, [this](CommandPalette::Field changed) {
        if (changed == CommandPalette::Field::text) {
            // While the user types, the two already agree and the field is left alone. Setting the
            // text again would throw the caret to the end in the middle of an edit.
            if (field_->text().toStdString() != palette_.text()) field_->setText(qt(palette_.text()));
            refresh(palette_.text());
        } else if (changed == CommandPalette::Field::lit) {
            update();
            announce(this, QAccessible::SelectionWithin);
        }
    });
    // The rows follow the typed text alone: a change to the library shows at the next keystroke.
    styleField();
    // The palette sends no signal for the text it already holds, so the first rows are fetched
    // here.
    refresh(palette_.text());
}

// `emptyLine`, `heading` and the All row's title read the palette's text directly, so `text` must
// be that same text; else the words would not belong to the rows under them.
void CommandPaletteCard::refresh(const std::string& text) {
    rows_ = CommandPalette::rows(model_, text);
    pointerRow_.reset(); // new rows: the pointer is in none of them until it moves
    for (const auto& item : rows_.results) loadPicture(item);
    // The face may have a fractional size. Rounding up keeps its last part of a pixel inside the
    // widget.
    const QSize size(int(std::ceil(faceWidth_)), int(std::ceil(faceHeight())));
    if (this->size() != size) resize(size);
    update();
    announce(this, QAccessible::ObjectReorder);
}

// Must add up to what `rowFrames` lays out. Three results with an All row give 16 + 48 + 32 + 3 *
// 56 = 264 for the list, and 264 + 56 + 1 = 321 in all. With no results, `emptyHeight` takes the
// place of the rows.
double CommandPaletteCard::faceHeight() const {
    double list = kListPad * 2;
    if (rows_.results.empty())
        list += emptyHeight();
    else
        list += (rows_.total > 0 ? kAllRow : 0) + kHeading + kRow * double(rows_.results.size());
    return kHeader + kDivider + list;
}

void CommandPaletteCard::setFaceWidth(double width) {
    if (width == faceWidth_) return;
    faceWidth_ = width;
    // The height is worked out again as well, because the empty line wraps to the width and a
    // narrower card may need more lines.
    resize(int(std::ceil(faceWidth_)), int(std::ceil(faceHeight())));
}

QRectF CommandPaletteCard::face() const { return QRectF(0, 0, faceWidth_, faceHeight()); }

// Gives the rows from top to bottom in the card's coordinates. With an All row it spans 65 to 113,
// the heading takes 113 to 145 and the first result starts at 145. The heading gets no frame,
// which leaves a gap that no click or pointer move can hit. `position` is what the lit position is
// compared with; `index` is the place in the results.
std::vector<CommandPaletteCard::RowFrame> CommandPaletteCard::rowFrames() const {
    std::vector<RowFrame> frames;
    if (rows_.results.empty()) return frames;
    const QRectF card = face();
    const double left = card.left() + kListPad;
    const double width = card.width() - 2 * kListPad;
    double y = card.top() + kHeader + kDivider + kListPad;
    if (rows_.total > 0) {
        frames.push_back({true, 0, 0, QRectF(left, y, width, kAllRow)});
        y += kAllRow;
    }
    y += kHeading;
    for (std::size_t i = 0; i < rows_.results.size(); ++i) {
        frames.push_back({false, paletteRowPosition(i, rows_.total), i, QRectF(left, y, width, kRow)});
        y += kRow;
    }
    return frames;
}

QString CommandPaletteCard::emptyLine() const {
    return rows_.results.empty() ? qt(paletteEmptyText(palette_.text())) : QString();
}

namespace {

// The list's one text when it has no rows: wrapped to the list's width, each line centred.
TextStyle::Block emptyText(const QString& line, double width) {
    return TextStyle::Block(TextStyle::body, line, width, true);
}

} // namespace

double CommandPaletteCard::emptyHeight() const {
    // Wraps the text at the list's width, the same as `emptyBox` gives the painter, so the height
    // measured here fits the lines drawn later.
    return std::max(kEmptyBox, emptyText(emptyLine(), faceWidth_ - 2 * kListPad).height());
}

QRectF CommandPaletteCard::emptyBox() const {
    const QRectF card = face();
    return QRectF(card.left() + kListPad, card.top() + kHeader + kDivider + kListPad, card.width() - 2 * kListPad,
                  emptyHeight());
}

QString CommandPaletteCard::heading() const {
    return rows_.results.empty() ? QString() : qt(paletteHeading(palette_.text()));
}

QString CommandPaletteCard::accessibleLabel(const RowFrame& frame) const {
    if (frame.all) return qt(paletteAllAccessibleLabel(paletteTrimmed(palette_.text()), rows_.total));
    return frame.index < rows_.results.size() ? qt(paletteRowAccessibleLabel(rows_.results[frame.index])) : QString();
}

bool CommandPaletteCard::isLit(const RowFrame& frame) const { return palette_.lit() == frame.position; }

// Does for a click or an accessibility press what Return does for the lit row, but on the row
// given, whichever one is lit. A frame whose index is past the present results does nothing.
void CommandPaletteCard::press(const RowFrame& frame) {
    if (frame.all)
        palette_.showAll(model_);
    else if (frame.index < rows_.results.size())
        palette_.openItem(rows_.results[frame.index]);
}

void CommandPaletteCard::loadPicture(const LibraryItem& item) {
    // Pictures are kept by item id across refreshes, so a row that comes back with the next text
    // is drawn with its picture at once.
    if (pictures_.count(item.id)) return;
    const std::optional<LibraryReading>& reading = model_.reading();
    // The paths below all come from the reading; without one the row keeps its plain box.
    if (!reading) return;
    std::vector<std::string> sources;
    // An image lists its grid thumbnail, then its other thumbnail, then its own file. A video
    // lists only the thumbnails, so it may end with no source at all.
    if (item.kind == "image" || item.kind == "video") {
        if (auto grid = reading->gridThumbPath(item)) sources.push_back(*grid);
        if (auto thumb = reading->thumbPath(item)) sources.push_back(*thumb);
        if (item.kind == "image") sources.push_back(item.filePath(reading->root()));
    } else if (item.kind == "link") {
        if (item.rare().previewImage)
            if (auto cover = reading->thumbFilePath(*item.rare().previewImage)) sources.push_back(*cover);
    } else if (item.kind == "icon") {
        // The icon's picture at twice its box, as the other pictures here are read, so it stays sharp on
        // a screen of scale 2.
        if (auto picture = SavedIcon::render(item, Appearances::current(), 2 * kBox)) pictures_[item.id] = *picture;
        return;
    }
    if (sources.empty()) return; // fonts and design files keep the plain box
    ++pictureRequests_;
    // 80 is twice `kBox`, the same size as the icon case above. The picture is not cropped here;
    // `paintRow` fits it to the box.
    Thumbnails::Request request{std::move(sources), 80, 80, Thumbnails::Crop::none()};
    // The answer can come after the card was deleted or its rows replaced. So the card is held
    // weakly and the picture is stored under the id rather than a row index. A failed load stores
    // nothing.
    Thumbnails::shared().request(
        request, [card = QPointer<CommandPaletteCard>(this), id = item.id](std::optional<QImage> image) {
            if (!card || !image) return;
            card->pictures_[id] = std::move(*image);
            card->update();
        });
}

// Runs at each paint, so the field picks up the colours in force at that time. The comparison
// matters: setPalette asks for a repaint, and calling it each time would make painting set off
// painting.
void CommandPaletteCard::styleField() {
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Colours::gray12.color());
    colours.setColor(QPalette::PlaceholderText, Colours::gray9.color());
    if (colours != field_->palette()) field_->setPalette(colours);
}

void CommandPaletteCard::resizeEvent(QResizeEvent*) {
    const QRectF card = face();
    // 16 of margin, 18 of search icon and 8 of gap: the field starts at 42, just past the icon
    // that paintEvent draws. At 24 high in a header of 56 it sits 16 from the top.
    const double left = card.left() + 16 + 18 + 8;
    field_->setGeometry(QRectF(left, card.top() + (kHeader - 24) / 2, card.right() - 16 - left, 24).toRect());
}

void CommandPaletteCard::paintRow(QPainter& painter, const RowFrame& frame) const {
    const QRectF rect = frame.rect;
    if (palette_.lit() == frame.position) painter.fillPath(Shapes::continuousRect(rect, 8), Colours::rowHover.color());
    const QRectF box(rect.left() + 8, rect.center().y() - kBox / 2, kBox, kBox);
    const double textLeft = box.right() + 12;
    if (frame.all) {
        IconDrawing::search().draw(painter, QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16),
                                   Colours::secondaryInk.color(), true);
        // The count is measured first and the title gets what is left, less a gap of 12. A long
        // search text is therefore cut short while the count stays whole.
        const QString count = qt(paletteCountText(rows_.total));
        const double countWidth = TextStyle::callout.width(count);
        const QRectF countBox(rect.right() - 8 - countWidth, rect.top(), countWidth, rect.height());
        drawLine(painter, TextStyle::callout, countBox, count, Colours::gray10.color(), Qt::AlignRight);
        drawLine(painter, TextStyle::bodyEmphasis,
                 QRectF(textLeft, rect.top(), countBox.left() - 12 - textLeft, rect.height()),
                 qt(paletteAllTitle(paletteTrimmed(palette_.text()))), Colours::gray12.color());
        return;
    }
    const LibraryItem& item = rows_.results[frame.index];
    const QPainterPath shape = Shapes::continuousRect(box, 6);
    painter.fillPath(shape, Colours::fillRest.color());
    const auto picture = pictures_.find(item.id);
    if (picture != pictures_.end() && !picture->second.isNull()) {
        painter.save();
        painter.setClipPath(shape);
        // Fills the box and lets the clip cut the excess: a picture of 80 by 40 keeps that size in
        // the box of 40 by 40 and loses 20 on each side.
        const QSizeF size = QSizeF(picture->second.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          picture->second);
        painter.restore();
    }
    const double width = rect.right() - 8 - textLeft;
    // The title of 18 and the kind of 16 are centred as one block of 34, so in a row of 56 they
    // start 11 below its top.
    const double top = rect.center().y() - (18 + 16) / 2.0;
    drawLine(painter, TextStyle::bodyEmphasis, QRectF(textLeft, top, width, 18), qt(paletteRowTitle(item)),
             Colours::gray12.color());
    drawLine(painter, TextStyle::callout, QRectF(textLeft, top + 18, width, 16), qt(paletteKindLabel(item)),
             Colours::gray10.color());
}

void CommandPaletteCard::paintEvent(QPaintEvent*) {
    styleField();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = face();
    // Glass over the window: it blurs the window's content under the card. Its ring and shadows, past
    // the card, are its effect's.
    DesignSystem::glassFace(
        painter, card, false, Colours::paletteCard, 12, DesignSystem::backdropUnder(this, card), [&](QPainter& p) {
            IconDrawing::search().draw(p, QRectF(card.left() + 16, card.top() + (kHeader - 18) / 2, 18, 18),
                                       Colours::secondaryInk.color(), true);
            p.fillRect(QRectF(card.left(), card.top() + kHeader, card.width(), kDivider), Colours::panelRule.color());
            const double listTop = card.top() + kHeader + kDivider + kListPad;
            const double left = card.left() + kListPad;
            const double width = card.width() - 2 * kListPad;
            if (rows_.results.empty()) {
                // One text, however long the typed words, centred in its box.
                const QRectF box = emptyBox();
                const TextStyle::Block text = emptyText(emptyLine(), box.width());
                text.draw(p, QPointF(box.left(), box.center().y() - text.height() / 2), Colours::gray10.color());
                return;
            }
            const double headingTop = listTop + (rows_.total > 0 ? kAllRow : 0) + 12;
            drawLine(p, TextStyle::calloutEmphasis, QRectF(left + 8, headingTop, width - 16, 16), heading(),
                     Colours::gray10.color());
            for (const RowFrame& frame : rowFrames()) paintRow(p, frame);
        });
}

// Finds nothing over the header, the heading or the padding. Two rows share an edge and QRectF
// counts its edges as inside, so a point right on it belongs to the upper row.
std::optional<CommandPaletteCard::RowFrame> CommandPaletteCard::rowAt(const QPointF& point) const {
    for (const RowFrame& frame : rowFrames())
        if (frame.rect.contains(point)) return frame;
    return std::nullopt;
}

// The pointer lights a row as it goes into it; moving within the row it is in leaves the light where
// the keys may have put it since.
void CommandPaletteCard::mouseMoveEvent(QMouseEvent* event) {
    const auto row = rowAt(event->position());
    const std::optional<int> now = row ? std::optional<int>(row->position) : std::nullopt;
    // Suppose the pointer lit position 2 and the arrow keys then moved to 3: a small move inside
    // row 2 finds `now` equal to `pointerRow_` and leaves 3 lit.
    if (now && now != pointerRow_) palette_.setLit(*now);
    // Stored even when it is empty, so going out over the heading and back into the same row
    // lights that row again.
    pointerRow_ = now;
}

void CommandPaletteCard::leaveEvent(QEvent*) { pointerRow_.reset(); }

void CommandPaletteCard::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a click in the card never reaches the dimming
    // Other buttons are taken and do nothing, so a right click neither opens a row nor closes the
    // palette.
    if (event->button() != Qt::LeftButton) return;
    if (!Shapes::continuousRect(face(), 12).contains(event->position())) {
        palette_.close(); // just past the rounded outline is outside the card, as the dimming is
        return;
    }
    if (const auto row = rowAt(event->position())) press(*row);
}

// --- the layer -----------------------------------------------------------------------------------

CommandPaletteLayer::CommandPaletteLayer(AppModel& model, CommandPalette& palette, QWidget* parent)
    : QWidget(parent), model_(model), palette_(palette) {
    setObjectName("paletteLayer");
    // The layer must not catch the window's clicks while the palette is closed; `openChanged`
    // switches this off and on again.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    hide();
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, &CommandPaletteLayer::step);
    connect(&palette_, &CommandPalette::changed, this, [this](CommandPalette::Field changed) {
        if (changed == CommandPalette::Field::open) openChanged();
    });
    // A palette that was opened before the layer existed sends no signal for it, so its state is
    // read once here.
    if (palette_.isOpen()) openChanged();
}

// Both steps capture `this`, so they must not run once the layer is gone.
CommandPaletteLayer::~CommandPaletteLayer() {
    showStep_.cancel();
    unmountStep_.cancel();
}

double CommandPaletteLayer::look() const { return look_.value(FrameClock::now()); }

// The card's face in the layer's coordinates, or an empty rectangle while no card is mounted.
QRectF CommandPaletteLayer::cardFace() const {
    if (!card_) return {};
    return card_->face().translated(card_->pos());
}

void CommandPaletteLayer::openChanged() {
    const bool reduced = motionIsReduced();
    if (palette_.isOpen()) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Opening again during the closing animation keeps the card that is still there. The
        // pending step would otherwise be left to fire on a palette in use.
        unmountStep_.cancel();
        if (!mounted_) {
            mounted_ = true;
            card_ = new CommandPaletteCard(model_, palette_, this);
            effect_ = CardEffect::glass(card_, ShadowStyle::menu(), 12);
            // The card fades in, grows from 97 % about the top middle of its face and comes down 4
            // points, all on the one shown look.
            effect_->follow([this] {
                // At a look of 0.5 the card is half opaque, at 98.5 % of its size and 2 points
                // above its place; at 1 it stands still at full size.
                const double shown = look();
                const QRectF face = card_ ? card_->face() : QRectF();
                CardEffect::Look moving;
                moving.opacity = shown;
                moving.scale = 0.97 + 0.03 * shown;
                moving.pivot = QPointF(face.center().x(), face.top());
                moving.shiftY = -4 * (1 - shown);
                return moving;
            });
            lookChanged();
            placeCard();
            card_->show();
            OverlayStack::show(this);
        }
        // The shown look starts on the next loop turn, once the card is in the tree.
        showStep_.cancel();
        showStep_ = KitTimers::after(0, [this] { setShown(true); });
        // Asked for after the card is mounted, because the deferred check gives the focus only to
        // a visible field.
        card_->field().askForFocus();
    } else {
        // Clicks reach the window at once, while the card is still leaving.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // A palette closed before the next loop turn still has its opening step waiting; run after
        // the close, it would fade the card back in.
        showStep_.cancel();
        setShown(false);
        unmountStep_.cancel();
        // The card must not be deleted inside the close itself. CommandPalette::openItem closes
        // first and then reads the item, which lies in this card's `rows_`. The wait is as long as
        // the fade out.
        unmountStep_ = KitTimers::after(reduced ? 0 : kOutSeconds, [this] {
            if (palette_.isOpen() || !mounted_) return;
            mounted_ = false;
            delete card_;
            card_ = nullptr;
            // `step` tests this pointer before it touches the effect, so it has to be cleared
            // along with the card.
            effect_ = nullptr;
            tick_.stop();
            hide();
        });
    }
}

void CommandPaletteLayer::setShown(bool shown) {
    shown_ = shown;
    const double now = FrameClock::now();
    if (motionIsReduced())
        look_.set(shown ? 1 : 0);
    else if (shown)
        look_.tweenTo(1, kInSeconds, TimingCurve::settle(), now);
    else
        look_.tweenTo(0, kOutSeconds, TimingCurve{0.2, 0, 0, 1}, now);
    // Applies the first look at once instead of a tick later. With reduced motion the value has
    // already jumped to its end, so this one step is the whole change and the timer stays idle.
    step();
    if (look_.isMoving(now)) tick_.start();
}

void CommandPaletteLayer::step() {
    const double now = FrameClock::now();
    if (effect_) lookChanged();
    // The look is applied before the timer stops, so the tick that finds the movement over still
    // draws its end value.
    if (!look_.isMoving(now)) tick_.stop();
    update();
}

// Needs an effect: `step` checks for one, and `openChanged` calls this right after making it.
void CommandPaletteLayer::lookChanged() { effect_->update(); }

void CommandPaletteLayer::placeCard() {
    if (!card_) return;
    // The width comes first, as the centring below uses it.
    card_->setFaceWidth(paletteCardWidth(width()));
    const double x = (width() - card_->face().width()) / 2;
    // Only the top is fixed, at 22 % of the layer's height: 198 in a layer 900 high. When the rows
    // change, the card grows or shrinks downwards and the field stays where it is.
    const double y = 0.22 * height();
    card_->move(int(std::lround(x)), int(std::lround(y)));
}

void CommandPaletteLayer::resizeEvent(QResizeEvent*) { placeCard(); }

void CommandPaletteLayer::paintEvent(QPaintEvent*) {
    if (!mounted_) return;
    QPainter painter(this);
    QColor scrim = Colours::scrim.color();
    // The scrim's own alpha is scaled by the look, so the dimming comes and goes in step with the
    // card.
    scrim.setAlphaF(float(scrim.alphaF() * look()));
    painter.fillRect(rect(), scrim);
}

void CommandPaletteLayer::mousePressEvent(QMouseEvent* event) {
    // Taken even when there is nothing to close, so a press that lands on the layer does not go on
    // to its parent.
    event->accept();
    if (palette_.isOpen()) palette_.close(); // a click on the dimmed window outside the card
}

} // namespace roza
