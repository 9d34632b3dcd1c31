// The QR card's status line keeps its size whatever state it shows, so the card under the
// code does not jump when the Refresh button appears.

#include "features/auth/qr_status_line.h"
#include "support/test_support.h"
#include "ui/icon_button.h"
#include "ui/kit.h"

#include <QDateTime>

namespace tst_qr_status_line {

// Switches a QrStatusLine from a pending code to the state of each data row and checks that the
// height it asks for stays the same, at a wide and a narrow width. The pending state is measured
// first on the same widget, so the later state is compared with it and not with a fixed number.
class TstQrStatusLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void heightStaysWhenRefreshAppears_data();
    void heightStaysWhenRefreshAppears();
};

void TstQrStatusLine::heightStaysWhenRefreshAppears_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("busy");
    QTest::newRow("expired") << "expired" << false;
    QTest::newRow("denied") << "denied" << false;
    QTest::newRow("approved") << "approved" << false;
    QTest::newRow("creating a new code") << "pending" << true;
}

void TstQrStatusLine::heightStaysWhenRefreshAppears()
{
    QFETCH(QString, status);
    QFETCH(bool, busy);
    for (int width : {420, 300}) {
        QrStatusLine line;
        line.resize(width, 10);
        line.show();
        const QDateTime expiry = QDateTime::currentDateTime().addSecs(120);
        line.setState(QStringLiteral("pending"), expiry, false, std::nullopt, true);
        auto *refresh = line.findChild<IconButton *>(QStringLiteral("qrRefreshButton"));
        QVERIFY(!refresh->isVisible());
        const int pending = line.heightForWidth(width);
        line.setState(status, std::nullopt, busy, std::nullopt, !busy);
        // The row does not say whether the button shows; showsRefresh() is asked for the same
        // state, so the widget is held to that rule.
        QCOMPARE(refresh->isVisibleTo(&line), QrStatusLine::showsRefresh(status, std::nullopt));
        QCOMPARE(line.heightForWidth(width), pending);
        // A layout may go by either figure, so both must give one height.
        QCOMPARE(line.sizeHint().height(), line.heightForWidth(line.sizeHint().width()));
    }
}

VARNEL_TEST_MAIN(TstQrStatusLine)

} // namespace tst_qr_status_line

#include "tst_qr_status_line.moc"
