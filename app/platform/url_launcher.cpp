/*
 * Checks a link and passes it to the subclass, either at once (openUrl) or through a coroutine
 * that can wait for the outcome (open). The text overloads parse and then call the URL overloads,
 * so both routes run isOpenable before launch or launchAndWait, which do not check again. A
 * refused link is logged by its scheme alone, goes to onRefused and gives false.
 */
#include "platform/url_launcher.h"

#include <QCoro/QCoroProcess>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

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
    // Strict parsing leaves malformed text as an invalid URL instead of repairing it, and
    // isOpenable then refuses it.
    return openUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

// Taken by value: the coroutine can outlive the caller's URL while it is suspended, and a
// reference would dangle.
QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    if (!isOpenable(url)) {
        qCDebug(lcUrlLauncher) << "Refused to open a link that is not an http(s) URL, scheme"
                               << url.scheme();
        onRefused(url);
        co_return false;
    }
    const bool opened = co_await launchAndWait(url);
    co_return opened;
}

QCoro::Task<bool> UrlLauncher::open(QString text)
{
    const bool opened = co_await open(QUrl(text.trimmed(), QUrl::StrictMode));
    co_return opened;
}

QCoro::Task<bool> UrlLauncher::launchAndWait(QUrl url)
{
    // The default does not wait. A subclass that overrides only launch, as the recording one does,
    // gives the same result through both routes.
    co_return launch(url);
}

namespace {
// An opener that runs a browser in the foreground (xdg-open on a desktop it does not know)
// only ends with the browser; still running after this long, it has opened the link.
constexpr std::chrono::milliseconds kOpenerAnswerTime{5000};
} // namespace

DesktopUrlLauncher::DesktopUrlLauncher(QString opener) : _opener(std::move(opener)) {}

bool DesktopUrlLauncher::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> DesktopUrlLauncher::launchAndWait(QUrl url)
{
    const QString program = QStandardPaths::findExecutable(_opener);
    if (program.isEmpty()) {
        co_return QDesktopServices::openUrl(url);
    }
    // The URL is one argument of its own (no shell), and only http(s) gets here.
    auto *process = new QProcess;
    // The process has no parent, because it may have to outlive this coroutine. Each of the three
    // ways out below therefore arranges its deletion.
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // Error output joins standard output, so the readAll in the warning below gets both.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    const bool started = co_await qCoro(process).waitForStarted();
    if (!started) {
        qCWarning(lcUrlLauncher) << "Could not start" << program << process->errorString();
        process->deleteLater();
        co_return false;
    }
    const bool finished = co_await qCoro(process).waitForFinished(kOpenerAnswerTime);
    if (!finished) {
        // Destroying a running QProcess kills its program, which here may be the browser itself,
        // so the deletion waits for the end.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        co_return true;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first. Exit
    // code 0 gives true; 3 gives false and a warning.
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (!opened) {
        qCWarning(lcUrlLauncher).noquote()
            << "The desktop could not open a link:" << program << "ended with"
            << process->exitCode() << QString::fromLocal8Bit(process->readAll()).trimmed();
    }
    process->deleteLater();
    co_return opened;
}

bool RecordingUrlLauncher::launch(const QUrl &url)
{
    // A failing launch is not added to opened. Refused links never get here; they are in refused.
    if (failing) {
        return false;
    }
    opened.append(url);
    return true;
}
