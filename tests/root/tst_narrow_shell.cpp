// The settings sub-pages inside the real shell at 700 × 900 against the in-process stand-in:
// nothing the user can press lies under the floating bar, the campaign statistics page is
// pushed on the settings page stack, and a dialog opened from a sub-page covers the whole
// window.

#include "core/app_state_fixture.h"
#include "features/billing/advertisement_detail_page.h"
#include "features/billing/advertisements_screen.h"
#include "features/settings/settings_screen.h"
#include "l10n/localization_scope.h"
#include "root/shell_screens.h"
#include "shared/app_shell.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/control.h"
#include "ui/floating_nav_bar.h"
#include "ui/kit.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/virtual_list.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace tst_narrow_shell {

using namespace StoreTest;
using Settings::Subpage;

namespace {

constexpr qint64 kArben = 1;

// The part of w that is on screen, in the coordinates of top.
QRect shownRect(const QWidget *w, const QWidget *top)
{
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return r;
}

bool isPressable(const QWidget *w)
{
    return qobject_cast<const Control *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w);
}

bool anyLoading(const QWidget *page)
{
    for (const QWidget *w : page->findChildren<QWidget *>()) {
        if (w->isVisible() && w->objectName().endsWith(QLatin1String("-loading"))) {
            return true;
        }
    }
    return false;
}

// Every list of the page scrolled to its end, the controls that then lie under the bar.
QStringList controlsUnderBar(QWidget *page, AppShell &shell)
{
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
    }
    for (VirtualList *list : page->findChildren<VirtualList *>()) {
        if (list->isVisible()) {
            list->scrollToBottom();
        }
    }
    QCoreApplication::processEvents();
    const QRect bar = shownRect(shell.bar(), &shell);
    QStringList under;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isPressable(w)) {
            continue;
        }
        const QRect r = shownRect(w, &shell);
        if (!r.isEmpty() && r.intersects(bar)) {
            under << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
        }
    }
    return under;
}

struct NarrowShell
{
    Fixture f;
    std::unique_ptr<AppShell> shell;
    SettingsScreen *settings = nullptr;

    bool start()
    {
        f.server.mergeSeed(QStringLiteral("demo_support"));
        f.startSignedIn(kArben);
        shell = std::make_unique<AppShell>(*f.state, varnelShellScreens());
        shell->resize(700, 900);
        shell->show();
        if (!QTest::qWaitForWindowExposed(shell.get())) {
            return false;
        }
        QTest::mouseClick(shell->bar()->item(QStringLiteral("mobile-nav-settings")),
                          Qt::LeftButton);
        settings = qobject_cast<SettingsScreen *>(shell->sectionScreen());
        return settings && shell->section() == ShellSection::settings;
    }

    // Pushes the sub-page and waits until it has slid in and loaded.
    QWidget *open(Subpage subpage)
    {
        settings->_openSubpage(subpage);
        PageStack *pages = settings->pages();
        if (!QTest::qWaitFor([&] { return pages->count() == 2 && !pages->isAnimating(); })) {
            return nullptr;
        }
        QWidget *page = pages->currentPage();
        if (!QTest::qWaitFor([&] { return !anyLoading(page); })) {
            return nullptr;
        }
        return page;
    }
};

} // namespace

class TstNarrowShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    void nothingPressableUnderTheBar_data()
    {
        QTest::addColumn<int>("subpage");
        QTest::newRow("profile") << int(Subpage::profile);
        QTest::newRow("activity") << int(Subpage::activity);
        QTest::newRow("company team") << int(Subpage::companyTeam);
        QTest::newRow("documents") << int(Subpage::verificationDocuments);
        QTest::newRow("advertisements") << int(Subpage::advertisements);
        QTest::newRow("billing") << int(Subpage::billing);
        QTest::newRow("support") << int(Subpage::support);
        QTest::newRow("feedback") << int(Subpage::feedback);
    }
    void nothingPressableUnderTheBar()
    {
        QFETCH(int, subpage);
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage(subpage));
        QVERIFY(page);
        QVERIFY(s.shell->barShown());
        QVERIFY(s.shell->bar()->isVisible());
        const QStringList under = controlsUnderBar(page, *s.shell);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
    }

    // An open ticket's reply field and send button stay above the bar.
    void supportReplyAboveTheBar()
    {
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage::support);
        QVERIFY(page);
        Control *row = nullptr;
        QTRY_VERIFY((row = page->findChild<Control *>(QStringLiteral("support-ticket-1"))));
        QTest::mouseClick(row, Qt::LeftButton);
        QWidget *conversation = nullptr;
        QTRY_VERIFY((conversation = page->findChild<QWidget *>(QStringLiteral("support-conversation"))) &&
                    conversation->isVisible());
        QTRY_VERIFY(!anyLoading(page));
        auto *reply = page->findChild<QWidget *>(QStringLiteral("support-reply-field"));
        QVERIFY(reply && reply->isVisible());
        const QStringList under = controlsUnderBar(page, *s.shell);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
    }

    // The statistics of a campaign open on the settings page stack, with one header and a
    // back chevron that goes back to the campaigns; closing it loads the list again.
    void campaignStatsOnTheSettingsStack()
    {
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage::advertisements);
        QVERIFY(page);
        auto *ads = page->findChild<AdvertisementsScreen *>();
        QVERIFY(ads);
        QWidget *card = nullptr;
        QTRY_VERIFY((card = page->findChild<QWidget *>(QStringLiteral("campaign-card-501"))));
        s.f.clearLogs();
        QTest::mouseClick(card, Qt::LeftButton);
        PageStack *pages = s.settings->pages();
        QTRY_COMPARE(pages->count(), 3);
        QTRY_VERIFY(!pages->isAnimating());
        auto *stats = qobject_cast<AdvertisementDetailPage *>(pages->currentPage());
        QVERIFY(stats);
        QVERIFY(stats->isVisible());
        QVERIFY(!page->isVisible());
        // One header on screen: the statistics page's own.
        int headers = 0;
        for (auto *header : s.shell->findChildren<CollapsingMobileHeader *>()) {
            headers += header->isVisible() && !shownRect(header, s.shell.get()).isEmpty();
        }
        QCOMPARE(headers, 1);
        QTRY_VERIFY(!anyLoading(stats));
        const QStringList under = controlsUnderBar(stats, *s.shell);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));

        auto *back = stats->findChild<Control *>(QStringLiteral("campaign-detail-back"));
        QVERIFY(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(pages->count(), 2);
        QTRY_VERIFY(!pages->isAnimating());
        QCOMPARE(pages->currentPage(), page);
        QVERIFY(ads->isVisible());
        QTRY_COMPARE(s.f.count("GET", QStringLiteral("/advertisements")), 1);
    }

    // A dialog from a sub-page lies over the whole window, and the list beneath takes no
    // click.
    void dialogCoversTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1500;
        QTest::newRow("narrow") << 700;
    }
    void dialogCoversTheWindow()
    {
        QFETCH(int, width);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(width, 900);
        QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
        QWidget *page = nullptr;
        if (s.shell->isWide()) {
            s.settings->_openSubpage(Subpage::support);
            QTRY_VERIFY((page = s.settings->detailContent()));
            QTRY_VERIFY(!anyLoading(page));
        } else {
            page = s.open(Subpage::support);
        }
        QVERIFY(page);
        Control *create = nullptr;
        QTRY_VERIFY((create = page->findChild<Control *>(
                         s.shell->isWide() ? QStringLiteral("support-new-ticket")
                                           : QStringLiteral("support-fab"))) &&
                    create->isVisible());
        QTest::mouseClick(create, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        QTRY_VERIFY(host->topEntry());
        QCOMPARE(host->window(), s.shell->window());
        QCOMPARE(shownRect(host, s.shell.get()), s.shell->rect());
        QWidget *under = s.shell->isWide() ? static_cast<QWidget *>(s.shell->rail())
                                           : static_cast<QWidget *>(s.shell->bar());
        QVERIFY(OverlayHost::covers(under));
        const QPoint corner = under->mapTo(s.shell.get(), QPoint(under->width() / 2, 10));
        QCOMPARE(s.shell->childAt(corner)->window(), s.shell->window());
        QVERIFY(host == s.shell->childAt(corner) || host->isAncestorOf(s.shell->childAt(corner)));
    }
};

VARNEL_TEST_MAIN(TstNarrowShell)

} // namespace tst_narrow_shell

#include "tst_narrow_shell.moc"
