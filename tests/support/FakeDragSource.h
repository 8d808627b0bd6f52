#pragma once

// Another program's drag source on an X display: it takes "XdndSelection" as a source does when its
// drag starts, and answers what is asked of it on a thread of its own, as a drag source keeps
// answering while the drag runs: its types for TARGETS, the bytes it was given for each of them.
// A silent source takes the selection and answers nothing; a source that keeps to its own times
// holds the pointer, as a source holds it while its drag runs, and gives its data only to a request
// of the time of the latest move it heard of (as Qt's drags do once they passed over a window that
// takes drops). Header-only, for the programs that speak to X themselves.

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace roza {

class FakeDragSource {
public:
    // `offered`: MIME type → bytes, in the order TARGETS names them (by name).
    FakeDragSource(const std::string& display, std::map<std::string, std::string> offered, bool silent = false)
        : connection_(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)), offered_(std::move(offered)),
          silent_(silent) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        targets_ = atom("TARGETS");
        for (const auto& [type, bytes] : offered_) atoms_.emplace(atom(type), type);
        thread_ = std::thread([this] { answer(); });
    }
    ~FakeDragSource() {
        stop_ = true;
        thread_.join();
        xcb_disconnect(connection_);
    }
    FakeDragSource(const FakeDragSource&) = delete;
    FakeDragSource& operator=(const FakeDragSource&) = delete;

    // The drag begins: the source owns the drag's selection.
    void takeSelection() {
        xcb_set_selection_owner(connection_, window_, atom("XdndSelection"), XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // How many requests reached the source.
    int asked() const { return asked_.load(); }
    // The names of the targets asked for, in the order they were asked.
    std::vector<std::string> askedFor() const {
        std::vector<xcb_atom_t> atoms;
        {
            std::lock_guard guard(askedLock_);
            atoms = askedFor_;
        }
        std::vector<std::string> names;
        for (const xcb_atom_t one : atoms) {
            auto* reply = xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, one), nullptr);
            names.emplace_back(
                reply ? std::string(xcb_get_atom_name_name(reply), std::size_t(xcb_get_atom_name_name_length(reply)))
                      : std::string());
            std::free(reply);
        }
        return names;
    }
    // Asks the source for `target` from a connection of its own, as another program would: every
    // request made before this one reached the source once it has seen this one.
    void askFromElsewhere(const std::string& display, const std::string& target) {
        xcb_connection_t* other = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
        const xcb_window_t window = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const auto intern = [other](const std::string& name) {
            auto* reply = xcb_intern_atom_reply(
                other, xcb_intern_atom(other, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
            const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return found;
        };
        xcb_convert_selection(other, window, intern("XdndSelection"), intern(target), intern("ROZA_MARK"),
                              XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        xcb_disconnect(other);
    }
    // From now on it refuses to name its types (TARGETS), as Qt's drags do, but gives each one asked for.
    void nameNoTypes() { namesTypes_ = false; }
    // From now on it holds the pointer (its window shows as a speck at the screen's top-left corner)
    // and answers only requests of the time of the latest move of the pointer it heard of.
    void keepToItsOwnTimes() {
        const std::uint32_t above = 1;
        xcb_change_window_attributes(connection_, window_, XCB_CW_OVERRIDE_REDIRECT, &above);
        xcb_map_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        std::free(xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, window_, XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        ownTimes_ = true;
    }

private:
    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_atom_t atomOf(const std::string& type) const {
        for (const auto& [id, name] : atoms_)
            if (name == type) return id;
        return XCB_ATOM_NONE;
    }

    void answer() {
        pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stop_) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                    reply(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
                if ((event->response_type & 0x7f) == XCB_MOTION_NOTIFY)
                    latestMove_ = reinterpret_cast<const xcb_motion_notify_event_t*>(event)->time;
                std::free(event);
            }
            poll(&watched, 1, 20);
        }
    }

    void reply(const xcb_selection_request_event_t& request) {
        {
            std::lock_guard guard(askedLock_);
            askedFor_.push_back(request.target);
        }
        ++asked_;
        if (silent_) return;
        xcb_atom_t property = XCB_ATOM_NONE;
        const bool inTime = !ownTimes_ || (latestMove_ != XCB_CURRENT_TIME && request.time == latestMove_);
        if (!inTime) {
            // refused: the notice below names no property
        } else if (request.target == targets_ && namesTypes_) {
            std::vector<xcb_atom_t> list{targets_};
            for (const auto& [type, bytes] : offered_) list.push_back(atomOf(type));
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM,
                                32, static_cast<std::uint32_t>(list.size()), list.data());
            property = request.property;
        } else if (const auto found = atoms_.find(request.target); found != atoms_.end()) {
            const std::string& bytes = offered_.at(found->second);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target,
                                8, static_cast<std::uint32_t>(bytes.size()), bytes.data());
            property = request.property;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    std::map<std::string, std::string> offered_;
    std::map<xcb_atom_t, std::string> atoms_;
    bool silent_;
    std::atomic<bool> namesTypes_{true};
    std::atomic<bool> ownTimes_{false};
    xcb_timestamp_t latestMove_ = XCB_CURRENT_TIME; // the answering thread's alone
    xcb_window_t window_ = 0;
    xcb_atom_t targets_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> asked_{0};
    mutable std::mutex askedLock_;
    std::vector<xcb_atom_t> askedFor_;
    std::thread thread_;
};

} // namespace roza
