#pragma once

// The unread badge: a 32 × 32 red disc with the count in white, and its accessible
// description. On this desktop it is shown through the launcher-entry count that docks
// read and on the notification-area icon.

#include <QImage>
#include <QString>

// "1" to "99", "99+" above.
QString badgeText(qint32 count);
// "1 unread message", "42 unread messages", the full number also above 99.
QString badgeDescription(qint32 count);
// Pixel (x, y) is the opaque disc colour 0xFFE53935 where (x − 16)² + (y − 16)² ≤ 225, the
// text is drawn over it, and every pixel with any colour gets full alpha.
QImage renderBadgeIcon(qint32 count);

// Sends the count to docks over the session bus ("com.canonical.Unity.LauncherEntry"
// Update signal for application://Varnel.desktop); a count of 0 or less hides it. False
// when there is no session bus.
bool sendLauncherCount(qint32 count);
