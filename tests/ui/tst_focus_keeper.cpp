// The focus stays on its control when a language switch rebuilds the page around it, instead
// of moving on to the next widget of the window; a text field built anew has the cursor where
// the user left it; a held focus survives a change that also hides what Qt would hand it on
// to.

#include "l10n/localization_scope.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/focus_keeper.h"
#include "ui/kit.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace tst_focus_keeper {

namespace {

// A page that builds its rows again in the new language, as the settings pages do: the old
// rows hidden and deleted later, new ones of the same names put in.
class RebuiltPage : public QWidget
{
public:
    explicit RebuiltPage(QWidget *parent) : QWidget(parent), _rows(new QVBoxLayout(this))
    {
        build();
        connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
                [this] { build(); });
    }
    void build()
    {
        while (QLayoutItem *item = _rows->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        for (const char *name : {"settings-theme", "settings-language"}) {
            auto *field = new DropdownField(QString::fromLatin1(name));
            field->setObjectName(QString::fromLatin1(name));
            _rows->addWidget(field);
        }
    }

private:
    QVBoxLayout *_rows;
};

// A page with one text field that it can build anew (the old one hidden and deleted later, a
// new one of the same name holding the same text).
class FieldPage : public QWidget
{
public:
    FieldPage(bool multiLine, QWidget *parent) : QWidget(parent), _multiLine(multiLine)
    {
        new QVBoxLayout(this);
        build(QString());
    }
    TextField *field() const { return _field; }
    void build(const QString &text)
    {
        if (_field) {
            _field->hide();
            _field->deleteLater();
        }
        _field = new TextField(QStringLiteral("Reply"));
        _field->setObjectName(QStringLiteral("reply-field"));
        if (_multiLine) {
            _field->setMultiLine(1, 5);
        }
        _field->setText(text);
        layout()->addWidget(_field);
    }

private:
    bool _multiLine;
    TextField *_field = nullptr;
};

int cursorOf(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        return line->cursorPosition();
    }
    return qobject_cast<QTextEdit *>(editor)->textCursor().position();
}

QString selectedIn(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        return line->selectedText();
    }
    return qobject_cast<QTextEdit *>(editor)->textCursor().selectedText();
}

} // namespace

class TstFocusKeeper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void cleanup() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }
    void focusStaysOnTheRebuiltControl();
    void aFocusMovedMeanwhileStays();
    void rebuiltFieldKeepsItsCursor_data();
    void rebuiltFieldKeepsItsCursor();
    void heldThroughAChangeOfLayout();
};

void TstFocusKeeper::focusStaysOnTheRebuiltControl()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *rail = new Button(QStringLiteral("Board"));
    rail->setObjectName(QStringLiteral("rail-board"));
    column->addWidget(rail);
    auto *page = new RebuiltPage(&window);
    column->addWidget(page);
    window.resize(500, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer<QWidget> before = page->findChild<QWidget *>(QStringLiteral("settings-language"));
    QVERIFY(before);
    before->setFocus(Qt::TabFocusReason);
    QVERIFY(before->hasFocus());
    LocalizationScope::instance().setLanguage(QStringLiteral("de"));
    QTRY_VERIFY(QApplication::focusWidget() &&
                QApplication::focusWidget()->objectName() == QLatin1String("settings-language") &&
                QApplication::focusWidget() != before.data());
    QVERIFY(!rail->hasFocus());
}

// When the user has moved on before the new page showed, the focus is theirs.
void TstFocusKeeper::aFocusMovedMeanwhileStays()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *rail = new Button(QStringLiteral("Board"));
    column->addWidget(rail);
    auto *page = new RebuiltPage(&window);
    column->addWidget(page);
    auto *help = new Button(QStringLiteral("Help"));
    column->addWidget(help);
    window.resize(500, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->findChild<QWidget *>(QStringLiteral("settings-language"))->setFocus(Qt::TabFocusReason);
    LocalizationScope::instance().setLanguage(QStringLiteral("sq"));
    Button *chosen = QApplication::focusWidget() == rail ? help : rail;
    chosen->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(chosen->hasFocus());
}

void TstFocusKeeper::rebuiltFieldKeepsItsCursor_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("selected");
    QTest::newRow("one line, cursor inside") << false << 3 << 3 << QString();
    QTest::newRow("one line, selected backwards") << false << 5 << 1 << QString("alf ");
    QTest::newRow("several lines, cursor at the end") << true << 12 << 12 << QString();
    QTest::newRow("several lines, selected") << true << 0 << 4 << QString("Half");
}

void TstFocusKeeper::rebuiltFieldKeepsItsCursor()
{
    QFETCH(bool, multiLine);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, selected);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new Button(QStringLiteral("Board")));
    auto *page = new FieldPage(multiLine, &window);
    column->addWidget(page);
    window.resize(500, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString text = QStringLiteral("Half a reply");
    page->field()->setText(text);
    page->field()->focusEditor();
    QWidget *editor = page->field()->editor();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setSelection(anchor, position - anchor);
    } else {
        auto *edit = qobject_cast<QTextEdit *>(editor);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
    QCOMPARE(cursorOf(editor), position);

    FocusKeeper keeper;
    keeper.remember();
    page->build(text);
    keeper.restore();
    QTRY_COMPARE(QApplication::focusWidget(), page->field()->editor());
    QCOMPARE(cursorOf(page->field()->editor()), position);
    QCOMPARE(selectedIn(page->field()->editor()), selected);
}

// A change of layout that rebuilds the page and also hides what Qt hands the focus on to
// (the rail beside the page, as a narrowing hides the shell's rail): held, the focus goes to
// the page's new field; the rail and the next control never take it.
void TstFocusKeeper::heldThroughAChangeOfLayout()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *rail = new Button(QStringLiteral("Board"));
    column->addWidget(rail);
    auto *page = new FieldPage(true, &window);
    column->addWidget(page);
    auto *bar = new Button(QStringLiteral("Chats"));
    bar->hide();
    column->addWidget(bar);
    window.resize(500, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    page->field()->setText(QStringLiteral("Half a reply"));
    page->field()->focusEditor();
    QStringList tookIt;
    const auto spy = connect(qApp, &QApplication::focusChanged, this, [&](QWidget *, QWidget *now) {
        if (now == rail || now == bar) {
            tookIt << qobject_cast<Button *>(now)->text();
        }
    });

    FocusKeeper keeper;
    keeper.hold();
    page->build(QStringLiteral("Half a reply"));
    rail->hide();
    bar->show();
    keeper.restore();
    QTRY_COMPARE(QApplication::focusWidget(), page->field()->editor());
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), page->field()->editor());
    QCOMPARE(tookIt, QStringList());
    disconnect(spy);
}

VARNEL_TEST_MAIN(TstFocusKeeper)

} // namespace tst_focus_keeper

#include "tst_focus_keeper.moc"
