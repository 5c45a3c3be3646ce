/*
 * Shows desktop notifications through libnotify, and picks the notification style from the
 * language variables of the environment. Sending first obtains the table of library functions,
 * then initialises the library if needed, builds the notification and shows it. When a button is
 * wanted and the server supports one, the call then blocks in a GLib main loop until the button is
 * pressed, the notification closes or the time runs out. The callbacks end that loop through a
 * small structure on the sender's stack. A failure to load, initialise or show is thrown as
 * std::runtime_error.
 */
#include "platform/notifications.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/environment.h"

namespace kelbrin {
namespace {

// The few parts of libnotify's and GLib's stable C interface that are called, declared here so
// that building needs no development headers: the library itself is opened at run time.
struct NotifyNotification;
struct GVariant;
struct GMainLoop;
using gboolean = int;
// The field order and types must match GLib's own layout, because `message` is read straight from
// memory the library filled in.
struct GError {
    std::uint32_t domain;
    int code;
    char* message;
};
// Must match GLib's layout too: the capability list is walked through `data` and `next`.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
using ActionCallback = void (*)(NotifyNotification*, char* action, void* data);
using SignalCallback = void (*)();
using SourceCallback = gboolean (*)(void* data);
constexpr int URGENCY_CRITICAL = 2;
// The longest a notification with a button keeps its sender blocked: 3600 seconds, one hour.
constexpr unsigned WAIT_SECONDS = 3600;

// libnotify, its GLib and D-Bus stack are loaded only when a notification goes out: listing
// tasks, most of what the command does, starts without them. The package still depends on it.
constexpr const char* LIBRARY = "libnotify.so.4";

// The compiler cannot check these signatures against the library, so a wrong parameter or return
// type would show only as misbehaviour at run time. Each member is filled by the dlsym lookup of
// the matching C name.
struct Notify {
    gboolean (*is_initted)();
    gboolean (*init)(const char* app_name);
    GList* (*get_server_caps)();
    NotifyNotification* (*notification_new)(const char* summary, const char* body,
                                            const char* icon);
    void (*set_urgency)(NotifyNotification* notification, int urgency);
    void (*set_hint)(NotifyNotification* notification, const char* key, GVariant* value);
    void (*add_action)(NotifyNotification* notification, const char* action, const char* label,
                       ActionCallback callback, void* data, void (*free_data)(void*));
    gboolean (*show)(NotifyNotification* notification, GError** error);
    GVariant* (*variant_new_string)(const char* text);
    unsigned long (*signal_connect_data)(void* instance, const char* signal,
                                         SignalCallback callback, void* data, void* destroy,
                                         int flags);
    GMainLoop* (*main_loop_new)(void* context, gboolean running);
    void (*main_loop_run)(GMainLoop* loop);
    void (*main_loop_quit)(GMainLoop* loop);
    void (*main_loop_unref)(GMainLoop* loop);
    unsigned (*timeout_add_seconds)(unsigned seconds, SourceCallback callback, void* data);
    void (*list_free_full)(GList* list, void (*free_data)(void*));
    void (*free)(void* memory);
    void (*object_unref)(void* object);
    void (*clear_error)(GError** error);
};

// The pointer type is deduced from the member being filled, so the cast always fits its
// declaration. A missing symbol throws, so a table with gaps is never handed out.
template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) throw std::runtime_error(std::string("no ") + name + " in " + LIBRARY);
}

// The functions, resolved once; the library stays loaded until the process ends.
const Notify& notify_library() {
    // The static is initialised on the first call, with other threads waiting for it. If the
    // lambda throws, it stays uninitialised and the next call tries again.
    static const Notify functions = [] {
        // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, rather
        // than at a later call.
        void* library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            throw std::runtime_error(std::string("cannot load ") + LIBRARY +
                                     " (Debian: libnotify4): " + dlerror());
        }
        Notify f{};
        resolve(library, "notify_is_initted", f.is_initted);
        resolve(library, "notify_init", f.init);
        resolve(library, "notify_get_server_caps", f.get_server_caps);
        resolve(library, "notify_notification_new", f.notification_new);
        resolve(library, "notify_notification_set_urgency", f.set_urgency);
        resolve(library, "notify_notification_set_hint", f.set_hint);
        resolve(library, "notify_notification_add_action", f.add_action);
        resolve(library, "notify_notification_show", f.show);
        // The g_ functions belong to GLib, but dlsym on a handle also searches the libraries that
        // it depends on, so one handle serves for both.
        resolve(library, "g_variant_new_string", f.variant_new_string);
        resolve(library, "g_signal_connect_data", f.signal_connect_data);
        resolve(library, "g_main_loop_new", f.main_loop_new);
        resolve(library, "g_main_loop_run", f.main_loop_run);
        resolve(library, "g_main_loop_quit", f.main_loop_quit);
        resolve(library, "g_main_loop_unref", f.main_loop_unref);
        resolve(library, "g_timeout_add_seconds", f.timeout_add_seconds);
        resolve(library, "g_list_free_full", f.list_free_full);
        resolve(library, "g_free", f.free);
        resolve(library, "g_object_unref", f.object_unref);
        resolve(library, "g_clear_error", f.clear_error);
        return f;
    }();
    return functions;
}

// The caller owns both the list and its strings, hence the full free with g_free as the element
// function. An empty list is a null pointer: the loop is skipped and the answer is false.
bool server_offers_actions(const Notify& notify) {
    GList* caps = notify.get_server_caps();
    bool actions = false;
    for (GList* cap = caps; cap != nullptr; cap = cap->next) {
        if (std::strcmp(static_cast<const char*>(cap->data), "actions") == 0) actions = true;
    }
    notify.list_free_full(caps, notify.free);
    return actions;
}

// What the main loop's callbacks reach while the notification with a button shows.
struct Waiting {
    // Borrowed pointers: the structure and what it points to must outlive the main loop's run,
    // which they do because send_notification stays on the stack meanwhile.
    const Notify* notify;
    const DesktopNotification* note;
    GMainLoop* loop;
};

// The note's own callback finishes before the loop is told to quit, so send_notification does not
// return ahead of it.
void on_action(NotifyNotification*, char*, void* data) {
    auto& waiting = *static_cast<Waiting*>(data);
    waiting.note->on_action();
    waiting.notify->main_loop_quit(waiting.loop);
}

void on_closed(NotifyNotification*, void* data) {
    auto& waiting = *static_cast<Waiting*>(data);
    waiting.notify->main_loop_quit(waiting.loop);
}

// The null notification is fine because on_closed ignores that argument. Returning 0 tells GLib to
// remove the timer instead of repeating it.
gboolean on_timeout(void* data) {
    on_closed(nullptr, data);
    return 0;
}

}  // namespace

void send_notification(const DesktopNotification& note) {
    const Notify& notify = notify_library();
    if (!notify.is_initted() && !notify.init(note.application.c_str())) {
        throw std::runtime_error("cannot reach the notification service");
    }
    NotifyNotification* shown =
        notify.notification_new(note.summary.c_str(), note.body.c_str(), "kelbrin");
    // The new variant has a floating reference that set_hint takes over, so it is not released
    // here.
    notify.set_hint(shown, "desktop-entry", notify.variant_new_string(note.desktop_entry.c_str()));
    if (note.critical) notify.set_urgency(shown, URGENCY_CRITICAL);
    Waiting waiting{&notify, &note, nullptr};
    // The server is asked last, so a note without a label or callback costs no query. If it offers
    // no actions, the note still goes out, without a button and without waiting.
    bool button = !note.action_label.empty() && note.on_action && server_offers_actions(notify);
    if (button) {
        // The loop must exist before the callbacks are connected, since they quit it through
        // `waiting`. Both are connected before the notification is shown, so an early press or
        // close is not missed.
        waiting.loop = notify.main_loop_new(nullptr, 0);
        notify.add_action(shown, "open", note.action_label.c_str(), on_action, &waiting, nullptr);
        notify.signal_connect_data(shown, "closed", reinterpret_cast<SignalCallback>(on_closed),
                                   &waiting, nullptr, 0);
    }
    // GLib requires the error pointer to be null before the call.
    GError* error = nullptr;
    bool sent = notify.show(shown, &error);
    // Without a button, or after a failed show, nothing is waited for.
    if (sent && button) {
        notify.timeout_add_seconds(WAIT_SECONDS, on_timeout, &waiting);
        notify.main_loop_run(waiting.loop);
    }
    if (waiting.loop != nullptr) notify.main_loop_unref(waiting.loop);
    notify.object_unref(shown);
    if (sent) return;
    // The text is copied before clear_error frees the message. The error may still be null after a
    // failure, which clear_error accepts.
    std::string reason = error != nullptr ? error->message : "no notification server";
    notify.clear_error(&error);
    throw std::runtime_error("cannot show the notification: " + reason);
}

NotificationStyle notification_style() {
    // LANGUAGE is a list ("ja:en"); its first entry is the language asked for first.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable with a value decides, even against a later one: LANGUAGE "en:ja"
        // gives false although LANG is "ja_JP.UTF-8".
        if (auto value = environment_value(name)) return {value->starts_with("ja")};
    }
    return {};
}

}  // namespace kelbrin
