#include "UI/Notch/DropBoxSheet.h"

#include "design/Colours.h"
#include "design/TextStyle.h"
#include "UI/Kit/OverlaySnapshot.h"
#include "UI/Notch/DropBoxView.h"
#include "UI/Notch/NotchPill.h"
#include "UI/Notch/NotchSheet.h"

#include <QPainter>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace roza::DropBoxSheet {

namespace {

using Kind = NotchMessage::Kind;

constexpr double margin = 24;
constexpr double gap = 24;
constexpr double cellWidth = 380;
constexpr double labelGap = 8;
constexpr double sheetWidth = 1640; // four cells, three gaps and the margin on both sides
constexpr int perRow = 4;

NotchMessage message(Kind kind, std::string title, std::string subtitle, bool picture, bool undone = false) {
    return NotchSheet::sampleMessage(kind, std::move(title), std::move(subtitle), picture, undone);
}

class Sheet : public QWidget {
public:
    Sheet() : states_(states()), picture_(OverlaySnapshot::samplePicture()), bar_(NotchSheet::menuBarThickness()) {
        const int rows = int((states_.size() + perRow - 1) / perRow);
        setFixedHeight(int(std::ceil(2 * margin + rows * cellHeight() + (rows - 1) * gap)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), Colours::card.color());
        for (std::size_t i = 0; i < states_.size(); ++i) {
            const double x = margin + double(i % perRow) * (cellWidth + gap);
            const double y = margin + double(i / perRow) * (cellHeight() + gap);
            paintCell(painter, x, y, states_[i]);
        }
    }

private:
    double previewHeight() const { return bar_ + NotchRules::boxWindowHeight; }
    double cellHeight() const { return TextStyle::bodyEmphasis.lineHeight + labelGap + previewHeight(); }

    void paintCell(QPainter& painter, double x, double y, const State& state) const {
        painter.setFont(TextStyle::bodyEmphasis.font());
        painter.setPen(Colours::textPrimary.color());
        painter.drawText(QRectF(x, y, cellWidth, TextStyle::bodyEmphasis.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(state.label));
        const QRectF preview(x, y + TextStyle::bodyEmphasis.lineHeight + labelGap, cellWidth, previewHeight());
        painter.save();
        painter.setClipRect(preview);
        const QRectF strip(preview.left(), preview.top(), cellWidth, bar_);
        NotchSheet::paintMenuBarStrip(painter, strip);
        const QRectF well(preview.left(), strip.bottom(), cellWidth, preview.bottom() - strip.bottom());
        painter.fillRect(well, Colours::gray4.color());
        const QPointF top(well.center().x(), well.top());
        if (state.message.kind == Kind::catchDrop) {
            DropBoxView::Look look;
            look.over = state.dragOver ? 1 : 0;
            DropBoxView::paint(painter, top, state.message, look);
        } else {
            NotchPill::Look look;
            look.shape = NotchShape::notch;
            look.width = NotchRules::pillSize(NotchShape::notch, NotchPill::contentWidth(state.message));
            if (state.message.thumb) look.thumb = picture_;
            NotchPill::paint(painter, top, state.message, look);
        }
        painter.restore();
    }

    std::vector<State> states_;
    QImage picture_;
    double bar_;
};

} // namespace

std::vector<State> states() {
    const std::string here(NotchRules::dropHere), saves(NotchRules::savesAtOnce);
    return {
        {"Waiting (the box)", message(Kind::catchDrop, here, saves, false), false},
        {"Drag over (the box)", message(Kind::catchDrop, here, saves, false), true},
        {"Saved: becomes the tab", message(Kind::saved, "Poster", "Added to Roza", true), false},
        {"Saved, long board name",
         message(Kind::saved, "Poster", "Added to A very long name for a board of pictures", true), false},
        {"Saved, no picture", message(Kind::saved, "Poster", "Link added", false), false},
        {"Undone", message(Kind::saved, "Poster", "Added to Roza", true, true), false},
        {"Already there", message(Kind::notice, std::string(NotchRules::alreadyInRoza), "", false), false},
        {"Nothing to save", message(Kind::notice, std::string(NotchRules::nothingToSave), "", false), false},
    };
}

void render(const QString& path) {
    const auto all = states();
    std::printf("[snapshot] drop box sheet, %zu states\n", all.size());
    std::fflush(stdout);
    Sheet sheet;
    OverlaySnapshot::renderView(sheet, path, sheetWidth);
}

} // namespace roza::DropBoxSheet
