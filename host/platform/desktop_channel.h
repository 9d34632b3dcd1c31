#pragma once

// The host's side of the desktop channel "varnel/windows_desktop": the method names, the
// argument checks and the replies. What each method does is left to a DesktopHost, so the
// dispatch is the same for the main window and for tests.

#include "messaging/method_call.h"
#include "messaging/method_channel.h"

#include <QString>

inline constexpr const char *kDesktopChannelName = "varnel/windows_desktop";

struct ToastRequest
{
    QString title;
    QString body;
    QString image;
    bool sound = true;
};

class DesktopHost
{
public:
    virtual ~DesktopHost() = default;
    virtual void applyStartAtLogin(bool enable) = 0;
    virtual bool isStartAtLoginEnabled() = 0;
    // Returns the close-to-tray value now in force.
    virtual bool setCloseToTray(bool enable) = 0;
    virtual void showDesktopNotification(const ToastRequest &request) = 0;
    virtual void updateUnreadBadge(qint32 count) = 0;
};

// The entry of a map whose key is the text key: its bool, else the default.
bool readBoolArgument(const StandardMap &map, const QString &key, bool defaultValue);
// The entry's text, else empty.
QString readStringArgument(const StandardMap &map, const QString &key);

// Answers the call once: the success value, an "invalid_arguments" error or the empty reply.
void handleDesktopCall(DesktopHost &host, const MethodCall &call, const MethodReply &reply);
