// The keys of the built program's X display, for its tests: those that its
// windows receive, each with the X server's time of it, and when a window
// comes or goes; keys sent with a time of the test's; the server's time;
// and the text on the clipboard.
//   x_keys keys WINDOW-ID...
//       Until it is ended: "ready" once it watches, then a line for every key
//       pressed in a window given or one inside it or in the root window,
//       "key TIME KEY WINDOW-ID" (KEY the character, or the keysym in
//       hexadecimal; WINDOW-ID the window it was sent to), and for the first window
//       given, "closed TIME" once it is unmapped or destroyed; and "shown
//       TIME WINDOW-ID" for every window shown on the screen meanwhile (a
//       box).  TIME is the server's, in milliseconds; that of "closed" and
//       "shown" is taken just after the window went or came, so that no key
//       with a later time came before.
//   x_keys clipboard
//       The clipboard's text (CLIPBOARD, as UTF-8), or status 1 when no
//       program gives it within 5 s.
//   x_keys time
//       The server's time now, in milliseconds.
//   x_keys press WINDOW-ID KEY TIME
//       Sends the window a press and a release of KEY (Return, Escape or a
//       character) made at TIME, as the server sends a key that waited in
//       its queue: for a key made before what the window shows now.
// The keys are seen as a second client of the windows sees them: the core
// protocol lets any number of clients select a window's key presses.
#include "XcbAtom.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The next event, or nullptr once Milliseconds have passed without one.
xcb_generic_event_t* NextEvent(xcb_connection_t* connection, int Milliseconds)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            return event;
        if (xcb_connection_has_error(connection))
            return nullptr;
        pollfd p { xcb_get_file_descriptor(connection), POLLIN, 0 };
        if (::poll(&p, 1, Milliseconds) <= 0)
            return nullptr;
    }
}

// A window of this client's own, unmapped, that tells of its properties'
// changes.
xcb_window_t OwnWindow(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
}

// The server's time now: that of a change of one of the window's properties.
xcb_timestamp_t ServerTime(xcb_connection_t* connection, xcb_window_t own, xcb_atom_t property,
    std::vector<xcb_generic_event_t*>& others)
{
    xcb_change_property(
        connection, XCB_PROP_MODE_APPEND, own, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const xcb_timestamp_t time
                = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            return time;
        }
        others.push_back(event);
    }
    return 0;
}

// The window and every window inside it.
void Subtree(xcb_connection_t* connection, xcb_window_t window, std::vector<xcb_window_t>& all)
{
    all.push_back(window);
    xcb_query_tree_reply_t* tree
        = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        Subtree(connection, children[i], all);
    std::free(tree);
}

// The keysym of a key code, unshifted.
class TKeyMap {
public:
    explicit TKeyMap(xcb_connection_t* connection)
        : First(xcb_get_setup(connection)->min_keycode)
    {
        const std::uint8_t count = xcb_get_setup(connection)->max_keycode - First + 1;
        Reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, First, count), nullptr);
    }
    ~TKeyMap()
    {
        std::free(Reply);
    }
    TKeyMap(const TKeyMap&) = delete;
    TKeyMap& operator=(const TKeyMap&) = delete;

    // The key code of a keysym, or 0.
    xcb_keycode_t Code(std::uint32_t sym) const
    {
        if (!Reply)
            return 0;
        const int length = xcb_get_keyboard_mapping_keysyms_length(Reply);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(Reply);
        for (int index = 0; index < length; index += Reply->keysyms_per_keycode)
            if (syms[index] == sym)
                return static_cast<xcb_keycode_t>(First + index / Reply->keysyms_per_keycode);
        return 0;
    }

    std::string Name(xcb_keycode_t code) const
    {
        std::uint32_t sym = 0;
        if (Reply && code >= First) {
            const int index = (code - First) * Reply->keysyms_per_keycode;
            if (index < xcb_get_keyboard_mapping_keysyms_length(Reply))
                sym = xcb_get_keyboard_mapping_keysyms(Reply)[index];
        }
        char name[16];
        if (sym > 0x20 && sym < 0x7f)
            std::snprintf(name, sizeof name, "%c", static_cast<char>(sym));
        else
            std::snprintf(name, sizeof name, "0x%x", sym);
        return name;
    }

private:
    xcb_keycode_t First;
    xcb_get_keyboard_mapping_reply_t* Reply = nullptr;
};

int WatchKeys(xcb_connection_t* connection, const std::vector<xcb_window_t>& given)
{
    const TKeyMap keys(connection);
    const xcb_window_t own = OwnWindow(connection);
    const xcb_atom_t property = Atom(connection, "X_KEYS_TIME");
    // The root window too, which takes the keys while no window has the
    // focus.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::vector<xcb_window_t> watched { root };
    for (const xcb_window_t window : given)
        Subtree(connection, window, watched);
    for (const xcb_window_t window : watched) {
        std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        if (window == given.front())
            mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (window == root)
            mask |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_get_input_focus_reply_t* synced
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(synced);
    std::printf("ready\n");
    std::fflush(stdout);
    bool closed = false;
    std::vector<xcb_generic_event_t*> pending;
    for (;;) {
        xcb_generic_event_t* event = nullptr;
        if (!pending.empty()) {
            event = pending.front();
            pending.erase(pending.begin());
        } else if (!(event = xcb_wait_for_event(connection)))
            return 1;
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            std::printf("key %u %s 0x%x\n", key->time, keys.Name(key->detail).c_str(), key->event);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root)
                std::printf(
                    "shown %u 0x%x\n", ServerTime(connection, own, property, pending), map->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            // The two events lay out their windows alike.
            const auto window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
            if (!closed && window == given.front()
                && reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event == window) {
                closed = true;
                std::printf("closed %u\n", ServerTime(connection, own, property, pending));
            }
            break;
        }
        default:
            break;
        }
        std::fflush(stdout);
        std::free(event);
    }
}

int PrintTime(xcb_connection_t* connection)
{
    std::vector<xcb_generic_event_t*> others;
    std::printf("%u\n",
        ServerTime(connection, OwnWindow(connection), Atom(connection, "X_KEYS_TIME"), others));
    for (xcb_generic_event_t* event : others)
        std::free(event);
    return 0;
}

int Press(
    xcb_connection_t* connection, xcb_window_t window, const std::string& key, xcb_timestamp_t time)
{
    const std::uint32_t sym = key == "Return" ? 0xff0d
        : key == "Escape"                     ? 0xff1b
        : key.size() == 1                     ? static_cast<unsigned char>(key[0])
                                              : 0;
    const xcb_keycode_t code = TKeyMap(connection).Code(sym);
    if (code == 0) {
        std::fprintf(stderr, "x_keys: no key for %s\n", key.c_str());
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    for (const std::uint8_t type : { XCB_KEY_PRESS, XCB_KEY_RELEASE }) {
        xcb_key_press_event_t event {};
        event.response_type = type;
        event.detail = code;
        event.time = time;
        event.root = root;
        event.event = window;
        event.child = XCB_NONE;
        event.same_screen = 1;
        const auto cookie = xcb_send_event_checked(connection, 0, window,
            type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
            reinterpret_cast<const char*>(&event));
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::fprintf(stderr, "x_keys: sending failed (X error %d)\n", error->error_code);
            std::free(error);
            return 1;
        }
    }
    return 0;
}

int PrintClipboard(xcb_connection_t* connection)
{
    const xcb_window_t own = OwnWindow(connection);
    const xcb_atom_t property = Atom(connection, "X_KEYS_CLIPBOARD");
    xcb_convert_selection(connection, own, Atom(connection, "CLIPBOARD"),
        Atom(connection, "UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = NextEvent(connection, 5000)) {
        const bool notified = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        const bool given = notified
            && reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property != XCB_NONE;
        std::free(event);
        if (!notified)
            continue;
        if (!given)
            break;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 1, own, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        if (!reply)
            break;
        std::fwrite(xcb_get_property_value(reply), 1,
            static_cast<std::size_t>(xcb_get_property_value_length(reply)), stdout);
        std::free(reply);
        return 0;
    }
    std::fprintf(stderr, "x_keys: no program gave the clipboard's text\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "keys" && argc > 2) || ((mode == "clipboard" || mode == "time") && argc == 2)
            || (mode == "press" && argc == 5))) {
        std::fprintf(stderr,
            "usage: %s keys WINDOW-ID... | clipboard | time | press WINDOW-ID KEY TIME\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    int status = 0;
    if (mode == "clipboard")
        status = PrintClipboard(connection);
    else if (mode == "time")
        status = PrintTime(connection);
    else if (mode == "press")
        status = Press(connection, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)),
            argv[3], static_cast<xcb_timestamp_t>(std::strtoul(argv[4], nullptr, 0)));
    else {
        std::vector<xcb_window_t> windows;
        for (int i = 2; i < argc; ++i)
            windows.push_back(static_cast<xcb_window_t>(std::strtoul(argv[i], nullptr, 0)));
        status = WatchKeys(connection, windows);
    }
    xcb_disconnect(connection);
    return status;
}
