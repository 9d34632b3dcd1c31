/*
 * Shows a company's members and pending invitations and runs the actions on them: inviting,
 * changing a role, transferring ownership and removing. load() fetches the data into fields, and
 * _render() replaces the page body with a spinner, an error or the list according to those fields.
 * An action asks in a dialog, sends its request and, once that succeeded, calls load() again
 * instead of editing the lists. The actions are coroutines that can outlive the page, so after a
 * wait they check that it still exists before touching it. _busy spans the running request and
 * holds back the invite and member menu buttons.
 */
#include "features/settings/company_team_settings.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/settings/preference_sections.h"
#include "features/settings/settings_requests.h"
#include "features/settings/settings_rules.h"
#include "l10n/app_localizations.h"
#include "shared/collapsing_mobile_header.h"
#include "ui/avatar.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/floating_nav_bar.h"
#include "ui/form_dialog.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/pull_to_refresh.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QVariantMap>

namespace {

// Gives an empty name for a member without a user record; _memberTile() tests for that first and
// shows "?" instead of initials.
QString memberName(const CompanyMember &member)
{
    return member.user ? member.user->name : QString();
}

// "This member" stands in for a member without a user record.
QString dialogName(const CompanyMember &member)
{
    return member.user ? member.user->name : QStringLiteral("This member");
}

} // namespace

// --- The invitation dialog ---

namespace {

// Needs only the API client and not the page, so an open invitation dialog can still send after
// the page is gone.
QCoro::Task<void> postInvitation(ApiClient &api, InviteMemberResult typed)
{
    return SettingsRequests::inviteMember(api, std::move(typed.phone), std::move(typed.name),
                                          std::move(typed.role));
}

} // namespace

// Builds the form but knows nothing of the server: send receives the typed values and returns the
// task that delivers them. The caller shows the returned card and reads its answer.
FormDialog *makeInviteMemberDialog(InviteSend send)
{
    auto *card = new FormDialog(QStringLiteral("Invite operator"));
    card->setObjectName(QStringLiteral("team-invite-dialog"));
    auto *body = new QWidget;
    body->setMinimumWidth(372);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    auto *phone = new TextField(QStringLiteral("Phone number"));
    phone->setObjectName(QStringLiteral("team-invite-phone"));
    phone->setPrefixIcon(QStringLiteral("phone"));
    phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *name = new TextField(QStringLiteral("Name"));
    name->setObjectName(QStringLiteral("team-invite-name"));
    name->setPrefixIcon(QStringLiteral("person"));
    auto *role = new DropdownField(QStringLiteral("Role"));
    role->setObjectName(QStringLiteral("team-invite-role"));
    role->setPrefixIcon(QStringLiteral("manage_accounts"));
    QList<DropdownField::Option> roles;
    for (const Settings::RoleOption &option : Settings::teamRoles()) {
        roles.append({option.value, option.label, {}});
    }
    role->setOptions(roles);
    // Preselected so that the role isn't blank when the user doesn't open the list. The value has
    // to match one of the teamRoles() values set just above.
    role->setValue(QStringLiteral("dispatcher"));
    column->addWidget(phone);
    column->addWidget(name);
    column->addWidget(role);
    card->setBody(body);
    // Return in either text field sends, as Invite does.
    card->watch(phone);
    card->watch(name);
    card->watch(role);

    card->addCancelAction(QStringLiteral("Cancel"));
    // The fields are read when the form is submitted, not when the button is made. Phone and name
    // lose the spaces around them, so " Ann " is sent as "Ann".
    Button *invite = card->addSubmitAction(
        QStringLiteral("Invite"), Button::Kind::filled, true,
        [phone, name, role, send = std::move(send)] {
            return send(
                InviteMemberResult{phone->text().trimmed(), name->text().trimmed(), role->value()});
        });
    invite->setObjectName(QStringLiteral("team-invite-send"));
    return card;
}

// --- The page ---

CompanyTeamSettings::CompanyTeamSettings(AppState &state, std::function<void()> onBack,
                                         bool compact, QWidget *parent)
    : QWidget(parent), _state(state), _onBack(std::move(onBack)), _compact(compact)
{
    setObjectName(QStringLiteral("company-team-settings"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _bar = new SubpageAppBar(QStringLiteral("Company team"), [this] {
        if (_onBack) {
            _onBack();
        }
    });
    _bar->backButton()->setObjectName(QStringLiteral("team-back"));
    _refresh = new IconButton(QStringLiteral("refresh"));
    _refresh->setObjectName(QStringLiteral("team-refresh"));
    _refresh->setToolTip(AppLocalizations::current().refresh());
    connect(_refresh, &IconButton::clicked, this,
            [this] { runDetached(load(), QStringLiteral("Team reload"), lcSettings()); });
    _bar->addAction(_refresh);
    _layout->addWidget(_bar);
    _bar->setVisible(!compact);
    // Has to stay last: a QCoro task runs at once up to its first wait, so load() calls _render()
    // from within this constructor, and that needs _layout and _refresh.
    runDetached(load(), QStringLiteral("Team load"), lcSettings());
}

// Decides whether the Invite button and the member menus are created at all; without a user the
// answer is no. The tiles read it while they are built, so a changed permission shows at the next
// _render().
bool CompanyTeamSettings::canManage() const
{
    return _state.user() && _state.user()->canCompany(QStringLiteral("company.members.manage"));
}

// Uses the role that came with the team answer. Before the first load and after a failed one the
// role is unset, which compares unequal to "owner" and gives false.
bool CompanyTeamSettings::isOwner() const
{
    return _currentUserRole == QStringLiteral("owner");
}

// Rebuilds the body from the fields already loaded, because the margins depend on the layout; no
// request is sent.
void CompanyTeamSettings::setCompact(bool compact)
{
    if (_compact == compact) {
        return;
    }
    _compact = compact;
    _bar->setVisible(!compact);
    _render();
}

// Reads the invitations, then the team, and shows the result or the first error met. Several calls
// can overlap, since the pull gesture, Retry and finished actions all come here; only the newest
// may write its result. If calls 1 and 2 are both under way, call 1 finds _loads at 2 and stops,
// and the spinner stays until call 2 ends.
QCoro::Task<void> CompanyTeamSettings::load()
{
    const quint64 ticket = ++_loads;
    _loading = true;
    // Cleared before rendering, so a retry shows the spinner without the old message coming back
    // later.
    _error.reset();
    _render();

    ApiClient &api = _state.api();
    QCoro::Task<QList<CompanyInvitation>> pendingRequest =
        SettingsRequests::pendingInvitations(api);
    const Outcome<QList<CompanyInvitation>> pending =
        co_await attempt(this, std::move(pendingRequest));
    // Comes before any field is read, because the page may have been destroyed during the wait.
    if (pending.gone()) {
        co_return;
    }
    // The team is asked for only once the invitations came.
    std::optional<Outcome<SettingsRequests::CompanyTeam>> team;
    if (pending) {
        QCoro::Task<SettingsRequests::CompanyTeam> teamRequest = SettingsRequests::companyTeam(api);
        team = co_await attempt(this, std::move(teamRequest));
        if (team->gone()) {
            co_return;
        }
    }
    // A newer call has taken over and will clear _loading itself, so this one leaves without
    // changing anything.
    if (ticket != _loads) {
        co_return;
    }
    // The first test asks whether the team was requested at all, the second whether that request
    // succeeded.
    if (team && *team) {
        _members = (*team)->members;
        // Both answers carry pending invitations, so the page shows the merged list.
        _invitations = Settings::mergeInvitations(*pending, (*team)->pendingInvitations);
        _memberLimit = (*team)->memberLimit;
        _currentUserRole = (*team)->currentUserRole;
        _loading = false;
        _render();
        co_return;
    }
    // An unset team means that the first invitation request failed, so the message comes from
    // there; otherwise it is the team's.
    const QString error = team ? team->error() : pending.error();

    // The invitations are read once more so that they show even when the team cannot be
    // read; the team's error stays on the page with its Retry.
    QCoro::Task<QList<CompanyInvitation>> again = SettingsRequests::pendingInvitations(api);
    const Outcome<QList<CompanyInvitation>> retried = co_await attempt(this, std::move(again));
    // This was another wait, so both the page and the ticket have to be checked again.
    if (retried.gone() || ticket != _loads) {
        co_return;
    }
    // Old members, limit and role are dropped together, so isOwner() can't answer from a team that
    // could not be read again.
    _members.clear();
    _memberLimit.reset();
    _currentUserRole.reset();
    // If the second read fails too, the list is empty and the error page leaves out the
    // invitations heading.
    _invitations = retried ? *retried : QList<CompanyInvitation>();
    _error = error;
    _loading = false;
    _render();
}

// Builds the body anew from _loading, _error and the loaded lists, in that order of precedence.
// The app bar stays in place, and _body is the only part replaced.
void CompanyTeamSettings::_render()
{
    if (_body) {
        _body->hide();
        // Deferred, because Retry and the pull gesture sit inside this body and their handlers
        // reach this line through load() while their signal is still being delivered.
        _body->deleteLater();
        _body = nullptr;
    }
    // These buttons are children of the body just given up. The pointers must be dropped with it,
    // or _setBusy() would later use deleted widgets.
    _menuButtons.clear();
    _inviteButton = nullptr;
    _refresh->setEnabled(!_loading);

    const int top = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 18;
    if (_loading) {
        _body = new QWidget;
        auto *column = new QVBoxLayout(_body);
        column->setContentsMargins(18, top, 18, 18);
        auto *progress = new CircularProgress(40, 4);
        progress->setObjectName(QStringLiteral("team-loading"));
        column->addStretch(1);
        column->addWidget(progress, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (_error) {
        _body = new ScrollArea;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(18, top, 18, 18);
        column->setSpacing(12);
        column->addStretch(1);
        auto *text = new TextLabel(*_error, TextRole::bodyLarge, ColorRole::error);
        text->setObjectName(QStringLiteral("team-error"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *retry = new Button(QStringLiteral("Retry"), Button::Kind::outlined);
        retry->setObjectName(QStringLiteral("team-retry"));
        retry->setIcon(QStringLiteral("refresh"));
        connect(retry, &Button::clicked, this,
                [this] { runDetached(load(), QStringLiteral("Team retry"), lcSettings()); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        if (!_invitations.isEmpty()) {
            column->addSpacing(12);
            column->addWidget(makeSettingsHeading(QStringLiteral("Pending invitations")));
            for (const CompanyInvitation &invitation : std::as_const(_invitations)) {
                column->addWidget(_invitationTile(invitation));
            }
        }
        column->addStretch(1);
        static_cast<ScrollArea *>(_body)->setContent(content);
    } else {
        _body = _buildList();
    }
    _body->setParent(this);
    _layout->addWidget(_body, 1);
    // The buttons were just created and know nothing of a request still running, for example when
    // the layout changes during one, so the current state is applied to them.
    _setBusy(_busy);
}

QWidget *CompanyTeamSettings::_buildList()
{
    auto *scroll = new ScrollArea;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    const int top = _compact ? CollapsingMobileHeader::compactContentTopPaddingFor(this) + 12 : 18;
    // Compact, the floating bar lies over the page's bottom: the list ends above it.
    column->setContentsMargins(18, top, 18, _compact ? FloatingNavBar::clearance() + 8 : 18);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new Icon(QStringLiteral("group"), 30, ColorRole::primary));
    auto *title = new TextLabel(QStringLiteral("Company team"), TextRole::headlineSmall);
    title->setWeight(QFont::Bold);
    header->addWidget(title, 1);
    // Without the permission _inviteButton stays null, which is why _setBusy() tests it.
    if (canManage()) {
        _inviteButton = new Button(QStringLiteral("Invite"), Button::Kind::filled);
        _inviteButton->setObjectName(QStringLiteral("team-invite"));
        _inviteButton->setIcon(QStringLiteral("person_add"));
        connect(_inviteButton, &Button::clicked, this,
                [this] { runDetached(_invite(), QStringLiteral("Invite"), lcSettings()); });
        header->addWidget(_inviteButton);
    }
    column->addLayout(header);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(12, 12, 12, 12);
    chipRow->setSpacing(10);
    auto *count = new StatusChip(QStringLiteral("group"),
                                 Settings::memberCountText(_members.size(), _memberLimit),
                                 Theme::instance().lightTheme().app.brandAccent,
                                 Theme::instance().darkTheme().app.brandAccent);
    count->setObjectName(QStringLiteral("team-members-chip"));
    // The chip takes the label from the store's user, not from _currentUserRole, which only
    // isOwner() reads. A missing user and an empty label both show "Company member".
    QString role = _state.user() ? _state.user()->companyRoleLabel.value_or(QString()) : QString();
    if (role.isEmpty()) {
        role = QStringLiteral("Company member");
    }
    auto *roleChip = new StatusChip(QStringLiteral("workspace_premium"), role, std::nullopt);
    roleChip->setObjectName(QStringLiteral("team-role-chip"));
    chipRow->addWidget(count);
    chipRow->addWidget(roleChip);
    chipRow->addStretch(1);
    column->addWidget(new SoftPanel(chips));

    column->addWidget(makeSettingsHeading(QStringLiteral("Active operators")));
    for (const CompanyMember &member : std::as_const(_members)) {
        column->addWidget(_memberTile(member));
    }
    column->addWidget(makeSettingsHeading(QStringLiteral("Pending invitations")));
    if (_invitations.isEmpty()) {
        auto *holder = new QWidget;
        auto *line = new QVBoxLayout(holder);
        line->setContentsMargins(14, 16, 14, 16);
        auto *empty = new TextLabel(QStringLiteral("No pending invitations."), TextRole::bodyMedium,
                                    ColorRole::mutedText);
        empty->setObjectName(QStringLiteral("team-no-invitations"));
        line->addWidget(empty);
        column->addWidget(new SoftPanel(holder));
    } else {
        for (const CompanyInvitation &invitation : std::as_const(_invitations)) {
            column->addWidget(_invitationTile(invitation));
        }
    }
    column->addStretch(1);
    scroll->setContent(content);
    // Attached to this scroll area, so it goes away with the body and each new list needs its own.
    connect(PullToRefresh::attach(scroll), &PullToRefresh::refreshRequested, this,
            [this] { runDetached(load(), QStringLiteral("Team pull"), lcSettings()); });
    return scroll;
}

QWidget *CompanyTeamSettings::_memberTile(const CompanyMember &member)
{
    auto *row = new ListTile(Settings::memberTitle(member), Settings::memberSubtitle(member));
    row->setObjectName(QStringLiteral("team-member-%1").arg(member.userId));
    row->setClickable(false);
    row->setSubtitleWrap(true);
    row->titleLabel()->setWeight(QFont::Bold);
    auto *avatar = new Avatar(20);
    avatar->setInitials(member.user ? Settings::teamInitials(memberName(member))
                                    : QStringLiteral("?"));
    row->setLeading(avatar);
    if (canManage()) {
        auto *menu = new IconButton(QStringLiteral("more_vert"));
        menu->setObjectName(QStringLiteral("team-member-menu-%1").arg(member.userId));
        menu->setToolTip(QStringLiteral("Member actions"));
        // Copies the member, since the parameter refers to an element of _members and a reload
        // replaces that list.
        connect(menu, &IconButton::clicked, this, [this, member, menu] {
            runDetached(_openMemberMenu(member, menu), QStringLiteral("Member menu"), lcSettings());
        });
        row->setTrailing(menu);
        _menuButtons.append(menu);
    }
    return new SoftPanel(row);
}

QWidget *CompanyTeamSettings::_invitationTile(const CompanyInvitation &invitation)
{
    auto *row = new ListTile(Settings::invitationTitle(invitation),
                             Settings::invitationSubtitle(invitation));
    row->setObjectName(QStringLiteral("team-invitation-%1").arg(invitation.id));
    row->setClickable(false);
    row->setSubtitleWrap(true);
    row->titleLabel()->setWeight(QFont::Bold);
    row->setLeadingIcon(QStringLiteral("mark_email_unread"));
    return new SoftPanel(row);
}

// Takes the member by value: the coroutine keeps its own copy through all the waits, while the
// caller's may be gone by then. The ids "role", "owner" and "remove" given to the items are what
// the branches below compare, so they have to be changed in pairs. Any other answer ends without
// an action.
QCoro::Task<void> CompanyTeamSettings::_openMemberMenu(CompanyMember member, IconButton *anchor)
{
    QPointer<CompanyTeamSettings> self(this);
    // An unset id stands for a missing user. The three flags are worked out before the menu opens
    // and decide which items can be chosen.
    const Settings::MemberMenuState state = Settings::memberMenuState(
        member, _state.user() ? std::optional<qint64>(_state.user()->id) : std::nullopt, isOwner());
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("team-member-actions"));
    menu->addItem(QStringLiteral("role"), QStringLiteral("Change role"),
                  QStringLiteral("manage_accounts"), state.changeRole);
    menu->addItem(QStringLiteral("owner"), QStringLiteral("Transfer ownership"),
                  QStringLiteral("verified_user"), state.transferOwnership);
    menu->addItem(QStringLiteral("remove"), QStringLiteral("Remove member"),
                  QStringLiteral("person_remove"), state.removeMember);
    QCoro::Task<QString> choosing = menu->exec(anchor);
    const QString chosen = co_await std::move(choosing);
    // Another action may have started while the menu was open, so _busy is tested here and not
    // only through the disabled buttons.
    if (!self || _busy) {
        co_return;
    }
    if (chosen == QStringLiteral("role")) {
        QCoro::Task<void> next = _changeRole(member);
        co_await std::move(next);
    } else if (chosen == QStringLiteral("owner")) {
        QCoro::Task<void> next = _transferOwnership(member);
        co_await std::move(next);
    } else if (chosen == QStringLiteral("remove")) {
        QCoro::Task<void> next = _remove(member);
        co_await std::move(next);
    }
}

// The common path of the role, transfer and remove requests: marks the page busy, waits and shows
// a failure as a snack bar. It gives true only if the request succeeded and the page still exists.
// On false the caller must stop, because there may be no page left to reload.
QCoro::Task<bool> CompanyTeamSettings::_send(QCoro::Task<void> request)
{
    _setBusy(true);
    const Outcome<void> sent = co_await attempt(this, std::move(request));
    // No _setBusy(false) here, as there is no page left to reset.
    if (sent.gone()) {
        co_return false;
    }
    // Released before the error is shown, so the user can try again at once.
    _setBusy(false);
    if (sent.failed()) {
        _showSnack(sent.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> CompanyTeamSettings::_changeRole(CompanyMember member)
{
    QPointer<CompanyTeamSettings> self(this);
    auto *card = new DialogCard(QStringLiteral("Choose role"));
    card->setObjectName(QStringLiteral("team-role-dialog"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Settings::RoleOption &option : Settings::teamRoles()) {
        auto *tile = new ListTile(option.label);
        tile->setObjectName(QStringLiteral("team-role-") + option.value);
        const QString value = option.value;
        // The chosen value becomes the dialog's result, which the wait below receives. The handler
        // copies the string because option lasts only for one turn of the loop.
        connect(tile, &ListTile::clicked, card, [card, value] { card->close(value); });
        column->addWidget(tile);
    }
    card->setBody(body);
    OverlayEntry *entry = OverlayHost::of(this)->showDialog(card);
    QCoro::Task<QVariant> answering = entry->result();
    const QVariant answer = co_await std::move(answering);
    if (!self) {
        co_return;
    }
    const QString role = answer.toString();
    // Closing the dialog without a choice gives an empty text, and picking the role the member
    // already has changes nothing; neither sends a request.
    if (role.isEmpty() || role == member.role) {
        co_return;
    }
    QCoro::Task<void> request =
        SettingsRequests::changeMemberRole(_state.api(), member.userId, role);
    QCoro::Task<bool> sending = _send(std::move(request));
    const bool sent = co_await std::move(sending);
    if (!sent || !self) {
        co_return;
    }
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
}

// Unlike _send(), this lets a failure travel on to the dialog that awaits it and shows no snack
// bar.
QCoro::Task<void> CompanyTeamSettings::_sendInvitation(InviteMemberResult typed)
{
    QPointer<CompanyTeamSettings> self(this);
    // The page's invite button rests while the invitation is on its way.
    _setBusy(true);
    // Runs on success and when the request throws, so the buttons can't stay busy. It tests self
    // because the page may be destroyed while the coroutine is still waiting.
    const auto rest = qScopeGuard([self] {
        if (self) {
            self->_setBusy(false);
        }
    });
    QCoro::Task<void> sending = postInvitation(_state.api(), std::move(typed));
    co_await std::move(sending);
}

QCoro::Task<void> CompanyTeamSettings::_invite()
{
    QPointer<CompanyTeamSettings> self(this);
    if (_busy) {
        co_return;
    }
    ApiClient &api = _state.api();
    // Goes through the page while it exists, so that its buttons rest, and otherwise straight to
    // the server. The handler holds a reference to the API client, which therefore has to outlive
    // the dialog.
    FormDialog *card = makeInviteMemberDialog([self, &api](InviteMemberResult typed) {
        return self ? self->_sendInvitation(std::move(typed))
                    : postInvitation(api, std::move(typed));
    });
    QCoro::Task<QVariant> answering = card->exec(this);
    const QVariant answer = co_await std::move(answering);
    // Anything but a true answer, such as a cancelled dialog, leaves the page as it is.
    if (!self || !answer.toBool()) {
        co_return;
    }
    // The server took the invitation: a failing reload shows on the page on its own.
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    // load() was another wait, so the page is checked once more before the snack bar needs it.
    if (self) {
        _showSnack(QStringLiteral("Invitation sent."));
    }
}

QCoro::Task<void> CompanyTeamSettings::_transferOwnership(CompanyMember member)
{
    QPointer<CompanyTeamSettings> self(this);
    QCoro::Task<bool> asking = DialogCard::confirm(
        this, QStringLiteral("Transfer ownership?"),
        dialogName(member) +
            QStringLiteral(" will become the only company owner. Your role becomes company admin."),
        QStringLiteral("Transfer"), QStringLiteral("Cancel"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    QCoro::Task<void> request = SettingsRequests::transferOwnership(_state.api(), member.userId);
    QCoro::Task<bool> sending = _send(std::move(request));
    const bool sent = co_await std::move(sending);
    if (!sent || !self) {
        co_return;
    }
    // The transfer is done once the server took it; a failing store refresh only is logged.
    QCoro::Task<void> refresh = _state.refreshAll();
    const Outcome<void> refreshed = co_await attempt(this, std::move(refresh));
    if (refreshed.failed()) {
        qCDebug(lcSettings).noquote()
            << QStringLiteral("Refresh after the transfer: ") + refreshed.error();
    }
    if (refreshed.gone()) {
        co_return;
    }
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
}

// Asks for confirmation first, and reloads only after the server accepted the removal. The member
// count, the tiles and the limit then all come from the same new answer.
QCoro::Task<void> CompanyTeamSettings::_remove(CompanyMember member)
{
    QPointer<CompanyTeamSettings> self(this);
    QCoro::Task<bool> asking = DialogCard::confirm(
        this, QStringLiteral("Remove member?"),
        dialogName(member) + QStringLiteral(" will lose access to this company."),
        QStringLiteral("Remove"), QStringLiteral("Cancel"), true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) {
        co_return;
    }
    QCoro::Task<void> request = SettingsRequests::removeMember(_state.api(), member.userId);
    QCoro::Task<bool> sending = _send(std::move(request));
    const bool sent = co_await std::move(sending);
    if (!sent || !self) {
        co_return;
    }
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
}

// A plain flag and not a counter, so the first false ends the busy state. The refresh button isn't
// covered: _render() sets it from _loading.
void CompanyTeamSettings::_setBusy(bool busy)
{
    _busy = busy;
    if (_inviteButton) {
        _inviteButton->setBusy(busy);
    }
    for (IconButton *menu : std::as_const(_menuButtons)) {
        menu->setEnabled(!busy);
    }
}

// Looks up the overlay through this widget, so callers must know that the page still exists.
void CompanyTeamSettings::_showSnack(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text, {}, {}, 4000);
}

#include "moc_company_team_settings.cpp"
