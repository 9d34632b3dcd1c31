// The settings sub-pages inside the real shell at 700 × 900 against the in-process stand-in:
// nothing the user can press lies under the floating bar, the campaign statistics page is
// pushed on the settings page stack, and a dialog opened from a sub-page covers the whole
// window.

#include "core/app_state_fixture.h"
#include "features/billing/advertisement_detail_page.h"
#include "features/billing/advertisements_screen.h"
#include "features/billing/billing_widgets.h"
#include "features/board/board_filter.h"
#include "features/board/board_state.h"
#include "features/board/board_view.h"
#include "features/board/diruzada_screen.h"
#include "features/settings/company_team_settings.h"
#include "features/settings/document_flows.h"
#include "features/settings/image_crop_dialog.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_views.h"
#include "features/support/support_screen.h"
#include "l10n/localization_scope.h"
#include "platform/file_dialogs.h"
#include "root/section_screens.h"
#include "shared/app_shell.h"
#include "shared/collapsible_page_search.h"
#include "shared/collapsing_mobile_header.h"
#include "shared/generated_cover.h"
#include "support/animations.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/control.h"
#include "ui/floating_nav_bar.h"
#include "ui/form_dialog.h"
#include "ui/icon_button.h"
#include "ui/kit.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/page_stack.h"
#include "ui/scroll_area.h"
#include "ui/snack_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

namespace tst_narrow_shell {

using namespace StoreTest;
using Settings::Subpage;

namespace {

// The user id that start() signs in with. rejectedDocumentShowsItsReason looks for the same id
// among the server's users to edit that user's company before the sign-in, so both must name one
// account.
constexpr qint64 kArben = 1;

// The part of w that is on screen, in the coordinates of top.
QRect shownRect(const QWidget *w, const QWidget *top)
{
    // The widget's whole rectangle comes first, in top's coordinates; mapTo() needs top to be an
    // ancestor of w.
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    // Each ancestor below top cuts the rectangle to its own bounds, as scroll viewports do on
    // screen. A control at y 880 with height 40 inside a viewport that ends at 900 comes out 20
    // high; one scrolled wholly out of sight comes out empty, which is why callers test isEmpty().
    // Hidden widgets and widgets lying on top are not considered, so isVisible() and
    // OverlayHost::covers() are asked separately. The bounds of top itself are not applied.
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return r;
}

// Decides by type alone: the kit's Control and the two bare Qt editors. A disabled control still
// counts. coveredByFloating() adds TextField to these, so that the whole field is measured and not
// just the editor in it.
bool isPressable(const QWidget *w)
{
    return qobject_cast<const Control *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w);
}

// Loading is told by a naming convention: a visible descendant whose object name ends in
// "-loading". A new spinner has to follow it, or the waits built on this function end too early. A
// false result says that no spinner shows, not that the loaded rows are laid out already, so
// several tests process events or poll once more after it.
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
    // Scrolling comes first because the end of a list is where its last controls can stay under
    // the bar with no way to scroll them clear. An area with nothing to scroll has its maximum
    // where it already stands, so it does not move.
    for (QAbstractScrollArea *area : page->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
    }
    // A VirtualList is sent to its end through its own call, besides the scroll bars set above.
    for (VirtualList *list : page->findChildren<VirtualList *>()) {
        if (list->isVisible()) {
            list->scrollToBottom();
        }
    }
    // Lets layout and scroll changes posted by the two loops take effect before positions are
    // read; the rectangles below would otherwise be those from before the scroll.
    QCoreApplication::processEvents();
    const QRect bar = shownRect(shell.bar(), &shell);
    QStringList under;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isPressable(w)) {
            continue;
        }
        const QRect r = shownRect(w, &shell);
        // The bar and the control are both in the shell's coordinates, so they can be compared
        // directly. A control clipped away entirely has an empty rectangle and is passed over: the
        // user cannot see it, and it is not in the bar's way.
        if (!r.isEmpty() && r.intersects(bar)) {
            // The names end up in the failure message, so a widget without an object name is
            // reported by its class name rather than as an empty string.
            under << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
        }
    }
    return under;
}

// The titles that headers and page bars show, in the shell's coordinates top to bottom.
QStringList visibleTitles(AppShell &shell)
{
    // Pairs put the y position first, so that the plain sort below orders by height on screen and
    // falls back to the title where two stand at the same height.
    QList<std::pair<int, QString>> found;
    for (auto *header : shell.findChildren<CollapsingMobileHeader *>()) {
        // A header counts when it is visible, at least partly inside its ancestors, and not under
        // an overlay. The bars and labels gathered below are not tested for an overlay, so the
        // result is meant for a shell without an open dialog.
        if (header->isVisible() && !shownRect(header, &shell).isEmpty() &&
            !OverlayHost::covers(header)) {
            found.append({header->mapTo(&shell, QPoint()).y(), header->title()});
        }
    }
    for (auto *bar : shell.findChildren<BillingPageBar *>()) {
        if (bar->isVisible() && !shownRect(bar, &shell).isEmpty()) {
            found.append({bar->mapTo(&shell, QPoint()).y(), bar->titleLabel()->fullText()});
        }
    }
    for (auto *bar : shell.findChildren<SubpageAppBar *>()) {
        if (bar->isVisible() && !shownRect(bar, &shell).isEmpty()) {
            found.append({bar->mapTo(&shell, QPoint()).y(), bar->title()});
        }
    }
    // The support and feedback pages' own bars.
    for (auto *label : shell.findChildren<TextLabel *>()) {
        // These two labels are recognised by object name, since they are plain TextLabels and have
        // no bar type to search for. Renaming them would drop their titles from the result.
        const QString name = label->objectName();
        if ((name == QLatin1String("support-title") || name == QLatin1String("feedback-title")) &&
            label->isVisible() && !shownRect(label, &shell).isEmpty()) {
            found.append({label->mapTo(&shell, QPoint()).y(), label->fullText()});
        }
    }
    std::sort(found.begin(), found.end());
    QStringList titles;
    for (const auto &[y, title] : std::as_const(found)) {
        titles << title;
    }
    return titles;
}

// Adapts a request that yields an object to a task that yields nothing, the form
// billingAndTeamAgree passes to TestSupport::failureOf. An exception from the request leaves
// through the co_await and so still reaches the caller. The task is taken by value, which keeps it
// alive in the coroutine's own frame until it has finished.
QCoro::Task<void> discard(QCoro::Task<Json::Object> request)
{
    co_await std::move(request);
}

// The text must match in full, not in part. Visibility is Qt's own flag, so a label that is
// scrolled out of its viewport still counts as shown; tests that care about the position use
// shownRect() instead.
bool showsText(QWidget *page, const QString &text)
{
    const QList<TextLabel *> labels = page->findChildren<TextLabel *>();
    return std::any_of(labels.begin(), labels.end(), [&](TextLabel *label) {
        return label->isVisible() && label->fullText() == text;
    });
}

// Builds a one-colour picture of the given size and encodes it in memory, so the crop tests need
// no file on disk. The buffer writes straight into the byte array that is returned.
QByteArray jpegOf(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// Looks at the first descendant with that name only. A missing, hidden or fully clipped widget all
// give false, so the result can be added up as 0 or 1, as narrowTicketHasOneBack does.
bool showsControl(QWidget *page, const QString &name)
{
    auto *w = page->findChild<QWidget *>(name);
    return w && w->isVisible() && !shownRect(w, page->window()).isEmpty();
}

// The back controls of the page that are on screen.
QList<QWidget *> visibleBackControls(QWidget *page)
{
    QList<QWidget *> found;
    // Clipping is measured up to the window, so a page that is still outside its stack's bounds
    // contributes no button.
    QWidget *top = page->window();
    for (auto *button : page->findChildren<IconButton *>()) {
        // Back buttons are found by their icon, not by name, so the same search serves pushed
        // pages, wide pages with their own bar and section pages. A back control drawn with a
        // third icon would have to be added here to be counted.
        if (button->isVisible() && !shownRect(button, top).isEmpty() &&
            (button->icon() == QLatin1String("chevron_left") ||
             button->icon() == QLatin1String("arrow_back"))) {
            found << button;
        }
    }
    return found;
}

// Where the first shown child of the page's content starts, in the page's coordinates.
int contentTop(QWidget *content, QWidget *page)
{
    // The start value for a minimum: the first shown child replaces it. It stays the result when
    // no scroll area has a shown child.
    int top = INT_MAX;
    for (auto *area : content->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisible() && area->viewport()->isAncestorOf(area->findChild<QWidget *>())) {
            // A plain QScrollArea has one inner widget whose children are the rows. Other
            // scrolling widgets have no such widget, give null here and are skipped.
            const QWidget *inner = qobject_cast<QScrollArea *>(area)
                                       ? qobject_cast<QScrollArea *>(area)->widget()
                                       : nullptr;
            if (!inner) {
                continue;
            }
            // Only direct children are compared, as they are the page's rows or blocks. Mapping
            // them to the page includes the present scroll position, so the result is where the
            // content stands now, not where it was laid out.
            for (QWidget *child : inner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible()) {
                    top = std::min(top, child->mapTo(page, QPoint()).y());
                }
            }
        }
    }
    return top;
}

// Used for failure messages, where an unnamed widget is still told apart by its class name.
QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The buttons floating over the page: placed by hand, in no layout (a header's buttons
// aside: the header lies over what scrolled past it).
QList<QWidget *> floatingButtons(QWidget *page, AppShell &shell)
{
    QList<QWidget *> floating;
    for (IconButton *b : page->findChildren<IconButton *>()) {
        // A button counts as floating when its parent has no layout or the layout does not list
        // it. indexOf() looks at the layout's own items and not inside nested layouts. A button of
        // this kind keeps its place while the page scrolls beneath it, so it can hide a field.
        const QLayout *layout = b->parentWidget() ? b->parentWidget()->layout() : nullptr;
        bool inHeader = false;
        // Climbs from the button to the page and remembers whether a collapsing header was on the
        // way. The flag is only ever switched on, so a header at any depth is enough to leave the
        // button out.
        for (QWidget *p = b->parentWidget(); p && p != page; p = p->parentWidget()) {
            inHeader = inHeader || qobject_cast<CollapsingMobileHeader *>(p);
        }
        if (b->isVisible() && !inHeader && (!layout || layout->indexOf(b) < 0) &&
            !shownRect(b, &shell).isEmpty()) {
            floating << b;
        }
    }
    return floating;
}

// The fields and controls a floating button covers where the page is scrolled now.
QStringList coveredByFloating(QWidget *page, AppShell &shell)
{
    // The floating buttons are collected once and then left out of the widgets they are compared
    // with, so a button is not reported as covering itself or another floating button.
    const QList<QWidget *> floating = floatingButtons(page, shell);
    QStringList hidden;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || !(isPressable(w) || qobject_cast<TextField *>(w)) ||
            floating.contains(w)) {
            continue;
        }
        const QRect r = shownRect(w, &shell);
        for (QWidget *b : std::as_const(floating)) {
            // Two widgets where one contains the other overlap by nature, such as a field with a
            // button placed inside it, so related pairs are no finding. For the rest, both
            // rectangles are the shown parts, and a field scrolled out of view is not reported.
            if (!r.isEmpty() && !b->isAncestorOf(w) && !w->isAncestorOf(b) &&
                r.intersects(shownRect(b, &shell))) {
                hidden << nameOf(w) + QStringLiteral(" under ") + nameOf(b);
            }
        }
    }
    return hidden;
}

// With every list of the page at its end (controlsUnderBar scrolls them): the last row of
// each list that lies under the bar or a floating button, and each field or control that a
// floating button covers.
QStringList hiddenAtTheEnd(QWidget *page, AppShell &shell)
{
    // Relies on controlsUnderBar() having scrolled the lists already; called first, it would judge
    // whichever rows happen to be last at the old position.
    const QRect bar = shownRect(shell.bar(), &shell);
    QStringList hidden;
    QList<const QWidget *> lastRows;
    for (QScrollArea *area : page->findChildren<QScrollArea *>()) {
        QWidget *content = area->widget();
        if (!area->isVisible() || !content) {
            continue;
        }
        // The last row is the one that reaches lowest, not the last in child order, since children
        // need not be created in the order they are laid out. With bottoms at 700, 860 and 820 the
        // second row is chosen. Hidden rows and rows of no height are passed over, because there
        // is nothing of them to see.
        const QWidget *last = nullptr;
        int lastBottom = INT_MIN;
        for (QWidget *row : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const int bottom = row->mapTo(&shell, QPoint(0, row->height())).y();
            if (row->isVisible() && row->height() > 0 && bottom > lastBottom) {
                last = row;
                lastBottom = bottom;
            }
        }
        if (last) {
            lastRows << last;
        }
    }
    const QList<QWidget *> floating = floatingButtons(page, shell);
    for (const QWidget *last : std::as_const(lastRows)) {
        // The row is measured whole, without clipping. A row that runs on past the end of its
        // viewport still meets the bar's rectangle this way, where the shown part alone could end
        // just above it.
        const QRect whole(last->mapTo(&shell, QPoint()), last->size());
        if (whole.intersects(bar)) {
            hidden << QStringLiteral("last row ") + nameOf(last);
        }
        for (QWidget *b : std::as_const(floating)) {
            if (whole.intersects(shownRect(b, &shell))) {
                hidden << QStringLiteral("last row ") + nameOf(last) + QStringLiteral(" under ") +
                              nameOf(b);
            }
        }
    }
    // The covered fields are looked up at the same scroll position, so one call reports both kinds
    // of hidden content.
    return hidden + coveredByFloating(page, shell);
}

// The rig of a test: an in-process server with a signed-in state, and a real shell showing its
// settings section. A test may change f.server between construction and start(), and then reaches
// the screens through shell and settings. Members are destroyed from last to first, so the shell
// goes before the fixture whose state it was built on.
struct NarrowShell
{
    // Puts a row's text size back once everything else of the shell has gone (the first
    // member goes last).
    struct ScaleReset
    {
        // Stays false unless startAt() ran, so a test that uses start() alone does not touch the
        // global text size when it ends.
        bool set = false;
        ~ScaleReset()
        {
            if (set) {
                Theme::instance().setTextScale(1.0);
            }
        }
    } scaleReset;
    Fixture f;
    std::unique_ptr<AppShell> shell;
    // Borrowed from the shell, which shows this screen as its section; it is null until start()
    // has pressed the settings item.
    SettingsScreen *settings = nullptr;

    // start() in the language and at the text size of a row, then at the row's width.
    bool startAt(int width, const QString &language, double scale)
    {
        // Language and text size are set before the shell is built, so its widgets are laid out
        // with them from the beginning. The language needs no reset here, because init() puts
        // English back before the next test.
        LocalizationScope::instance().setLanguage(language);
        Theme::instance().setTextScale(scale);
        // Noted before start() is tried, so the text size is put back even when the start fails
        // and the test returns early.
        scaleReset.set = true;
        if (!start()) {
            return false;
        }
        shell->resize(width, 900);
        // The shell may change its layout a little after the resize, so the answer is polled until
        // it agrees with the side of kWideBreakpoint the width lies on. False means that it did
        // not within the wait, and the caller's QVERIFY then stops the test.
        return QTest::qWaitFor(
            [&] { return shell->isWide() == (width >= AppShell::kWideBreakpoint); });
    }

    // Order matters here: the seed goes in before the sign-in so that the first loads find it, and
    // the shell is built on the signed-in state. It always starts narrow, at 700 px, because the
    // settings are reached through the floating bar; tests that want the wide layout resize
    // afterwards.
    bool start()
    {
        f.server.mergeSeed(QStringLiteral("demo_support"));
        f.startSignedIn(kArben);
        shell = std::make_unique<AppShell>(*f.state, varnelShellScreens());
        shell->resize(700, 900);
        shell->show();
        // Mouse events and visibility checks are only meaningful on a window that is on screen, so
        // a window that never shows ends the start here.
        if (!QTest::qWaitForWindowExposed(shell.get())) {
            return false;
        }
        QTest::mouseClick(shell->bar()->item(QStringLiteral("mobile-nav-settings")),
                          Qt::LeftButton);
        // The cast gives null for another kind of screen, so a press that did not lead to the
        // settings makes start() return false instead of leaving a pointer of the wrong type.
        settings = qobject_cast<SettingsScreen *>(shell->sectionScreen());
        return settings && shell->section() == ShellSection::settings;
    }

    // Opens the support page (beside the list when wide, pushed when narrow), writes half a
    // reply to the first ticket and opens the new-ticket dialog with a subject typed: the
    // work that a change of layout must not lose. The support page, or null.
    SupportScreen *startSupportWork()
    {
        // The two layouts need different waits: wide, the page becomes the detail content beside
        // the list; narrow, open() waits for a second page on the stack to finish sliding in.
        if (shell->isWide()) {
            settings->_openSubpage(Subpage::support);
            if (!QTest::qWaitFor([&] { return settings->detailContent(); })) {
                return nullptr;
            }
        } else if (!open(Subpage::support)) {
            return nullptr;
        }
        auto *support = shell->findChild<SupportScreen *>();
        Control *row = nullptr;
        // The row is looked up anew on each poll and accepted only when nothing is loading. A
        // pointer taken once at the start could be to a row that the arriving answer replaces.
        if (!support || !QTest::qWaitFor([&] {
                return (row = support->findChild<Control *>(QStringLiteral("support-ticket-1"))) &&
                       row->isVisible() && !anyLoading(support);
            })) {
            return nullptr;
        }
        QTest::mouseClick(row, Qt::LeftButton);
        TextField *reply = nullptr;
        if (!QTest::qWaitFor([&] {
                reply = support->findChild<TextField *>(QStringLiteral("support-reply-field"));
                return reply && reply->isVisible();
            })) {
            return nullptr;
        }
        reply->textEdit()->setFocus();
        // settingsResizeKeepsTypedWork expects exactly this text in the reply field at its end, so
        // the two strings have to be changed together.
        QTest::keyClicks(reply->textEdit(), QStringLiteral("Half a reply"));
        // Each layout has its own button for a new ticket: wide, "support-new-ticket" can be
        // pressed with the conversation open; narrow, "support-fab" belongs to the list.
        QWidget *create = nullptr;
        if (shell->isWide()) {
            create = support->findChild<QWidget *>(QStringLiteral("support-new-ticket"));
        } else {
            // The button is on the list: back there first (the reply stays with its ticket).
            auto *page = qobject_cast<MobileDetail *>(settings->pages()->currentPage());
            if (!page) {
                return nullptr;
            }
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
            const bool shown = QTest::qWaitFor([&] {
                create = support->findChild<QWidget *>(QStringLiteral("support-fab"));
                return create && create->isVisible();
            });
            if (!shown) {
                return nullptr;
            }
        }
        if (!create || !create->isVisible()) {
            return nullptr;
        }
        QTest::mouseClick(create, Qt::LeftButton);
        TextField *subject = nullptr;
        if (!QTest::qWaitFor([&] {
                // The dialog is asked for on each poll and may not be there yet, so the search for
                // the field runs only once newTicketDialog() gives a widget. Until then subject is
                // null and the wait goes on.
                return (subject = newTicketDialog()
                                      ? newTicketDialog()->findChild<TextField *>(
                                            QStringLiteral("support-new-ticket-subject"))
                                      : nullptr);
            })) {
            return nullptr;
        }
        QTest::keyClicks(subject->lineEdit(), QStringLiteral("Pallets left behind"));
        return support;
    }
    // Gives the dialog only while it is the topmost overlay and carries the expected name. Null
    // therefore means closed or lying under another overlay; callers use it both to reach the
    // dialog and to wait for it to go.
    QWidget *newTicketDialog() const
    {
        OverlayEntry *top = OverlayHost::of(shell.get())->topEntry();
        return top && top->content() &&
                       top->content()->objectName() == QLatin1String("support-new-ticket-dialog")
                   ? top->content()
                   : nullptr;
    }

    // Pushes the sub-page and waits until it has slid in and loaded.
    QWidget *open(Subpage subpage)
    {
        settings->_openSubpage(subpage);
        PageStack *pages = settings->pages();
        // Two pages are the settings root and the one just opened. The count is exact, so a caller
        // that opens several sub-pages in turn goes back with popToRoot(false) before the next
        // call, as billingAndTeamAgree and screenshotsSubpages do. Waiting for the slide to end
        // matters as well, since positions taken during it would be of a page still on its way.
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

// Each test builds a NarrowShell of its own, so server data, state and widgets do not carry over
// from one to the next. What is shared by the process does: theme, language and the file dialogs
// of DocumentFlows. init() resets brightness and language; text size and file dialogs are put back
// by the tests or helpers that change them.
class TstNarrowShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Kit::initialise(); }
    // Many checks compare English titles and find "Cancel" by its text, so the language must be
    // English again after a test that ran in another one.
    void init()
    {
        Theme::instance().setBrightness(Brightness::light, false);
        LocalizationScope::instance().setLanguage(QStringLiteral("en"));
    }

    // The sub-page travels as an int and is cast back in the test. Two rows share the company team
    // page: the test recognises the "long" one by its tag and adds data for it.
    void nothingPressableUnderTheBar_data()
    {
        QTest::addColumn<int>("subpage");
        QTest::newRow("profile") << int(Subpage::profile);
        QTest::newRow("activity") << int(Subpage::activity);
        QTest::newRow("company team") << int(Subpage::companyTeam);
        QTest::newRow("company team, long") << int(Subpage::companyTeam);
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
        // Added before start(), so the first load of the team page already brings them. The six
        // get ids 900 to 905, numbers ending in 100 to 105 and the names Driver 1 to Driver 6.
        if (QTest::currentDataTag() == QLatin1String("company team, long")) {
            // Enough invitations for the list to scroll.
            boost::json::array &invitations = s.f.server.collection("company_invitations");
            for (int i = 0; i < 6; ++i) {
                boost::json::object invitation;
                invitation["id"] = 900 + i;
                invitation["company_id"] = 10;
                invitation["phone"] = QStringLiteral("+383 44 000 10%1").arg(i).toStdString();
                invitation["name"] = QStringLiteral("Driver %1").arg(i + 1).toStdString();
                invitation["role"] = "dispatcher";
                invitation["expires_at"] = "2026-12-22T10:00:00Z";
                invitations.push_back(std::move(invitation));
            }
        }
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage(subpage));
        QVERIFY(page);
        if (auto *team = page->findChild<CompanyTeamSettings *>()) {
            // The list takes the spinner's place once the answers came, but its layout shows
            // it a turn of the event loop later: until then there is nothing to scroll.
            QTRY_VERIFY(
                !team->isLoading() && !team->invitations().isEmpty() &&
                std::all_of(team->invitations().begin(), team->invitations().end(),
                            [&](const CompanyInvitation &invitation) {
                                // Each invitation the widget holds needs a shown row with its id
                                // in the name. all_of is also true for an empty list, so the
                                // isEmpty() test before it is needed for the wait to prove
                                // anything.
                                auto *row = team->findChild<QWidget *>(
                                    QStringLiteral("team-invitation-%1").arg(invitation.id));
                                return row && row->isVisible();
                            }));
        }
        // The checks that follow compare with the bar's rectangle, so they say something about the
        // page only while the bar is really on screen.
        QVERIFY(s.shell->barShown());
        QVERIFY(s.shell->bar()->isVisible());
        // At the top as it opens, then at the end of its lists.
        QStringList under = coveredByFloating(page, *s.shell);
        // This call scrolls the lists to their ends and hiddenAtTheEnd() on the next line depends
        // on that, so the two must stay in this order. coveredByFloating() came before both to
        // judge the page as it first opens.
        under << controlsUnderBar(page, *s.shell);
        under << hiddenAtTheEnd(page, *s.shell);
        // Taken ahead of QVERIFY2, which leaves the test when it fails. The tag becomes part of
        // the file name with its spaces replaced: "company team" gives
        // settings_end_company_team_700.png.
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_end_%1_700.png")
                                        .arg(QString::fromLatin1(QTest::currentDataTag())
                                                 .replace(QLatin1Char(' '), QLatin1Char('_'))));
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
    }

    // The shell's Profile section (where the inbox's "/profile" link leads) in a narrow
    // window: its end is above the bar too.
    void profileSectionAboveTheBar()
    {
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->_setSection(ShellSection::profile);
        QWidget *page = nullptr;
        // The assignment inside the condition is repeated on each poll, so page ends up as the
        // screen that is visible now.
        QTRY_VERIFY((page = s.shell->sectionScreen()) && page->isVisible());
        QTRY_VERIFY(!anyLoading(page));
        QTRY_VERIFY(s.shell->bar()->isVisible());
        QStringList under = controlsUnderBar(page, *s.shell);
        // As in nothingPressableUnderTheBar, the row check comes after controlsUnderBar() has
        // scrolled the page to its end.
        under << hiddenAtTheEnd(page, *s.shell);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("shell_profile_end_700.png"));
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
        QTRY_VERIFY(
            (conversation = page->findChild<QWidget *>(QStringLiteral("support-conversation"))) &&
            conversation->isVisible());
        QTRY_VERIFY(!anyLoading(page));
        auto *reply = page->findChild<QWidget *>(QStringLiteral("support-reply-field"));
        // The check below goes through whatever the page holds and would pass without complaint if
        // the reply field were missing. Requiring it first makes sure that it is among the
        // controls compared with the bar.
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
        // Clears what opening the page requested, so that the count at the end of the test is of
        // the reload alone.
        s.f.clearLogs();
        QTest::mouseClick(card, Qt::LeftButton);
        PageStack *pages = s.settings->pages();
        // Three pages: the settings root, the campaigns and the statistics on top of them.
        QTRY_COMPARE(pages->count(), 3);
        QTRY_VERIFY(!pages->isAnimating());
        auto *stats = qobject_cast<AdvertisementDetailPage *>(pages->currentPage());
        QVERIFY(stats);
        QVERIFY(stats->isVisible());
        // Only the top page of the stack may show; the campaigns wait hidden beneath it and are
        // shown again by the back control.
        QVERIFY(!page->isVisible());
        // One header on screen: the statistics page's own.
        int headers = 0;
        for (auto *header : s.shell->findChildren<CollapsingMobileHeader *>()) {
            // Adds 1 for a header that is visible and at least partly inside its ancestors.
            // Headers of the pages further down still exist in the tree, so counting objects alone
            // would give more than one.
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
        // The same page object has to come back, not a new one of the same kind, so what it held
        // is kept. The single request after that shows that its list was nevertheless loaded
        // again, and loaded once.
        QCOMPARE(pages->currentPage(), page);
        QVERIFY(ads->isVisible());
        QTRY_COMPARE(s.f.count("GET", QStringLiteral("/advertisements")), 1);
    }

    // Advertising opened beside the list, then the window narrowed: a campaign's statistics
    // open on the settings stack under one header, and its back returns to the campaigns.
    void campaignStatsAfterNarrowing()
    {
        NarrowShell s;
        QVERIFY(s.start());
        // start() leaves the window narrow, so it is widened first; the sub-page then opens as
        // detail content and not as a pushed page.
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        s.settings->_openSubpage(Subpage::advertisements);
        QWidget *content = nullptr;
        QTRY_VERIFY((content = s.settings->detailContent()));
        QTRY_VERIFY(!anyLoading(content));
        s.shell->resize(700, 900);
        QTRY_VERIFY(!s.shell->isWide());
        PageStack *pages = s.settings->pages();
        // The narrowing itself moves the page onto the stack: no second _openSubpage() is made
        // here, so a count of 2 proves that the open sub-page came along.
        QTRY_COMPARE(pages->count(), 2);
        QTRY_VERIFY(!pages->isAnimating());
        QWidget *page = pages->currentPage();
        QWidget *card = nullptr;
        // The card is looked for in the page that is now on the stack, not in the content pointer
        // taken while wide, and has to be visible before it can be pressed.
        QTRY_VERIFY((card = page->findChild<QWidget *>(QStringLiteral("campaign-card-501"))) &&
                    card->isVisible());
        QTest::mouseClick(card, Qt::LeftButton);
        QTRY_COMPARE(pages->count(), 3);
        QTRY_VERIFY(!pages->isAnimating());
        auto *stats = qobject_cast<AdvertisementDetailPage *>(pages->currentPage());
        QVERIFY(stats);
        QTRY_VERIFY(!anyLoading(stats));
        // The whole list is compared, so a second title on screen, such as one left over from the
        // wide layout, fails the test just as a wrong one would.
        QCOMPARE(visibleTitles(*s.shell), QStringList{QStringLiteral("Campaign stats")});
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_campaign_stats_narrowed.png"));
        auto *back = stats->findChild<Control *>(QStringLiteral("campaign-detail-back"));
        QVERIFY(back && back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_COMPARE(pages->count(), 2);
        QTRY_VERIFY(!pages->isAnimating());
        QCOMPARE(pages->currentPage(), page);
        QVERIFY(page->findChild<AdvertisementsScreen *>()->isVisible());
    }

    // Billing and Advertising follow the width they are shown at: narrowed, they lose their
    // own bar under the pushed page's header, which has the back control; widened again,
    // the page has one title and one back control.
    void billingAndAdvertisingFollowTheWidth_data()
    {
        QTest::addColumn<int>("subpage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        for (int from : {1500, 700}) {
            // Each start width is paired with the other one, which gives four rows: both sub-pages
            // from 1500 to 700 and from 700 to 1500. The title column holds what is expected after
            // the second width is reached.
            const int to = from == 1500 ? 700 : 1500;
            QTest::addRow("billing %d to %d", from, to)
                << int(Subpage::billing) << QStringLiteral("Plans and billing") << from << to;
            // The narrow page's header names the sub-page; the wide page's own bar says
            // "Advertising".
            QTest::addRow("advertisements %d to %d", from, to)
                << int(Subpage::advertisements)
                << (to == 700 ? QStringLiteral("Advertisements") : QStringLiteral("Advertising"))
                << from << to;
        }
    }
    void billingAndAdvertisingFollowTheWidth()
    {
        QFETCH(int, subpage);
        QFETCH(QString, title);
        QFETCH(int, from);
        QFETCH(int, to);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(from, 900);
        QTRY_COMPARE(s.shell->isWide(), from >= AppShell::kWideBreakpoint);
        if (s.shell->isWide()) {
            // Through its section's link, as a user gets there.
            s.settings->_openSection(Settings::Section::businessTools);
            s.settings->_openSubpage(Subpage(subpage));
            QWidget *content = nullptr;
            QTRY_VERIFY((content = s.settings->detailContent()));
            QTRY_VERIFY(!anyLoading(content));
        } else {
            QVERIFY(s.open(Subpage(subpage)));
        }
        s.shell->resize(to, 900);
        QTRY_COMPARE(s.shell->isWide(), to >= AppShell::kWideBreakpoint);
        PageStack *pages = s.settings->pages();
        QTRY_VERIFY(!pages->isAnimating());
        // After the resize the page may live in either place: on the stack when narrow, beside the
        // list when wide. More than one page on the stack means that it was pushed.
        QWidget *page = pages->count() > 1 ? pages->currentPage() : s.settings->detailContent();
        QVERIFY(page);
        QTRY_VERIFY(!anyLoading(page));
        // One more turn of the event loop, so that layout changes queued by the resize and the
        // load are done before titles and positions are read.
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_%1_%2_to_%3.png")
                                        .arg(subpage == int(Subpage::billing)
                                                 ? QStringLiteral("billing")
                                                 : QStringLiteral("advertisements"))
                                        .arg(from)
                                        .arg(to));
        // The sub-page's title shows once, with one back control beside it.
        const QStringList titles = visibleTitles(*s.shell);
        // Asks for this title exactly once and allows others beside it. It fails both when the
        // page's own bar and the pushed header name the page together and when neither does.
        QVERIFY2(titles.count(title) == 1, qPrintable(titles.join(QStringLiteral(", "))));
        QCOMPARE(visibleBackControls(page).size(), 1);
        if (!s.shell->isWide()) {
            const QStringList under = controlsUnderBar(page, *s.shell);
            QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
            // What the page shows starts below the header lying over it.
            auto *detail = qobject_cast<MobileDetail *>(page);
            QVERIFY(detail);
            QVERIFY(contentTop(detail->content(), detail) >=
                    CollapsingMobileHeader::compactContentTopPaddingFor(detail));
        }
        // Back leaves the sub-page.
        QWidget *back = visibleBackControls(page).value(0);
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(!pages->isAnimating());
        // The stack is at its root in both layouts, as a wide sub-page is not on it to begin with.
        // The open sub-page is therefore asked for as well: that is what shows that back worked
        // when wide.
        QTRY_COMPARE(pages->count(), 1);
        QTRY_VERIFY(!s.settings->openSubpage());
    }

    // A section pushed in a narrow window moves beside the list when the window widens, as
    // opening it there would have placed it; its links then open their page there.
    void linksOpenAfterWidening_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        using Settings::Section;
        QTest::newRow("team") << int(Section::businessTools) << "settings-link-team"
                              << "Company team";
        QTest::newRow("documents") << int(Section::businessTools) << "settings-link-documents"
                                   << "Verification documents";
        QTest::newRow("billing") << int(Section::businessTools) << "settings-link-billing"
                                 << "Plans and billing";
        // The title here is the one of the page's own bar, because the link is pressed after
        // widening. The header of the pushed page would say "Advertisements".
        QTest::newRow("advertisements")
            << int(Section::businessTools) << "settings-link-advertisements"
            << "Advertising";
        QTest::newRow("support") << int(Section::help) << "settings-link-support"
                                 << "Support";
        QTest::newRow("feedback") << int(Section::help) << "settings-link-feedback"
                                  << "Feedback";
    }
    void linksOpenAfterWidening()
    {
        QFETCH(int, section);
        QFETCH(QString, link);
        QFETCH(QString, title);
        NarrowShell s;
        QVERIFY(s.start());
        PageStack *pages = s.settings->pages();
        // Opened while the window is narrow, so the section is pushed and the stack holds 2 pages;
        // the test then widens with it on top.
        s.settings->_openSection(Settings::Section(section));
        QTRY_VERIFY(pages->count() == 2 && !pages->isAnimating());
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        QCoreApplication::processEvents();
        // The pushed section has left the stack and is shown as detail content instead. Both are
        // checked, as the page must have moved and not just closed; selectedSection() shows that
        // the list marks the same section.
        QCOMPARE(pages->count(), 1);
        QCOMPARE(s.settings->selectedSection(), std::optional(Settings::Section(section)));
        QWidget *sectionPage = s.settings->detailContent();
        QVERIFY(sectionPage && sectionPage->isVisible());
        Control *row = nullptr;
        QTRY_VERIFY((row = sectionPage->findChild<Control *>(link)) && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton);
        QWidget *page = nullptr;
        // Waiting for any detail content would end at once with the section's page, so the wait is
        // for one that differs from it.
        QTRY_VERIFY((page = s.settings->detailContent()) && page != sectionPage);
        QCOMPARE(pages->count(), 1);
        QVERIFY(s.settings->openSubpage());
        QVERIFY(page->isVisible());
        QTRY_VERIFY(!anyLoading(page));
        // The page built on the answer shows from the next turn of the event loop, not at
        // once with the spinner's going.
        QTRY_COMPARE(visibleTitles(*s.shell), QStringList{title});
        QTRY_COMPARE(visibleBackControls(page).size(), 1);
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_link_after_widening_%1.png")
                                        .arg(QString::fromLatin1(QTest::currentDataTag())));
        QTest::mouseClick(visibleBackControls(page).value(0), Qt::LeftButton);
        // Back goes from the sub-page to the section it was opened from, not to an empty pane, so
        // the section must still be the selected one.
        QTRY_VERIFY(!s.settings->openSubpage());
        QCOMPARE(s.settings->selectedSection(), std::optional(Settings::Section(section)));
    }

    // A page opened from a focused control takes the keyboard: its first control has the
    // focus, not the rail's or the bar's first tab.
    void focusLandsOnThePage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("company team, wide") << 1500 << "settings-link-team" << false;
        QTest::newRow("documents, wide") << 1500 << "settings-link-documents" << false;
        QTest::newRow("support ticket, narrow") << 700 << "support-ticket-1" << false;
        QTest::newRow("company team, wide, by the keyboard")
            << 1500 << "settings-link-team" << true;
        QTest::newRow("support ticket, narrow, by the keyboard")
            << 700 << "support-ticket-1" << true;
        QTest::newRow("account section, narrow, by the keyboard")
            << 700 << "settings-tile-account" << true;
    }
    void focusLandsOnThePage()
    {
        QFETCH(int, width);
        QFETCH(QString, link);
        QFETCH(bool, byKeyboard);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(width, 900);
        QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
        // Qt reports a focus widget only for the active window. Without this the focus checks
        // could find none, however well the page sets it.
        QApplication::setActiveWindow(s.shell.get());
        const bool ticket = link.startsWith(QLatin1String("support-ticket"));
        const bool tile = link.startsWith(QLatin1String("settings-tile"));
        QWidget *page = nullptr;
        // Chooses the page that holds the row to press: the settings list for a tile, the support
        // page for a ticket, the business tools section for a link.
        if (tile) {
            page = s.settings;
        } else if (ticket && s.shell->isWide()) {
            s.settings->_openSubpage(Subpage::support);
            QTRY_VERIFY((page = s.settings->detailContent()));
        } else if (s.shell->isWide()) {
            s.settings->_openSection(Settings::Section::businessTools);
            QTRY_VERIFY((page = s.settings->detailContent()));
        } else {
            QVERIFY((page = s.open(Subpage::support)));
        }
        Control *row = nullptr;
        QTRY_VERIFY((row = page->findChild<Control *>(link)) && row->isVisible() &&
                    !anyLoading(page));
        // As a press or Tab gives it: the focus on the row.
        row->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
        // Confirms the starting point. If the row had not taken the focus, the test could pass
        // without the opened page having taken it over from a control.
        QCOMPARE(QApplication::focusWidget(), row);
        // The keyboard rows press the row with Space and the others with the mouse, so both ways
        // of opening a page are held to the same result.
        if (byKeyboard) {
            QTest::keyClick(row, Qt::Key_Space);
        } else {
            QTest::mouseClick(row, Qt::LeftButton);
        }
        QWidget *opened = nullptr;
        // What opens differs by row. A ticket shows its conversation inside the same page, a tile
        // pushes a page on the stack, and a link replaces the detail content.
        if (ticket) {
            QTRY_VERIFY((opened = page->findChild<QWidget *>("support-conversation")) &&
                        opened->isVisible());
        } else if (tile && !s.shell->isWide()) {
            PageStack *pages = s.settings->pages();
            QTRY_VERIFY(pages->count() == 2 && !pages->isAnimating());
            opened = pages->currentPage();
        } else {
            QTRY_VERIFY((opened = s.settings->detailContent()) && opened != page);
        }
        QCoreApplication::processEvents();
        // On one of its controls, where Tab would also stop.
        QWidget *focused = QApplication::focusWidget();
        // The focus must be inside what opened, visible, and on a widget that Tab can reach. The
        // policy is a set of bits: StrongFocus includes TabFocus and passes, ClickFocus does not.
        // nameOf() tells in the failure message where the focus went instead.
        QVERIFY2(focused && opened->isAncestorOf(focused) && focused->isVisible() &&
                     (focused->focusPolicy() & Qt::TabFocus),
                 qPrintable(focused ? nameOf(focused) : QStringLiteral("nothing")));
    }

    // A resize across 820 px leaves the keyboard in the field the user was typing in, or in
    // the one that now holds the same text: the settings search typed wide is the narrow
    // header's open search (and back), a reply to a support ticket stays in its reply
    // field. The next key typed goes on with the text.
    void resizeKeepsTheKeyboard_data()
    {
        QTest::addColumn<QString>("field");
        // The first width is the one the text is typed at; the window then goes through the rest
        // in order, with all checks made after each step.
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("settings search, wide to narrow") << "search" << QList<int>{1500, 700};
        QTest::newRow("settings search, narrow to wide") << "search" << QList<int>{700, 1500};
        QTest::newRow("settings search, wide, narrow, wide")
            << "search" << QList<int>{1500, 700, 1500};
        QTest::newRow("support reply, wide to narrow") << "reply" << QList<int>{1500, 700};
        QTest::newRow("support reply, narrow to wide") << "reply" << QList<int>{700, 1500};
        QTest::newRow("support reply, narrow, wide, narrow")
            << "reply" << QList<int>{700, 1500, 700};
    }
    void resizeKeepsTheKeyboard()
    {
        QFETCH(QString, field);
        QFETCH(QList<int>, widths);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(widths.first(), 900);
        QTRY_COMPARE(s.shell->isWide(), widths.first() >= AppShell::kWideBreakpoint);
        QApplication::setActiveWindow(s.shell.get());
        const bool search = field == QLatin1String("search");
        SettingsScreen *settings = s.settings;
        // The editor that should have the keyboard in the layout shown now.
        const auto editor = [&]() -> QWidget * {
            // Found again on each call, since the two layouts hold the search in different
            // widgets: a TextField beside the list when wide, the header's expanding search when
            // narrow. Null means that the editor is not there or not open yet, so the callers poll
            // until it is.
            if (search) {
                if (s.shell->isWide()) {
                    auto *wide =
                        settings->findChild<TextField *>(QStringLiteral("settings-search"));
                    return wide && wide->isVisible() ? wide->editor() : nullptr;
                }
                ExpandingSearchAction *narrow = settings->mobileSearch();
                return narrow && narrow->isVisible() && narrow->isExpanded() ? narrow->field()
                                                                             : nullptr;
            }
            // There may be several fields with this name in the tree, so the visible one is taken
            // rather than the first.
            for (auto *reply :
                 settings->findChildren<TextField *>(QStringLiteral("support-reply-field"))) {
                if (reply->isVisible()) {
                    return reply->editor();
                }
            }
            return nullptr;
        };
        // The search is edited in a single-line editor and the reply in a multi-line one, which
        // give their text by different calls. A null or foreign widget gives an empty string,
        // which then fails the comparison with the typed text.
        const auto textOf = [](QWidget *w) {
            if (auto *line = qobject_cast<QLineEdit *>(w)) {
                return line->text();
            }
            auto *edit = qobject_cast<QTextEdit *>(w);
            return edit ? edit->toPlainText() : QString();
        };
        QString typed = search ? QStringLiteral("acc") : QStringLiteral("Half a reply");
        if (search) {
            // Narrow, the search field exists behind a header action and must be opened first;
            // wide, it is already in view.
            if (!s.shell->isWide()) {
                settings->_toggleMobileSearch();
            }
        } else {
            if (s.shell->isWide()) {
                settings->_openSubpage(Subpage::support);
            } else {
                QVERIFY(s.open(Subpage::support));
            }
            Control *row = nullptr;
            QTRY_VERIFY(
                (row = settings->findChild<Control *>(QStringLiteral("support-ticket-1"))) &&
                row->isVisible());
            QTest::mouseClick(row, Qt::LeftButton);
        }
        QTRY_VERIFY(editor());
        editor()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(editor(), typed);
        QCOMPARE(textOf(editor()), typed);

        for (int width : widths.mid(1)) {
            s.shell->resize(width, 900);
            QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
            QTRY_VERIFY(!settings->pages()->isAnimating());
            QTRY_VERIFY(editor());
            // Polled, as the focus may be handed over a little after the layout changed. editor()
            // is evaluated afresh each time, so the comparison is with the widget of the layout
            // shown now.
            QTRY_COMPARE(QApplication::focusWidget(), editor());
            QCOMPARE(textOf(editor()), typed);
            // The screen's own idea of the search has to survive with the field's text, otherwise
            // the field could show words that the list is not filtered by.
            if (search) {
                QCOMPARE(settings->searchText(), typed);
            }
            // The next key goes on with the text.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            // The expected text grows by one letter per resize: over 1500, 700, 1500 the search
            // goes from "acc" to "accx" to "accxx". A letter that went elsewhere, or replaced
            // selected text, shows up in the comparison.
            typed += QLatin1Char('x');
            QCOMPARE(textOf(editor()), typed);
        }
    }

    // The titles of pushed pages follow a change of language, including a page that moved
    // there when the window narrowed.
    void pushedTitlesFollowTheLanguage()
    {
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        s.settings->_openSubpage(Subpage::billing);
        QTRY_VERIFY(s.settings->detailContent());
        s.shell->resize(700, 900);
        QTRY_VERIFY(!s.shell->isWide());
        PageStack *pages = s.settings->pages();
        QTRY_VERIFY(pages->count() == 2 && !pages->isAnimating());
        s.settings->_openSection(Settings::Section::general);
        // General is pushed above billing, so the stack holds root, billing and General. Billing
        // is out of sight while the language changes, which is the case the end of the test is
        // about.
        QTRY_VERIFY(pages->count() == 3 && !pages->isAnimating());
        QCOMPARE(visibleTitles(*s.shell), QStringList{QStringLiteral("General")});
        LocalizationScope::instance().setLanguage(QStringLiteral("de"));
        QTRY_COMPARE(visibleTitles(*s.shell), QStringList{QStringLiteral("Allgemein")});
        auto *back = visibleBackControls(pages->currentPage()).value(0);
        QVERIFY(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Zurück"));
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(pages->count() == 2 && !pages->isAnimating());
        // Billing was opened wide and in English, moved onto the stack by the narrowing and was
        // hidden at the change of language, and still has to come back with the German title.
        QCOMPARE(visibleTitles(*s.shell), QStringList{QStringLiteral("Tarife und Abrechnung")});
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_pushed_title_de.png"));
    }

    // While "Create ticket" or "Submit" sends, the dialog cannot be cancelled, by Cancel,
    // Escape or a press outside; once the server took it, the page loads its list again and,
    // for a ticket, opens the new one.
    void sendingDialogsStayOpen_data()
    {
        QTest::addColumn<int>("subpage");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("send");
        QTest::addColumn<QString>("path");
        // Each row names the button that opens the dialog, the dialog itself, the prefix shared by
        // its field names, the send button and the API path. The prefix plus "subject" or
        // "message" gives the field, as in "support-new-ticket-subject".
        QTest::newRow("ticket") << int(Subpage::support) << "support-fab"
                                << "support-new-ticket-dialog"
                                << "support-new-ticket-"
                                << "support-new-ticket-create"
                                << "/support/tickets";
        QTest::newRow("feedback") << int(Subpage::feedback) << "feedback-fab"
                                  << "feedback-dialog"
                                  << "feedback-dialog-"
                                  << "feedback-dialog-submit"
                                  << "/feedback";
    }
    void sendingDialogsStayOpen()
    {
        QFETCH(int, subpage);
        QFETCH(QString, open);
        QFETCH(QString, dialogName);
        QFETCH(QString, prefix);
        QFETCH(QString, send);
        QFETCH(QString, path);
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage(subpage));
        QVERIFY(page);
        Control *fab = nullptr;
        QTRY_VERIFY((fab = page->findChild<Control *>(open)) && fab->isVisible());
        QTest::mouseClick(fab, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        // A QPointer turns null when the dialog is destroyed, which is how the test sees that it
        // closed. A plain pointer would keep its old value.
        QPointer<QWidget> dialog;
        QTRY_VERIFY(host->topEntry() && (dialog = host->topEntry()->content()) &&
                    dialog->objectName() == dialogName);
        QTest::keyClicks(dialog->findChild<TextField *>(prefix + "subject")->lineEdit(),
                         QStringLiteral("Pallets left behind"));
        QTest::keyClicks(dialog->findChild<TextField *>(prefix + "message")->textEdit(),
                         QStringLiteral("Two pallets stayed at the dock."));
        const QString apiPath = QStringLiteral("/api") + path;
        // Holds back the answer to this one POST and lets everything else through at once. The
        // delay is what leaves time to try the ways of cancelling while the request is on its way;
        // without it the dialog could be gone before the first of them.
        s.f.server.replyDelay = [apiPath](const DevRequest &r) {
            return r.method == "POST" && r.path == apiPath ? 400 : 0;
        };
        const auto noDelay = qScopeGuard([&] { s.f.server.replyDelay = nullptr; });
        // Taken before sending, so that the reload can be recognised as exactly one more. Note the
        // two forms of path: the fixture's count() takes it without "/api", the server's
        // requestsTo() with it.
        const int loads = s.f.count("GET", path);
        auto *sendButton = dialog->findChild<Button *>(send);
        Button *cancel = nullptr;
        // The cancel button is found by its English text, which init() guarantees by resetting the
        // language.
        for (Button *b : dialog->findChildren<Button *>()) {
            if (b->text() == QLatin1String("Cancel")) {
                cancel = b;
            }
        }
        QVERIFY(sendButton && cancel);
        QTest::mouseClick(sendButton, Qt::LeftButton);
        // The request has arrived but its answer is still being held back. From here until the
        // dialog closes, the checks are about the time of sending.
        QTRY_COMPARE(s.f.server.requestsTo("POST", apiPath).size(), 1);
        QVERIFY(dialog);
        QVERIFY(!cancel->isEnabled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        // dismiss() returns false when the overlay refuses to go, so this asks the host directly,
        // beside the press on Cancel and the Escape key.
        QVERIFY(!host->topEntry()->dismiss());
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Runs whatever the attempts above have posted, so that a close that was only queued would
        // be noticed by the next line.
        QCoreApplication::processEvents();
        QVERIFY(dialog && host->topEntry() && host->topEntry()->content() == dialog);
        // Taken: closed, the list loaded again.
        QTRY_VERIFY(!dialog);
        // Still one request: none of the attempts during the sending sent the form a second time.
        QCOMPARE(s.f.server.requestsTo("POST", apiPath).size(), 1);
        QTRY_COMPARE(s.f.count("GET", path), loads + 1);
        // Support opens the new ticket, so its subject is read from the selection; feedback has no
        // such step and the entry only has to appear in the list.
        if (subpage == int(Subpage::support)) {
            auto *support = page->findChild<SupportScreen *>();
            QTRY_VERIFY(support->selected() &&
                        support->selected()->subject == QLatin1String("Pallets left behind"));
        } else {
            QTRY_VERIFY(showsText(page, QStringLiteral("Pallets left behind")));
        }
    }

    // "Invite" sends while the dialog stays open; a refusal leaves the same dialog with what
    // was typed and the server's reason, and the next try closes it.
    void inviteSendsWhileOpen()
    {
        NarrowShell s;
        QVERIFY(s.start());
        // Room on the plan for one more.
        const qint64 company = s.f.state->user()->company.id;
        // The limit is set after start(), because the company's id comes from the signed-in user,
        // and before the team page opens and reads it. The server's data is keyed by that id as a
        // string.
        boost::json::object limits;
        limits[QString::number(company).toStdString()] = 10;
        s.f.server.data()["company_member_limits"] = std::move(limits);
        QWidget *page = s.open(Subpage::companyTeam);
        QVERIFY(page);
        Control *invite = nullptr;
        QTRY_VERIFY((invite = page->findChild<Control *>(QStringLiteral("team-invite"))) &&
                    invite->isVisible());
        QTest::mouseClick(invite, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        QPointer<QWidget> dialog;
        QTRY_VERIFY(host->topEntry() && (dialog = host->topEntry()->content()) &&
                    dialog->objectName() == QLatin1String("team-invite-dialog"));
        QTest::keyClicks(dialog->findChild<TextField *>("team-invite-phone")->lineEdit(),
                         QStringLiteral("+383 44 123 456"));
        QTest::keyClicks(dialog->findChild<TextField *>("team-invite-name")->lineEdit(),
                         QStringLiteral("Drita Berisha"));
        // A refusal that takes 300 ms, so the busy state can be observed first. The last argument
        // of overrideRoute limits it to one request: the second attempt gets the server's ordinary
        // answer.
        DevReply refused = jsonReply(R"({"message":"This phone number is already invited."})", 422);
        refused.delayMs = 300;
        s.f.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/company/invitations"),
                                 refused, 1);
        auto *send = dialog->findChild<Button *>(QStringLiteral("team-invite-send"));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(s.f.server.requestsTo("POST", "/api/company/invitations").size(), 1);
        // Sent from the open dialog, which no press takes away meanwhile.
        QVERIFY(dialog && host->topEntry()->content() == dialog);
        QVERIFY(send->isBusy());
        QVERIFY(!host->topEntry()->dismiss());
        // The button stops being busy when the refusal has arrived. The dialog must be the same
        // object as before, still on top, with the server's message in it and both fields as
        // typed.
        QTRY_VERIFY(!send->isBusy());
        QVERIFY(dialog && host->topEntry()->content() == dialog);
        QVERIFY(showsText(dialog, QStringLiteral("This phone number is already invited.")));
        QCOMPARE(dialog->findChild<TextField *>("team-invite-phone")->text(),
                 QStringLiteral("+383 44 123 456"));
        QCOMPARE(dialog->findChild<TextField *>("team-invite-name")->text(),
                 QStringLiteral("Drita Berisha"));
        // Counted just before the second attempt, so that the later growth can only come from what
        // follows it.
        const int pending = s.f.count("GET", QStringLiteral("/company/invitations/pending"));
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(s.f.server.requestsTo("POST", "/api/company/invitations").size(), 2);
        // The message is built while the dialog may already be gone, hence the test for null. If
        // it did not close, the dialog's own failure text is printed as the reason.
        QTRY_VERIFY2(!dialog,
                     dialog ? qPrintable(qobject_cast<FormDialog *>(dialog.data())->failureText())
                            : "");
        QTRY_VERIFY(s.f.count("GET", QStringLiteral("/company/invitations/pending")) > pending);
        QTRY_VERIFY(showsText(page, QStringLiteral("Drita Berisha")));
    }

    // The crop dialog goes on a tap outside while nothing was moved; once a slider moved,
    // a tap outside keeps it with the framing.
    void cropKeptOnceFramed()
    {
        // Declared before the guard and the shell on purpose: on the way out the shell goes first,
        // then DocumentFlows forgets the pointer, and last the object it pointed to is destroyed.
        MemoryFileDialogs files;
        files.files.insert(QStringLiteral("/pics/cover.jpg"), jpegOf(QSize(600, 400)));
        DocumentFlows::setFileDialogs(&files);
        const auto restore = qScopeGuard([] { DocumentFlows::setFileDialogs(nullptr); });
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage::profile);
        QVERIFY(page);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        // Presses the cover's edit button and waits for the crop dialog on top. It gives null when
        // the button is not there or no such dialog comes. The path is set again on each call,
        // since the dialog is opened twice.
        const auto openCrop = [&]() -> ImageCropDialog * {
            files.nextOpenPath = QStringLiteral("/pics/cover.jpg");
            auto *edit = page->findChild<Control *>(QStringLiteral("profile-edit-cover"));
            if (!edit || !edit->isVisible()) {
                return nullptr;
            }
            QTest::mouseClick(edit, Qt::LeftButton);
            ImageCropDialog *dialog = nullptr;
            // The caller checks what came back.
            (void)QTest::qWaitFor([&] {
                return host->topEntry() &&
                       (dialog = qobject_cast<ImageCropDialog *>(host->topEntry()->content()));
            });
            return dialog;
        };
        // A press on the shade, away from the card.
        const auto tapOutside = [&] {
            QWidget *shade = host->childAt(6, 6);
            // Inside a lambda QVERIFY records the failure but leaves only the lambda, so the test
            // itself goes on to its next check.
            QVERIFY(shade);
            QTest::mouseClick(shade, Qt::LeftButton, {}, shade->mapFrom(host, QPoint(6, 6)));
            QCoreApplication::processEvents();
        };
        QPointer<ImageCropDialog> dialog = openCrop();
        QVERIFY(dialog);
        tapOutside();
        // Nothing was changed in this first dialog, so the press on the shade is enough to close
        // it, and the QPointer turns null.
        QTRY_VERIFY(!dialog);
        dialog = openCrop();
        QVERIFY(dialog);
        auto *zoom = dialog->findChild<QWidget *>(QStringLiteral("crop-zoom"));
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_Right);
        // Proves that the key press did move the slider. Without it the next part could not tell a
        // dialog that is kept for its framing from one that is kept for another reason.
        QVERIFY(dialog->zoom() > 1);
        tapOutside();
        QVERIFY(dialog && host->topEntry() && host->topEntry()->content() == dialog);
        QVERIFY(dialog->zoom() > 1);
        // Cancel still closes the dialog after a change; only the press outside is held back. The
        // request count at the end shows that neither way uploaded anything.
        QTest::mouseClick(dialog->findChild<Button *>(QStringLiteral("crop-cancel")),
                          Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(s.f.server.requestsTo("POST", "/api/company/cover-picture").size(), 0);
    }

    // A picture far too large to decode shows why it cannot be used, and Save says it again
    // and keeps the dialog open with nothing sent.
    void cropSaysWhenPictureCannotBeRead()
    {
        MemoryFileDialogs files;
        // 30000 by 30000 is 900 million pixels, which at four bytes each would take 3.6 GB once
        // decoded. The file is served from memory under the path the dialog will return.
        files.files.insert(QStringLiteral("/pics/huge.png"), TestSupport::blackPng({30000, 30000}));
        files.nextOpenPath = QStringLiteral("/pics/huge.png");
        DocumentFlows::setFileDialogs(&files);
        const auto restore = qScopeGuard([] { DocumentFlows::setFileDialogs(nullptr); });
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage::profile);
        QVERIFY(page);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        auto *edit = page->findChild<Control *>(QStringLiteral("profile-edit-cover"));
        QVERIFY(edit && edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton);
        QPointer<ImageCropDialog> dialog;
        QTRY_VERIFY(host->topEntry() &&
                    (dialog = qobject_cast<ImageCropDialog *>(host->topEntry()->content())));
        QTRY_VERIFY(!dialog->isLoading());
        const QString unreadable = QStringLiteral("Bad state: Unsupported image file.");
        auto *error = dialog->findChild<TextLabel *>(QStringLiteral("crop-error"));
        QVERIFY(error && error->isVisible());
        // The preview holds the same words that the snack bar must show after Save, so they are
        // kept in one constant for both comparisons.
        QCOMPARE(dialog->preview()->error(), unreadable);
        // Save can be pressed although there is no picture; it answers with the reason in a snack
        // bar instead of starting an upload.
        QTest::mouseClick(dialog->findChild<Button *>(QStringLiteral("crop-save")), Qt::LeftButton);
        QTRY_VERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), unreadable);
        QVERIFY(dialog && host->topEntry()->content() == dialog);
        // The refused save must leave the dialog usable: not marked as saving, and with Cancel
        // enabled so that the user can get out.
        QVERIFY(!dialog->isSaving());
        QVERIFY(dialog->findChild<Button *>(QStringLiteral("crop-cancel"))->isEnabled());
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("crop_unreadable_narrow.png"));
        QTest::mouseClick(dialog->findChild<Button *>(QStringLiteral("crop-cancel")),
                          Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(s.f.server.requestsTo("POST", "/api/company/cover-picture").size(), 0);
    }

    // The sessions dialog keeps its rows while the store notifies of other things, and
    // updates them in place when the sessions are read again: a press on "Log out this
    // device" during chat traffic lands on a live button.
    void sessionRowsStayInPlace()
    {
        NarrowShell s;
        QVERIFY(s.start());
        s.settings->_openSection(Settings::Section::account);
        PageStack *pages = s.settings->pages();
        QTRY_VERIFY(pages->count() == 2 && !pages->isAnimating());
        Control *row = nullptr;
        QTRY_VERIFY((row = pages->currentPage()->findChild<Control *>(
                         QStringLiteral("account-sessions"))) &&
                    row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        QWidget *dialog = nullptr;
        QTRY_VERIFY(host->topEntry() && (dialog = host->topEntry()->content()) &&
                    dialog->objectName() == QLatin1String("sessions-dialog"));
        // A QPointer again, this time to a row's button: if the dialog rebuilt its rows, the old
        // button would be destroyed and the pointer null.
        QPointer<IconButton> revoke;
        for (IconButton *b : dialog->findChildren<IconButton *>()) {
            if (b->objectName().startsWith(QLatin1String("session-revoke-"))) {
                revoke = b;
            }
        }
        QVERIFY(revoke);
        // The part of the name after "session-revoke-" is the session's id. It is needed for the
        // path of the expected DELETE and for the name of the row that must vanish.
        const QString id = revoke->objectName().mid(QStringLiteral("session-revoke-").size());
        // Chat traffic, then the sessions read again.
        TestSupport::await(s.f.state->refreshChats());
        // Objects given to deleteLater() go only when their DeferredDelete event is handled.
        // Sending those events now makes a replaced row disappear at once, so the check of the
        // pointer is a real one and does not pass on a button about to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(revoke);
        TestSupport::await(s.f.state->refreshSessions());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(revoke && revoke->isVisible());
        // Drops what was logged so far, so that the one DELETE counted next comes from this press.
        s.f.clearLogs();
        QTest::mouseClick(revoke, Qt::LeftButton);
        QTRY_COMPARE(s.f.server.requestsTo("DELETE", "/api/sessions/" + id).size(), 1);
        QTRY_VERIFY(!dialog->findChild<QWidget *>(QStringLiteral("session-") + id));
    }

    // The company's cover picture spans the profile header's whole width, without bands at
    // its sides, in the shell's Profile section (wide) and the settings' Profile page (narrow).
    void coverFillsTheHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1500;
        QTest::newRow("700") << 700;
    }
    void coverFillsTheHeader()
    {
        QFETCH(int, width);
        NarrowShell s;
        QVERIFY(s.start());
        // A picture of one strong colour makes bands easy to find: any spot of the cover that is
        // not red shows something else. It is uploaded before the profile page is opened.
        QImage red(1600, 700, QImage::Format_RGB32);
        red.fill(QColor(200, 30, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "JPEG");
        TestSupport::await(s.f.state->uploadCoverPicture(
            ApiUpload{QStringLiteral("cover_picture"), QStringLiteral("cover.jpg"), bytes}));
        s.shell->resize(width, 900);
        QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
        QWidget *page = nullptr;
        if (s.shell->isWide()) {
            s.shell->_setSection(ShellSection::profile);
            QTRY_VERIFY((page = s.shell->sectionScreen()) && page->isVisible());
        } else {
            QVERIFY((page = s.open(Subpage::profile)));
        }
        GeneratedCover *cover = nullptr;
        // Before the picture has arrived the cover draws something of its own, so the colours are
        // read only once showsPicture() is true.
        QTRY_VERIFY((cover = page->findChild<GeneratedCover *>()) && cover->showsPicture());
        QVERIFY(cover->width() > 600);
        const QImage shown = cover->grab().toImage();
        // Three spots close to the edges: left and right at half height, and the middle of the
        // top. On an image 700 wide the outer two are at x 2 and x 697. They stay 2 pixels inside,
        // and are taken from the grabbed image's own size, so they fit whatever its pixel ratio.
        for (const QPoint at :
             {QPoint(2, shown.height() / 2), QPoint(shown.width() - 3, shown.height() / 2),
              QPoint(shown.width() / 2, 2)}) {
            const QColor c = shown.pixelColor(at);
            // The picture was filled with 200, 30, 30. The limits of 150 and 80 leave room for
            // what JPEG and scaling change, and are still far from a grey or a light background.
            QVERIFY2(c.red() > 150 && c.green() < 80 && c.blue() < 80,
                     qPrintable(QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(c.name())));
        }
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("profile_cover_%1.png").arg(width));
    }

    // A rejected document on the profile shows its title, its status line and the whole
    // reason, each clear of the others, narrow and wide.
    void rejectedDocumentShowsItsReason_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1500;
        QTest::newRow("700") << 700;
    }
    void rejectedDocumentShowsItsReason()
    {
        QFETCH(int, width);
        NarrowShell s;
        // The server's users are edited before start(), so the sign-in already brings the changed
        // company. The test for an object comes before as_object(), which throws on a value of
        // another type.
        for (boost::json::value &u : s.f.server.collection("users")) {
            boost::json::object &user = u.as_object();
            if (user.contains("company") && user.at("company").is_object() &&
                user.at("id").to_number<qint64>() == kArben) {
                // Replaces the company's documents with this single one. Its id 12 is what the row
                // "profile-document-12" is named after, and the last words of the reason are what
                // the test looks for to know that the text is whole.
                user["company"].as_object()["documents"] = TestSupport::value(R"([
                  {"id":12,"document_type":"Transport License","status":"rejected","version":2,
                   "created_at":"2026-11-05T12:30:00Z","original_name":"licence.jpg",
                   "mime_type":"image/jpeg","expires_at":"2027-05-01","expiry_status":"valid",
                   "rejection_reason":"The scan is blurred and the stamp of the issuing office cannot be read; upload a sharper copy of both pages."}])");
            }
        }
        QVERIFY(s.start());
        s.shell->resize(width, 900);
        QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
        QWidget *page = nullptr;
        if (s.shell->isWide()) {
            s.shell->_setSection(ShellSection::profile);
            QTRY_VERIFY((page = s.shell->sectionScreen()) && page->isVisible());
        } else {
            QVERIFY((page = s.open(Subpage::profile)));
        }
        ListTile *row = nullptr;
        QTRY_VERIFY((row = page->findChild<ListTile *>(QStringLiteral("profile-document-12"))) &&
                    row->isVisible());
        QCoreApplication::processEvents();
        auto *area = page->findChild<QScrollArea *>(QStringLiteral("profile-scroll"));
        QVERIFY(area);
        // Scrolls the row into view for the screenshot; the measurements below are taken inside
        // the row and do not depend on the scroll position.
        area->ensureWidgetVisible(row);
        QCoreApplication::processEvents();
        TextLabel *title = row->titleLabel();
        TextLabel *subtitle = row->subtitleLabel();
        QVERIFY(subtitle->fullText().contains(QLatin1String("both pages.")));
        // Both labels are mapped into the row's coordinates, so they can be compared with each
        // other and with row->rect().
        const QRect titleRect(title->mapTo(row, QPoint()), title->size());
        const QRect subtitleRect(subtitle->mapTo(row, QPoint()), subtitle->size());
        QVERIFY2(
            !titleRect.intersects(subtitleRect),
            qPrintable(QStringLiteral("%1 %2").arg(titleRect.bottom()).arg(subtitleRect.top())));
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("profile_rejected_document_%1.png").arg(width));
        // The lines have the room they need, inside the row.
        QVERIFY2(subtitle->height() >= subtitle->heightForWidth(subtitle->width()),
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(subtitle->height())
                                .arg(subtitle->heightForWidth(subtitle->width()))));
        QVERIFY(row->rect().contains(subtitleRect));
    }

    // A ticket opened in a narrow window: one back control (the header's, which goes back
    // to the tickets first and then leaves Support) and the reference shown once.
    void narrowTicketHasOneBack()
    {
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage::support);
        QVERIFY(page);
        Control *row = nullptr;
        QTRY_VERIFY((row = page->findChild<Control *>(QStringLiteral("support-ticket-1"))) &&
                    row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton);
        QWidget *conversation = nullptr;
        QTRY_VERIFY(
            (conversation = page->findChild<QWidget *>(QStringLiteral("support-conversation"))) &&
            conversation->isVisible());
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("support_ticket_700.png"));
        // Adds the page's own "support-narrow-back" to the back buttons found by icon. The sum
        // must be 1, so the test fails if the header's control and the page's both show, and also
        // if neither does.
        QCOMPARE(visibleBackControls(page).size() +
                     int(showsControl(page, QStringLiteral("support-narrow-back"))),
                 1);
        int references = 0;
        for (TextLabel *label : page->findChildren<TextLabel *>()) {
            references += label->isVisible() && !shownRect(label, s.shell.get()).isEmpty() &&
                          label->fullText().contains(QLatin1String("SUP-000001"));
        }
        QCOMPARE(references, 1);
        // The first press leaves the conversation but not the page: the ticket list is back and
        // the stack still holds 2 pages. Only the second press brings it down to 1.
        QTest::mouseClick(visibleBackControls(page).value(0), Qt::LeftButton);
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("support-conversation")));
        QTRY_VERIFY(page->findChild<Control *>(QStringLiteral("support-ticket-1")));
        QCOMPARE(s.settings->pages()->count(), 2);
        QTest::mouseClick(visibleBackControls(page).value(0), Qt::LeftButton);
        QTRY_COMPARE(s.settings->pages()->count(), 1);
    }

    // Billing and the team page tell one story: the same members against the same limit,
    // the plan's, which is also where the server stops an invitation.
    void billingAndTeamAgree()
    {
        NarrowShell s;
        s.f.server.mergeSeed(QStringLiteral("billing"));
        QVERIFY(s.start());
        QWidget *billing = s.open(Subpage::billing);
        QVERIFY(billing);
        Chip *operators = nullptr;
        QTRY_VERIFY((operators = billing->findChild<Chip *>(QStringLiteral("billing-team-usage"))));
        // Copied as text, because the billing page is taken off the stack on the next line and its
        // chip cannot be relied on after that.
        const QString billed = operators->label();
        s.settings->pages()->popToRoot(false);
        QWidget *team = s.open(Subpage::companyTeam);
        QVERIFY(team);
        auto *settingsTeam = team->findChild<CompanyTeamSettings *>();
        QVERIFY(settingsTeam);
        QTRY_VERIFY(!settingsTeam->isLoading());
        QVERIFY(settingsTeam->memberLimit());
        // Rebuilt from the team page's own numbers in the wording of the billing chip. If the two
        // pages counted members or limits differently, the strings would differ.
        const QString counted = QStringLiteral("%1 / %2 operators")
                                    .arg(settingsTeam->members().size())
                                    .arg(*settingsTeam->memberLimit());
        QCOMPARE(billed, counted);
        // Shown a turn of the event loop after the load ends.
        QTRY_VERIFY(showsText(team, QStringLiteral("%1 / %2 members")
                                        .arg(settingsTeam->members().size())
                                        .arg(*settingsTeam->memberLimit())));
        // Filled up to the plan's limit, the next invitation is refused with that limit.
        const int limit = int(*settingsTeam->memberLimit());
        // Members and pending invitations both take a place. The loop runs one past the limit:
        // with a limit of 5 and 3 places taken, i = 3 and i = 4 are accepted and i = 5 is refused.
        const int taken = int(settingsTeam->members().size() + settingsTeam->invitations().size());
        for (int i = taken; i < limit + 1; ++i) {
            boost::json::object body;
            // The counter is padded to three digits, so 3 becomes 003. Each request therefore has
            // a number of its own and is not turned down as a repeat.
            body["phone"] =
                QStringLiteral("+383 44 100 %1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
            body["name"] = "Driver";
            body["role"] = "dispatcher";
            const QString failure = TestSupport::failureOf(discard(
                s.f.state->api().post(QStringLiteral("/company/invitations"), std::move(body))));
            // An empty failure means success. Every request below the limit must go through, and
            // the one at the limit must not, which fixes the exact point where the server stops.
            QCOMPARE(failure.isEmpty(), i < limit);
            if (i == limit) {
                QCOMPARE(failure,
                         QStringLiteral("Your plan allows %1 team members. Upgrade to invite more.")
                             .arg(limit));
            }
        }
    }

    // The support rows' selection tint and the inbox tiles' unread background change by a
    // fade: a row newly selected or left starts one; a tile read in place starts one.
    void backgroundsFade()
    {
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        s.settings->_openSubpage(Subpage::support);
        QWidget *page = nullptr;
        QTRY_VERIFY((page = s.settings->detailContent()));
        Control *row = nullptr;
        QTRY_VERIFY((row = page->findChild<Control *>(QStringLiteral("support-ticket-1"))) &&
                    row->isVisible());
        // The row must be at rest first, otherwise the fade seen after the press might have been
        // running already.
        QCOMPARE(row->property("backgroundFading").toBool(), false);
        QTest::mouseClick(row, Qt::LeftButton);
        // Built again for the selection, at once: the selected row fades in.
        row = page->findChild<Control *>(QStringLiteral("support-ticket-1"));
        // Just after the press the old and the rebuilt row can both be in the tree under one name.
        // The selected one is the row to look at.
        for (Control *r : page->findChildren<Control *>(QStringLiteral("support-ticket-1"))) {
            if (r->property("selected").toBool()) {
                row = r;
            }
        }
        QVERIFY(row && row->property("selected").toBool());
        // Read straight after the press, with no event loop turn in between, because the fade ends
        // by itself; the wait on the next line is for that end.
        QVERIFY(row->property("backgroundFading").toBool());
        QTRY_VERIFY(!row->property("backgroundFading").toBool());
        QCoreApplication::processEvents();
        QTest::mouseClick(page->findChild<Control *>(QStringLiteral("support-ticket-2")),
                          Qt::LeftButton);
        // The other half of the change: once ticket 2 is pressed, a row of ticket 1 that is no
        // longer selected has to be fading too. Again every row of that name is looked at, for old
        // and new may exist together.
        bool leftFades = false;
        for (Control *r : page->findChildren<Control *>(QStringLiteral("support-ticket-1"))) {
            leftFades = leftFades || (!r->property("selected").toBool() &&
                                      r->property("backgroundFading").toBool());
        }
        QVERIFY(leftFades);

        // The inbox: "Mark all read" turns each unread tile in place, by a fade.
        s.shell->_setSection(ShellSection::notifications);
        QWidget *inbox = nullptr;
        QTRY_VERIFY((inbox = s.shell->sectionScreen()) && inbox->isVisible());
        QList<QWidget *> unread;
        QTRY_VERIFY([&] {
            // The lambda runs again on each poll, so the list is emptied first. Otherwise tiles
            // from an earlier poll would be counted twice.
            unread.clear();
            for (QWidget *t : inbox->findChildren<QWidget *>()) {
                if (t->objectName().startsWith(QLatin1String("inbox-tile-")) &&
                    t->property("unread").toBool() && t->isVisible()) {
                    unread << t;
                }
            }
            return !unread.isEmpty();
        }());
        // Sits on the unread tiles as an event filter and looks at each in the moment its "unread"
        // property turns false. Qt reports a changed dynamic property at once, so the fade can be
        // checked right then and not after it may have ended.
        struct Watch : QObject
        {
            int faded = 0;
            int read = 0;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::DynamicPropertyChange &&
                    static_cast<QDynamicPropertyChangeEvent *>(e)->propertyName() == "unread" &&
                    !o->property("unread").toBool()) {
                    ++read;
                    faded += o->property("backgroundFading").toBool();
                }
                // The event is passed on, so the tile handles the change as it would without a
                // watcher.
                return false;
            }
        } watch;
        for (QWidget *t : std::as_const(unread)) {
            t->installEventFilter(&watch);
        }
        auto *markAll = inbox->findChild<Control *>(QStringLiteral("inbox-mark-all"));
        QVERIFY(markAll && markAll->isVisible());
        QTest::mouseClick(markAll, Qt::LeftButton);
        // One change to read is expected per tile that was unread, on the very widgets the filter
        // was put on. A list built anew would never reach this number.
        QTRY_COMPARE(watch.read, int(unread.size()));
        QCOMPARE(watch.faded, watch.read);
    }

    // A drag down from the top of each list loads it again; a short drag or one from further
    // down does not.
    void pullReloads_data()
    {
        QTest::addColumn<int>("subpage"); // -1: the shell's inbox section
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("path");
        // An empty list name tells the test to take the page's scroll area itself.
        QTest::newRow("team") << int(Subpage::companyTeam) << ""
                              << "/company/members";
        QTest::newRow("billing") << int(Subpage::billing) << "billing-content"
                                 << "/billing/plans";
        QTest::newRow("advertisements") << int(Subpage::advertisements) << "advertisements-list"
                                        << "/advertisements";
        QTest::newRow("support") << int(Subpage::support) << "support-ticket-list"
                                 << "/support/tickets";
        QTest::newRow("inbox") << -1 << "inbox-list"
                               << "/notifications";
    }
    void pullReloads()
    {
        QFETCH(int, subpage);
        QFETCH(QString, list);
        QFETCH(QString, path);
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = nullptr;
        if (subpage < 0) {
            QTest::mouseClick(s.shell->bar()->item(QStringLiteral("mobile-nav-alerts")),
                              Qt::LeftButton);
            QTRY_VERIFY((page = s.shell->sectionScreen()) &&
                        s.shell->section() == ShellSection::notifications);
        } else {
            page = s.open(Subpage(subpage));
        }
        QVERIFY(page);
        QWidget *area = nullptr;
        if (list.isEmpty()) {
            // The team's list has no name of its own: the scroll area of the page.
            QTRY_VERIFY((area = page->findChild<QAbstractScrollArea *>()));
        } else {
            QTRY_VERIFY((area = page->findChild<QWidget *>(list)) && area->isVisible());
        }
        QTRY_VERIFY(!anyLoading(page));
        const QString route = path;
        QTRY_VERIFY(s.f.count("GET", route) >= 1);
        // Requests made so far, including those of opening the page. The drags and the wheel are
        // judged by how far the count moves from here: 0, then 1, then 2.
        const int before = s.f.count("GET", route);
        // Where the drag starts: the middle of what the list shows, below any header.
        const QRect shown = shownRect(area, s.shell.get());
        // The start lies 120 px above the middle of the visible part: if that runs from y 100 to
        // 800, its middle is near 450 and the drag starts near 330. That leaves room below for the
        // 140 px of the long drag.
        const QPoint start = area->mapFrom(s.shell.get(), shown.center() - QPoint(0, 120));
        // Presses, moves down in steps of 10 px and releases, so the list sees a drag and not a
        // jump: 4 moves for 40 px and 14 for 140. The widget under the start is looked up on each
        // call, as the rows may have been replaced by a reload.
        const auto drag = [&](int dy) {
            QWidget *target = area->childAt(start) ? area->childAt(start) : area;
            const QPoint at = target->mapFrom(area, start);
            QTest::mousePress(target, Qt::LeftButton, {}, at);
            for (int y = 10; y <= dy; y += 10) {
                QTest::mouseMove(target, at + QPoint(0, y));
            }
            QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(0, dy));
        };
        drag(40);
        QCoreApplication::processEvents();
        // The short drag stays under the threshold, so the count must not have moved.
        QCOMPARE(s.f.count("GET", route), before);
        drag(140);
        QTRY_COMPARE(s.f.count("GET", route), before + 1);
        QTRY_VERIFY(!anyLoading(page));

        // The wheel turned up three notches at the top pulls too.
        QTRY_VERIFY((area = list.isEmpty() ? page->findChild<QAbstractScrollArea *>()
                                           : page->findChild<QWidget *>(list)) &&
                    area->isVisible());
        // A scroll area takes wheel events on its viewport, so they are sent there; any other
        // widget gets them itself.
        auto *scrollArea = qobject_cast<QAbstractScrollArea *>(area);
        QWidget *target = scrollArea ? scrollArea->viewport() : area;
        for (int notch = 0; notch < 3; ++notch) {
            // Each event turns the wheel up by an angle of 120, which is one notch of an ordinary
            // mouse.
            const QPointF at = target->mapFrom(area, start);
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &wheel);
        }
        // Only one more than after the drag: the three notches together make one reload, not
        // three.
        QTRY_COMPARE(s.f.count("GET", route), before + 2);
    }

    // Compact Feedback has no app bar: a failed load offers its retry, which loads again.
    void feedbackErrorRetries()
    {
        NarrowShell s;
        QVERIFY(s.start());
        // Set after the start but before the page opens, as opening it makes the first request.
        // The answer applies once, so the retry reaches the normal route.
        s.f.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/feedback"),
                                 jsonReply(R"({"message":"Feedback is resting"})", 500), 1);
        QWidget *page = s.open(Subpage::feedback);
        QVERIFY(page);
        QWidget *error = nullptr;
        QTRY_VERIFY((error = page->findChild<QWidget *>(QStringLiteral("feedback-error"))) &&
                    error->isVisible());
        auto *retry = page->findChild<Control *>(QStringLiteral("feedback-retry"));
        QVERIFY(retry && retry->isVisible());
        // The retry is the user's only way on from here, so it must not lie under the bar.
        QVERIFY(controlsUnderBar(page, *s.shell).isEmpty());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The failed request and the retry. The error may be removed or just hidden afterwards, so
        // both are accepted.
        QTRY_COMPARE(s.f.count("GET", QStringLiteral("/feedback")), 2);
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("feedback-error")) ||
                    !page->findChild<QWidget *>(QStringLiteral("feedback-error"))->isVisible());
    }

    // "Choose now" keeps its whole label in long languages at 125 %, and the settings list
    // is never wider than its view (which clipped the rows' ends).
    void chooseNowKeepsItsLabel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        for (int width : {1500, 700}) {
            for (const char *language : {"de", "sq", "en"}) {
                QTest::addRow("%d %s", width, language) << width << QString::fromLatin1(language);
            }
        }
    }
    void chooseNowKeepsItsLabel()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        NarrowShell s;
        QVERIFY(s.startAt(width, language, 1.25));
        Control *choose = nullptr;
        QTRY_VERIFY(
            (choose = s.settings->findChild<Control *>(QStringLiteral("settings-choose-now"))) &&
            choose->isVisible());
        QCoreApplication::processEvents();
        // A button narrower than its size hint would have to cut its label. The hint follows the
        // language and the text size set by startAt().
        QVERIFY2(choose->width() >= choose->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 of %2 px")
                                .arg(choose->width())
                                .arg(choose->sizeHint().width())));
        ScrollArea *list = s.settings->listScrollArea();
        QVERIFY(list && list->widget());
        // The list scrolls up and down only, so a content widget wider than the viewport would
        // have its right edge out of reach.
        QVERIFY2(list->widget()->width() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2 px")
                                .arg(list->widget()->width())
                                .arg(list->viewport()->width())));
    }

    // A sub-page pushed in a narrow window follows the window across 820 px and back: the
    // shell keeps the settings screen, and back in the narrow layout the page is compact
    // again with nothing under the bar.
    void settingsResizeKeepsThePage_data()
    {
        QTest::addColumn<int>("subpage");
        QTest::newRow("support") << int(Subpage::support);
        QTest::newRow("feedback") << int(Subpage::feedback);
        QTest::newRow("advertisements") << int(Subpage::advertisements);
    }
    void settingsResizeKeepsThePage()
    {
        QFETCH(int, subpage);
        NarrowShell s;
        QVERIFY(s.start());
        QWidget *page = s.open(Subpage(subpage));
        QVERIFY(page);
        // If the shell built a new settings screen at the change of layout, this pointer would be
        // null and the comparisons with sectionScreen() would fail.
        QPointer<SettingsScreen> settings = s.settings;
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        QCOMPARE(s.shell->sectionScreen(), settings.data());
        QVERIFY(!s.shell->bar()->isVisible());
        s.shell->resize(700, 900);
        QTRY_VERIFY(!s.shell->isWide());
        QCOMPARE(s.shell->sectionScreen(), settings.data());
        QTRY_VERIFY(s.shell->bar()->isVisible());
        QCOMPARE(settings->pages()->count(), 2);
        QTRY_VERIFY(!anyLoading(settings->pages()->currentPage()));
        const QStringList under = controlsUnderBar(settings->pages()->currentPage(), *s.shell);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QStringLiteral(", "))));
    }

    // Crossing 820 px either way keeps the support page with half a reply written and its
    // open new-ticket dialog with a subject typed: the dialog stays open, nothing is sent,
    // and after Cancel the reply is still there. Narrowing turns the page beside the list
    // into a pushed page.
    void settingsResizeKeepsTypedWork_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("wide to narrow") << 1500 << 700;
        QTest::newRow("narrow to wide") << 700 << 1500;
    }
    void settingsResizeKeepsTypedWork()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(from, 900);
        QTRY_COMPARE(s.shell->isWide(), from >= AppShell::kWideBreakpoint);
        QPointer<SupportScreen> support = s.startSupportWork();
        QVERIFY(support);
        QPointer<SettingsScreen> settings = s.settings;
        // Remembered from before the resize. In the row that widens it must be more than 1, which
        // proves that the page really was pushed and then came off the stack.
        const int pushed = settings->pages()->count();

        s.shell->resize(to, 900);
        QTRY_COMPARE(s.shell->isWide(), to >= AppShell::kWideBreakpoint);
        QTRY_VERIFY(!settings->pages()->isAnimating());
        QCoreApplication::processEvents();
        QCOMPARE(s.shell->sectionScreen(), settings.data());
        QVERIFY(support);
        QVERIFY(support->isVisible());
        if (to < AppShell::kWideBreakpoint) {
            QCOMPARE(settings->pages()->count(), 2);
            QVERIFY(settings->pages()->currentPage()->isAncestorOf(support));
            QVERIFY(s.shell->bar()->isVisible());
        } else {
            // Beside the list, as opening it in the wide window places it.
            QVERIFY(pushed > 1);
            QCOMPARE(settings->pages()->count(), 1);
            // Wide, the support page is the detail content itself, without the page that wraps it
            // on the stack; narrow, it only has to lie somewhere inside the current page.
            QCOMPARE(settings->detailContent(), support.data());
        }
        QWidget *dialog = s.newTicketDialog();
        QVERIFY(dialog);
        // On top of the page in its new layout, where a press reaches it.
        QWidget *hit = s.shell->childAt(dialog->mapTo(s.shell.get(), dialog->rect().center()));
        // childAt() gives the widget that a press in the middle of the dialog would reach. It has
        // to be the dialog or something in it; otherwise the moved page would have ended up above
        // it.
        QVERIFY(hit && (hit == dialog || dialog->isAncestorOf(hit)));
        QCOMPARE(dialog->findChild<TextField *>("support-new-ticket-subject")->text(),
                 QString("Pallets left behind"));
        QCOMPARE(s.f.server.requestsTo("POST", "/api/support/tickets").size(), 0);

        Button *cancel = nullptr;
        for (Button *b : dialog->findChildren<Button *>()) {
            if (b->text() == QLatin1String("Cancel")) {
                cancel = b;
            }
        }
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!s.newTicketDialog());
        // Waits until no request is under way, so that a ticket sent by mistake would be in the
        // server's log by the time it is counted.
        QTRY_VERIFY(s.f.requestsSettled());
        QCOMPARE(s.f.server.requestsTo("POST", "/api/support/tickets").size(), 0);
        // The reply is still written, on its ticket.
        TextField *reply = support->findChild<TextField *>("support-reply-field");
        // The reply field may be out of sight, for startSupportWork() goes back to the list in a
        // narrow window. The ticket is then opened again, and the text must still be there.
        if (!reply || !reply->isVisible()) {
            auto *row = support->findChild<Control *>("support-ticket-1");
            QVERIFY(row && row->isVisible());
            QTest::mouseClick(row, Qt::LeftButton);
            QTRY_VERIFY((reply = support->findChild<TextField *>("support-reply-field")) &&
                        reply->isVisible());
        }
        QCOMPARE(reply->text(), QString("Half a reply"));
    }

    // A dialog from a sub-page lies over the whole window: the rail or the bar and the
    // settings list are under its scrim and take no click.
    void dialogCoversTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("subpage");
        QTest::addColumn<QString>("wideButton");
        QTest::addColumn<QString>("narrowButton");
        // Each entry names the opening button for both layouts, since some pages use a floating
        // button when narrow. Five dialogs at two widths give ten rows.
        const struct
        {
            const char *name;
            Subpage subpage;
            const char *wide;
            const char *narrow;
        } rows[] = {
            {"new ticket", Subpage::support, "support-new-ticket", "support-fab"},
            {"feedback", Subpage::feedback, "feedback-send", "feedback-fab"},
            {"new campaign", Subpage::advertisements, "advertisements-new", "advertisements-new"},
            {"team invite", Subpage::companyTeam, "team-invite", "team-invite"},
            {"document upload", Subpage::verificationDocuments, "documents-upload",
             "documents-upload-fab"},
        };
        for (const auto &row : rows) {
            for (int width : {1500, 700}) {
                QTest::addRow("%s, %d", row.name, width)
                    << width << int(row.subpage) << QString::fromLatin1(row.wide)
                    << QString::fromLatin1(row.narrow);
            }
        }
    }
    void dialogCoversTheWindow()
    {
        QFETCH(int, width);
        QFETCH(int, subpage);
        QFETCH(QString, wideButton);
        QFETCH(QString, narrowButton);
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(width, 900);
        QTRY_COMPARE(s.shell->isWide(), width >= AppShell::kWideBreakpoint);
        QWidget *page = nullptr;
        if (s.shell->isWide()) {
            s.settings->_openSubpage(Subpage(subpage));
            QTRY_VERIFY((page = s.settings->detailContent()));
            QTRY_VERIFY(!anyLoading(page));
        } else {
            page = s.open(Subpage(subpage));
        }
        QVERIFY(page);
        Control *open = nullptr;
        QTRY_VERIFY(
            (open = page->findChild<Control *>(s.shell->isWide() ? wideButton : narrowButton)) &&
            open->isVisible() && open->isEnabled());
        // The picture before the press is kept for comparing brightness, so it is taken as late as
        // possible, with the page loaded and the button ready.
        const QImage before = s.shell->grab().toImage();
        QTest::mouseClick(open, Qt::LeftButton);
        OverlayHost *host = OverlayHost::of(s.shell.get());
        QTRY_VERIFY(host->topEntry());
        QCOMPARE(shownRect(host, s.shell.get()), s.shell->rect());
        // What must be out of reach: the page and the navigation in either layout, and when wide
        // the settings list too.
        QList<QWidget *> beneath{page};
        if (s.shell->isWide()) {
            beneath << s.shell->rail() << static_cast<QWidget *>(s.settings->listScrollArea());
        } else {
            beneath << s.shell->bar();
        }
        const QImage dimmed = s.shell->grab().toImage();
        QWidget *surface = host->topEntry()->content();
        QVERIFY(surface);
        const QRect surfaceRect(surface->mapTo(s.shell.get(), QPoint(0, 0)), surface->size());
        for (QWidget *w : beneath) {
            QVERIFY(w);
            // A spot in the middle of the widget's width, 12 px below its top edge. Where the
            // dialog itself lies over it the colour says nothing about the scrim, so the
            // comparison is skipped; the checks of cover and press are made all the same.
            const QPoint spot = w->mapTo(s.shell.get(), QPoint(w->width() / 2, 12));
            if (!surfaceRect.contains(spot)) {
                // Under the scrim: darker than before the dialog opened.
                QVERIFY2(QColor(dimmed.pixel(spot)).lightness() <
                             QColor(before.pixel(spot)).lightness(),
                         qPrintable(w->objectName()));
            }
            QVERIFY2(OverlayHost::covers(w), qPrintable(w->objectName()));
            // Asks what a press on that spot would reach: it must be the overlay host or something
            // in it, not the widget beneath.
            QWidget *hit = s.shell->childAt(spot);
            QVERIFY2(hit && (hit == host || host->isAncestorOf(hit)), qPrintable(w->objectName()));
        }
        // The comma with its space is replaced before the single spaces, so "new ticket, 1500"
        // becomes new_ticket_1500 and no comma stays in the file name.
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_dialog_%1.png")
                                        .arg(QString::fromLatin1(QTest::currentDataTag())
                                                 .replace(QLatin1String(", "), QLatin1String("_"))
                                                 .replace(QLatin1Char(' '), QLatin1Char('_'))));
    }

    // Each settings sub-page inside the shell, narrow and wide, in the three languages at
    // 100 % and 125 % text size; the screenshot check fails on any cut label.
    void screenshotsSubpages_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("scale");
        // Two widths, three languages and two text sizes make twelve rows, with tags such as
        // "700_de_125". Two more tests use these rows through their own _data() functions.
        for (int width : {700, 1500}) {
            for (const char *language : {"en", "de", "sq"}) {
                for (double scale : {1.0, 1.25}) {
                    QTest::addRow("%d_%s_%d", width, language, int(scale * 100))
                        << width << QString::fromLatin1(language) << scale;
                }
            }
        }
    }
    void screenshotsSubpages()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(double, scale);
        NarrowShell s;
        QVERIFY(s.startAt(width, language, scale));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const struct
        {
            Subpage subpage;
            const char *name;
        } pages[] = {
            {Subpage::profile, "profile"},
            {Subpage::activity, "activity"},
            {Subpage::companyTeam, "team"},
            {Subpage::verificationDocuments, "documents"},
            {Subpage::advertisements, "advertisements"},
            {Subpage::billing, "billing"},
            {Subpage::support, "support"},
            {Subpage::feedback, "feedback"},
        };
        for (const auto &page : pages) {
            if (s.shell->isWide()) {
                if (page.subpage == Subpage::profile) {
                    continue; // wide, the profile is a section of the shell
                }
                s.settings->_openSubpage(page.subpage);
                QWidget *content = nullptr;
                QTRY_VERIFY((content = s.settings->detailContent()));
                QCoreApplication::processEvents();
                QTRY_VERIFY(!anyLoading(content));
            } else {
                QVERIFY(s.open(page.subpage));
            }
            QCoreApplication::processEvents();
            VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_subpage_%1_%2.png")
                                            .arg(QString::fromLatin1(page.name), tag));
            // Narrow, each page was pushed, and open() waits for a stack of exactly 2, so the
            // stack goes back to its root before the next one.
            if (!s.shell->isWide()) {
                s.settings->pages()->popToRoot(false);
            }
        }
    }

    // The support page once the window narrowed under it, with its dialog still open, and
    // after Cancel with the half-written reply.
    void screenshotsSupportAfterNarrowing()
    {
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->resize(1500, 900);
        QTRY_VERIFY(s.shell->isWide());
        QPointer<SupportScreen> support = s.startSupportWork();
        QVERIFY(support);
        s.shell->resize(700, 900);
        QTRY_VERIFY(!s.shell->isWide());
        QTRY_VERIFY(!s.settings->pages()->isAnimating());
        QCoreApplication::processEvents();
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_support_narrowed_dialog.png"));
        QWidget *dialog = s.newTicketDialog();
        QVERIFY(dialog);
        for (Button *b : dialog->findChildren<Button *>()) {
            if (b->text() == QLatin1String("Cancel")) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        }
        QTRY_VERIFY(!s.newTicketDialog());
        // The closing dialog may still be fading, and the picture is meant to show the page at
        // rest.
        QTRY_VERIFY(TestSupport::animationsSettled(s.shell.get()));
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("settings_support_narrowed_reply.png"));
    }

    // Every other section of the shell in the same languages, sizes and widths as the
    // sub-pages. The board has screenshots of its own.
    void screenshotsSections_data() { screenshotsSubpages_data(); }
    void screenshotsSections()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(double, scale);
        NarrowShell s;
        QVERIFY(s.startAt(width, language, scale));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (ShellSection section :
             {ShellSection::settings, ShellSection::chats, ShellSection::myPosts,
              ShellSection::notifications, ShellSection::profile, ShellSection::advertisements,
              ShellSection::billing, ShellSection::feedback}) {
            s.shell->_setSection(section);
            QCoreApplication::processEvents();
            QTRY_VERIFY(!anyLoading(s.shell->sectionScreen()));
            // The spinner's going and the display of what was loaded can be a turn of the event
            // loop apart, so one more is allowed before the picture.
            QCoreApplication::processEvents();
            VARNEL_SCREENSHOT(
                *s.shell,
                QStringLiteral("shell_section_%1_%2.png").arg(ShellSections::key(section), tag));
        }
    }

    // The board in the same languages, sizes and widths, both modes: first with its
    // sponsored banner in view, then with the filters open and each sort option chosen
    // (the sort field shows the whole option).
    void screenshotsBoard_data() { screenshotsSubpages_data(); }
    void screenshotsBoard()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(double, scale);
        NarrowShell s;
        QVERIFY(s.startAt(width, language, scale));
        s.shell->_setSection(ShellSection::diruzada);
        auto *screen = qobject_cast<DiruzadaScreen *>(s.shell->sectionScreen());
        QVERIFY(screen);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        for (BoardMode mode : {BoardMode::loads, BoardMode::vehicles}) {
            screen->setModeValue(mode);
            BoardView *board = nullptr;
            // Wide, the first board is the one to look at; narrow, the one of the current page. It
            // is accepted only when it already has the requested mode and has finished loading, so
            // the picture is not of the board shown before.
            QTRY_VERIFY(
                (board = screen->boards().value(screen->isWide() ? 0 : screen->currentPage())) &&
                board->mode() == mode && !anyLoading(board));
            QTRY_VERIFY(
                board->findChild<QWidget *>(QStringLiteral("sponsoredBanner")) &&
                board->findChild<QWidget *>(QStringLiteral("sponsoredBanner"))->isVisible());
            const QString modeName = QLatin1String(mode == BoardMode::loads ? "loads" : "vehicles");
            QCoreApplication::processEvents();
            VARNEL_SCREENSHOT(*s.shell,
                              QStringLiteral("board_%1_banner_%2.png").arg(modeName, tag));

            BoardState &state = screen->boardState();
            // The button is a toggle: pressing it with the filters already open would close them.
            if (!state.filtersVisible()) {
                QTest::mouseClick(board->findChild<Control *>(QStringLiteral("filtersToggle")),
                                  Qt::LeftButton);
            }
            QWidget *sort = nullptr;
            QTRY_VERIFY((sort = board->findChild<QWidget *>(QStringLiteral("filterSort"))) &&
                        sort->isVisible());
            for (const QString &key : BoardRules::sortKeys(mode)) {
                // Works on a copy of the present values and changes the sort alone, so the other
                // filters stay as they are from one picture to the next.
                BoardFilterValues values = state.values();
                values.sort = key;
                state.setValues(values);
                QCoreApplication::processEvents();
                VARNEL_SCREENSHOT(
                    *s.shell, QStringLiteral("board_%1_sort_%2_%3.png").arg(modeName, key, tag));
            }
            // The text fields draw their resting labels themselves, out of the label check's
            // sight: each is wide enough for its label.
            for (TextField *field : board->findChildren<TextField *>()) {
                if (field->objectName().startsWith(QLatin1String("filter")) && field->isVisible()) {
                    // widthToShow() gives the room the label needs at the present language and
                    // text size; the failure names the field and its label.
                    QVERIFY2(field->width() >= field->widthToShow(field->label()),
                             qPrintable(field->objectName() + ": " + field->label()));
                }
            }
            // Closes the filters again, so that the second mode starts like the first, with the
            // banner in view.
            QTest::mouseClick(board->findChild<Control *>(QStringLiteral("filtersToggle")),
                              Qt::LeftButton);
            QTRY_VERIFY(!state.filtersVisible());
        }
    }

    // The text size changed while the narrow board is shown: the banner's slot takes the
    // height its wrapped sentence now needs.
    void bannerRefitsToTextSize()
    {
        Theme &theme = Theme::instance();
        // Declared before the shell, so the text size is put back after the shell has gone and its
        // widgets are not laid out once more on the way out.
        const auto restore = qScopeGuard([&] { theme.setTextScale(1.0); });
        NarrowShell s;
        QVERIFY(s.start());
        s.shell->_setSection(ShellSection::diruzada);
        QWidget *banner = nullptr;
        QTRY_VERIFY((banner = s.shell->findChild<QWidget *>(QStringLiteral("sponsoredBanner"))) &&
                    banner->isVisible());
        QCoreApplication::processEvents();
        const int before = banner->height();
        theme.setTextScale(1.25);
        // Only growth is asked for, not a certain height, since the number of lines the sentence
        // wraps to depends on the font.
        QTRY_VERIFY(banner->height() > before);
        VARNEL_SCREENSHOT(*s.shell, QStringLiteral("board_banner_text_size_700.png"));
    }
};

VARNEL_TEST_MAIN(TstNarrowShell)

} // namespace tst_narrow_shell

#include "tst_narrow_shell.moc"
