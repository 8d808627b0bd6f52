#pragma once

// The X server as the runs under Xvfb see it from outside the program: its screen read back, where
// windows stand and their properties, the pointer and the keyboard driven through XTest, and a mark
// that tells when the program has handled all the server sent it.

#include "base/Digest.h"
#include "base/Environment.h"
#include "library/LibraryStore.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QtGui/qguiapplication_platform.h>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace roza::xvfb {

inline constexpr std::uint32_t magenta = 0xff00ff;

inline xcb_connection_t* toolkitConnection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Fills the screen behind every window with one colour, through the program's own connection: a
// desktop of a colour a check knows.
inline void fillDesktop(QRgb colour) {
    xcb_connection_t* connection = toolkitConnection();
    if (!connection) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t pixel = colour & 0xffffff;
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    xcb_flush(connection);
}

// Runs the events until `done` holds, a minute at most (a busy machine maps and draws late).
inline bool repaintPumpUntil(const std::function<bool()>& done) { return spinUntil(done, 60000); }

inline xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The screen as the server has it and another program on it, on a connection of its own.
class Desktop {
public:
    Desktop() : connection_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Desktop() { xcb_disconnect(connection_); }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // The screen's pixels over a rectangle.
    QImage pixels(const QRect& area) const {
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                                        std::int16_t(area.x()), std::int16_t(area.y()),
                                                        std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
                                          nullptr);
        if (!reply) return {};
        QImage image(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }
    // How many pixels of the area are the other program's magenta.
    int magentaIn(const QRect& area) const {
        const QImage image = pixels(area);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] & 0xffffff) == magenta) ++count;
        }
        return count;
    }
    // Where a window stands on the screen.
    QRect placeOf(xcb_window_t window) const {
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect place;
        if (geometry && origin) place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return place;
    }
    // The window of the root that holds `window` (the window manager's frame around it).
    xcb_window_t topOf(xcb_window_t window) const {
        while (true) {
            auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
            if (!tree) return window;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE) return window;
            window = parent;
        }
    }
    // Whether the frame of `upper` stands above that of `lower`.
    bool above(xcb_window_t upper, xcb_window_t lower) const {
        const xcb_window_t a = topOf(upper), b = topOf(lower);
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        int at = -1, bt = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == a) at = i;
            if (children[i] == b) bt = i;
        }
        std::free(tree);
        return at >= 0 && bt >= 0 && at > bt; // bottom first
    }
    // Asks the window manager to bring a window to the front, as a task bar does.
    void activate(xcb_window_t window) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atomNamed(connection_, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2; // from a pager: always honoured
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }
    // The pointer and the keyboard as XTest moves them.
    void pointerTo(QPoint at) const {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(at.x()),
                            std::int16_t(at.y()), 0);
        roundTrip(connection_);
    }
    // The left button pressed or let go, `after` milliseconds after the server's last input (a person's
    // clicks are some apart: a toolkit takes events of one moment for one).
    void button(bool down, std::uint32_t after = 0) const {
        xcb_test_fake_input(connection_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, after, XCB_NONE, 0, 0, 0);
        roundTrip(connection_);
    }
    // Whether no client holds the pointer (the window manager lets it go a moment after a move or a
    // resize it followed ends): a grab of its own succeeds, and is let go at once.
    bool pointerFree() const {
        auto* reply =
            xcb_grab_pointer_reply(connection_,
                                   xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        roundTrip(connection_);
        return free;
    }
    // A property of 32-bit values of a window (none when it has none).
    std::vector<std::uint32_t> cardinals(xcb_window_t window, const char* name) const {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atomNamed(connection_, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    void key(xcb_keysym_t symbol) const {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, std::uint8_t(count)), nullptr);
        std::uint8_t code = 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < count * map->keysyms_per_keycode && !code; ++i)
            if (symbols[i] == symbol) code = std::uint8_t(setup->min_keycode + i / map->keysyms_per_keycode);
        std::free(map);
        for (const std::uint8_t type : {std::uint8_t(XCB_KEY_PRESS), std::uint8_t(XCB_KEY_RELEASE)})
            xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        roundTrip(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

// The program's heartbeat, which a drag's own loop keeps beating: a thread that moves the pointer
// through a drag sends each move once the program has taken the one before it in.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beats_.fetch_add(1); });
        timer_.start();
    }
    // On another thread than the program's: waits until the program has beaten `count` times more,
    // 20 s at most.
    void waitBeats(long count) const {
        const long from = beats_.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (beats_.load() < from + count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() { timer_.stop(); }

private:
    std::atomic<long> beats_{0};
    QTimer timer_;
};

// Another program's window: the server fills it with magenta; the window manager frames it, with no
// title bar or border when it is `bare` (so its look stays the same as the keyboard comes and goes).
class OtherWindow {
public:
    OtherWindow(const Desktop& desktop, const QRect& place, bool bare = false) : desktop_(desktop) {
        xcb_connection_t* connection = desktop.connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window_ = xcb_generate_id(connection);
        const std::uint32_t values[] = {magenta};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(place.x()),
                          std::int16_t(place.y()), std::uint16_t(place.width()), std::uint16_t(place.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // Where it asked to be, the window manager puts it.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2; // user position and size
        hints[1] = std::uint32_t(place.x());
        hints[2] = std::uint32_t(place.y());
        hints[3] = std::uint32_t(place.width());
        hints[4] = std::uint32_t(place.height());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        static constexpr char name[] = "another program";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof name - 1, name);
        if (bare) {
            const std::uint32_t motif[5] = {2, 0, 0, 0, 0}; // decorations given, and none of them
            const xcb_atom_t type = atomNamed(connection, "_MOTIF_WM_HINTS");
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, type, type, 32, 5, motif);
        }
        xcb_map_window(connection, window_);
        roundTrip(connection);
    }
    ~OtherWindow() {
        xcb_destroy_window(desktop_.connection(), window_);
        roundTrip(desktop_.connection());
    }
    xcb_window_t id() const { return window_; }
    QRect place() const { return desktop_.placeOf(window_); }

private:
    const Desktop& desktop_;
    xcb_window_t window_ = 0;
};

// Tells when the program has handled everything the server sent it before a moment: a message the
// program sends itself then comes back after all of it, as the server keeps each connection's order.
class ServerOrder : public QAbstractNativeEventFilter {
public:
    ServerOrder() {
        if (!toolkitConnection()) return; // not on X: the fixture says so
        type_ = atomNamed(toolkitConnection(), "ROZA_REPAINT_TEST_MARK");
        target_.winId(); // a window of the program's own, never shown, to send the mark to
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ServerOrder() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    // Runs the events until all the server sent before now has been handled (and then once more, for
    // what handling them queued).
    bool handledUpToNow() {
        xcb_connection_t* toolkit = toolkitConnection();
        if (!toolkit) return false;
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = xcb_window_t(target_.winId());
        mark.type = type_;
        mark.data.data32[0] = std::uint32_t(++sent_);
        xcb_send_event(toolkit, 0, mark.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
        xcb_flush(toolkit);
        if (!repaintPumpUntil([&] { return back_ >= sent_; })) return false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        roundTrip(toolkit); // what was drawn in answer has reached the server
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* mark = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (mark->type != type_) return false;
        back_ = long(mark->data.data32[0]);
        return true;
    }

private:
    xcb_atom_t type_ = XCB_ATOM_NONE;
    QWidget target_;
    long sent_ = 0;
    long back_ = 0;
};

// The screen around one of the program's see-through windows, against a reading of it taken before
// the window showed: where the window draws nothing the screen still shows what it showed before (no
// shadow, no dark box), and once the window is hidden all of it does.
class ScreenAround {
public:
    // Reads `area` (screen points) as it is now.
    ScreenAround(const Desktop& desktop, const QRect& area)
        : desktop_(desktop), area_(area), before_(desktop.pixels(area)) {}
    const QRect& area() const { return area_; }
    const QImage& before() const { return before_; }

    // What the window draws now, clear where it draws nothing, at one pixel a point.
    static QImage drawingOf(QWidget& window) {
        QImage drawing(window.size(), QImage::Format_ARGB32_Premultiplied);
        drawing.fill(Qt::transparent);
        window.render(&drawing, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawing;
    }
    // Whether the compositor has put the window's latest drawing up: it is mapped, and every pixel it
    // draws opaque reads back from the screen as drawn, but where the windows `over` it stand.
    bool showsDrawing(QWidget& window, const std::vector<QWidget*>& over = {}) const {
        std::vector<QWidget*> windows{&window};
        windows.insert(windows.end(), over.begin(), over.end());
        return readShown(windows, 1, false).shown;
    }
    // The pixels of the area where none of the windows, at their places on the server, draws
    // anything and the screen shows something else than before.
    int changedOutside(const std::vector<QWidget*>& windows) const {
        return readShown(windows, 0, true).changedOutside;
    }
    // The screen read once against the windows' drawings of the same moment: whether it shows the latest
    // drawing of each (as showsDrawing, each under the windows after it in the list), and the pixels of
    // the area changed outside what they draw. A compositor a frame behind shows an earlier drawing,
    // whose pixels say nothing of what it changes: only a reading that shows the drawings measures that.
    struct Reading {
        bool shown = false;
        int changedOutside = 0;
    };
    Reading read(const std::vector<QWidget*>& windows) const { return readShown(windows, windows.size(), true); }
    // The pixels of the area outside every window's place on the server that show something else than
    // before: none of the windows can have drawn them, whatever frame of theirs the screen shows.
    int changedBeyond(const std::vector<QWidget*>& windows) const {
        QRegion places;
        for (QWidget* window : windows) places += desktop_.placeOf(xcb_window_t(window->winId()));
        const QImage now = desktop_.pixels(area_);
        int changed = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (!places.contains(area_.topLeft() + QPoint(x, y)) && now.pixel(x, y) != before_.pixel(x, y))
                    ++changed;
        return changed;
    }
    int changedOutside(QWidget& window) const { return changedOutside(std::vector<QWidget*>{&window}); }
    // The pixels of the area that differ from before.
    int changed() const {
        const QImage now = desktop_.pixels(area_);
        int changed = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = 0; x < now.width(); ++x)
                if (now.pixel(x, y) != before_.pixel(x, y)) ++changed;
        return changed;
    }
    // Whether the server has the window mapped.
    bool mapped(xcb_window_t window) const {
        auto* attributes = xcb_get_window_attributes_reply(
            desktop_.connection(), xcb_get_window_attributes(desktop_.connection(), window), nullptr);
        const bool shown = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        return shown;
    }
    bool mapped(QWidget& window) const { return mapped(xcb_window_t(window.winId())); }

private:
    // One reading of the screen: whether the first `judged` windows show their latest drawings, and
    // (when `counted`) the pixels of the area changed where none of the windows draws.
    Reading readShown(const std::vector<QWidget*>& windows, std::size_t judged, bool counted) const {
        std::vector<std::pair<QRect, QImage>> drawings;
        QRect span = area_;
        for (QWidget* window : windows) {
            drawings.emplace_back(desktop_.placeOf(xcb_window_t(window->winId())), drawingOf(*window));
            span |= drawings.back().first;
        }
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(desktop_.connection())).data;
        span &= QRect(0, 0, root->width_in_pixels, root->height_in_pixels);
        const QImage screen = desktop_.pixels(span);
        if (screen.isNull()) return {};
        const auto shownAt = [&](QPoint at) { return screen.pixel(at - span.topLeft()); };
        Reading reading;
        reading.shown = true;
        for (std::size_t i = 0; i < judged && reading.shown; ++i) {
            const auto& [place, drawing] = drawings[i];
            if (place.isEmpty() || !mapped(*windows[i])) {
                reading.shown = false;
                break;
            }
            QRegion covered;
            for (std::size_t j = i + 1; j < drawings.size(); ++j) covered += drawings[j].first;
            int opaque = 0;
            for (int y = 0; y < drawing.height() && y < place.height() && reading.shown; ++y)
                for (int x = 0; x < drawing.width() && x < place.width(); ++x) {
                    const QPoint at = place.topLeft() + QPoint(x, y);
                    const QRgb drawn = drawing.pixel(x, y);
                    if (qAlpha(drawn) < 255 || covered.contains(at) || !span.contains(at)) continue;
                    ++opaque;
                    const QRgb shown = shownAt(at);
                    if (std::abs(qRed(drawn) - qRed(shown)) > 8 || std::abs(qGreen(drawn) - qGreen(shown)) > 8 ||
                        std::abs(qBlue(drawn) - qBlue(shown)) > 8) {
                        reading.shown = false;
                        break;
                    }
                }
            if (opaque == 0) reading.shown = false;
        }
        if (!counted) return reading;
        for (int y = 0; y < area_.height(); ++y)
            for (int x = 0; x < area_.width(); ++x) {
                const QPoint at = area_.topLeft() + QPoint(x, y);
                const bool drawn = std::any_of(drawings.begin(), drawings.end(), [&](const auto& drawing) {
                    const QPoint inside = at - drawing.first.topLeft();
                    return drawing.second.rect().contains(inside) && qAlpha(drawing.second.pixel(inside)) > 0;
                });
                if (!drawn && shownAt(at) != before_.pixel(x, y)) ++reading.changedOutside;
            }
        return reading;
    }

    const Desktop& desktop_;
    QRect area_;
    QImage before_;
};

// A run of the main window on the server: a throw-away home with an empty library (ROZA_LIBRARY names
// it), the screen and the server's order of the program's own.
class ServerWindowTest : public ::testing::Test {
protected:
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-xvfb-" + uuidString());
    std::filesystem::path library = home / "lib";
    Environment::Override homeVar{"HOME", home.string()};
    Environment::Override data{"XDG_DATA_HOME", (home / "data").string()};
    Environment::Override state{"XDG_STATE_HOME", (home / "state").string()};
    Environment::Override config{"XDG_CONFIG_HOME", (home / "config").string()};
    Environment::Override libraryVar{"ROZA_LIBRARY", library.string()};
    Desktop desktop;
    ServerOrder serverOrder;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        QApplication::setQuitOnLastWindowClosed(false);
        std::filesystem::create_directories(library);
        LibraryStore(library).ensureLibrary();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

} // namespace roza::xvfb
