// TextView: a long text shows its first part at once and the rest arrives in pieces, ending
// as exactly the text that was set; a short text is set whole; a new text replaces one that
// is still filling.

#include "support/test_support.h"
#include "ui/kit.h"
#include "ui/text_view.h"

#include <QScrollBar>
#include <QTest>

namespace tst_text_view {

namespace {

QString longText(int lines, const QString &word)
{
    QString out;
    for (int i = 0; i < lines; ++i) {
        out += word + QString::number(i) + QStringLiteral(": some text of the line\n");
    }
    return out;
}

} // namespace

class TestTextView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Kit::initialise(); }
    void fills_data();
    void fills();
    void newTextReplacesAFillingOne();
};

void TestTextView::fills_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("short") << QStringLiteral("openapi: 3.1.0\ninfo: x") << false;
    QTest::newRow("long, trailing line break") << longText(20000, "path") << true;
    QTest::newRow("long, no trailing line break") << longText(20000, "path") + "end" << true;
    QTest::newRow("one long line") << QString(200000, QLatin1Char('x')) << false;
}

void TestTextView::fills()
{
    QFETCH(QString, text);
    QFETCH(bool, inPieces);
    TextView view;
    view.resize(600, 400);
    view.show();
    view.setText(text);
    QCOMPARE(view.isFilling(), inPieces);
    QVERIFY(view.isReadOnly());
    if (inPieces) {
        QVERIFY(view.toPlainText().size() < text.size());
        QVERIFY(text.startsWith(view.toPlainText()));
    }
    QTRY_VERIFY(!view.isFilling());
    QCOMPARE(view.toPlainText(), text);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
}

void TestTextView::newTextReplacesAFillingOne()
{
    TextView view;
    view.setText(longText(20000, "first"));
    QVERIFY(view.isFilling());
    const QString second = longText(30000, "second");
    view.setText(second);
    QTRY_VERIFY(!view.isFilling());
    QCOMPARE(view.toPlainText(), second);
}

VARNEL_TEST_MAIN(TestTextView)

} // namespace tst_text_view

#include "tst_text_view.moc"
