/*
 * Shows several selected items as a pile of tilted cards with a count pill on top. `show()` picks
 * the items that have pictures, keeps the cards already in the pile by item id and gives new ones
 * their rise or fade. `paint()` works out each card's position from the frame clock, so the owner
 * has to keep repainting while `animating()` is true. `changed_` asks for a repaint after each
 * `show()` and when a card's picture changes.
 */
#include "UI/Inspector/StackWell.h"

#include "base/MainActor.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "UI/Inspector/plain/PictureSources.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace roza {

namespace {

const SpringCurve kRise{0.2, 0.88};
const TimingCurve kFade = TimingCurve::settle();
constexpr double kFadeSeconds = 0.14;

} // namespace

// `alive_` is the only lasting strong reference to this address, so a weak copy of it stops
// locking once the well is destroyed.
StackWell::StackWell(std::function<void()> changed)
    : changed_(std::move(changed)), alive_(std::make_shared<StackWell*>(this)) {}

StackWell::~StackWell() = default;

void StackWell::show(const std::vector<ItemList::Node>& items, std::size_t count, const LibraryReading& reading,
                     double width, double scale) {
    count_ = count;
    width_ = width;
    // `sources` and `has` run parallel to the start of `items`, so the indexes in `chosen` fit all
    // three lists. The scan may stop early, leaving both shorter than `items`.
    std::vector<std::vector<std::string>> sources;
    std::vector<bool> has;
    sources.reserve(items.size());
    // Only the first four items with a picture matter: stop looking once they are found.
    std::size_t found = 0;
    for (const ItemList::Node& item : items) {
        if (found == StackWellRules::mostCards) break;
        sources.push_back(pictureSources(*item, reading));
        has.push_back(!sources.back().empty());
        if (has.back()) ++found;
    }
    const std::vector<std::size_t> chosen = StackWellRules::chosen(has);

    // Cards are taken out by id so that an item still in the pile keeps its picture and a rise
    // under way. Those not picked up again are destroyed with this map when the method returns.
    std::map<std::string, std::unique_ptr<Card>> old;
    for (auto& card : cards_) old.emplace(card->id, std::move(card));
    cards_.clear();
    const double now = FrameClock::now();
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const LibraryItem& item = *items[chosen[i]];
        std::unique_ptr<Card> card;
        if (auto kept = old.find(item.id); kept != old.end()) {
            card = std::move(kept->second);
        } else {
            card = std::make_unique<Card>();
            card->id = item.id;
            // Read once, when the card is made: a later change of the setting affects only new
            // cards.
            card->reduce = IllustrationView::reduceMotion();
            card->riseAt = now + StackWellRules::delay(i, shownOnce_);
            if (Kit::drawsStill())
                card->rise.set(1); // a still frame shows the pile settled
            else if (card->reduce)
                card->rise.tweenTo(1, kFadeSeconds, kFade, now);
            else
                card->rise.springTo(1, kRise, card->riseAt);
            card->picture = std::make_unique<LibraryPicture>();
            card->picture->setFill(true);
            QObject::connect(card->picture.get(), &LibraryPicture::changed, [this] {
                if (changed_) changed_();
            });
        }
        // Set for kept cards too: one whose position in the pile or whose width changed goes to
        // its new place at once, without a second rise.
        card->place = StackWellRules::place(i, width);
        card->picture->show(sources[chosen[i]], QSizeF(card->place.width, card->place.height), scale);
        cards_.push_back(std::move(card));
    }
    if (!onceScheduled_) {
        onceScheduled_ = true;
        std::weak_ptr<StackWell*> weak = alive_;
        // Posted, not set here, so that cards made before the posted block runs still get the
        // first showing's delay. The weak pointer makes the block do nothing if the well is gone
        // by then.
        MainActor::post([weak] {
            if (auto self = weak.lock()) (*self)->shownOnce_ = true;
        });
    }
    if (changed_) changed_();
}

bool StackWell::animating() const {
    const double now = FrameClock::now();
    // A card waiting for its `riseAt` counts as moving; otherwise repainting could stop before its
    // turn came.
    return std::any_of(cards_.begin(), cards_.end(),
                       [now](const auto& card) { return now < card->riseAt || card->rise.isMoving(now); });
}

double StackWell::progress(const Card& card, double now) {
    // With Reduce Motion the fade starts at once and ignores `riseAt`, so only a springing card is
    // held at 0 until then.
    if (!card.reduce && now < card.riseAt) return 0;
    return card.rise.value(now);
}

void StackWell::paint(QPainter& painter, QPointF origin) const {
    const double now = FrameClock::now();
    painter.save();
    painter.translate(origin);
    const QRectF well(0, 0, width_, height());
    painter.setClipPath(Shapes::continuousRect(well, corner), Qt::IntersectClip);
    painter.fillRect(well, Colours::gray3.color());
    // Painted in list order, so a later card lies over the earlier ones.
    for (const auto& card : cards_) {
        const double p = progress(*card, now);
        const double shown = card->reduce ? 1 : p; // Reduce Motion: in place at once, only the fade
        const PanelCardPlace& place = card->place;
        painter.save();
        // A spring may run past 1. Opacity has to stay within 0 to 1, while the position, tilt and
        // scale below follow the unclamped value.
        painter.setOpacity(std::clamp(p, 0.0, 1.0));
        // Tilt and scale about the card's bottom centre; the card rises from 32 below its place.
        const QPointF pivot(place.x + place.width / 2, place.y + place.height + riseDrop * (1 - shown));
        // Halfway through the rise, with `shown` at 0.5, the pivot is 16 below its final spot and
        // the card has half its tilt.
        painter.translate(pivot);
        painter.rotate(place.degrees * shown);
        // Runs from `riseScale` to 1: if it were 0.8, halfway would give 0.9.
        const double scale = riseScale + (1 - riseScale) * shown;
        painter.scale(scale, scale);
        // The origin is now the card's bottom centre, so the frame reaches upwards from 0 to minus
        // its height.
        const QRectF frame(-place.width / 2, -place.height, place.width, place.height);
        const QPainterPath shape = Shapes::continuousRect(frame, cardCorner);
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        card->picture->paint(painter, frame);
        // Lifts the picture's clip before the edge is drawn: the line is centred on the outline,
        // and the clip would cut off its outer half.
        painter.restore();
        QPen edge(Colours::stackCardEdge.color(), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        edge.setMiterLimit(10);
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
    // The pill: the count, its bottom 8 above the well's bottom, over every card.
    const TextStyle& style = TextStyle::caption;
    const QString text = QString::fromStdString(StackWellRules::pill(count_));
    // Its digits are of equal width, so the pill keeps its size while the count changes.
    const double textWidth = std::ceil(style.widthWithEqualDigits(text));
    // The text has 10 of padding on each side and 2 above and below, matching the offsets it is
    // drawn at: a text 20 wide gives a pill 40 wide, starting 20 left of the well's middle.
    const QRectF pill(width_ / 2 - (textWidth + 20) / 2, height() - 8 - (style.lineHeight + 4), textWidth + 20,
                      style.lineHeight + 4);
    painter.fillPath(Shapes::continuousRect(pill, pill.height() / 2), Colours::stackCardFill.color());
    style.drawWithEqualDigits(painter, QPointF(pill.left() + 10, pill.top() + 2), text, Colours::textSecondary.color());
    painter.restore();
}

} // namespace roza
