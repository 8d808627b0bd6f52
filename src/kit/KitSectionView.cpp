#include "kit/KitSectionView.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/KitDialogStill.h"
#include "kit/Kit.h"
#include "kit/KitSheet.h"
#include "kit/KitStills.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/TooltipAnchor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace roza {

namespace {

constexpr const char* targetText = "Right-click here";

FillButton* sheetButton(const QString& title, QWidget* parent) {
    auto* button = new FillButton(title, DialogButton::Style::secondary, std::nullopt, parent);
    button->setRing(false);
    return button;
}

// A row of controls, 12 points apart where they are drawn: a dialog button's frame reaches past its
// capsule (room for its focus ring), so the gap is measured from the capsule.
class Row {
public:
    explicit Row(QVBoxLayout* column) : line_(new QHBoxLayout) {
        line_->setContentsMargins(0, 0, 0, 0);
        line_->setSpacing(0);
        line_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addLayout(line_);
    }
    void add(QWidget* control) {
        const int outset = dynamic_cast<FillButton*>(control) ? int(FillButtonStyle::ringOutset) : 0;
        if (count_++ > 0) line_->addSpacing(KitSectionView::itemSpacing - outset - lastOutset_);
        line_->addWidget(control, 0, Qt::AlignVCenter);
        lastOutset_ = outset;
    }

private:
    QHBoxLayout* line_;
    int count_ = 0;
    int lastOutset_ = 0;
};

} // namespace

KitRightClickTarget::KitRightClickTarget(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    if (!Kit::drawsStill()) {
        RightClickCatcher::attach(this, [] { return KitMenus::boardSample(); });
        catches_ = true;
    }
}

QSize KitRightClickTarget::sizeHint() const {
    return {int(std::ceil(TextStyle::bodyEmphasis.width(targetText) + 32)), 36};
}

void KitRightClickTarget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TextStyle::bodyEmphasis.draw(painter,
                                 QRectF(16, (height() - TextStyle::bodyEmphasis.lineHeight) / 2, width() - 32,
                                        TextStyle::bodyEmphasis.lineHeight),
                                 targetText, Colours::gray11.color());
    QPen pen(Colours::gray6.color(), 1);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Stroked inside the edge.
    painter.drawPath(Shapes::grownRect(QRectF(rect()), 8, -0.5));
}

KitSectionView::KitSectionView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The rows stand 24 apart where they are drawn, measured from the dialog buttons' capsules.
    const int outset = int(FillButtonStyle::ringOutset);
    column->setSpacing(rowSpacing - 2 * outset);
    column->setSizeConstraint(QLayout::SetFixedSize);

    Row first(column);
    menuButton_ = sheetButton("Open menu", this);
    connect(menuButton_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    first.add(menuButton_);
    target_ = new KitRightClickTarget(this);
    first.add(target_);
    struct Tip {
        IconDrawing icon;
        QString text;
        std::optional<QString> shortcut;
    };
    for (const Tip& tip : {Tip{IconDrawing::sidebarRight(), "Inspector", MenuGeometry::shortcutText("Alt+Command+I")},
                           Tip{IconDrawing::recheck(), "Reload", std::nullopt}}) {
        auto* button = new KitIconButton(tip.icon, this);
        if (!Kit::drawsStill()) new TooltipAnchor(button, tip.text, tip.shortcut);
        first.add(button);
    }

    Row toasts(column);
    for (const auto& sample : KitSection::toastButtons()) {
        auto* button = sheetButton(QString::fromStdString(sample.title), this);
        connect(button, &QAbstractButton::clicked, this, [&sample] { KitSection::press(sample); });
        toasts.add(button);
    }

    Row dialogs(column);
    auto* deleteBoard = sheetButton("Delete board", this);
    connect(deleteBoard, &QAbstractButton::clicked, this,
            [this] { KitDialogs::deleteBoardDemo(window(), KitSection::toasts()); });
    dialogs.add(deleteBoard);
    auto* repeatSave = sheetButton("Repeat save", this);
    connect(repeatSave, &QAbstractButton::clicked, this,
            [this] { KitDialogs::repeatSaveDemo(window(), KitSection::toasts()); });
    dialogs.add(repeatSave);

    column->addSpacing(outset);
    column->addWidget(new KitStills(this), 0, Qt::AlignLeft);
    adjustSize();
}

QRectF KitSectionView::menuButton() const {
    // Read at the click, so a scrolled sheet or a resized window opens the menu where the button is.
    // The capsule, not the widget's frame, which reaches past it for the focus ring: the card hangs
    // 6 points under what is drawn, as the rows measure their gaps from it.
    return menuButton_->capsule().translated(menuButton_->mapTo(window(), QPoint(0, 0)));
}

void KitSectionView::openMenu() {
    // The controller's own guard keeps the click that closed the menu from opening it again.
    MenuController::shared().openUnder(KitMenus::fitSample(), menuButton(), window(), 216, 300);
}

} // namespace roza
