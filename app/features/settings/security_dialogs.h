#pragma once

// The account section's two security dialogs: the devices the user is signed in on, with
// signing out one or all other devices, and the passkeys, with creating and deleting them.

#include "base/json.h"
#include "core/models/account_models.h"
#include "ui/dialog_card.h"
#include "ui/form_dialog.h"
#include "ui/list_tile.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <functional>
#include <optional>

class AppState;
class PasskeyClient;
class QVBoxLayout;

namespace SecurityDialogs {
// The authenticator passkeys are created with; null restores the desktop's, which has none.
void setPasskeyClient(PasskeyClient *client);
PasskeyClient &passkeyClient();
} // namespace SecurityDialogs

// Follows the store's sessions: every revoke refreshes them and the rows with them.
// One device session of the sessions dialog, updated in place when the list changes.
class SessionRow : public ListTile
{
    Q_OBJECT
public:
    SessionRow(const QString &id, std::function<void(const QString &)> onRevoke,
               QWidget *parent = nullptr);
    void setSession(const DeviceSession &session);

private:
    QString _id;
    std::function<void(const QString &)> _onRevoke;
    std::optional<bool> _current;
};

class SessionsDialog : public DialogCard
{
    Q_OBJECT
public:
    explicit SessionsDialog(AppState &state, QWidget *parent = nullptr);

private:
    void _rebuild();

    AppState &_state;
    QVBoxLayout *_rows;
    QHash<QString, SessionRow *> _sessionRows;
    std::optional<quint64> _shownRevision;
};

// While a passkey is created or deleted the dialog holds: it closes only once the answer
// is in its list.
class PasskeysDialog : public FormDialog
{
    Q_OBJECT
public:
    explicit PasskeysDialog(AppState &state, QWidget *parent = nullptr);

    const QList<Passkey> &passkeys() const { return _passkeys; }
    bool isLoading() const { return _loading; }
    bool isCreating() const { return _creating; }
    const std::optional<QString> &error() const { return _error; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _create();
    QCoro::Task<void> _delete(Passkey passkey);
    // Registers a passkey of that name and loads the list again; throws what failed (also
    // shown in the error line).
    QCoro::Task<void> _register(QString name);

private:
    void _render();

    AppState &_state;
    QList<Passkey> _passkeys;
    bool _loading = true;
    bool _creating = false;
    std::optional<QString> _error;
    class TextLabel *_errorLabel;
    QVBoxLayout *_content;
    QWidget *_shown = nullptr;
    Button *_close;
    Button *_createButton;
};
