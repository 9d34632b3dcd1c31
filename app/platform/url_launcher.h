#pragma once

// Opens links in the desktop's browser. Only absolute http and https URLs with a host are
// handed on: a link from the server or from user data could otherwise start a local
// program or open a file (file:, javascript:, custom schemes). A refused or failed link
// returns false, and the screen shows its "could not open" error.

#include <QList>
#include <QUrl>

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // False when the URL is refused or the desktop could not open it.
    bool openUrl(const QUrl &url);
    // The same for a text as it came from the server or the user (parsed strictly).
    bool openUrl(const QString &text);

    // Absolute http or https with a host.
    static bool isOpenable(const QUrl &url);

protected:
    // Hands an openable URL to the desktop.
    virtual bool launch(const QUrl &url) = 0;
    virtual void onRefused(const QUrl &url) { Q_UNUSED(url); }
};

// QDesktopServices::openUrl.
class DesktopUrlLauncher : public UrlLauncher
{
protected:
    bool launch(const QUrl &url) override;
};

// For tests: records what would have been opened and what was refused.
class RecordingUrlLauncher : public UrlLauncher
{
public:
    QList<QUrl> opened;
    QList<QUrl> refused;
    // The desktop reports a failure for every URL.
    bool failing = false;

protected:
    bool launch(const QUrl &url) override;
    void onRefused(const QUrl &url) override { refused.append(url); }
};
