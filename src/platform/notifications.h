// Desktop notifications, for kelbrin-tasks, which is built for Linux only: the freedesktop
// Notifications service on the session bus, through libnotify, loaded only when one goes out.
#pragma once
#include <string>

namespace kelbrin {

// Shows one notification from `application`; the body may hold the server's simple markup.
// Throws std::runtime_error when no notification server takes it.
void send_notification(const std::string& application, const std::string& summary,
                       const std::string& body);

}  // namespace kelbrin
