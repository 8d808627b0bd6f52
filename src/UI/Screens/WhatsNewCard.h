#pragma once

// What's New: a card with a picture at the top and one page per change of the running version's
// release note (a bold title and a sentence), "Maybe later", "Next" and on the last page "Got it",
// and a page counter. Without a note, or with a note of no changes, one "You're up to date" page.
// The card only pages forward. Main thread only.

#include "kit/design/Spring.h"
#include "UI/Screens/plain/Guides.h"

#include <QAbstractButton>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class ScreenButton;
class ScreenText;

class WhatsNewCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 440, kShadowRoom = 64;

    // The folder of the release notes: the installed share/roza/releases beside the program, else the
    // source tree's releases folder.
    static std::filesystem::path releasesFolder();
    // The release's picture ("<version>.png", else ".jpg"); null when neither reads.
    static QImage releasePicture(const std::string& version, const std::filesystem::path& folder);
    // A page's own picture ("<version>-<page from 1>.png", else ".jpg"); null without a version or file.
    static QImage pagePicture(const std::optional<std::string>& version, int pageIndex,
                              const std::filesystem::path& folder);
    // The card's pages, the glyph names checked against the design system's table.
    static std::vector<WhatsNewPage> pages(const std::optional<ReleaseNote>& note, const std::string& appVersion);

    WhatsNewCard(std::optional<ReleaseNote> note, std::string appVersion, QImage picture,
                 std::shared_ptr<WhatsNewPager> pager, std::function<void()> close,
                 std::filesystem::path folder = releasesFolder(), QWidget* parent = nullptr);
    ~WhatsNewCard() override;

    const WhatsNewPager& pager() const { return *pager_; }
    const WhatsNewPage& currentPage() const;
    // "Got it" on the last page closes; elsewhere the next page, animated unless Reduce Motion.
    void primaryAction();
    // The pager moved (the sheet's Return): redraw the page, animated when asked.
    void pageChanged(bool animated);

    ScreenText* titleText() const { return title_; }
    ScreenText* lineText() const { return line_; }
    QAbstractButton* laterButton() const { return later_; }
    // How far "Maybe later" has come into its hover fill, 0 to 1.
    double laterHover() const;
    ScreenButton* primaryButton() const { return primary_; }
    QString counterText() const;
    // What the picture area shows: the page's picture, the release's, or null for the app's icon.
    QImage shownPicture() const;
    // How far the page has come in, 0 to 1 (the spring may overshoot a little), and whether the page
    // before it is still fading out.
    double entrance() const;
    bool leaving() const { return leaving_.has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A press on the card's face is the card's; one in its shadow's room is the veil's.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void layoutCard();
    QRectF cardRect() const;
    QRectF pictureRect() const;

    std::optional<ReleaseNote> note_;
    std::string appVersion_;
    QImage picture_;
    std::shared_ptr<WhatsNewPager> pager_;
    std::function<void()> close_;
    std::filesystem::path folder_;
    std::vector<WhatsNewPage> pages_;
    QImage pagePicture_;
    ScreenText* title_;
    ScreenText* line_;
    QAbstractButton* later_;
    ScreenButton* primary_;
    QAbstractButton* closeMark_;
    MotionValue entrance_{1};
    QTimer tick_;
    // The page that gives way, fading out under the one coming in: its picture (null for the app's
    // icon) and its words, drawn where they stood.
    struct Leaving {
        QImage picture;
        QString title, line;
    };
    std::optional<Leaving> leaving_;
};

} // namespace roza
