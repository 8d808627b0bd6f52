#pragma once

// The middle of the delete-board dialog: a line about the board's pictures and, when it holds any, a
// tick box for moving them to the Trash as well. It edits a `BoardDeleteChoice`, which the dialog
// reads when its delete button is pressed.

#include <QObject>
#include <QWidget>

#include <memory>
#include <string>

namespace roza {

class DialogText;
class RozaTickBox;

class BoardDeleteChoice : public QObject {
    Q_OBJECT
public:
    explicit BoardDeleteChoice(int itemCount, bool deleteItems = false)
        : itemCount_(itemCount), deleteItems_(deleteItems) {}

    int itemCount() const { return itemCount_; }
    bool deleteItems() const { return deleteItems_; }
    void setDeleteItems(bool on);

    // The explanation under the title, and the tick box's label.
    static std::string note(int itemCount, bool deleteItems);
    static std::string tickLabel(int itemCount);
    std::string note() const { return note(itemCount_, deleteItems_); }
    std::string tickLabel() const { return tickLabel(itemCount_); }

signals:
    void changed();

private:
    int itemCount_;
    bool deleteItems_;
};

class BoardDeleteBody : public QWidget {
    Q_OBJECT
public:
    explicit BoardDeleteBody(std::shared_ptr<BoardDeleteChoice> choice, QWidget* parent = nullptr);

    const std::shared_ptr<BoardDeleteChoice>& choice() const { return choice_; }
    DialogText* noteText() const { return note_; }
    // None on an empty board.
    RozaTickBox* tickBox() const { return tick_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<BoardDeleteChoice> choice_;
    DialogText* note_;
    RozaTickBox* tick_ = nullptr;
};

} // namespace roza
