#include "UI/Toolbar/LibraryHeader.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Kit.h"
#include "kit/PaintedParts.h"
#include "kit/TooltipAnchor.h"
#include "model/AppModel.h"
#include "UI/Grid/GridController.h"
#include "UI/Search/plain/SearchRow.h"
#include "UI/Toolbar/plain/ToolbarLayout.h"
#include "UI/Toolbar/plain/ToolbarText.h"
#include "UI/Toolbar/ToolbarStyles.h"
#include "UI/Toolbar/ToolbarTools.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The results row's clear cross: a plain button of the 12-point circled cross, in secondary ink.
constexpr double crossSide = 12;
constexpr double rowSpacing = 4;

// A chip's host: takes its clicks and carries its tooltip and accessibility name.
class ChipHost : public QWidget {
public:
    explicit ChipHost(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus); // chips take no keyboard focus
        setCursor(Qt::ArrowCursor);
    }
};

} // namespace

LibraryHeader::LibraryHeader(AppModel& model, GridController* grid, QWidget* parent)
    : QWidget(parent), model_(model), grid_(grid) {
    setObjectName(QStringLiteral("libraryHeader"));
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        const double now = FrameClock::now();
        bool moving = false;
        for (const auto& [id, value] : appear_) moving = moving || value.isMoving(now);
        moving = places_.settle(now) || moving;
        for (const SearchChipView& chip : chips_) moving = moving || chip.glide.isMoving(now);
        if (!moving) tick_.stop();
        placeHosts();
        update();
    });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        if (field == F::query || field == F::view || field == F::route || field == F::sidebarCollapsed) rebuild();
    });
    if (grid_) connect(grid_, &GridController::publishedChanged, this, [this] { feedCount(); });
    // The results line it draws and its cross, read as a text and the button that clears the search;
    // the chips are widgets of their own.
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
        std::vector<PaintedPart> parts;
        if (results_.isEmpty()) return parts;
        PaintedPart line;
        line.id = "results";
        line.name = results_;
        line.role = QAccessible::StaticText;
        line.frame = resultsBox_;
        parts.push_back(line);
        PaintedPart cross;
        cross.id = "clear";
        cross.name = QStringLiteral("Clear search");
        cross.frame = cross_;
        cross.press = [this] { clickCross(); };
        parts.push_back(cross);
        return parts;
    });
    rebuild();
}

LibraryHeader::~LibraryHeader() = default;

std::vector<SearchChip> LibraryHeader::shownChips(const std::vector<SearchChip>& chips) {
    std::vector<SearchChip> out;
    for (const auto& chip : chips)
        if (chip.kind != SearchChip::Case::board && chip.kind != SearchChip::Case::tag) out.push_back(chip);
    return out;
}

void LibraryHeader::feedCount() {
    if (grid_) ToolbarTools::shared().setCount(grid_->count());
}

void LibraryHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    feedCount();
}

void LibraryHeader::rebuild() {
    results_ = model_.query().empty() ? QString() : QString::fromStdString(ToolbarText::resultsLine(model_.query()));
    const std::vector<SearchChip> chips = shownChips(model_.chips());
    const bool still = Kit::drawsStill() || IllustrationView::reduceMotion();
    const double now = FrameClock::now();
    // Where the chips stand now, by id, and whether the list itself changes (a change of the results
    // row or of the sidebar moves the chips at once).
    std::map<std::string, QPointF> stood;
    for (std::size_t i = 0; i < chips_.size(); ++i) stood[chips_[i].chip.id()] = drawnFrame(i).topLeft();
    bool listChanged = chips.size() != chips_.size();
    for (std::size_t i = 0; !listChanged && i < chips.size(); ++i) listChanged = chips[i].id() != chips_[i].chip.id();
    std::map<std::string, MotionValue> appear;
    std::vector<SearchChipView> views;
    for (const auto& chip : chips) {
        const std::string id = chip.id();
        auto found = appear_.find(id);
        if (found != appear_.end()) {
            appear[id] = found->second;
        } else {
            MotionValue value(still ? 1 : 0);
            if (!still) value.tweenTo(1, chipAppearSeconds, chipCurve, now);
            appear[id] = value;
        }
        SearchChipView view;
        view.chip = chip;
        QPointer<AppModel> model(&model_);
        view.remove = [model, chip] {
            if (model) model->removeChip(chip);
        };
        views.push_back(std::move(view));
    }
    // The hosts go before the chips change: from here on the filter knows none of them, so the Leave
    // that the one under the pointer hears as it goes finds nothing, and the one whose own click
    // brought this rebuild goes once that click has returned. Their tooltips go with them.
    std::vector<QWidget*> gone;
    gone.swap(hosts_);
    tips_.clear();
    for (QWidget* host : gone) {
        host->removeEventFilter(this);
        discardWidget(nullptr, host);
    }
    appear_ = std::move(appear);
    chips_ = std::move(views);

    for (const auto& chip : chips_) {
        auto* host = new ChipHost(this);
        host->setAccessibleName(chip.accessibilityLabel());
        // A button to a reader too, pressed as a click: removing rebuilds the hosts, this one with them,
        // so the removal waits until the press has returned.
        AccessibleRole::set(host, QAccessible::Button, {[this, id = chip.chip.id()] {
                                QMetaObject::invokeMethod(
                                    this, [this, id] { clickChipById(id); }, Qt::QueuedConnection);
                            }});
        host->installEventFilter(this);
        hosts_.push_back(host);
    }
    place();
    // The chips that stay glide to their new places with the change of the list; when the list is the
    // same, a glide under way goes on towards the chips' places.
    if (still) {
        places_.clear();
    } else if (listChanged) {
        std::vector<std::pair<std::string, QPointF>> resting;
        for (std::size_t i = 0; i < chips_.size(); ++i)
            resting.emplace_back(chips_[i].chip.id(), chipFrames_[i].topLeft());
        places_.glide(stood, resting, chipCurve, chipAppearSeconds, now);
    }
    placeHosts();
    if (!still && !chips_.empty()) tick_.start();
}

QRectF LibraryHeader::drawnFrame(std::size_t index) const {
    const QRectF frame = chipFrames_.at(index);
    return frame.translated(places_.drawnAt(chips_.at(index).chip.id(), frame.topLeft(), FrameClock::now()) -
                            frame.topLeft());
}

double LibraryHeader::chipShown(std::size_t index) const {
    const auto found = appear_.find(chips_.at(index).chip.id());
    return found == appear_.end() ? 1 : std::clamp(found->second.value(FrameClock::now()), 0.0, 1.2);
}

void LibraryHeader::placeHosts() {
    for (std::size_t i = 0; i < hosts_.size() && i < chipFrames_.size(); ++i)
        hosts_[i]->setGeometry(drawnFrame(i).toAlignedRect());
}

void LibraryHeader::place() {
    const double left = ToolbarLayout::headerInset(model_.sidebarCollapsed());
    double y = 0;
    resultsBox_ = {};
    cross_ = {};
    if (!results_.isEmpty()) {
        const double line = TextStyle::bodyEmphasis.lineHeight;
        const double textWidth = std::min(TextStyle::bodyEmphasis.width(results_),
                                          std::max(0.0, width() - left - endInset - rowSpacing - crossSide));
        resultsBox_ = QRectF(left, y, textWidth, line);
        cross_ = QRectF(resultsBox_.right() + rowSpacing, y + (line - crossSide) / 2, crossSide, crossSide);
        y += line + spacing;
    }
    chipFrames_.clear();
    if (!chips_.empty()) {
        // The chips share the row up to the header's end inset. When they do not all fit whole, each is
        // kept whole, cut short or shown bare, chip by chip, as in the search row.
        std::vector<SearchRow::ChipWidths> wanted;
        for (const SearchChipView& chip : chips_)
            wanted.push_back({chip.wholeWidth(), SearchRow::chipBareWidth, SearchRow::chipCutRoom});
        const double right = width() - endInset;
        const bool laidOut = width() > 0;
        const std::vector<double> widths =
            laidOut ? SearchRow::widths(wanted, right - left - spacing * double(chips_.size() - 1))
                    : std::vector<double>();
        double x = left;
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            const double w = laidOut ? widths[i] : wanted[i].whole;
            // Where even bare chips cannot share one row, the next goes on a row below, so that every
            // chip's cross stays in reach.
            if (laidOut && x > left && x + w > right) {
                x = left;
                y += SearchChipView::height + spacing;
            }
            chipFrames_.emplace_back(x, y, w, SearchChipView::height);
            x += w + spacing;
        }
        y += SearchChipView::height + spacing;
    }
    tips_.resize(hosts_.size());
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        hosts_[i]->setGeometry(drawnFrame(i).toAlignedRect());
        hosts_[i]->show();
        // A chip whose words are cut or left out offers them whole as its tooltip.
        const bool cut = chips_[i].isCut(chipFrames_[i].width());
        if (!cut || Kit::drawsStill())
            delete tips_[i].data();
        else if (!tips_[i])
            tips_[i] = new TooltipAnchor(hosts_[i], chips_[i].title(), std::nullopt); // the host's own
    }
    // The last row's spacing stays as room above the grid.
    const int height = y > 0 ? int(std::ceil(y - spacing + bottomPad)) : 0;
    if (height != height_) {
        height_ = height;
        setFixedHeight(height);
        updateGeometry();
    }
    update();
}

QSize LibraryHeader::sizeHint() const { return QSize(width(), height_); }

void LibraryHeader::resizeEvent(QResizeEvent*) { place(); }

void LibraryHeader::clickChip(std::size_t index) {
    if (index >= chips_.size()) return;
    const auto remove = chips_[index].remove;
    if (remove) remove(); // rebuilds the chips
}

void LibraryHeader::clickChipById(const std::string& id) {
    for (std::size_t i = 0; i < chips_.size(); ++i)
        if (chips_[i].chip.id() == id) return clickChip(i);
}

void LibraryHeader::clickCross() { model_.setQuery(std::string()); }

bool LibraryHeader::eventFilter(QObject* watched, QEvent* event) {
    const auto found = std::find(hosts_.begin(), hosts_.end(), watched);
    if (found == hosts_.end()) return QWidget::eventFilter(watched, event);
    const std::size_t index = std::size_t(found - hosts_.begin());
    // A chip is a capsule: the corners of its host outside it are no part of it.
    const auto onChip = [&](QPointF point) {
        return Shapes::continuousRect(QRectF(hosts_[index]->rect()), 999).contains(point);
    };
    const auto hover = [&](bool over) {
        if (!chips_[index].setPointer(over)) return;
        update();
        if (chips_[index].glide.isMoving(FrameClock::now())) tick_.start();
    };
    switch (event->type()) {
    case QEvent::Enter:
        hover(onChip(static_cast<QEnterEvent*>(event)->position()));
        break;
    case QEvent::MouseMove:
        hover(onChip(static_cast<QMouseEvent*>(event)->position()));
        break;
    case QEvent::Leave:
        hover(false);
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && onChip(mouse->position())) {
            // Removing rebuilds the hosts, this one too: leave it first. The chip is named by its id,
            // as a rebuild on the way (a reading landing) may put another at its place.
            QMetaObject::invokeMethod(
                this, [this, id = chips_[index].chip.id()] { clickChipById(id); }, Qt::QueuedConnection);
        }
        return true;
    }
    case QEvent::MouseButtonPress:
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LibraryHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && cross_.adjusted(-2, -2, 2, 2).contains(event->position())) {
        clickCross();
        return;
    }
    event->ignore();
}

void LibraryHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!results_.isEmpty()) {
        const QFont font = TextStyle::bodyEmphasis.font();
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(Colours::gray12.color());
        painter.drawText(
            QPointF(resultsBox_.left(), resultsBox_.center().y() + (metrics.ascent() - metrics.descent()) / 2),
            metrics.elidedText(results_, Qt::ElideRight, resultsBox_.width() + 0.5));
        Icon{IconDrawing::circleXmark(), crossSide, true}.paint(painter, cross_, Colours::secondaryInk.color());
    }
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const QRectF frame = drawnFrame(i);
        const double shown = chipShown(i);
        // Dissolving in: from 60 % size, faded and blurred by 2 points to whole and sharp.
        const double scale = Dissolve::scaleAt(shown);
        const double blur = Dissolve::blurAt(shown);
        painter.save();
        painter.setOpacity(Dissolve::opacityAt(shown));
        painter.translate(frame.center());
        painter.scale(scale, scale);
        painter.translate(-frame.center());
        if (blur <= 0.01) {
            chips_[i].paint(painter, frame);
        } else {
            const double ratio = devicePixelRatioF();
            const QRectF room = frame.adjusted(-3 * blur, -3 * blur, 3 * blur, 3 * blur);
            QImage picture((room.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                QPainter chip(&picture);
                chip.setRenderHint(QPainter::Antialiasing);
                chip.translate(-room.topLeft());
                chips_[i].paint(chip, frame);
            }
            Blur::gaussian(picture, blur * ratio);
            painter.drawImage(room.topLeft(), picture);
        }
        painter.restore();
    }
}

} // namespace roza
