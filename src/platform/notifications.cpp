/*
 * Shows one desktop notification through libnotify, initialising the library on the first call and
 * throwing std::runtime_error when starting it or showing fails.
 */
#include "platform/notifications.h"

#include <libnotify/notify.h>

#include <stdexcept>

namespace kelbrin {

void send_notification(const std::string& application, const std::string& summary,
                       const std::string& body) {
    if (!notify_is_initted() && !notify_init(application.c_str())) {
        throw std::runtime_error("cannot reach the notification service");
    }
    NotifyNotification* note = notify_notification_new(summary.c_str(), body.c_str(), "kelbrin");
    GError* error = nullptr;
    bool shown = notify_notification_show(note, &error);
    g_object_unref(note);
    if (shown) return;
    // The text is copied before g_clear_error frees it; a null error gets a fixed reason.
    std::string reason = error != nullptr ? error->message : "no notification server";
    g_clear_error(&error);
    throw std::runtime_error("cannot show the notification: " + reason);
}

}  // namespace kelbrin
