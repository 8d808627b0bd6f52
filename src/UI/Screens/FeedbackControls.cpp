/*
 * Reads pictures from a pasteboard or a file into shared, read-only byte holders, and draws the
 * writing screen's controls by hand. A paste by key, menu or drop ends in one routine, which
 * either types the words or hands the pictures to a callback. The text area paints its own prompt
 * and caret over Qt's text, and a timer and the focus events decide whether the caret shows. The
 * buttons share one hover flag that their painting reads, and the rounded ones test clicks against
 * the shape they paint. Offsets in painting and in size hints are the same sums written twice, so
 * they must change together.
 */
#include "UI/Screens/FeedbackControls.h"

#include "base/Files.h"
#include "base/Text.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldInk.h"
#include "platform/Picture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

namespace roza {

namespace {

namespace fs = std::filesystem;

// A picture file read for attaching is held to this size; anything larger is no picture to send.
constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;

// Built once on first use. The typed words, their fixed line height and the prompt take their
// measure from this one style, so the prompt sits exactly where the first typed line will.
const TextStyle& writingStyle() {
    static const TextStyle style{15, 22, TextStyle::Weight::regular, 0, TextStyle::Design::standard, false};
    return style;
}

std::optional<std::string> localPath(const std::string& address) {
    if (address.rfind("file://", 0) != 0) return std::nullopt;
    const QUrl url(QString::fromStdString(address));
    if (!url.isLocalFile()) return std::nullopt;
    return url.toLocalFile().toStdString();
}

} // namespace

// The checks run from cheap to costly, so the bytes are read only once the kind of file, its size
// and its format have passed. Each failure gives none.
std::optional<FeedbackState::Picture> pictureFromFile(const fs::path& path) {
    std::error_code error;
    // The error_code overloads report a missing or unreadable path through `error` and do not
    // throw; a folder stops here too.
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const auto size = fs::file_size(path, error);
    // The limit itself is allowed: a file of exactly 67,108,864 bytes passes, one byte more does
    // not.
    if (error || size > kMaxPictureFileBytes) return std::nullopt;
    if (Picture::typeOf(path).empty()) return std::nullopt;
    auto bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return std::make_shared<const FeedbackPicture>(FeedbackPicture{std::move(*bytes)});
}

namespace {

// The pasteboard's files, when it carries files.
std::vector<std::string> filePaths(const Pasteboard& board) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < board.itemCount(); ++i)
        if (auto address = board.itemString(i, Pasteboard::fileURLType))
            if (auto path = localPath(*address)) paths.push_back(*path);
    return paths;
}

// A file manager's copy also carries the files' names as words; those are no words to type here.
bool wordsAreOnlyTheFiles(const std::string& words, const Pasteboard& board, const std::vector<std::string>& paths) {
    // Without files there is nothing the words could be naming, so they count as typed words.
    if (paths.empty()) return false;
    std::set<std::string> names(paths.begin(), paths.end());
    for (std::size_t i = 0; i < board.itemCount(); ++i)
        if (auto address = board.itemString(i, Pasteboard::fileURLType)) names.insert(*address);
    for (std::string_view line : splitNonEmpty(words, '\n')) {
        const std::string piece = trimmed(line);
        // One line that matches no file is enough to make the whole text words.
        if (!piece.empty() && !names.count(piece)) return false;
    }
    return true;
}

} // namespace

const IconDrawing& feedbackGlyph(FeedbackKind kind) {
    const IconDrawing* found = IconDrawing::byName(FeedbackKinds::glyphName(kind));
    // A kind whose glyph name finds no drawing still gets a picture, so callers need no null
    // check.
    return found ? *found : IconDrawing::more();
}

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent) {
    // A click on such a button leaves the keyboard where it is, so typing in the text area goes
    // on.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Picture data wins over files, and the first type that reads ends the search. A copy offered as
// both PNG and TIFF is therefore attached once, as PNG.
FeedbackState::Pictures picturesOn(const Pasteboard& board) {
    FeedbackState::Pictures pictures;
    for (std::string_view type : {Pasteboard::pngType, Pasteboard::jpegType, Pasteboard::tiffType}) {
        // Empty data, or data whose pixel size does not read, moves on to the next type and at
        // last to the files.
        if (auto data = board.data(type); data && !data->empty() && Picture::pixelSizeOfData(*data)) {
            pictures.push_back(std::make_shared<const FeedbackPicture>(FeedbackPicture{std::move(*data)}));
            return pictures;
        }
    }
    for (const std::string& path : filePaths(board))
        if (auto picture = pictureFromFile(path)) pictures.push_back(std::move(*picture));
    return pictures;
}

QImage thumbnailOf(const FeedbackPicture& picture, int maxSide) {
    Picture::DecodeOptions options;
    options.maxSide = maxSide;
    options.keepAlpha = true;
    options.decoderScaleOnly = true;
    const auto pixels = Picture::decodeData(picture.bytes, options);
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return {};
    const QImage::Format format = pixels->bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // Rows are packed without padding, so the stride is given outright. At 5 pixels of 3 bytes a
    // row takes 15 bytes, where QImage would by itself assume rows aligned to 4 bytes, here 16.
    const int stride = pixels->width * pixels->bands;
    QImage image(pixels->data.data(), pixels->width, pixels->height, stride, format);
    // The image so far only borrows the decoder's buffer, which goes when this function returns;
    // the copy gives it pixels of its own.
    image = image.copy();
    // The decoder's own scaling may stop above the wanted size. This brings the longer side down
    // to it: 200 × 100 with a `maxSide` of 72 becomes 72 × 36.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// --- the text area -------------------------------------------------------------------------------

PictureTextView::PictureTextView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setViewportMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    // With no margin the first line starts at the viewport's corner, where paintEvent draws the
    // prompt.
    document()->setDocumentMargin(0);
    setFont(writingStyle().font());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Highlight, Colours::primary.color());
    setPalette(colours);
    FieldInk::apply(*this, Colours::gray12); // and again at each paint
    holdLineHeight();
    // Qt's caret inverts what is under it; the primary colour marks it instead (paintEvent).
    setCursorWidth(0);
    // The desktop's flash time covers one whole cycle, on and off, so each half gets half of it:
    // 1000 ms makes the caret change every 500 ms. Zero means no blinking; showCaret then leaves
    // the timer stopped.
    blink_.setInterval(std::max(1, QApplication::cursorFlashTime() / 2));
    connect(&blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        viewport()->update();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { showCaret(); });
    // An edit can leave the caret's position as it was, as deleting forward does, so a text change
    // lights the caret too.
    connect(this, &QTextEdit::textChanged, this, [this] { showCaret(); });
    // The scroll bar is hidden but still keeps the range. Its maximum plus one page is the full
    // height of the words: a view of 100 over words of 250 has a maximum of 150 and a page of 100.
    thumb_ = new ThumbOverlay(viewport(), [this] {
        const QScrollBar* bar = verticalScrollBar();
        return ScrollThumbBar{double(viewport()->height()), double(bar->maximum() + bar->pageStep()),
                              double(bar->value()), flash_->shown() || ScrollThumbFlash::stillThumb()};
    });
    flash_->observe([this](bool shown) { thumb_->showing(shown); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        flash_->flash();
        thumb_->update();
    });
}

void PictureTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // The thumb lies over the viewport outside any layout, so it is placed again after the base
    // class has dealt with the new size.
    thumb_->place();
}

void PictureTextView::holdLineHeight() {
    QTextBlockFormat lines;
    lines.setLineHeight(writingStyle().lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    // A look of the words, not an edit of them: nothing for Undo to take back.
    const bool undo = document()->isUndoRedoEnabled();
    // Turning undo off also empties the undo history. That costs nothing at the two places that
    // call this, on a new document and right after setPlainText, which resets the history itself;
    // a call after ordinary typing would lose it.
    document()->setUndoRedoEnabled(false);
    all.mergeBlockFormat(lines);
    document()->setUndoRedoEnabled(undo);
}

void PictureTextView::showCaret() {
    // Words set from code while the keyboard is elsewhere must not light a caret here.
    if (!hasFocus()) return;
    caretOn_ = true;
    // Starting a running timer begins its interval anew, so the caret stays lit for a full half
    // cycle after each key.
    if (QApplication::cursorFlashTime() > 0) blink_.start();
    viewport()->update();
}

void PictureTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    showCaret();
}

void PictureTextView::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    viewport()->update();
}

void PictureTextView::setPrompt(const QString& prompt) {
    if (prompt == prompt_) return;
    prompt_ = prompt;
    setAccessibleName(prompt);
    viewport()->update();
}

void PictureTextView::showText(const QString& text) {
    // When the state hands back what was just typed, setting it again would lose the selection and
    // the undo history.
    if (toPlainText() == text) return;
    const int position = textCursor().position();
    setPlainText(text);
    holdLineHeight();
    QTextCursor cursor = textCursor();
    // The old place is kept as far as the new words reach: a caret at 12 goes to 5 when only 5
    // characters remain. Both numbers count UTF-16 units.
    cursor.setPosition(std::min(position, int(text.size())));
    setTextCursor(cursor);
}

void PictureTextView::paste() { pasteFrom(board()); }

// Every way of pasting ends here. A board whose words merely list its files falls through to the
// pictures, and if none of those files is a picture, nothing is inserted.
void PictureTextView::pasteFrom(const Pasteboard& from) {
    const auto words = from.string(Pasteboard::stringType);
    const auto files = filePaths(from);
    if (words && !words->empty() && !wordsAreOnlyTheFiles(*words, from, files)) {
        // Plain words in the area's own font and colour, over the selection.
        insertPlainText(QString::fromStdString(*words));
        return;
    }
    FeedbackState::Pictures pictures = picturesOn(from);
    if (!pictures.empty() && pasted) pasted(pictures);
}

// Qt's context menu and drops arrive here, so they follow the same choice between words and
// pictures as the paste key.
void PictureTextView::insertFromMimeData(const QMimeData* source) { pasteFrom(Pasteboard(source)); }

// With rich text off, the base class accepts text alone; without this override a dropped image or
// file would be refused.
bool PictureTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasText() || source->hasImage() || source->hasUrls());
}

void PictureTextView::keyPressEvent(QKeyEvent* event) {
    // Caught before the base class, whose own paste would read Qt's clipboard directly and pass by
    // `board`.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void PictureTextView::paintEvent(QPaintEvent* event) {
    // The words' grey as it resolves now: it follows a change of light and dark while the sheet shows.
    FieldInk::apply(*this, Colours::gray12);
    QTextEdit::paintEvent(event);
    // A scroll area paints on its viewport, and this painter opens after the base class is done,
    // so the prompt and the caret lie over the text.
    QPainter painter(viewport());
    if (document()->isEmpty() && !prompt_.isEmpty()) {
        const TextStyle::Block prompt(writingStyle(), prompt_, viewport()->width());
        prompt.draw(painter, QPointF(0, 0), Colours::gray7.color());
    }
    // A selection hides the caret. The bar is filled by hand, 2 wide, since Qt's own cursor has
    // width 0.
    if (caretOn_ && hasFocus() && !textCursor().hasSelection()) {
        const QRect line = cursorRect();
        painter.fillRect(QRectF(line.left(), line.top(), 2, line.height()), Colours::primary.color());
    }
}

void PictureTextView::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    // The writing screen coming in takes the keyboard; the window coming back from the desktop's
    // own hiding leaves the focus where it was.
    if (!event->spontaneous()) takeFocusSoon();
}

void PictureTextView::takeFocusSoon() {
    // The zero timer waits until the show event has been dealt with. The view may be hidden again
    // by then, hence the second look; if it is destroyed first, the call is dropped.
    QTimer::singleShot(0, this, [this] {
        if (window() && isVisible()) setFocus(Qt::OtherFocusReason);
    });
}

// --- a picture's chip ----------------------------------------------------------------------------

namespace {

// The chip's cross: the close glyph, no chrome of its own.
class ChipCross : public QAbstractButton {
public:
    explicit ChipCross(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(12, 12);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Remove the picture"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isDown() ? 0.6 : 1);
        Icon{IconDrawing::close(), 12, true}.paint(painter, QRectF(rect()), Colours::gray9.color());
    }
};

} // namespace

PictureChip::PictureChip(QImage thumbnail, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), thumbnail_(std::move(thumbnail)), remove_(new ChipCross(this)) {
    setFixedSize(sizeHint());
    // After the 4 margin, the 36 wide thumbnail and a 6 gap, the cross starts at 46. Its 12 and a
    // last 8 make up the chip's 66, and 10 above and below centre it in 32.
    remove_->move(4 + 36 + 6, 10);
    connect(remove_, &QAbstractButton::clicked, this, [remove = std::move(remove)] {
        if (remove) remove();
    });
}

void PictureChip::setThumbnail(QImage thumbnail) {
    thumbnail_ = std::move(thumbnail);
    update();
}

void PictureChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect());
    painter.fillPath(Shapes::continuousRect(chip, 8), Colours::popover.color());
    painter.setPen(QPen(Colours::hairline.color(), 1));
    // A pen 1 wide straddles its path, so the path moves in by half to keep the line inside the
    // widget, and the radius shrinks from 8 to 7.5 with it.
    painter.drawPath(Shapes::continuousRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    const QRectF frame(4, 4, 36, 24);
    painter.save();
    painter.setClipPath(Shapes::continuousRect(frame, 4));
    painter.fillRect(frame, Colours::fillHover.color());
    if (!thumbnail_.isNull()) {
        // Cropped to fill, never stretched.
        const double scale = std::max(frame.width() / thumbnail_.width(), frame.height() / thumbnail_.height());
        // The larger of the two ratios covers the frame on both sides. A 72 × 72 thumbnail scales
        // by max(0.5, 0.33) to 36 × 36, and the clip takes 6 off the top and the bottom.
        const QSizeF size(thumbnail_.width() * scale, thumbnail_.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                                 size.width(), size.height()),
                          thumbnail_);
    }
    painter.restore();
}

// --- the add-picture square ----------------------------------------------------------------------

AddPictureSquare::AddPictureSquare(QWidget* parent) : HoverButton(parent) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Add another picture"));
}

void AddPictureSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square = QRectF(rect());
    if (hovered()) painter.fillPath(Shapes::continuousRect(square, 8), Colours::fillHover.color());
    painter.setPen(QPen(Colours::border.color(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Shapes::continuousRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
    const QRectF mark(square.center().x() - 7, square.center().y() - 7, 14, 14);
    Icon{IconDrawing::plus(), 14, true}.paint(painter, mark, (hovered() ? Colours::gray12 : Colours::gray10).color());
}

bool AddPictureSquare::hitButton(const QPoint& pos) const {
    // A QPoint names a pixel by its corner, so the half added tests the pixel's middle against the
    // painted shape.
    return Shapes::continuousRect(QRectF(rect()), 8).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

// --- the kind chip -------------------------------------------------------------------------------

KindChip::KindChip(FeedbackKind kind, QWidget* parent) : HoverButton(parent), kind_(kind) { setKind(kind); }

void KindChip::setKind(FeedbackKind kind) {
    kind_ = kind;
    const QString title = QString::fromUtf8(FeedbackKinds::title(kind).data(), int(FeedbackKinds::title(kind).size()));
    setText(title);
    setAccessibleName(title + QStringLiteral(". Choose another kind"));
    // The text must be set before this, as sizeHint measures it; the chip grows and shrinks with
    // the title.
    setFixedSize(sizeHint());
    update();
}

QSize KindChip::sizeHint() const {
    const double width =
        8 + 12 + 6 + 14 + 6 + TextStyle::body.withWeight(TextStyle::Weight::semibold).width(text()) + 12;
    return {int(std::ceil(width)), 28};
}

void KindChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = QRectF(rect());
    painter.fillPath(Shapes::continuousRect(chip, chip.height() / 2),
                     (hovered() ? Colours::blue4 : Colours::blue3).color());
    const QColor ink = Colours::primary.color();
    // The chevron turned half a turn, so that it points back.
    const QRectF chevron(8, (chip.height() - 12) / 2, 12, 12);
    painter.save();
    // The origin moves to the chevron's middle first, so the turn happens in place and the glyph
    // is drawn from -6 to 6 around it.
    painter.translate(chevron.center());
    painter.rotate(180);
    Icon{IconDrawing::chevronRight(), 12, true}.paint(painter, QRectF(-6, -6, 12, 12), ink);
    painter.restore();
    Icon{feedbackGlyph(kind_), 14, true}.paint(painter, QRectF(26, (chip.height() - 14) / 2, 14, 14), ink);
    painter.setFont(TextStyle::body.withWeight(TextStyle::Weight::semibold).font());
    painter.setPen(ink);
    painter.drawText(QRectF(46, 0, chip.width() - 46 - 12, chip.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

bool KindChip::hitButton(const QPoint& pos) const {
    return Shapes::continuousRect(QRectF(rect()), height() / 2.0).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

} // namespace roza
