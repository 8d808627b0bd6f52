#pragma once

// The model behind the full view of one saved link. Made when the link opens, it decides once what
// the view shows (the page, the video through the player page with its captions, or nothing), and
// owns the in-window web page and, for a video, the captions and summary. While the view is on
// screen it watches the keyboard and the command bus, so Close, Reload, Back and Forward work from
// the keys and the menu. Main thread only.

#include "kit/KeyMonitors.h"
#include "library/LibraryItem.h"
#include "prefs/Command.h"
#include "UI/Link/plain/LinkRules.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;

namespace roza {

class VideoTalk;
class WebPage;

class LinkViewModel : public QObject {
    Q_OBJECT
public:
    explicit LinkViewModel(LibraryItem item, QObject* parent = nullptr);
    // Stops whatever still runs, as the view's teardown does.
    ~LinkViewModel() override;

    const LibraryItem& item() const { return item_; }
    const std::string& url() const { return target_.url; }
    const std::optional<std::string>& video() const { return target_.video; }
    LinkRules::Mode mode() const { return target_.mode(); }
    bool pageMode() const { return mode() == LinkRules::Mode::page; }
    WebPage& page() const { return *page_; }
    // Present exactly for a video.
    VideoTalk* talk() const { return talk_.get(); }
    std::string title() const { return LinkRules::title(item_); }

    // The view came on screen: the page or the player page loads, the captions are looked for, keys
    // and commands are watched, and the model becomes the shown one.
    void start();
    // The view went: keys and commands let go, the talk stopped, the page closed, in that order.
    void stop();

    void watchKeys();
    void unwatchKeys();
    bool watchingKeys() const { return keys_.has_value(); }

    void back();
    void forward();
    void reload();
    void openInBrowser();
    // Restarts the player at that second.
    void seek(double seconds);

    // The key monitor's rule: what the press does here (`pass` lets it go on).
    LinkRules::KeyAction actionFor(const QKeyEvent& event) const;
    // Acts on a press; whether it was taken.
    bool handleKey(const QKeyEvent& event);
    void handleCommand(Command command);

    // The model that last started, while it lives.
    static LinkViewModel* shown();

private:
    LibraryItem item_;
    LinkRules::Target target_;
    std::unique_ptr<WebPage> page_;
    std::unique_ptr<VideoTalk> talk_;
    std::optional<KeyMonitors::Token> keys_;
    std::optional<KeyMonitors::Token> claim_;
    CommandObserver commands_;
    bool stopped_ = false;
};

// Opens YouTube's own watch page of the video in the default browser.
void openWatchPage(std::string_view videoId);

} // namespace roza
