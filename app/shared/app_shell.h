#pragma once

// The frame of the signed-in app. It keeps the current section, builds that section's
// screen afresh each time the section is entered, and offers the ways between sections:
// a 72 px rail on the left in windows 820 px wide or wider, a floating bottom bar with a
// sliding page switch in narrower ones. It shows the banner of an administrator's
// impersonation with its way back, opens the create-post sheet and resolves the deep
// links of inbox entries.
//
// Crossing 820 px moves the screen that is shown into the other layout; it keeps its
// state (what was typed in it).

#include "shared/shell_screen_factory.h"
#include "shared/shell_section.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class KitClock;
class AppState;
class CompanyAvatar;
class Control;
class FloatingNavBar;
class ImpersonationBanner;
class MobilePageTransition;
class NavigationRail;
class QStackedLayout;
class QVBoxLayout;

class AppShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 820;
    static constexpr int kRailWidth = 72;

    struct Timings
    {
        int transitionInMs = 320;
        int transitionOutMs = 260;
        int pillMs = 220;
        int labelMs = 180;
    };

    AppShell(AppState &state, ShellScreens screens, QWidget *parent = nullptr);
    ~AppShell() override;

    // Where the animations take their time from (the system's by default).
    void setAnimationClock(KitClock *clock);
    void setTimings(const Timings &timings);

    // The store the shell and its screens show.
    AppState &state() const { return _state; }
    ShellSection section() const { return _section; }
    int direction() const { return _direction; }
    bool isWide() const { return _wide; }
    // The screen of the current section.
    QWidget *sectionScreen() const { return _screen; }
    // How many section screens the shell has built so far.
    int screensBuilt() const { return _screensBuilt; }

    NavigationRail *rail() const { return _rail; }
    FloatingNavBar *bar() const { return _bar; }
    ImpersonationBanner *banner() const { return _banner; }
    MobilePageTransition *transition() const { return _transition; }
    // True while the narrow bar is offered (narrow, and not a conversation open in chats).
    bool barShown() const;

    // The shell fits any window: the section's screen must not keep the window from
    // narrowing below the breakpoint.
    QSize minimumSizeHint() const override { return {320, 320}; }

    // Switches to the section; nothing when it is the current one, and the admin section
    // only for an administrator.
    void _setSection(ShellSection section);
    void _openChats();
    // The first prefix the link starts with decides the section; other links are ignored.
    void _handleDeepLink(const QString &link);
    void _showCreateSheet();

signals:
    void sectionChanged(ShellSection section);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildRail();
    void _buildBar();
    QWidget *_buildScreen(ShellSection section);
    void _useLayout(bool wide);
    void _sync();
    void _updateSelection();
    void _retranslate();
    void _showPostingDialog(bool vehicle);
    void _showPostLoadDialog();
    void _showPostVehicleDialog();
    bool _isAdmin() const;
    QCoro::Task<void> _returnToAdmin();

    AppState &_state;
    ShellScreens _screens;
    KitClock *_clock = nullptr;
    Timings _timings;

    ShellSection _section = ShellSection::diruzada;
    const int _shellRequest = 0;
    int _direction = 1;
    bool _wide = false;
    bool _returning = false;
    int _screensBuilt = 0;

    QStackedLayout *_pages;
    QWidget *_widePage;
    NavigationRail *_rail = nullptr;
    QVBoxLayout *_wideColumn;
    QWidget *_narrowPage;
    QWidget *_narrowContent;
    QVBoxLayout *_narrowColumn;
    MobilePageTransition *_transition;
    FloatingNavBar *_bar = nullptr;
    ImpersonationBanner *_banner;
    Control *_avatarButton = nullptr;
    CompanyAvatar *_avatar = nullptr;
    QPointer<QWidget> _screen;
};
