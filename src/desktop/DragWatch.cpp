#include "desktop/DragWatch.h"

#include "base/MainActor.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace roza {

namespace {

constexpr std::uint32_t leftButton = 1;
// The wheel's steps come as presses of these (up, down, left, right).
constexpr std::uint32_t firstWheelButton = 4;
constexpr std::uint32_t lastWheelButton = 7;
// The most places a press's track keeps between two of the main thread's samples, and the most
// times of presses and moves kept for asking a drag's source.
constexpr std::size_t trackLimit = 512;
constexpr std::size_t timesKept = 32;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The display's first screen's root window; 0 when it has none.
std::uint32_t firstRoot(xcb_connection_t* connection) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem ? screens.data->root : 0;
}

xcb_connection_t* connectTo(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

// XInput 2.2 (raw events reach every client that asks on the root window, grabs or not), or none.
bool startInput(xcb_connection_t* connection, std::uint32_t root, std::uint8_t& opcode) {
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present) return false;
    auto* version = xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    const bool recent =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
    std::free(version);
    if (!recent) return false;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
               XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, root, 1, &mask.head));
    std::free(error);
    if (error) return false;
    opcode = input->major_opcode;
    return true;
}

// XFixes selection-owner events for the drag's selection, or none.
bool startFixes(xcb_connection_t* connection, std::uint32_t root, std::uint8_t& firstEvent) {
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!fixes || !fixes->present) return false;
    std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
    static constexpr char name[] = "XdndSelection";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_xfixes_select_selection_input_checked(connection, root, selection,
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                      XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                      XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE));
    std::free(error);
    if (error) return false;
    firstEvent = fixes->first_event;
    return true;
}

// The key code that types Escape; 0 when the keyboard has none.
std::uint8_t escapeKeycode(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    std::uint8_t found = 0;
    for (int code = 0; code < count && !found; ++code)
        for (int column = 0; column < perCode; ++column)
            if (syms[code * perCode + column] == XK_Escape) {
                found = static_cast<std::uint8_t>(setup->min_keycode + code);
                break;
            }
    std::free(map);
    return found;
}

DragWatch*& installedWatch() {
    static DragWatch* watch = nullptr;
    return watch;
}

} // namespace

DragWatch::DragWatch(const std::string& display, Handler handler) : handler_(std::move(handler)), display_(display) {
    xcb_connection_t* events = connectTo(display);
    if (!events) return;
    xcb_connection_t* queries = connectTo(display);
    const std::uint32_t root = firstRoot(events);
    if (!queries || !root || !startInput(events, root, inputOpcode_) || !startFixes(events, root, fixesFirstEvent_) ||
        pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (queries) xcb_disconnect(queries);
        xcb_disconnect(events);
        return;
    }
    xcb_flush(events);
    events_ = events;
    queries_ = queries;
    root_ = root;
    queriesRoot_ = firstRoot(queries);
    escapeKeycode_ = escapeKeycode(queries);
    thread_ = std::thread([this] { run(); });
}

DragWatch::~DragWatch() {
    if (thread_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const auto written = write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : wake_)
        if (fd >= 0) close(fd);
    if (queries_) xcb_disconnect(queries_);
    if (events_) xcb_disconnect(events_);
}

void DragWatch::run() {
    pollfd watched[2] = {{xcb_get_file_descriptor(events_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (true) {
        bool moved = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(events_)) {
            moved = handle(event) || moved;
            std::free(event);
        }
        if (xcb_connection_has_error(events_)) return; // the server went away
        if (moved) {
            // Where the moves heard so far took the pointer; events that came in meanwhile are
            // already read, so they are handled before waiting again.
            follow();
            continue;
        }
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents) return;
    }
}

bool DragWatch::handle(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == fixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        ownedSince_.store(static_cast<const xcb_xfixes_selection_notify_event_t*>(raw)->selection_timestamp);
        changes_.fetch_add(1);
        return false;
    }
    if (type != XCB_GE_GENERIC) return false;
    const auto* generic = static_cast<const xcb_ge_generic_event_t*>(raw);
    if (generic->extension != inputOpcode_) return false;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS: {
        const auto* press = static_cast<const xcb_input_raw_button_press_event_t*>(raw);
        if (press->detail < firstWheelButton || press->detail > lastWheelButton) reportPress();
        if (press->detail != leftButton) return false;
        leftHeld_ = true;
        draggedReported_ = false;
        noteTime(press->time);
        {
            const std::lock_guard<std::mutex> held(trackLock_);
            track_.clear(); // a new press, a new track
        }
        // The server tells of the press before the program pressed can take the drag's selection.
        changesAtPress_.store(changes_.load());
        report(Event::leftDown);
        return true; // where it began is the track's first place
    }
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        if (static_cast<const xcb_input_raw_button_release_event_t*>(raw)->detail != leftButton) return false;
        leftHeld_ = false;
        report(Event::leftUp);
        return false;
    case XCB_INPUT_RAW_MOTION:
        noteTime(static_cast<const xcb_input_raw_motion_event_t*>(raw)->time);
        if (!leftHeld_) return false;
        // The shelf samples the pointer itself while the button is held; the first move is all it
        // needs to hear of, and the track has the rest.
        if (!draggedReported_) {
            draggedReported_ = true;
            report(Event::leftDragged);
        }
        return true;
    default:
        return false;
    }
}

void DragWatch::follow() {
    auto* pointer = xcb_query_pointer_reply(events_, xcb_query_pointer(events_, root_), nullptr);
    if (!pointer) return;
    const bool held = (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    const TrackPoint point{double(pointer->root_x), double(pointer->root_y), steadySeconds()};
    std::free(pointer);
    if (!held) return; // released meanwhile: the press is over
    const std::lock_guard<std::mutex> locked(trackLock_);
    if (track_.size() >= trackLimit) track_.erase(track_.begin());
    track_.push_back(point);
    followed_.fetch_add(1);
}

void DragWatch::noteTime(std::uint32_t time) {
    const std::lock_guard<std::mutex> locked(trackLock_);
    recentTimes_.push_back(time);
    if (recentTimes_.size() > timesKept) recentTimes_.pop_front();
}

std::vector<DragWatch::TrackPoint> DragWatch::takeTrack() {
    const std::lock_guard<std::mutex> locked(trackLock_);
    return std::exchange(track_, {});
}

void DragWatch::report(Event event) const {
    if (!handler_) return;
    MainActor::post([handler = handler_, event] { handler(event); });
}

void DragWatch::reportPress() {
    if (pressHearers_.load() == 0) return;
    // Asked at once, while the pointer is still where it went down: each window's child under it.
    std::vector<std::uint32_t> under;
    xcb_window_t at = root_;
    for (int depth = 0; depth < 16; ++depth) {
        auto* pointer = xcb_query_pointer_reply(events_, xcb_query_pointer(events_, at), nullptr);
        if (!pointer) break;
        const xcb_window_t child = pointer->same_screen ? pointer->child : xcb_window_t(XCB_NONE);
        std::free(pointer);
        if (child == XCB_NONE) break;
        under.push_back(child);
        at = child;
    }
    MainActor::post([handlers = std::weak_ptr(pressHandlers_), under = std::move(under)] {
        const auto held = handlers.lock();
        if (!held) return;
        // A handler may stop hearing as it runs.
        const std::map<int, PressHandler> told = *held;
        for (const auto& [token, handler] : told)
            if (held->count(token)) handler(under);
    });
}

int DragWatch::hearPresses(PressHandler handler) {
    const int token = nextPressToken_++;
    (*pressHandlers_)[token] = std::move(handler);
    pressHearers_.store(int(pressHandlers_->size()));
    return token;
}

void DragWatch::stopHearingPresses(int token) {
    pressHandlers_->erase(token);
    pressHearers_.store(int(pressHandlers_->size()));
}

bool DragWatch::anyOwnWindow(const std::vector<std::uint32_t>& windows) {
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() &&
            std::find(windows.begin(), windows.end(), std::uint32_t(window->winId())) != windows.end())
            return true;
    return false;
}

DragWatch::Sample DragWatch::sample() const {
    Sample sample;
    if (!queries_) return sample;
    const auto pointerCookie = xcb_query_pointer(queries_, queriesRoot_);
    const auto keysCookie = xcb_query_keymap(queries_);
    if (auto* pointer = xcb_query_pointer_reply(queries_, pointerCookie, nullptr)) {
        sample.valid = true;
        sample.x = pointer->root_x;
        sample.y = pointer->root_y;
        sample.leftDown = (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
        sample.shift = (pointer->mask & XCB_KEY_BUT_MASK_SHIFT) != 0;
        std::free(pointer);
    }
    if (auto* keys = xcb_query_keymap_reply(queries_, keysCookie, nullptr)) {
        if (escapeKeycode_) sample.escape = (keys->keys[escapeKeycode_ / 8] >> (escapeKeycode_ % 8)) & 1;
        std::free(keys);
    }
    return sample;
}

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom) {
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
    if (!reply) return {};
    std::string name(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    return name;
}

// One asking of the drag's source, on a connection and an unmapped window of its own.
class DragAsker {
public:
    DragAsker(xcb_connection_t* connection, std::chrono::steady_clock::time_point deadline,
              const std::vector<std::uint32_t>& stamps)
        : connection_(connection), deadline_(deadline) {
        // The current time first, then the source's own times, each once.
        for (const std::uint32_t stamp : stamps)
            if (stamp != XCB_CURRENT_TIME && std::find(times_.begin(), times_.end(), stamp) == times_.end())
                times_.push_back(stamp);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window_ = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        selection_ = internAtom(connection, "XdndSelection");
        property_ = internAtom(connection, "ROZA_DRAG_READ");
        incr_ = internAtom(connection, "INCR");
    }

    // Whether a request went unanswered until the deadline: the source is asked nothing more.
    bool outOfTime() const { return outOfTime_; }

    bool owned() {
        auto* owner =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        owner_ = owner ? owner->owner : xcb_window_t(XCB_NONE);
        std::free(owner);
        return owner_ != XCB_NONE;
    }

    // The types the source's window lists in its "XdndTypeList", which a source of more than three
    // types sets when its drag starts; empty when it has none.
    std::vector<xcb_atom_t> listedTypes() {
        std::vector<xcb_atom_t> atoms;
        if (owner_ == XCB_NONE) return atoms;
        const xcb_atom_t list = internAtom(connection_, "XdndTypeList");
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, owner_, list, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (!reply) return atoms;
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* listed = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(listed, listed + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        }
        std::free(reply);
        return atoms;
    }

    // The source's answer for one target: its property's type and bytes, or none when it refused,
    // sent it in pieces or did not answer in time.
    // `everyTime` false: only at the current time and the first of the source's own (a source that
    // keeps to the times of its positions names its types to nobody).
    std::optional<std::pair<xcb_atom_t, std::string>> convert(xcb_atom_t target, std::size_t maxBytes,
                                                              bool everyTime = true) {
        // A source (Qt's) gives its drag's data only to the window it is dropping on, or to a request
        // of a time of its own: the current time until its drag first passes over a window that takes
        // drops, then that of its latest position message there. So a refused request is made again
        // at each time the source may have noted, the one that last worked first, until one is given;
        // a source that does not answer in time is not asked again.
        bool given = false;
        const std::size_t tries = everyTime ? times_.size() : std::min<std::size_t>(times_.size(), 2);
        for (std::size_t tried = 0; tried < tries && !given && !outOfTime_; ++tried) {
            if (std::chrono::steady_clock::now() >= deadline_) break;
            const std::size_t at = tried == 0 ? worked_ : (tried <= worked_ ? tried - 1 : tried);
            if (ask(target, times_[at])) {
                given = true;
                worked_ = at;
            }
        }
        if (!given) return std::nullopt;
        const auto words = static_cast<std::uint32_t>((maxBytes + 3) / 4);
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr);
        if (!reply) return std::nullopt;
        std::optional<std::pair<xcb_atom_t, std::string>> answer;
        if (reply->type != XCB_ATOM_NONE && reply->type != incr_) {
            const auto length = std::size_t(xcb_get_property_value_length(reply));
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
            answer.emplace(reply->type, std::string(bytes, std::min(length, maxBytes)));
        }
        std::free(reply);
        return answer;
    }

private:
    bool ask(xcb_atom_t target, std::uint32_t time) {
        xcb_convert_selection(connection_, window_, selection_, target, property_, time);
        xcb_flush(connection_);
        return awaitNotify(target);
    }

    // Waits for the source's notice of this target; false when it refused or the time ran out (and
    // then it is silent).
    bool awaitNotify(xcb_atom_t target) {
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (true) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool notice = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                // A refusal may name no target (Qt's does): one request is out at a time, so a notice
                // to this window of the drag's selection is the answer to it.
                const bool ours = notice && notify->requestor == window_ && notify->selection == selection_ &&
                                  (notify->target == target || notify->target == XCB_ATOM_NONE);
                const bool given = ours && notify->property == property_;
                std::free(event);
                if (ours) return given;
            }
            // Rounded up: a wait cut to whole milliseconds would end before the deadline.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
            if (xcb_connection_has_error(connection_) || left.count() <= 0) {
                outOfTime_ = true;
                return false;
            }
            poll(&watched, 1, int(left.count()));
        }
    }

    xcb_connection_t* connection_;
    std::chrono::steady_clock::time_point deadline_;
    xcb_window_t window_ = 0;
    xcb_atom_t selection_ = 0;
    xcb_atom_t property_ = 0;
    xcb_atom_t incr_ = 0;
    xcb_window_t owner_ = XCB_NONE;
    // The times a request may bear, the current time first, and the one that was last given.
    std::vector<std::uint32_t> times_{XCB_CURRENT_TIME};
    std::size_t worked_ = 0;
    bool outOfTime_ = false;
};

} // namespace

std::optional<DragWatch::Offered> DragWatch::readDrag(const std::vector<std::string>& wanted,
                                                      std::chrono::milliseconds limit, std::size_t maxBytes) const {
    std::vector<std::uint32_t> stamps{ownedSince_.load()};
    {
        const std::lock_guard<std::mutex> locked(trackLock_);
        stamps.insert(stamps.end(), recentTimes_.rbegin(), recentTimes_.rend());
    }
    return readDrag(display_, wanted, limit, maxBytes, stamps);
}

std::optional<DragWatch::Offered> DragWatch::readDrag(const std::string& display,
                                                      const std::vector<std::string>& wanted,
                                                      std::chrono::milliseconds limit, std::size_t maxBytes,
                                                      const std::vector<std::uint32_t>& stamps) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    xcb_connection_t* connection = connectTo(display);
    if (!connection) return std::nullopt;
    std::optional<Offered> offered;
    {
        DragAsker asker(connection, deadline, stamps);
        const xcb_atom_t targets = internAtom(connection, "TARGETS");
        const auto named = asker.owned() ? asker.convert(targets, 64 * 1024, false) : std::nullopt;
        if (named && named->first == XCB_ATOM_ATOM) {
            offered.emplace();
            std::vector<xcb_atom_t> atoms(named->second.size() / sizeof(xcb_atom_t));
            std::memcpy(atoms.data(), named->second.data(), atoms.size() * sizeof(xcb_atom_t));
            std::map<std::string, xcb_atom_t> byName;
            for (std::size_t at = 0; at < atoms.size(); ++at) {
                std::string name = atomName(connection, atoms[at]);
                if (name.empty() || name == "TARGETS" || byName.count(name)) continue;
                byName.emplace(name, atoms[at]);
                offered->types.push_back(std::move(name));
            }
            for (const std::string& type : wanted) {
                const auto found = byName.find(type);
                if (found == byName.end()) continue;
                if (auto answer = asker.convert(found->second, maxBytes))
                    offered->data.emplace(type, std::move(answer->second));
            }
        } else if (!asker.outOfTime() && std::chrono::steady_clock::now() < deadline && asker.owned()) {
            // Many drag sources (Qt's among them, so this program's own grid too) refuse TARGETS for
            // a drag's selection (one that did not answer in time is not asked again): their types are on their
            // window's list when they have more than three, and otherwise only in the messages to the window under the
            // pointer. So the source is asked for each wanted type itself, and what it gives is what it offers.
            Offered asked;
            std::vector<std::string> listed;
            for (const xcb_atom_t atom : asker.listedTypes())
                if (std::string name = atomName(connection, atom); !name.empty()) listed.push_back(std::move(name));
            asked.types = listed;
            for (const std::string& type : wanted) {
                if (!listed.empty() && std::find(listed.begin(), listed.end(), type) == listed.end()) continue;
                auto answer = asker.convert(internAtom(connection, type), maxBytes);
                if (!answer) continue;
                if (listed.empty()) asked.types.push_back(type);
                asked.data.emplace(type, std::move(answer->second));
            }
            if (!asked.types.empty()) offered = std::move(asked);
        }
    }
    xcb_disconnect(connection);
    return offered;
}

DragWatch* DragWatch::installed() { return installedWatch(); }

bool DragWatch::install(Handler handler) {
    if (installedWatch()) return true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto watch = std::make_unique<DragWatch>(std::string(), std::move(handler));
    if (!watch->available()) return false;
    installedWatch() = watch.release(); // kept for the process, as the application's watchers are
    return true;
}

} // namespace roza
