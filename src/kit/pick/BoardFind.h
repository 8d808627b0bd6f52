#pragma once

// Putting an item on a board by typing: the inspector's board field becomes a small text field
// ("Search boards") and the pick card under it lists the boards. Typing narrows the list, the arrow
// keys move the lit row, Return takes the lit board, a click on a row takes that board; Escape, Tab
// or a click anywhere else closes it and changes nothing. One process-wide model; the opener
// learns the outcome only through its callbacks. Frames are in the main window's content
// coordinates (top-left origin). Everything runs on the main thread.

#include "kit/KeyMonitors.h"
#include "library/TypeToPick.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class BoardFind : public QObject {
    Q_OBJECT

public:
    using Choose = std::function<void(std::optional<std::string>)>;

    static BoardFind& shared();

    const std::string& text() const { return text_; }
    const TypeToPick::List& list() const { return list_; }
    bool isOpen() const { return isOpen_; }
    const std::vector<std::string>& names() const { return names_; }
    const std::optional<std::string>& current() const { return current_; }
    bool monitored() const { return monitor_.has_value(); }

    // Written by the pick card layer: the card's and the board field's rectangles (empty: none).
    QRectF cardFrame;
    QRectF fieldFrame;
    // Set by the field: puts the caret back into it.
    std::function<void()> refocus;
    // Set by the opener for the snapshot script's Return report: the board of the item it works
    // on, none when it has none.
    std::function<std::optional<std::string>()> itemBoard;

    void open(std::vector<std::string> names, std::optional<std::string> current, Choose choose,
              std::function<void()> onClose);
    void close();
    void setText(const std::string& text);
    void move(long step);
    void light(std::size_t index);
    void commit();
    void pick(std::size_t index);
    // The field lost the keyboard; `click` is where the pointer was when a left mouse press or
    // release took it away (on the screen), none otherwise.
    void fieldEndedEditing(std::optional<QPointF> click);
    // Whether the pointer (`at`, on the screen; the cursor when none) is inside the rectangle given
    // in the main window's content coordinates. Minimum edges are inside, maximum edges are not.
    bool containsMouse(const QRectF& rect, std::optional<QPointF> at = std::nullopt) const;
    // A mouse press anywhere in the application, at the screen point: closes unless it fell on the
    // card or the field.
    void mousePressed(QPointF at);

    // The lit row's name, or "none".
    std::string litName() const;

    // Snapshot switches: whether the board field should open the board find now (yes once per
    // process, when ROZA_SNAPSHOT and ROZA_SNAPSHOT_BOARD=open are set), and the scripts.
    static bool snapshotWanted();
    void runSnapshot();
    std::string snapshotScript();
    void snapshotKeys();

signals:
    void changed();

private:
    BoardFind() = default;
    void rebuild();

    std::string text_;
    TypeToPick::List list_;
    bool isOpen_ = false;
    std::vector<std::string> names_;
    std::optional<std::string> current_;
    Choose choose_;
    std::function<void()> onClose_;
    std::optional<KeyMonitors::Token> monitor_;
};

// The field shown in place of the board field's label while the board find is open. It speaks to
// BoardFind::shared().
class BoardFindField : public QLineEdit {
public:
    explicit BoardFindField(QWidget* parent = nullptr);
    ~BoardFindField() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void styleEditor();
    void follow();
    // Typed words show in medium weight and the placeholder in regular: Qt draws the placeholder in
    // the field's own font, so the field wears the regular one while it is empty.
    void fitFont();
};

} // namespace roza
