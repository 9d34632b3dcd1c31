// UrlLauncher: only absolute http and https links reach the desktop. The desktop side is
// checked through QDesktopServices' own URL handlers, so no browser starts.

#include "platform/url_launcher.h"
#include "support/test_support.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>

namespace tst_url_launcher {

namespace {

// Takes the URLs QDesktopServices would have handed to the desktop.
class Handler : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl &url) { urls.append(url); }
};

} // namespace

class TstUrlLauncher : public QObject
{
    Q_OBJECT
private slots:
    void openable_data();
    void openable();
    void desktopLauncherHandsOnOnlyWebLinks();
    void failureIsReported();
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
    QTest::newRow("scheme without host") << QStringLiteral("http:invoice.pdf") << false;
    QTest::newRow("no scheme") << QStringLiteral("varnel.example/a") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("invalid") << QStringLiteral("https://exa mple.com") << false;
}

void TstUrlLauncher::openable()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    RecordingUrlLauncher launcher;
    QCOMPARE(launcher.openUrl(text), opens);
    QCOMPARE(launcher.opened.size(), opens ? 1 : 0);
    QCOMPARE(launcher.refused.size(), opens ? 0 : 1);
    if (opens) {
        QCOMPARE(launcher.opened.first(), QUrl(text.trimmed()));
    }
}

void TstUrlLauncher::desktopLauncherHandsOnOnlyWebLinks()
{
    Handler web;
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
    QCOMPARE(web.urls, (QList<QUrl>{QUrl(QStringLiteral("https://varnel.example/help")),
                                    QUrl(QStringLiteral("http://varnel.example/terms"))}));
    QVERIFY(other.urls.isEmpty());
    for (const char *scheme : {"http", "https", "file", "javascript", "steam"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void TstUrlLauncher::failureIsReported()
{
    RecordingUrlLauncher launcher;
    launcher.failing = true;
    QVERIFY(!launcher.openUrl(QStringLiteral("https://varnel.example")));
    QVERIFY(launcher.opened.isEmpty());
}

VARNEL_TEST_MAIN(TstUrlLauncher)

} // namespace tst_url_launcher

#include "tst_url_launcher.moc"
