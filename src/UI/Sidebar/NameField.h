#pragma once

// Naming boards, tags and groups in place. `InlineTextField` is the one-line field: it takes the
// keyboard at once, keeps its text within the name limits while typing (the 41st letter never
// stays), and ends exactly once: Return, Tab or losing the focus keep the edit, Escape drops it, and
// nothing after the first end reports again. `NameFieldRow` is the sidebar row that holds it: a
// leading glyph, the field, the letters left near the limit and, for boards, the colour dot that
// steps through the board colours without taking the keyboard from the field. The row is painted by
// the view that shows it; only the field is a widget.

#include "kit/design/TextStyle.h"
#include "UI/Sidebar/plain/SidebarRules.h"

#include <QLineEdit>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>

class QPainter;

namespace roza {

struct IconDrawing;

class InlineTextField : public QLineEdit {
public:
    using Done = std::function<void(bool kept)>;
    InlineTextField(QString placeholder, const TextStyle& style, Done done, QWidget* parent);

    bool finished() const { return finished_; }
    // Ends the field as if its editing ended (a click elsewhere in the sidebar).
    void endEditing() { finishEditing(true); }

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishEditing(bool kept);
    void clip();

    QString placeholder_;
    TextStyle style_;
    Done done_;
    bool finished_ = false;
};

class NameFieldRow {
public:
    using Typing = std::function<void(const std::string&)>;
    // The colour comes as a copy: finishing may end the editing, and the row with it.
    using Finish = std::function<void(std::optional<std::string> name, std::string colour)>;

    NameFieldRow(SidebarEditing editing, std::string initial, const std::optional<std::string>& initialColor,
                 double leading, double trailing, double iconGap, Typing typing, Finish finish, QWidget* host);
    ~NameFieldRow();
    NameFieldRow(const NameFieldRow&) = delete;
    NameFieldRow& operator=(const NameFieldRow&) = delete;

    const SidebarEditing& editing() const { return editing_; }
    std::string text() const;
    const std::string& colour() const { return colour_; }
    InlineTextField* field() const { return field_.data(); }

    QString placeholder() const;
    const IconDrawing& glyph() const;
    bool hasDot() const { return editing_.namesBoard(); }
    // The parts of a row in this frame.
    QRectF dotRect(const QRectF& frame) const;
    QRectF fieldRect(const QRectF& frame) const;
    // Puts the field widget in its place for the row's frame (in the host's coordinates). The row
    // keeps that place, and on each change of the text places the field there again and has the
    // host draw the row again.
    void place(const QRectF& frame, bool visible);
    void paint(QPainter& painter, const QRectF& frame) const;
    // The dot's step: the next board colour.
    void stepColour();

private:
    void ended(bool kept);

    SidebarEditing editing_;
    double leading_, trailing_, iconGap_;
    Typing typing_;
    Finish finish_;
    std::string colour_;
    QPointer<InlineTextField> field_;
    struct Placed {
        QRectF frame;
        bool visible = false;
    };
    std::optional<Placed> placed_;
};

} // namespace roza
