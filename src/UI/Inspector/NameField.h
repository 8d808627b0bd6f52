#pragma once

// The item panel's "Name" section for one shown item: a one-line field, 36 points tall in its rounded
// box, holding the item's title. What is typed stays in the field while it has the keyboard and is
// saved as the item's "title" once each time the field lets the keyboard go (Return, Tab, a click
// elsewhere, the panel closing); an empty, blank or unchanged name, or a write that is refused, puts
// the stored title back. A name is never longer than 120 characters, typed or pasted. A title
// changed elsewhere replaces the text only while the field does not have the keyboard. Main thread.

#include "library/LibraryItem.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QLineEdit>
#include <QWidget>

#include <optional>

namespace roza {

class AppModel;
class FocusStop;

class NameField : public QWidget {
public:
    static constexpr double fieldHeight = 36;
    static constexpr double leading = 8, trailing = 12;

    explicit NameField(AppModel& model, QWidget* parent = nullptr);
    ~NameField() override;

    // The one item shown; its id and title are used.
    void setItem(const LibraryItem& item);
    // The panel's `itemPanelShown`: a panel that hides takes the keyboard from the field (and so saves).
    void setPanelShown(bool shown);

    QLineEdit* editor() const { return editor_; }
    const std::optional<LibraryItem>& item() const { return item_; }
    // The field has the keyboard of its window, also while another program's window is in front.
    bool editing() const { return editor_->window()->focusWidget() == editor_; }
    // The box's fill: pressed while the field has the keyboard, hover while the pointer is over it.
    const ColourToken& fill() const;
    QRectF box() const;
    FocusStop* stop() const { return stop_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    void clip();
    void restyle();

    AppModel& model_;
    PanelSection section_{QStringLiteral("Name"), 6, 4};
    std::optional<LibraryItem> item_;
    QLineEdit* editor_;
    FocusStop* stop_ = nullptr;
    bool hover_ = false;
};

} // namespace roza
