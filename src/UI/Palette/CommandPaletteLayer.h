#pragma once

// The quick-open palette's views: the layer over the whole shell content that dims the window and
// brings the card in and out, the card with its field, the All row and the result rows, and the
// field. The rows are painted by the card, not widgets of their own; assistive technologies reach
// them as the card's accessible children.

#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "UI/Palette/CommandPalette.h"

#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace roza {

class AppModel;
class CardEffect;

// The palette's text field: a plain one-line field whose Down, Up, Return and Escape reach the
// palette through the shared field-command table (and count as handled); every other key, Tab
// included, keeps its default. While the palette is open and the field has lost the keyboard, it
// takes it back on the next loop turn.
class CommandPaletteField : public QLineEdit {
    Q_OBJECT
public:
    explicit CommandPaletteField(QWidget* parent = nullptr);

    std::function<void(int)> onMove;
    std::function<void()> onReturn;
    std::function<void()> onEscape;

    // Asks for the keyboard on the next loop turn while the palette is open and the field is in a window.
    void askForFocus();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The card: its widget is its face, exactly; the room its glass's ring and shadows take past it is its
// effect's (CardEffect::glass), and the pointer reaches it on its rounded shape only.
class CommandPaletteCard : public QWidget {
    Q_OBJECT
public:
    CommandPaletteCard(AppModel& model, CommandPalette& palette, QWidget* parent = nullptr);

    // Works the rows out for a text and asks for their pictures.
    void refresh(const std::string& text);
    const PaletteRows& rows() const { return rows_; }
    CommandPaletteField& field() const { return *field_; }
    // The card's face height for its present rows, and its width; the face fills the card's widget.
    double faceHeight() const;
    void setFaceWidth(double width);
    QRectF face() const;

    // One lit-able row as laid out: the All row (position 0 when shown) or a result.
    struct RowFrame {
        bool all = false;
        int position = 0;
        std::size_t index = 0; // the result's index
        QRectF rect;           // in the card's coordinates
    };
    std::vector<RowFrame> rowFrames() const;
    // The pictures the rows have got so far, by item id; and how many were asked of the cache.
    const std::map<std::string, QImage>& pictures() const { return pictures_; }
    int pictureRequests() const { return pictureRequests_; }
    // The lines the list shows when it has no rows, for tests and the accessibility text.
    QString emptyLine() const;
    // The box the list's one text stands in when it has no rows, in the card's coordinates: the
    // list's width and at least 64 high, taller when the text wraps onto more lines.
    QRectF emptyBox() const;
    // The list's heading ("Recent" or "Closest"), empty while the list has no rows.
    QString heading() const;
    // What assistive technologies hear of a row: the All row's label or the item row's.
    QString accessibleLabel(const RowFrame& frame) const;
    bool isLit(const RowFrame& frame) const;
    // A click on a row, or an assistive press of it: the All row routes the grid, a result row opens.
    void press(const RowFrame& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPicture(const LibraryItem& item);
    void paintRow(QPainter& painter, const RowFrame& frame) const;
    void styleField();
    double emptyHeight() const;
    std::optional<RowFrame> rowAt(const QPointF& point) const;

    AppModel& model_;
    CommandPalette& palette_;
    CommandPaletteField* field_;
    PaletteRows rows_;
    std::map<std::string, QImage> pictures_;
    int pictureRequests_ = 0;
    double faceWidth_ = 640;
    // The position of the row the pointer is in, none when it is in no row.
    std::optional<int> pointerRow_;
};

class CommandPaletteLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInSeconds = 0.14;
    static constexpr double kOutSeconds = 0.08;

    CommandPaletteLayer(AppModel& model, CommandPalette& palette, QWidget* parent = nullptr);
    ~CommandPaletteLayer() override;

    // The card and the dimming are in the widget tree; the card has its shown look.
    bool mounted() const { return mounted_; }
    bool shown() const { return shown_; }
    // The shown look as it stands now on the frame clock: 0 hidden, 1 shown.
    double look() const;
    CommandPaletteCard* card() const { return card_; }
    // The card's face in the layer's coordinates.
    QRectF cardFace() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openChanged();
    void setShown(bool shown);
    void placeCard();
    void step();
    // The card's effect draws the new look, and the glass's room past the card at every look; at rest
    // the card's picture stands at its own whole-point place, so still renders place it exactly.
    void lookChanged();

    AppModel& model_;
    CommandPalette& palette_;
    bool mounted_ = false;
    bool shown_ = false;
    MotionValue look_{0};
    QTimer tick_;
    CommandPaletteCard* card_ = nullptr;
    CardEffect* effect_ = nullptr;
    KitTimers::Handle showStep_;
    KitTimers::Handle unmountStep_;
};

} // namespace roza
