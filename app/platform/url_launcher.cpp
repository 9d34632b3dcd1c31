#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUrlLauncher, "varnel.platform.url")

bool UrlLauncher::isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlLauncher::openUrl(const QUrl &url)
{
    if (!isOpenable(url)) {
        qCDebug(lcUrlLauncher) << "Refused to open a link that is not an http(s) URL, scheme"
                               << url.scheme();
        onRefused(url);
        return false;
    }
    return launch(url);
}

bool UrlLauncher::openUrl(const QString &text)
{
    return openUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool RecordingUrlLauncher::launch(const QUrl &url)
{
    if (failing) {
        return false;
    }
    opened.append(url);
    return true;
}
