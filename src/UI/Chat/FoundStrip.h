#pragma once

// The saves a library search found, under an Ask AI answer: up to eight 64-point tiles in wrapping
// rows, 4 points apart. A tile shows the item's picture (its thumbnail, an image's own file, a link's
// preview, an icon's drawing) or a glyph, lifts a point under the pointer, shrinks to 97 % while
// pressed, and a click selects and focuses the item in the grid and notes it as recent; the rail
// stays open. Main thread only.

#include "base/JSONValue.h"
#include "kit/design/Appearance.h"
#include "kit/design/Spring.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/Grid/Thumbnails.h"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class FlowRowsLayout;
class FoundTile;
class TooltipAnchor;

class FoundStrip : public QWidget {
public:
    static constexpr std::size_t kMostTiles = 8;
    static constexpr double kSpacing = 4;

    FoundStrip(AppModel& model, QWidget* parent = nullptr);
    ~FoundStrip() override;

    // The library's items with the stored ids, found in one pass over the window model's items:
    // an id the library no longer has maps to none.
    using Found = std::map<std::string, std::shared_ptr<const LibraryItem>>;
    static Found libraryItems(const AppModel& model, const std::set<std::string>& ids);
    // Whether a stored found item is of the library the window shows: found in another (before a
    // switch), its tile shows the stored words and acts on nothing.
    static bool ofShownLibrary(const AppModel& model, const JSONValue& stored);

    // The found items as stored with the answer; the tiles are made again only when they changed.
    void setItems(const std::vector<JSONValue>& items);
    const std::vector<FoundTile*>& tiles() const { return tiles_; }
    // The stored ids of the tiles.
    std::set<std::string> ids() const;
    // A new reading of the library: each tile takes its item (from `found`, which holds every id
    // of the strip) and the reading of the moment.
    void followLibrary(const Found& found);

    // The strip's size laid out in this width.
    QSizeF sizeFor(double width) const;
    QSize sizeHint() const override;

private:
    AppModel& model_;
    std::vector<JSONValue> items_;
    std::vector<FoundTile*> tiles_;
    FlowRowsLayout* layout_;
};

class FoundTile : public QWidget {
public:
    static constexpr double kSide = 64;
    static constexpr double kCorner = 8;
    static constexpr double kIconSide = 22;
    static constexpr int kThumbPixels = 128;
    static constexpr double kIconPixels = 44;
    // The room around the face its lift takes: the tiles' widgets are 2 points larger and 2 apart.
    static constexpr double kMargin = 1;

    // `item` is the library's item with the stored id, none when the library no longer has it.
    FoundTile(AppModel& model, JSONValue stored, std::shared_ptr<const LibraryItem> item,
              std::optional<LibraryReading> reading, QWidget* parent = nullptr);
    ~FoundTile() override;

    const std::string& id() const { return id_; }
    const JSONValue& stored() const { return stored_; }
    const std::string& title() const { return title_; }
    const std::string& kind() const { return kind_; }
    // The glyph drawn while there is no picture.
    const std::string& glyph() const { return glyph_; }
    const std::optional<QImage>& picture() const { return picture_; }
    bool hasLibraryItem() const { return item_ != nullptr; }
    // Whether a thumbnail was asked for.
    bool askedForThumbnail() const { return asked_; }
    TooltipAnchor* tooltip() const { return tooltip_; }

    // The click: selects and focuses the item and notes it as recent.
    void open();
    // Loads the picture, once it has an item and a reading to find it by (the first time it shows
    // with them).
    void loadPicture();
    // The library's item with the stored id (none when it has none) and its reading, of a new
    // reading; a tile on screen still without its picture loads it.
    void setLibrary(std::shared_ptr<const LibraryItem> item, std::optional<LibraryReading> reading);

    QSize sizeHint() const override { return {int(kSide + 2 * kMargin), int(kSide + 2 * kMargin)}; }
    // The face's square in the tile.
    static QRectF face() { return {kMargin, kMargin, kSide, kSide}; }
    // Whether a point of the tile lies on the face's rounded shape, where it takes the pointer.
    static bool onFace(QPointF point);
    // Whether it shows pressed: a press on its face, while the pointer stays on it.
    bool pressed() const { return pressed_; }
    bool lifted() const { return hover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The words and glyph drawn for the stored value and the item.
    void readWords();
    void setHover(bool hover);
    void changeEvent(QEvent* event) override;

    AppModel& model_;
    // The face drawn once for a scale and an appearance, then only placed on each paint.
    struct Face {
        QImage image;
        double scale = 0;
        Appearance appearance = Appearance::light;
    };
    QImage drawFace(double scale) const;
    std::optional<Face> face_;
    JSONValue stored_;
    std::shared_ptr<const LibraryItem> item_;
    std::optional<LibraryReading> reading_;
    std::string id_, title_, kind_, glyph_;
    std::optional<QImage> picture_;
    bool loaded_ = false;
    bool asked_ = false;
    std::shared_ptr<Thumbnails::Ticket> ticket_; // the thumbnail asked for, cancelled when the tile goes
    TooltipAnchor* tooltip_ = nullptr;
    bool hover_ = false;
    bool held_ = false;    // a press that began on the face, until its release
    bool pressed_ = false; // held, with the pointer on the face
    MotionValue lift_{0};  // points upwards, by a spring of 0.08 s
    int timer_ = 0;
};

} // namespace roza
