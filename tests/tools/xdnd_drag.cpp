// A drag source of its own, as a file manager is: a second X client that drags one text/uri-list
// over the XdndAware window under the first of the points (X,Y on the screen), through every
// point in turn, and drops it at the last, by the XDND protocol. At each point it sends
// XdndPosition and waits for the answer; it drops when the last answer accepts (always, with
// --always-drop, as a careless source would), serves the data through the XdndSelection and waits
// for XdndFinished. It prints what the target answered:
//   status accepted|refused ACTION        one line per point, the answer to XdndPosition
//   finished accepted|refused ACTION      the answer to XdndDrop, or "left" when not dropped
// Exit status 0 when the exchange ran to its end, 1 on a usage error or no target, 2 on timeout.
// Usage: xdnd_drag URI_LIST X,Y [X,Y ...] [--always-drop]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long XDND_VERSION = 5;
constexpr int TIMEOUT_MS = 20000;  // a target that never answers must not hang the test

Display* display;
Window source;
Window target;

Atom atom(const char* name) {
    return XInternAtom(display, name, False);
}

// A refusing target may leave garbage where the action goes: only an accepted answer names one.
std::string action_name(long flags, long action) {
    Atom a = static_cast<Atom>(action);
    if (!(flags & 1) || a == None) return "none";
    char* name = XGetAtomName(display, a);
    std::string out = name ? name : "?";
    XFree(name);
    return out;
}

// The XDND version a window announces, 0 when it is no drop target.
long xdnd_version(Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, window, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1) {
        version = static_cast<long>(*reinterpret_cast<Atom*>(data));
    }
    if (data) XFree(data);
    return version;
}

// The outermost XdndAware window on the way from the root down to the point.
Window aware_window_at(int x, int y, long& version) {
    Window parent = DefaultRootWindow(display);
    for (;;) {
        int child_x, child_y;
        Window child = None;
        XTranslateCoordinates(display, DefaultRootWindow(display), parent, x, y, &child_x, &child_y,
                              &child);
        if (child == None) return None;
        version = xdnd_version(child);
        if (version > 0) return child;
        parent = child;
    }
}

void send(const char* type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Gives the data for a request of the XdndSelection, or refuses a type it does not offer.
void serve(const XSelectionRequestEvent& request, const std::string& uri_list) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == atom("text/uri-list") && request.property != None) {
        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(uri_list.data()),
                        static_cast<int>(uri_list.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// The next event, or false when none came in time.
bool next_event(XEvent& event) {
    while (!XPending(display)) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, TIMEOUT_MS) <= 0) return false;
    }
    XNextEvent(display, &event);
    return true;
}

// Waits for the client message `type` to the source, serving selection requests meanwhile.
bool wait_for(const char* type, XClientMessageEvent& message, const std::string& uri_list) {
    XEvent event;
    while (next_event(event)) {
        if (event.type == SelectionRequest) serve(event.xselectionrequest, uri_list);
        if (event.type == ClientMessage && event.xclient.message_type == atom(type)) {
            message = event.xclient;
            return true;
        }
    }
    std::printf("timeout waiting for %s\n", type);
    return false;
}

const char* verdict(long flags) {
    return (flags & 1) ? "accepted" : "refused";
}

struct Point {
    int x, y;
};

bool parse_point(const char* text, Point& point) {
    char end;
    return std::sscanf(text, "%d,%d%c", &point.x, &point.y, &end) == 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Point> points;
    bool always_drop = false;
    for (int i = 2; i < argc; ++i) {
        Point point;
        if (std::strcmp(argv[i], "--always-drop") == 0) {
            always_drop = true;
        } else if (parse_point(argv[i], point)) {
            points.push_back(point);
        } else {
            points.clear();
            break;
        }
    }
    if (points.empty()) {
        std::fprintf(stderr, "usage: xdnd_drag URI_LIST X,Y [X,Y ...] [--always-drop]\n");
        return 1;
    }
    std::string uri_list = argv[1];
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdnd_drag: cannot open the display\n");
        return 1;
    }
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    long version = 0;
    target = aware_window_at(points[0].x, points[0].y, version);
    if (target == None) {
        std::printf("no target\n");
        return 1;
    }
    version = version < XDND_VERSION ? version : XDND_VERSION;
    XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);

    send("XdndEnter", version << 24, static_cast<long>(atom("text/uri-list")), None, None);
    bool accepted = false;
    for (const Point& point : points) {
        send("XdndPosition", 0, (point.x << 16) | point.y, CurrentTime,
             static_cast<long>(atom("XdndActionCopy")));
        XClientMessageEvent status;
        if (!wait_for("XdndStatus", status, uri_list)) return 2;
        accepted = status.data.l[1] & 1;
        std::printf("status %s %s\n", verdict(status.data.l[1]),
                    action_name(status.data.l[1], status.data.l[4]).c_str());
    }
    if (!accepted && !always_drop) {
        send("XdndLeave", 0, 0, 0, 0);
        std::printf("left\n");
        return 0;
    }
    send("XdndDrop", 0, CurrentTime, 0, 0);
    XClientMessageEvent finished;
    if (!wait_for("XdndFinished", finished, uri_list)) return 2;
    std::printf("finished %s %s\n", verdict(finished.data.l[1]),
                action_name(finished.data.l[1], finished.data.l[2]).c_str());
    XCloseDisplay(display);
    return 0;
}
