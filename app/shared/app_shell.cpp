/*
 * Shows one current screen at a time in either of two frames: a wide one with a rail at the side,
 * or a narrow one with a bar floating over a sliding page. Clicks, links and callbacks from the
 * screens end in _setSection, which builds the new screen through the supplied ShellScreens,
 * places it in the current frame and updates the selection. A resize across the breakpoint moves
 * the same screen widget to the other frame instead of building it again. AppState changes arrive
 * through _sync, which refreshes badges, banner, avatar and bar. The rail and bar must exist
 * before the first _useLayout, because that ends in _sync.
 */
#include "shared/app_shell.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "l10n/localization_scope.h"
#include "shared/brand.h"
#include "shared/company_avatar.h"
#include "shared/impersonation_banner.h"
#include "shared/mobile_page_transition.h"
#include "ui/badge.h"
#include "ui/clock_animation.h"
#include "ui/floating_nav_bar.h"
#include "ui/focus_keeper.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <limits>
#include <optional>

Q_LOGGING_CATEGORY(lcShell, "varnel.shell")

namespace {

// The rail's entries: key, icon and the section they select (none for the posting
// buttons, which open dialogs).
struct RailEntry
{
    const char *key;
    const char *icon;
    std::optional<ShellSection> section;
};

// The posting buttons select no section, so railKey cannot name them. _buildRail and _retranslate
// must use the same two constants, or the labels would not find their buttons.
const QString kPostLoadKey = QStringLiteral("rail-post-load");
const QString kPostVehicleKey = QStringLiteral("rail-post-vehicle");

// The link between a section and its rail button: the button is added under this key, and
// _updateSelection, _sync, _retranslate and resizeEvent look it up by the same key.
QString railKey(ShellSection section)
{
    return QStringLiteral("rail-") + ShellSections::key(section);
}

// The narrow bar's five items: key text, icon and section.
struct BarEntry
{
    // Also the lookup key of the item. _sync and _retranslate repeat these texts as literals, so a
    // key changed in the table must be changed there too.
    const char *key;
    const char *icon;
    ShellSection section;
};
// Sections without an entry here, such as billing or profile, are mapped to a bar section by
// ShellSections::narrowBarSection. The items are added to the bar in this order.
constexpr BarEntry kBarEntries[] = {
    {"mobile-nav-exchange", "list", ShellSection::diruzada},
    {"mobile-nav-chats", "chat_bubble", ShellSection::chats},
    {"mobile-nav-my-posts", "checklist", ShellSection::myPosts},
    {"mobile-nav-alerts", "notifications", ShellSection::notifications},
    {"mobile-nav-settings", "settings", ShellSection::settings},
};

// The company avatar of the rail in a round tap area.
class RailAvatarButton : public Control
{
public:
    static constexpr int kRadius = 22;

    explicit RailAvatarButton(QWidget *parent = nullptr)
        : Control(parent), avatar(new CompanyAvatar(std::nullopt, kRadius, this))
    {
        setFixedSize(2 * kRadius, 2 * kRadius);
        // The avatar covers the whole button; without this it would receive the presses itself and
        // the Control beneath would not get them first.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setGeometry(rect());
        setCursor(Qt::PointingHandCursor);
    }

    CompanyAvatar *avatar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Above the avatar: a child paints after its parent, so the layer goes on top by
        // being drawn around the avatar's edge as a ring when hovered.
        Paint::stateLayer(p, circle, Qt::white, stateOpacity());
        if (hasVisibleFocus()) {
            Paint::focusRing(p, QRectF(rect()), kRadius);
        }
    }
};

} // namespace

// The banner starts without a parent, since its place depends on the width; _useLayout gives it
// one and moves it on later changes of layout.
AppShell::AppShell(AppState &state, ShellScreens screens, QWidget *parent)
    : QWidget(parent), _state(state), _screens(std::move(screens)),
      _pages(new QStackedLayout(this)), _widePage(new QWidget(this)), _wideColumn(nullptr),
      _narrowPage(new QWidget(this)), _narrowContent(nullptr), _narrowColumn(nullptr),
      _transition(nullptr), _banner(new ImpersonationBanner)
{
    setObjectName(QStringLiteral("AppShell"));
    _pages->setContentsMargins(0, 0, 0, 0);
    // The minimum size of a stacked layout counts its hidden pages too. Without a constraint, the
    // wide page's needs do not become the minimum of a shell that is itself a window and so cannot
    // keep it from shrinking to the narrow layout.
    _pages->setSizeConstraint(QLayout::SetNoConstraint);

    // Wide: the rail and a column of the banner and the screen.
    auto *wideRow = new QHBoxLayout(_widePage);
    wideRow->setContentsMargins(0, 0, 0, 0);
    wideRow->setSpacing(0);
    _buildRail();
    wideRow->addWidget(_rail);
    _wideColumn = new QVBoxLayout;
    _wideColumn->setContentsMargins(0, 0, 0, 0);
    _wideColumn->setSpacing(0);
    wideRow->addLayout(_wideColumn, 1);

    // Narrow: the column of the banner and the sliding page, with the bar laid over it.
    _narrowContent = new QWidget(_narrowPage);
    _narrowContent->setObjectName(QStringLiteral("shell-narrow-content"));
    _narrowColumn = new QVBoxLayout(_narrowContent);
    _narrowColumn->setContentsMargins(0, 0, 0, 0);
    _narrowColumn->setSpacing(0);
    _transition = new MobilePageTransition(_narrowContent);
    _transition->setObjectName(QStringLiteral("shell-page-transition"));
    _narrowColumn->addWidget(_transition, 1);
    // Holds the content alone. The bar is a sibling of the content rather than a row in its
    // column, so the page keeps the full height and runs on beneath it.
    auto *narrowStack = new QStackedLayout(_narrowPage);
    narrowStack->setStackingMode(QStackedLayout::StackAll);
    narrowStack->addWidget(_narrowContent);
    _buildBar();

    _pages->addWidget(_widePage);
    _pages->addWidget(_narrowPage);
    _banner->hide();
    // The lambda drops the returned task, which does not cancel it: the coroutine runs on by
    // itself, and _returning keeps a second one from starting beside it.
    connect(_banner, &ImpersonationBanner::returnRequested, this, [this] { _returnToAdmin(); });

    // This width may still be the one from before any layout has run; resizeEvent changes the
    // layout if the real width falls on the other side. The screen is built first because
    // _useLayout places whatever _screen holds.
    _wide = width() >= kWideBreakpoint;
    _screen = _buildScreen(_section);
    _useLayout(_wide);

    // Connected once everything is built, since both slots use the rail, the bar, the banner and
    // the avatar without null checks.
    connect(&_state, &AppState::changed, this, &AppShell::_sync);
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &AppShell::_retranslate);
    // _buildRail and _buildBar add their entries with empty labels; the texts arrive here, as they
    // do after a change of language.
    _retranslate();
    _sync();
}

// The inset belongs to the window's overlay host, which can outlive the shell, so the room kept
// for the bar is given back here. 12 is the value _sync uses when no bar is shown. A shell that is
// its own window has nothing to reset.
AppShell::~AppShell()
{
    // Snack bars of the next home screen sit at the bottom edge again.
    if (QWidget *w = window(); w != this) {
        if (auto *host = w->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly)) {
            host->setSnackBarBottomInset(12);
        }
    }
}

void AppShell::setAnimationClock(KitClock *clock)
{
    _clock = clock;
    _transition->setAnimationClock(clock);
    _bar->setAnimationClock(clock);
}

void AppShell::setTimings(const Timings &timings)
{
    _timings = timings;
    _transition->setTimings(timings.transitionInMs, timings.transitionOutMs);
    _bar->setTimings(timings.pillMs, timings.labelMs);
}

// Adds the buttons from top to bottom without texts and connects them. Which one is selected, the
// badge and the visibility of the admin entry are left to _updateSelection and _sync.
void AppShell::_buildRail()
{
    _rail = new NavigationRail(kRailWidth, _widePage);
    _rail->setObjectName(QStringLiteral("shell-rail"));
    _rail->setColors(Theme::instance().lightTheme().app.rail,
                     Theme::instance().darkTheme().app.rail);
    _rail->addSpacing(10);
    _rail->addWidget(new VarnelLogo(true));
    _rail->addSpacing(14);

    // Returns a slot that holds its own copy of the section, as the slot is called long after this
    // method has returned.
    const auto select = [this](ShellSection section) {
        return [this, section] { _setSection(section); };
    };
    const auto add = [this](const QString &key, const char *icon) {
        return _rail->addButton(key, QString::fromLatin1(icon), QString());
    };
    connect(add(railKey(ShellSection::diruzada), "list"), &Control::clicked, this,
            select(ShellSection::diruzada));
    connect(add(railKey(ShellSection::chats), "chat_bubble"), &Control::clicked, this,
            &AppShell::_openChats);
    connect(add(railKey(ShellSection::notifications), "notifications"), &Control::clicked, this,
            select(ShellSection::notifications));
    _rail->addDivider();
    // The two post buttons open a dialog over the page rather than a page of their own.
    NavigationRailButton *postLoad = add(kPostLoadKey, "add_box");
    NavigationRailButton *postVehicle = add(kPostVehicleKey, "local_shipping");
    postLoad->setShowsPage(false);
    postVehicle->setShowsPage(false);
    connect(postLoad, &Control::clicked, this, &AppShell::_showPostLoadDialog);
    connect(postVehicle, &Control::clicked, this, &AppShell::_showPostVehicleDialog);
    connect(add(railKey(ShellSection::myPosts), "checklist"), &Control::clicked, this,
            select(ShellSection::myPosts));
    _rail->addDivider();
    connect(add(railKey(ShellSection::advertisements), "campaign"), &Control::clicked, this,
            select(ShellSection::advertisements));
    connect(add(railKey(ShellSection::billing), "workspace_premium"), &Control::clicked, this,
            select(ShellSection::billing));
    _rail->addDivider();
    // Added for every user, so that lookups by key find it; _sync hides it from those who are not
    // administrators.
    connect(add(railKey(ShellSection::admin), "admin_panel_settings"), &Control::clicked, this,
            select(ShellSection::admin));
    // The stretch takes up the spare height and so pushes feedback, settings and the avatar to the
    // bottom of the rail.
    _rail->addStretch();
    connect(add(railKey(ShellSection::feedback), "feedback"), &Control::clicked, this,
            select(ShellSection::feedback));
    _rail->addDivider();
    connect(add(railKey(ShellSection::settings), "settings"), &Control::clicked, this,
            select(ShellSection::settings));
    _rail->addSpacing(8);
    auto *avatar = new RailAvatarButton;
    avatar->setObjectName(QStringLiteral("rail-profile"));
    // Two pointers to one control: _sync sets the tooltip on the button and the company on the
    // avatar inside it.
    _avatarButton = avatar;
    _avatar = avatar->avatar;
    _rail->addWidget(avatar);
    connect(avatar, &Control::clicked, this, select(ShellSection::profile));
    _rail->addSpacing(10);
}

void AppShell::_buildBar()
{
    _bar = new FloatingNavBar(_narrowPage);
    _bar->setObjectName(QStringLiteral("shell-bar"));
    // Gives the bar the widget that lies behind it, so _narrowContent has to be built before this
    // method runs.
    _bar->setBackdrop(_narrowContent);
    for (const BarEntry &entry : kBarEntries) {
        FloatingNavItem *item =
            _bar->addItem(QString::fromLatin1(entry.key), QString::fromLatin1(entry.icon), {});
        const ShellSection section = entry.section;
        if (section == ShellSection::chats) {
            connect(item, &Control::clicked, this, &AppShell::_openChats);
        } else {
            connect(item, &Control::clicked, this, [this, section] { _setSection(section); });
        }
    }
    // Keeps the bar above the content, its sibling, which would otherwise be able to cover it.
    _bar->raise();
}

// Builds a screen but does not place it or store it in _screen; the caller does both. The
// callbacks hold a QPointer to the shell, so one that is called after the shell is gone does
// nothing. The build function must return a widget, as the result is used without a null check.
QWidget *AppShell::_buildScreen(ShellSection section)
{
    QPointer<AppShell> self(this);
    ShellSectionContext context{_state};
    context.shellRequest = _shellRequest;
    context.onOpenChats = [self] {
        if (self) {
            self->_openChats();
        }
    };
    context.onCreatePost = [self] {
        if (self) {
            self->_showCreateSheet();
        }
    };
    context.onOpenLink = [self](const QString &link) {
        if (self) {
            self->_handleDeepLink(link);
        }
    };
    context.onOpenProfile = [self] {
        if (self) {
            self->_setSection(ShellSection::profile);
        }
    };
    context.onOpenAdmin = [self] {
        if (self) {
            self->_setSection(ShellSection::admin);
        }
    };
    QWidget *screen = _screens.build(section, context);
    screen->setProperty("shellSection", ShellSections::key(section));
    ++_screensBuilt;
    return screen;
}

// Moves the existing screen and banner, so what the user has typed or scrolled to in the screen is
// not lost to a rebuild. Removing a widget from a layout that does not hold it has no effect,
// which lets the same steps serve both directions and the first call from the constructor.
void AppShell::_useLayout(bool wide)
{
    _wide = wide;
    QWidget *screen = _screen;
    // Take the screen and the banner out of wherever they are, then place them.
    if (_transition->page() == screen) {
        _transition->takePage();
    }
    _wideColumn->removeWidget(_banner);
    _narrowColumn->removeWidget(_banner);
    if (screen) {
        _wideColumn->removeWidget(screen);
    }
    if (wide) {
        // setParent hides a widget. The screen is therefore shown again explicitly below, while
        // the banner gets its visibility from the _sync at the end.
        _banner->setParent(_widePage);
        _wideColumn->insertWidget(0, _banner);
        if (screen) {
            screen->setParent(_widePage);
            _wideColumn->addWidget(screen, 1);
            screen->show();
        }
        _pages->setCurrentWidget(_widePage);
    } else {
        _banner->setParent(_narrowContent);
        _narrowColumn->insertWidget(0, _banner);
        if (screen) {
            // The last argument is false here and true in _setSection: the same screen in a new
            // layout is put in place without the slide that goes with a change of section.
            _transition->setPage(screen, _direction, false);
        }
        _pages->setCurrentWidget(_narrowPage);
    }
    _sync();
}

// Does extra work only when the width crosses kWideBreakpoint; a width equal to it counts as wide.
// The focus has to be examined before _useLayout, which moves or hides the widget that holds it.
void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideBreakpoint;
    if (wide == _wide) {
        return;
    }
    // The screen moves to the other layout, and a widget that moves or hides loses the
    // keyboard to whatever comes next: it goes back to the control it was on (which the
    // screen, resized just before this, may have built anew).
    QWidget *focused = QApplication::focusWidget();
    const bool inScreen = _screen && focused && _screen->isAncestorOf(focused);
    FocusKeeper keeper;
    if (inScreen) {
        keeper.hold();
    }
    // The navigation that goes would hand the keyboard on to whatever control comes next in
    // the window (one the user never moved to): the other navigation's entry of the same
    // section takes it instead.
    QWidget *navigation = _wide ? static_cast<QWidget *>(_rail) : static_cast<QWidget *>(_bar);
    std::optional<ShellSection> entry;
    if (focused && !inScreen && (focused == navigation || navigation->isAncestorOf(focused))) {
        // The current section is the fallback for controls that stand for no section. With the
        // focus on the rail's post-load button, for example, neither loop finds a match and the
        // bar item of the current section takes over.
        entry = _section;
        for (ShellSection section : ShellSections::all()) {
            if (_rail->button(railKey(section)) == focused) {
                entry = section;
            }
        }
        for (const BarEntry &bar : kBarEntries) {
            if (_bar->item(QString::fromLatin1(bar.key)) == focused) {
                entry = bar.section;
            }
        }
        // Hiding a focused widget makes Qt pass the focus to the next one; with the focus already
        // cleared there is nothing to pass on.
        focused->clearFocus();
    }
    _useLayout(wide);
    if (inScreen) {
        keeper.restore();
    } else if (entry) {
        QWidget *target = nullptr;
        if (wide) {
            target = _rail->button(railKey(*entry));
        } else {
            // The rail has more sections than the bar. Billing, for example, has no bar item, so
            // the item it is mapped to gets the focus.
            const ShellSection shown = ShellSections::narrowBarSection(*entry);
            for (const BarEntry &bar : kBarEntries) {
                if (bar.section == shown) {
                    target = _bar->item(QString::fromLatin1(bar.key));
                }
            }
        }
        // The matching entry can be hidden, as the whole bar is while a chat is open; the screen's
        // first control then takes the keyboard.
        if (target && target->isVisible()) {
            // It shows a ring where the old entry did: that is the last input's matter.
            target->setFocus(Qt::OtherFocusReason);
        } else if (_screen) {
            focusFirstControl(_screen);
        }
    }
}

// False as well while there is no user.
bool AppShell::_isAdmin() const
{
    const auto &user = _state.user();
    return user && ShellSections::isAdminUserType(user->userType);
}

// In the narrow layout the bar gives way to an open chat. An active chat id alone is not enough:
// with one set, the bar is hidden in the chats section but shown in settings.
bool AppShell::barShown() const
{
    return !_wide && !(_section == ShellSection::chats && _state.activeChatId());
}

// The single way to change the section. Asking for the current one does nothing, so the screen is
// not rebuilt and sectionChanged is not emitted; asking for admin without the rights is ignored,
// whether it comes from a button, a link or a callback.
void AppShell::_setSection(ShellSection section)
{
    if (section == _section) {
        return;
    }
    if (section == ShellSection::admin && !_isAdmin()) {
        return;
    }
    // A control of the screen that leads to another section goes with that screen: the new
    // screen's first control takes the keyboard over, instead of nothing (where the next Tab
    // starts again at the rail). A rail or bar entry keeps it where the user pressed it.
    QWidget *focused = QApplication::focusWidget();
    // True if the focus is in the old screen, or if nothing has it while the window is active.
    // False if a rail or bar entry has it, and also in an inactive window without focus, so the
    // keyboard is not claimed there.
    const bool handOver = focused
                              ? (_screen && (focused == _screen || _screen->isAncestorOf(focused)))
                              : isActiveWindow();
    if (focused && handOver) {
        focused->clearFocus();
    }
    // Needs both the old and the new section, so it must come before _section is overwritten.
    _direction = ShellSections::direction(_section, section);
    _section = section;
    QWidget *screen = _buildScreen(section);
    if (_wide) {
        delete _screen;
        _screen = screen;
        screen->setParent(_widePage);
        _wideColumn->addWidget(screen, 1);
        screen->show();
    } else {
        // The old screen is not deleted here as in the wide layout: it is still the transition's
        // page and is needed for the slide.
        _screen = screen;
        _transition->setPage(screen, _direction, true);
    }
    // Both read _section and so must follow its change. The signal comes last, when the screen,
    // selection, bar and focus already match the new section.
    _updateSelection();
    _sync();
    if (handOver) {
        handKeyboardToNewPage(screen);
    }
    emit sectionChanged(section);
}

void AppShell::_openChats()
{
    _setSection(ShellSection::chats);
}

// A link that matches no section changes nothing; one that leads to admin still has to pass the
// check in _setSection.
void AppShell::_handleDeepLink(const QString &link)
{
    if (const std::optional<ShellSection> section = ShellSections::forDeepLink(link)) {
        _setSection(*section);
    }
}

void AppShell::_showCreateSheet()
{
    const AppLocalizations &texts = AppLocalizations::current();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("create-post-sheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 0, 16, 20);
    layout->setSpacing(0);
    auto *load = new ListTile(texts.postLoad());
    load->setObjectName(QStringLiteral("create-post-load"));
    load->setLeadingIcon(QStringLiteral("add_box"));
    auto *vehicle = new ListTile(texts.postVehicle());
    vehicle->setObjectName(QStringLiteral("create-post-vehicle"));
    vehicle->setLeadingIcon(QStringLiteral("local_shipping"));
    layout->addWidget(load);
    layout->addWidget(vehicle);
    QPointer<OverlayEntry> entry = OverlayHost::of(this)->showBottomSheet(content);
    QPointer<AppShell> self(this);
    // Makes the slot for a tile: it closes the sheet first and then opens the dialog, so the two
    // do not lie over each other. The sheet and the shell are held weakly because either may be
    // gone by the time of the click.
    const auto choose = [entry, self](void (AppShell::*open)()) {
        return [entry, self, open] {
            if (entry) {
                entry->close();
            }
            if (self) {
                (self.data()->*open)();
            }
        };
    };
    connect(load, &Control::clicked, this, choose(&AppShell::_showPostLoadDialog));
    connect(vehicle, &Control::clicked, this, choose(&AppShell::_showPostVehicleDialog));
}

// Either function may be left empty by whoever supplies the screens; the click then leaves just a
// debug message. The callback handed to the dialog leads to billing and checks the shell, which
// may be gone before the dialog uses it.
void AppShell::_showPostingDialog(bool vehicle)
{
    const auto &show = vehicle ? _screens.showPostVehicleDialog : _screens.showPostLoadDialog;
    if (!show) {
        qCDebug(lcShell) << "The posting dialog is not available in this build.";
        return;
    }
    QPointer<AppShell> self(this);
    show(this, [self] {
        if (self) {
            self->_setSection(ShellSection::billing);
        }
    });
}

void AppShell::_showPostLoadDialog()
{
    _showPostingDialog(false);
}

void AppShell::_showPostVehicleDialog()
{
    _showPostingDialog(true);
}

// The rail marks the exact section, the bar the one it is mapped to. Profile has no rail button,
// hence the null check, and in that section no rail button is marked. The posting buttons are not
// visited, as they have no section.
void AppShell::_updateSelection()
{
    for (ShellSection section : ShellSections::all()) {
        if (NavigationRailButton *button = _rail->button(railKey(section))) {
            button->setSelected(section == _section);
        }
    }
    const ShellSection barSection = ShellSections::narrowBarSection(_section);
    for (const BarEntry &entry : kBarEntries) {
        _bar->item(QString::fromLatin1(entry.key))->setSelected(entry.section == barSection);
    }
}

// Brings everything that depends on AppState up to date. It runs on every change of the state as
// well as after changes of section, layout and language, so it must be harmless to repeat.
void AppShell::_sync()
{
    const bool admin = _isAdmin();
    _rail->button(railKey(ShellSection::admin))->setVisible(admin);
    // _setSection runs _sync again with the new section, so the rest is already done when it
    // returns. The nesting ends there, because the section is no longer admin.
    if (_section == ShellSection::admin && !admin) {
        // The administrator became someone else (an impersonation began): the console
        // is no longer theirs to see.
        _setSection(ShellSection::diruzada);
        return;
    }

    // The 64-bit count is brought into the range of an int before the cast: -3 becomes 0, and
    // 3,000,000,000 becomes 2,147,483,647 instead of overflowing.
    const qint64 unread = std::max<qint64>(0, _state.unreadNotificationCount());
    const int count = int(std::min<qint64>(unread, std::numeric_limits<int>::max()));
    _rail->button(railKey(ShellSection::notifications))->setBadgeCount(count);
    _bar->item(QStringLiteral("mobile-nav-alerts"))->setBadgeCount(count);

    const auto &impersonation = _state.impersonation();
    // The contents are set before the banner appears. Without an impersonation the old contents
    // stay in it, but it is hidden.
    if (impersonation) {
        _banner->setContents(_state.user(), *impersonation);
    }
    _banner->setVisible(impersonation.has_value());

    const auto &user = _state.user();
    const std::optional<Company> company =
        user ? std::optional<Company>(user->company) : std::nullopt;
    // Presence is compared first, so the names and pictures are read only if both sides have a
    // company. The avatar is left alone while these are equal, which spares it an update on each
    // change of the state; a change in another field of the company does not reach it.
    const bool companyChanged =
        company.has_value() != _avatar->company().has_value() ||
        (company && (company->companyName != _avatar->company()->companyName ||
                     company->profilePictureUrl != _avatar->company()->profilePictureUrl));
    if (companyChanged) {
        _avatar->setCompany(company);
    }
    // The first text that is not empty wins: company name, user name, then the translated word for
    // the profile. That last one is why _retranslate has to end in _sync.
    QString tip;
    if (user && !user->company.companyName.isEmpty()) {
        tip = user->company.companyName;
    } else if (user && !user->name.isEmpty()) {
        tip = user->name;
    } else {
        tip = AppLocalizations::current().profile();
    }
    _avatarButton->setToolTip(tip);

    const bool showBar = barShown();
    // isHidden tells the bar's own flag, whereas isVisible would also be false while the narrow
    // page is not the current one. Equal values mean a change is due: hidden and wanted, or not
    // hidden and unwanted.
    if (_bar->isHidden() == showBar) {
        _bar->setVisible(showBar);
    }
    // A shell that is not on screen, as during construction, leaves the window's snack bars where
    // they are. With the bar shown they sit 12 px above the height it occupies.
    if (isVisible()) {
        OverlayHost::of(this)->setSnackBarBottomInset(
            showBar ? FloatingNavBar::occupiedHeight() + 12 : 12);
    }
}

// Looks up each button without a null check, so an entry removed from _buildRail or kBarEntries
// must be removed here as well.
void AppShell::_retranslate()
{
    const AppLocalizations &texts = AppLocalizations::current();
    _rail->button(railKey(ShellSection::diruzada))->setLabel(texts.diruzada());
    _rail->button(railKey(ShellSection::chats))->setLabel(texts.chats());
    _rail->button(railKey(ShellSection::notifications))->setLabel(texts.notifications());
    _rail->button(kPostLoadKey)->setLabel(texts.postLoad());
    _rail->button(kPostVehicleKey)->setLabel(texts.postVehicle());
    _rail->button(railKey(ShellSection::myPosts))->setLabel(texts.myPosts());
    _rail->button(railKey(ShellSection::advertisements))->setLabel(texts.advertising());
    _rail->button(railKey(ShellSection::billing))->setLabel(texts.plansAndBilling());
    _rail->button(railKey(ShellSection::admin))->setLabel(texts.admin());
    _rail->button(railKey(ShellSection::feedback))->setLabel(texts.feedback());
    _rail->button(railKey(ShellSection::settings))->setLabel(texts.settings());
    _bar->item(QStringLiteral("mobile-nav-exchange"))->setLabel(texts.diruzada());
    _bar->item(QStringLiteral("mobile-nav-chats"))->setLabel(texts.chats());
    _bar->item(QStringLiteral("mobile-nav-my-posts"))->setLabel(texts.myPosts());
    _bar->item(QStringLiteral("mobile-nav-alerts"))->setLabel(texts.alerts());
    _bar->item(QStringLiteral("mobile-nav-settings"))->setLabel(texts.settings());
    // Also marks the starting section during construction, where _setSection has not run.
    _updateSelection();
    _sync();
}

// Ends the impersonation and keeps the banner busy meanwhile. On success it does nothing more to
// the banner, whose visibility follows the state through _sync; on failure the banner stays usable
// for another try and the error goes to a snack bar.
QCoro::Task<void> AppShell::_returnToAdmin()
{
    if (_returning) {
        co_return;
    }
    _returning = true;
    _banner->setBusy(true);
    QCoro::Task<void> returning = _state.endImpersonation();
    const Outcome<void> returned = co_await attempt(this, std::move(returning));
    // The shell may have been destroyed during the wait, so this check must come before any member
    // is touched.
    if (returned.gone()) {
        co_return;
    }
    _returning = false;
    _banner->setBusy(false);
    if (const QString failure = returned.error(); !failure.isEmpty()) {
        OverlayHost::of(this)->showSnackBar(failure);
    }
}

#include "moc_app_shell.cpp"
