// The focus stays on its control when a language switch rebuilds the page around it, instead
// of moving on to the next widget of the window.

#include "l10n/localization_scope.h"
#include "support/test_support.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/kit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>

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

} // namespace

class TstFocusKeeper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void cleanup() { LocalizationScope::instance().setLanguage(QStringLiteral("en")); }
    void focusStaysOnTheRebuiltControl();
    void aFocusMovedMeanwhileStays();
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

VARNEL_TEST_MAIN(TstFocusKeeper)

} // namespace tst_focus_keeper

#include "tst_focus_keeper.moc"
