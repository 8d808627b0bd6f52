#pragma once

// The item panel's "Board" section, for one shown item or several picked ones: a field reading the
// board they all share ("No board" otherwise). Pressing it (a click, or the keyboard stop
// "panel.board") turns the same box into the board find's text field, whose card lists every board
// of the library; choosing a row puts every shown item on that board, or on none, in one write. The
// find closes when the shown items change, when the panel hides and when the field goes. Main thread.

#include "library/LibraryItem.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class BoardFindField;
class FocusStop;

class BoardPicker : public QWidget {
public:
    explicit BoardPicker(AppModel& model, QWidget* parent = nullptr);
    ~BoardPicker() override;

    void setItems(std::vector<LibraryItem> items);
    void setPanelShown(bool shown);

    const std::vector<std::string>& ids() const { return ids_; }
    // The board every shown item is on; none when they differ or have none.
    const std::optional<std::string>& current() const { return current_; }
    // "No board" or the board's name, as the field reads at rest.
    QString fieldText() const;
    bool finding() const { return finding_; }
    // The box the field is drawn in (the board find's card hangs from it).
    QWidget* box() const { return box_; }
    BoardFindField* findField() const;
    FocusStop* stop() const { return stop_; }

    // Opens the board find for the shown items, as a press of the field does.
    void openFind();
    // What choosing a row does, for the items and board the find was opened with.
    static void choose(AppModel& model, const std::vector<std::string>& ids, const std::optional<std::string>& current,
                       const std::optional<std::string>& name);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    class Box;
    void closeFind();
    void findClosed();
    // The box as the button "Board" with its stop, or, while finding, as the find's row.
    void showAsButton(bool button);

    AppModel& model_;
    PanelSection section_{QStringLiteral("Board"), 6, 4};
    std::vector<LibraryItem> items_;
    std::vector<std::string> ids_;
    std::optional<std::string> current_;
    bool finding_ = false;
    bool panelShown_ = true;
    QWidget* box_;
    QPointer<BoardFindField> field_;
    FocusStop* stop_ = nullptr;
};

} // namespace roza
