#pragma once

// The company's members and pending invitations. Users who may manage members invite
// operators, change roles, remove members and hand the ownership on. The page reads the
// team from the server itself (two reads, merged) and reloads after every change; only a
// transfer of ownership also refreshes the store.

#include "core/models/account_models.h"
#include "features/settings/settings_views.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class AppState;
class Button;
class DialogCard;
class FormDialog;
class IconButton;
class QVBoxLayout;

struct InviteMemberResult
{
    QString phone;
    QString name;
    QString role;
};

// The "Invite operator" dialog: phone, name and role (dispatcher at first). It checks
// nothing: empty texts are sent as they are and left to the server. "Invite" sends through
// `send` while the dialog stays open; a refusal leaves it open with what was typed and the
// error. It closes with true once the server took the invitation.
using InviteSend = std::function<QCoro::Task<void>(InviteMemberResult)>;
FormDialog *makeInviteMemberDialog(InviteSend send);

class CompanyTeamSettings : public QWidget, public SettingsAdaptive
{
    Q_OBJECT
public:
    CompanyTeamSettings(AppState &state, std::function<void()> onBack, bool compact,
                        QWidget *parent = nullptr);

    void setCompact(bool compact) override;
    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const QList<CompanyMember> &members() const { return _members; }
    const QList<CompanyInvitation> &invitations() const { return _invitations; }
    std::optional<qint64> memberLimit() const { return _memberLimit; }
    const std::optional<QString> &currentUserRole() const { return _currentUserRole; }
    bool canManage() const;
    bool isOwner() const;

    // The loading of the page (start, Retry, refresh).
    QCoro::Task<void> load();

private:
    void _render();
    QWidget *_buildList();
    QWidget *_memberTile(const CompanyMember &member);
    QWidget *_invitationTile(const CompanyInvitation &invitation);
    QCoro::Task<void> _openMemberMenu(CompanyMember member, IconButton *anchor);
    QCoro::Task<void> _changeRole(CompanyMember member);
    QCoro::Task<void> _sendInvitation(InviteMemberResult typed);
    QCoro::Task<void> _invite();
    QCoro::Task<void> _transferOwnership(CompanyMember member);
    QCoro::Task<void> _remove(CompanyMember member);
    // Runs a change request of the page: the buttons rest while it runs, a failure shows its
    // text in a snack bar, success reloads. False when it failed or the page closed.
    QCoro::Task<bool> _send(QCoro::Task<void> request);
    void _setBusy(bool busy);
    void _showSnack(const QString &text);

    AppState &_state;
    std::function<void()> _onBack;
    bool _compact;
    bool _loading = true;
    bool _busy = false;
    std::optional<QString> _error;
    QList<CompanyMember> _members;
    QList<CompanyInvitation> _invitations;
    std::optional<qint64> _memberLimit;
    std::optional<QString> _currentUserRole;
    // Counts the loads; only the latest one started applies its answer.
    quint64 _loads = 0;

    SubpageAppBar *_bar;
    IconButton *_refresh;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    Button *_inviteButton = nullptr;
    QList<IconButton *> _menuButtons;
};
