#pragma once

// The bar under the panel's column: the copy button at its left (it puts the shown items on the
// clipboard and tells how that went for 1.2 s), and at its right a small stack of up to three tilted
// thumbnails (only for two or more items) and the blue export button. Main thread only.

#include "kit/design/Spring.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/Inspector/plain/PanelRules.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace roza {

class PanelButton;

class InspectorFooter : public QWidget {
public:
    static constexpr double barHeight = 44;

    explicit InspectorFooter(QWidget* parent = nullptr);
    ~InspectorFooter() override;

    void setItems(std::vector<ItemList::Node> items, const LibraryReading& reading);
    void setPanelShown(bool shown);
    const std::vector<ItemList::Node>& items() const { return items_; }

    // The copy button's action: copies, then shows the outcome.
    void copy();
    CopyPhases& phases() { return phases_; }
    PanelButton* copyButton() const { return copy_; }
    PanelButton* exportButton() const { return export_; }
    // The export button's title: "Export", or "Export (N)".
    QString exportTitle() const;
    // The thumbnails the stack shows, by item id.
    std::vector<std::string> thumbIds() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Thumb {
        std::string id;
        std::unique_ptr<LibraryPicture> picture;
    };
    void place();
    void refreshCopyLook();
    double exportWidth() const;

    std::vector<ItemList::Node> items_;
    std::optional<LibraryReading> reading_;
    std::vector<Thumb> thumbs_;
    CopyPhases phases_;
    MotionValue pop_{1};
    PanelButton* copy_;
    PanelButton* export_;
};

} // namespace roza
