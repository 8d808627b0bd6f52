#pragma once

// The inspector's tags section: its add-tag control ("Add a tag", or "Add a tag to all" for several
// items), or the tag entry box of the shared picker while a tag is being added. It opens the picker
// over the items the inspector shows when the control is pressed and when a pending request names
// exactly those items; it closes the picker when the shown items change, when it is hidden and when
// it goes away, and reports itself as the section the picker's card takes its width from.

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class AppModel;
class TagEntryBox;
class TagPicker;

class TagsSection : public QWidget {
public:
    TagsSection(AppModel& model, TagPicker& picker, QWidget* parent = nullptr);
    ~TagsSection() override;

    // The items the inspector shows, in its order.
    void setItems(std::vector<std::string> ids);
    const std::vector<std::string>& items() const { return ids_; }
    bool adding() const { return box_ != nullptr; }
    // The add-tag control's press.
    void startAdding();
    QString controlTitle() const;
    QSize sizeHint() const override { return {248, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void takeRequest();
    void stopAdding();

    AppModel& model_;
    TagPicker& picker_;
    std::vector<std::string> ids_;
    TagEntryBox* box_ = nullptr;
    bool hover_ = false;
};

} // namespace roza
