// UrlLauncher: only absolute http and https links reach the desktop. The desktop side is
// checked through QDesktopServices' own URL handlers, so no browser starts.

#include "platform/url_launcher.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tst_url_launcher {

namespace {

// Takes the URLs QDesktopServices would have handed to the desktop.
class Handler : public QObject
{
    Q_OBJECT
public:
    // The links taken so far, in the order they arrived; the test compares the whole list, so
    // order and duplicates count.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "handle" given to setUrlHandler, so it must stay a
    // slot that takes one QUrl.
    void handle(const QUrl &url) { urls.append(url); }
};

} // namespace

// Two launchers are tried. RecordingUrlLauncher lists what it opened and refused, which shows the
// choice of links. DesktopUrlLauncher goes on to a real hand-over, either to QDesktopServices or
// to an opener program written by the test.
class TstUrlLauncher : public QObject
{
    Q_OBJECT
private slots:
    void openable_data();
    void openable();
    void desktopLauncherHandsOnOnlyWebLinks();
    void failureIsReported();
    void openerAnswer_data();
    void openerAnswer();
};

void TstUrlLauncher::openable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << QStringLiteral("https://varnel.example/pay?id=7") << true;
    QTest::newRow("http") << QStringLiteral("http://varnel.example") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://varnel.example/a") << true;
    QTest::newRow("blanks around") << QStringLiteral("  https://varnel.example/a  ") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("custom scheme") << QStringLiteral("steam://run/1") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:office@varnel.example") << false;
    QTest::newRow("relative path") << QStringLiteral("/billing/invoice.pdf") << false;
    // This parses with the scheme http but an empty host, so a check of the scheme alone would let
    // it through.
    QTest::newRow("scheme without host") << QStringLiteral("http:invoice.pdf") << false;
    QTest::newRow("no scheme") << QStringLiteral("varnel.example/a") << false;
    QTest::newRow("empty") << QString() << false;
    // The blank lies inside the host, where trimming does not help, unlike the blanks around the
    // link above.
    QTest::newRow("invalid") << QStringLiteral("https://exa mple.com") << false;
}

void TstUrlLauncher::openable()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    RecordingUrlLauncher launcher;
    QCOMPARE(launcher.openUrl(text), opens);
    // Each link must land in exactly one of the two lists: an opened one gives sizes 1 and 0, a
    // refused one 0 and 1.
    QCOMPARE(launcher.opened.size(), opens ? 1 : 0);
    QCOMPARE(launcher.refused.size(), opens ? 0 : 1);
    if (opens) {
        QCOMPARE(launcher.opened.first(), QUrl(text.trimmed()));
    }
}

void TstUrlLauncher::desktopLauncherHandsOnOnlyWebLinks()
{
    Handler web;
    // Takes the schemes that must be refused. If one slipped through, it would show up in this
    // list instead of starting a program.
    Handler other;
    for (const char *scheme : {"http", "https"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &web, "handle");
    }
    for (const char *scheme : {"file", "javascript", "steam"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &other, "handle");
    }
    DesktopUrlLauncher launcher;
    QVERIFY(launcher.openUrl(QUrl(QStringLiteral("https://varnel.example/help"))));
    QVERIFY(launcher.openUrl(QStringLiteral("http://varnel.example/terms")));
    QVERIFY(!launcher.openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    QVERIFY(!launcher.openUrl(QStringLiteral("javascript:alert(1)")));
    QVERIFY(!launcher.openUrl(QStringLiteral("steam://run/1")));
    // Both overloads of openUrl, for QUrl and for text, must have handed on their link, once each
    // and in the order of the calls.
    QCOMPARE(web.urls, (QList<QUrl>{QUrl(QStringLiteral("https://varnel.example/help")),
                                    QUrl(QStringLiteral("http://varnel.example/terms"))}));
    QVERIFY(other.urls.isEmpty());
    // URL handlers are set for the whole process, so they are taken off again before web and other
    // go out of scope.
    for (const char *scheme : {"http", "https", "file", "javascript", "steam"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void TstUrlLauncher::failureIsReported()
{
    RecordingUrlLauncher launcher;
    // The link itself is acceptable, so the false answer below comes from the failure and not from
    // a refusal.
    launcher.failing = true;
    QVERIFY(!launcher.openUrl(QStringLiteral("https://varnel.example")));
    QVERIFY(launcher.opened.isEmpty());
}

void TstUrlLauncher::openerAnswer_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    // Whether the opener was started at all; this tells a refused link from an opener that failed,
    // which both answer false.
    QTest::addColumn<bool>("ran");
    QTest::newRow("opened") << "exit 0"
                            << "https://varnel.example/pay?id=7" << true << true;
    QTest::newRow("no browser on this desktop")
        << "echo 'xdg-open: no method available for opening' >&2; exit 3"
        << "https://varnel.example/pay" << false << true;
    // $$ is the shell's own process id, so the script ends by a signal and leaves no ordinary exit
    // code.
    QTest::newRow("killed") << "kill -9 $$"
                            << "https://varnel.example/pay" << false << true;
    // The script would succeed, so false can come from the check of the link alone.
    QTest::newRow("refused link never reaches the opener")
        << "exit 0"
        << "file:///etc/passwd" << false << false;
}

void TstUrlLauncher::openerAnswer()
{
    QFETCH(QString, script);
    QFETCH(QString, link);
    QFETCH(bool, opened);
    QFETCH(bool, ran);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The script creates this file when it runs, so its mere existence later proves that the
    // opener was started.
    const QString argumentFile = folder.filePath(QStringLiteral("argument"));
    const QString opener = folder.filePath(QStringLiteral("opener"));
    QFile file(opener);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the path is not
    // taken for a place marker. The argument is written first, before the row's script can exit or
    // kill the shell.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n")
                   .arg(argumentFile, script)
                   .toUtf8());
    // Closing flushes the script to disk; Linux also refuses to execute a file that is still open
    // for writing.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner));

    DesktopUrlLauncher launcher(opener);
    // Must come before the call that warns. QtTest fails the test if an expected message does not
    // arrive, so this also checks that a failed opener is reported.
    if (ran && !opened) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The desktop could not open")));
    }
    QCOMPARE(TestSupport::await(launcher.open(link)), opened);
    QFile argument(argumentFile);
    QCOMPARE(argument.exists(), ran);
    if (ran) {
        QVERIFY(argument.open(QIODevice::ReadOnly));
        // printf '%s' adds no line break, so the link must have arrived unchanged as one argument,
        // "?id=7" included.
        QCOMPARE(QString::fromUtf8(argument.readAll()), link);
    }
}

VARNEL_TEST_MAIN(TstUrlLauncher)

} // namespace tst_url_launcher

#include "tst_url_launcher.moc"
