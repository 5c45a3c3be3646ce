#include "platform/notifications.h"

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>

namespace kelbrin {
namespace {

// The few parts of libnotify's and GLib's stable C interface that are called, declared here so
// that building needs no development headers: the library itself is opened at run time.
struct NotifyNotification;
using gboolean = int;
struct GError {
    std::uint32_t domain;
    int code;
    char* message;
};

// libnotify, its GLib and D-Bus stack are loaded only when a notification goes out: listing
// tasks, most of what the command does, starts without them. The package still depends on it.
constexpr const char* LIBRARY = "libnotify.so.4";

struct Notify {
    gboolean (*is_initted)();
    gboolean (*init)(const char* app_name);
    NotifyNotification* (*notification_new)(const char* summary, const char* body,
                                            const char* icon);
    gboolean (*show)(NotifyNotification* notification, GError** error);
    void (*object_unref)(void* object);
    void (*clear_error)(GError** error);
};

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) throw std::runtime_error(std::string("no ") + name + " in " + LIBRARY);
}

// The functions, resolved once; the library stays loaded until the process ends.
const Notify& notify_library() {
    static const Notify functions = [] {
        void* library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            throw std::runtime_error(std::string("cannot load ") + LIBRARY +
                                     " (Debian: libnotify4): " + dlerror());
        }
        Notify f{};
        resolve(library, "notify_is_initted", f.is_initted);
        resolve(library, "notify_init", f.init);
        resolve(library, "notify_notification_new", f.notification_new);
        resolve(library, "notify_notification_show", f.show);
        resolve(library, "g_object_unref", f.object_unref);
        resolve(library, "g_clear_error", f.clear_error);
        return f;
    }();
    return functions;
}

}  // namespace

void send_notification(const std::string& application, const std::string& summary,
                       const std::string& body) {
    const Notify& notify = notify_library();
    if (!notify.is_initted() && !notify.init(application.c_str())) {
        throw std::runtime_error("cannot reach the notification service");
    }
    NotifyNotification* note = notify.notification_new(summary.c_str(), body.c_str(), "kelbrin");
    GError* error = nullptr;
    bool shown = notify.show(note, &error);
    notify.object_unref(note);
    if (shown) return;
    std::string reason = error != nullptr ? error->message : "no notification server";
    notify.clear_error(&error);
    throw std::runtime_error("cannot show the notification: " + reason);
}

}  // namespace kelbrin
