// Desktop notifications, for kelbrin-tasks. Linux: the freedesktop Notifications service on the
// session bus, through libnotify, loaded only when one goes out. Windows: a balloon of an icon in
// the notification area (Windows 10 and 11 show it as a toast), from a hidden window.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace kelbrin {

struct DesktopNotification {
    std::string application;    // the name the server shows as the sender
    std::string desktop_entry;  // the sender's desktop entry, without ".desktop"
    std::string summary;
    std::string body;       // may hold the server's simple markup (Windows shows it as text)
    bool critical = false;  // stays until dismissed, for what is overdue
    // A button with this label, where the server offers buttons; pressing it runs on_action.
    // Windows has no button: a click on the balloon runs on_action.
    std::string action_label;
    std::function<void()> on_action;
};

// How a notification is best worded here: in the user's language (Japanese or English: Linux
// takes the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set, Windows the user's
// interface language), and within the characters (UTF-16 units) that its body may hold: the
// balloon's 255 on Windows, no bound on Linux.
struct NotificationStyle {
    bool japanese = false;
    size_t body_limit = static_cast<size_t>(-1);
};
NotificationStyle notification_style();

// Shows the notification. Linux: with a button, waits until the notification is closed or its
// button pressed (at most an hour), as the button's press reaches only a sender that still runs.
// Windows: waits until the balloon is clicked, times out or is closed (at most a minute), then
// removes the icon, whose balloon goes with it. Throws std::runtime_error when no notification
// server (Windows: no notification area) takes it.
void send_notification(const DesktopNotification& note);

}  // namespace kelbrin
