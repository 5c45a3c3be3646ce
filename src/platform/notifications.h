// Desktop notifications, for kelbrin-tasks, which is built for Linux only: the freedesktop
// Notifications service on the session bus, through libnotify, loaded only when one goes out.
#pragma once
#include <functional>
#include <string>

namespace kelbrin {

struct DesktopNotification {
    std::string application;    // the name the server shows as the sender
    std::string desktop_entry;  // the sender's desktop entry, without ".desktop"
    std::string summary;
    std::string body;       // may hold the server's simple markup
    bool critical = false;  // stays until dismissed, for what is overdue
    // A button with this label, where the server offers buttons; pressing it runs on_action.
    std::string action_label;
    std::function<void()> on_action;
};

// Shows the notification. With a button, waits until the notification is closed or its button
// pressed (at most an hour), as the button's press reaches only a sender that still runs.
// Throws std::runtime_error when no notification server takes it.
void send_notification(const DesktopNotification& note);

}  // namespace kelbrin
