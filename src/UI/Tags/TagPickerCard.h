#pragma once

// The tag picker's card: the floating list of suggestions that stands against the tag entry field
// while the picker is open (headings, one row per offered tag, the Create row, short notes). The
// field and the section around it report where they stand (TagPickerSpot); the layer over the main
// window's content places the card above or below the field, as wide as the section, inside the
// window, and hands its frame and the field's back to the picker for its click tests. The card
// keeps no state of its own: rows, lit row and text all come from the picker.

#include "kit/design/Spring.h"
#include "kit/PaintedParts.h"
#include "kit/pick/PickCard.h"
#include "kit/PlaceWatch.h"
#include "library/TagSuggest.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <variant>
#include <vector>

namespace roza {

class TagPicker;

// Where the card is to stand: the entry field's box and, when the field sits in one, its section.
class TagPickerSpot : public QObject {
    Q_OBJECT
public:
    struct Place {
        std::optional<QRectF> field;
        std::optional<QRectF> section;
        bool operator==(const Place&) const = default;
    };
    // A later report replaces only what it has; a later none keeps the value.
    static std::optional<Place> reduce(const std::optional<Place>& soFar, const std::optional<Place>& next);

    static TagPickerSpot& shared();
    // The field's box reports itself while it shows (none: gone); a section adds itself around it.
    void setField(QWidget* field);
    void setSection(QWidget* section);
    QWidget* field() const { return field_; }
    QWidget* section() const { return section_; }
    // The place in the coordinates of `content`; none without a shown field.
    std::optional<Place> place(const QWidget* content) const;

signals:
    void changed();

private:
    QPointer<QWidget> field_;
    QPointer<QWidget> section_;
};

class TagPickerCard : public QWidget {
public:
    struct Heading {
        std::string text;
        bool operator==(const Heading&) const = default;
    };
    struct Row {
        std::size_t index;
        bool operator==(const Row&) const = default;
    };
    struct Note {
        std::string text;
        bool operator==(const Note&) const = default;
    };
    using Line = std::variant<Heading, Row, Note>;

    static constexpr double kMostHeight = 300;
    static constexpr double kRowHeight = 32;
    static constexpr double kNoteHeight = 28;

    // The card's lines for the picker's rows: "Already added" notes in place of added rows, a
    // heading before the first row of Suggested and of Your tags; "No tags yet" alone for no rows
    // before typing, no lines while typing. `picksCarryTags`: the picked items already carry tags
    // (every tag there is, when nothing is offered), so no rows before typing says nothing, no line.
    static std::vector<Line> lines(const std::vector<TagSuggest::Row>& rows, bool textTyped,
                                   bool picksCarryTags = false);
    // 8 above, the lines 4 apart, 8 below; 16 for none; never above 300.
    static double naturalHeight(const std::vector<Line>& lines, double width);
    static double lineHeight(const Line& line);
    // "Create “typed”" for the Create row (the text trimmed and cut to 40), else the row's name.
    static std::string rowTitle(const TagSuggest::Row& row, const std::string& typed);
    // What assistive technologies hear of a row: its title, then ", " and its hint.
    static QString rowLabel(const TagSuggest::Row& row, const std::string& typed);

    explicit TagPickerCard(TagPicker& picker, QWidget* parent = nullptr);

    // Shows or hides it, fading (and scaling from 0.96 about the unit point `origin`, unless Reduce
    // Motion is on) in over 0.14 s and out over 0.08 s.
    void setShown(bool shown, QPointF origin);
    bool shown() const { return shown_; }
    // Where the lit row's pill stands now, in the card's content, and how much of it shows.
    double litPillTop() const { return pill_.top(FrameClock::now()); }
    double litPillOpacity() const { return pill_.opacity(FrameClock::now()); }
    void setLines(std::vector<Line> lines);
    const std::vector<Line>& shownLines() const { return lines_; }
    double scrollOffset() const { return scroll_; }
    // A line's rectangle in the card, before scrolling.
    QRectF lineRect(std::size_t line) const;
    // The row index under a point of the card.
    std::optional<std::size_t> rowAt(QPointF point) const;
    // What assistive technologies find in the card: its headings and notes, and each row in sight as
    // a button read by `rowLabel`, selected while lit, whose press chooses it.
    std::vector<PaintedPart> accessibleParts() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void follow();
    double contentHeight() const;
    void scrollToLit();

    TagPicker& picker_;
    std::vector<Line> lines_;
    std::optional<std::size_t> lit_;
    bool shown_ = false;
    QPointF origin_;
    MotionValue appearance_{0};
    LitPill pill_;
    QTimer tick_;
    double scroll_ = 0;
};

// The layer over the main window's content that shows the card of the shared picker.
class TagPickerLayer : public QObject {
public:
    struct Placed {
        QRectF frame;   // zero height when there is no room
        QPointF anchor; // the unit point the card grows from
        bool above = false;
    };
    // Where the card stands for the field, the section (the field's own rectangle when none) and the
    // room: as wide as the section (216 at least), on the side with room, 12 inside the window.
    static Placed place(const QRectF& field, const QRectF& section, QSizeF room, double natural);

    TagPickerLayer(QWidget* content, TagPicker& picker);
    ~TagPickerLayer() override;
    void refresh();
    TagPickerCard* card() const { return card_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch();

    QPointer<QWidget> content_;
    TagPicker& picker_;
    TagPickerCard* card_;
    // The field and its section are followed through their ancestors: a scroll of the item panel's
    // column moves them without moving them in their parents.
    PlaceWatch fieldPlace_;
    PlaceWatch sectionPlace_;
};

} // namespace roza
