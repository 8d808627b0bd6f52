#pragma once

// The inspector's "Tags" section: a chip for each tag every shown item has, whose cross takes that
// tag off every shown item, then its add-tag control ("Add a tag", or "Add a tag to all" for several
// items), or the tag entry box of the shared picker while a tag is being added. It opens the picker
// over the items the inspector shows when the control is pressed and when a pending request names
// exactly those items; it closes the picker when the shown items change, when it is hidden and when
// it goes away, and reports itself as the section the picker's card takes its width from.

#include "library/LibraryItem.h"
#include "UI/Inspector/PanelBlocks.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class FocusStop;
class PanelButton;
class TagEntryBox;
class TagPicker;

// One tag of the section: its text on a capsule and the cross that takes it off.
class TagChip : public QWidget {
public:
    static constexpr double chipHeight = 24, leading = 8, trailing = 6, markSize = 12, markGap = 4;

    // Where the pointer is, when a still decides it: on the chip, and on its cross mark.
    struct Hover {
        bool chip = false;
        bool mark = false;
    };

    TagChip(QString tag, std::function<void()> remove, QWidget* parent);
    const QString& tag() const { return tag_; }
    PanelButton* mark() const { return mark_; }
    // The pointer looks as drawn: the forced ones when given, else the live pointer's.
    bool hovered() const { return forced_ ? forced_->chip : hover_; }
    bool markHovered() const;
    void setForcedHover(std::optional<Hover> hover);
    // The chip's width for its text.
    static double widthFor(const QString& tag);
    // The width it takes whole; a row narrower than that gives it less, and its text ends in "…".
    double idealWidth() const { return idealWidth_; }
    // The text as drawn at the chip's width.
    QString shownText() const;
    QSize sizeHint() const override { return {int(idealWidth_), int(chipHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString tag_;
    double idealWidth_ = 0;
    PanelButton* mark_;
    bool hover_ = false;
    std::optional<Hover> forced_;
};

class TagsSection : public QWidget {
public:
    static constexpr double chipSpacing = 6, fieldGap = 8;

    TagsSection(AppModel& model, TagPicker& picker, QWidget* parent = nullptr);
    ~TagsSection() override;

    // The items the inspector shows, in its order: their ids and the tags they all have.
    void setItems(const std::vector<LibraryItem>& items);
    void setItems(std::vector<std::string> ids);
    void setPanelShown(bool shown);
    FocusStop* stop() const { return stop_; }
    const std::vector<std::string>& items() const { return ids_; }
    const std::vector<std::string>& tags() const { return tags_; }
    const std::vector<TagChip*>& chips() const { return chips_; }
    bool adding() const { return box_ != nullptr; }
    // The add-tag control's press.
    void startAdding();
    QString controlTitle() const;
    // Takes the tag off every shown item that has it, as a chip's cross does.
    void removeTag(const std::string& tag);
    // Where the add-tag control (or the entry box) stands.
    QRectF fieldRect() const;
    // Whether a point takes the add-tag control: its rounded box, not the corners outside it.
    bool fieldTakes(QPointF point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {248, heightForWidth(248)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void takeRequest();
    void setHover(bool hover);
    void stopAdding();
    void place();
    double chipsHeight(double width) const;

    AppModel& model_;
    TagPicker& picker_;
    PanelSection section_{QStringLiteral("Tags"), 6, 4};
    std::vector<std::string> ids_;
    std::vector<std::string> tags_;
    std::vector<TagChip*> chips_;
    // The add-tag control's place: the keyboard stop "panel.add-tag" stands on it.
    QWidget* addField_;
    FocusStop* stop_ = nullptr;
    TagEntryBox* box_ = nullptr;
    bool hover_ = false;
};

} // namespace roza
