// The notification service's wording for this user, as Windows reports the user's language: the
// tests' prefix is a Japanese user's.
#include <gtest/gtest.h>

#include "platform/notifications.h"

namespace kelbrin {
namespace {

TEST(NotificationStyle, AJapaneseUserGetsJapaneseWithinTheBalloonsRoom) {
    NotificationStyle style = notification_style();
    EXPECT_TRUE(style.japanese);
    EXPECT_EQ(style.body_limit, 255u);
}

}  // namespace
}  // namespace kelbrin
