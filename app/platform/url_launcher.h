#pragma once

// Opens links in the desktop's browser. Only absolute http and https URLs with a host are
// handed on: a link from the server or from user data could otherwise start a local
// program or open a file (file:, javascript:, custom schemes). A refused or failed link
// returns false, and the screen shows its "could not open" error.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // False when the URL is refused or the desktop could not open it.
    bool openUrl(const QUrl &url);
    // The same for a text as it came from the server or the user (parsed strictly).
    bool openUrl(const QString &text);
    // As openUrl, but waits for the desktop's answer, so that a desktop without a browser
    // (xdg-open: "no method available") is a failure the screen shows, not a silent one.
    QCoro::Task<bool> open(QUrl url);
    QCoro::Task<bool> open(QString text);

    // Absolute http or https with a host.
    static bool isOpenable(const QUrl &url);

protected:
    // Hands an openable URL to the desktop.
    virtual bool launch(const QUrl &url) = 0;
    // Hands an openable URL to the desktop and waits until it said whether it opened it.
    virtual QCoro::Task<bool> launchAndWait(QUrl url);
    virtual void onRefused(const QUrl &url) { Q_UNUSED(url); }
};

// QDesktopServices::openUrl. Waiting for the answer runs the desktop's opener (xdg-open)
// itself: Qt starts it detached and reports success whether or not it opened anything.
class DesktopUrlLauncher : public UrlLauncher
{
public:
    // The opener program, looked up on PATH unless it is an absolute path; where it is
    // missing, QDesktopServices is asked instead.
    explicit DesktopUrlLauncher(QString opener = QStringLiteral("xdg-open"));

protected:
    bool launch(const QUrl &url) override;
    QCoro::Task<bool> launchAndWait(QUrl url) override;

private:
    QString _opener;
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
