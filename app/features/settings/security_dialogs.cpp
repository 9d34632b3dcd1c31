/*
 * Builds the sessions and passkeys dialogs and drives their requests. The sessions dialog only
 * sends revokes: its rows change when the store emits changed with a new sessions revision. The
 * passkeys dialog keeps its own list and error, and _render draws the whole body from them, so
 * code that changes this state calls _render afterwards. Creating runs from the naming dialog
 * through _register, which asks the server for a challenge, has the passkey client answer it,
 * sends the result and loads the list again. The coroutines can outlive their dialog, so they
 * check that it still exists after a wait and before touching members.
 */
#include "features/settings/security_dialogs.h"

#include "base/errors.h"
#include "core/api/api_client.h"
#include "core/state/app_state.h"
#include "features/settings/account_rules.h"
#include "features/settings/preference_sections.h"
#include "features/settings/settings_requests.h"
#include "platform/passkey_client.h"
#include "ui/avatar.h"
#include "ui/circular_progress.h"
#include "ui/divider.h"
#include "ui/form_dialog.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPointer>

namespace {

// The area is made without a parent; the caller must place it in a dialog body or a layout, which
// then owns it.
ScrollArea *scrolling(QWidget *content)
{
    auto *scroll = new ScrollArea;
    scroll->setContent(content);
    return scroll;
}

// Builds the JSON form of a WebAuthn registration, the credential that registerPasskey sends. The
// texts go in just as the passkey client gave them.
Json::Object credentialJson(const PasskeyRegistration &registration)
{
    Json::Object response;
    response["clientDataJSON"] = Json::fromQString(registration.clientDataJson);
    response["attestationObject"] = Json::fromQString(registration.attestationObject);
    // A client that reports no transports leaves the key out, rather than sending an empty array.
    if (!registration.transports.isEmpty()) {
        boost::json::array transports;
        for (const QString &t : registration.transports) {
            transports.push_back(Json::toValue(t));
        }
        response["transports"] = std::move(transports);
    }
    Json::Object credential;
    credential["id"] = Json::fromQString(registration.id);
    credential["rawId"] = Json::fromQString(registration.rawId);
    // WebAuthn's fixed type name for such credentials.
    credential["type"] = "public-key";
    credential["response"] = std::move(response);
    // PasskeyRegistration's extension results are not read here, so the member is there but empty.
    credential["clientExtensionResults"] = Json::Object();
    return credential;
}

// Not owned. Null means that passkeyClient() falls back to its own desktop client.
PasskeyClient *g_passkeys = nullptr;

} // namespace

namespace SecurityDialogs {

// Keeps only the pointer, so the client must outlive its use here, or be replaced by null before
// it is destroyed.
void setPasskeyClient(PasskeyClient *client)
{
    g_passkeys = client;
}

// The fallback is made once, on the first call, and lives until the program ends. The choice is
// made anew at each call, so a client set later serves the next creation.
PasskeyClient &passkeyClient()
{
    static DesktopPasskeyClient desktop;
    return g_passkeys ? *g_passkeys : desktop;
}

} // namespace SecurityDialogs

// --- Sessions ---

SessionsDialog::SessionsDialog(AppState &state, QWidget *parent)
    : DialogCard(QStringLiteral("Where you're logged in"), parent), _state(state)
{
    setObjectName(QStringLiteral("sessions-dialog"));
    auto *content = new QWidget;
    _rows = new QVBoxLayout(content);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    ScrollArea *scroll = scrolling(content);
    scroll->setFixedHeight(420);
    scroll->setMinimumWidth(480);
    setBody(scroll);
    Button *others = addButton(QStringLiteral("Log out other devices"), Button::Kind::text);
    others->setObjectName(QStringLiteral("sessions-revoke-others"));
    others->setIcon(QStringLiteral("logout"));
    // Nothing is removed from the list here. The rows follow when the store's sessions revision
    // moves and changed reaches _rebuild.
    connect(others, &Button::clicked, this, [this] {
        runDetached(_state.revokeOtherSessions(), QStringLiteral("Revoke others"), lcSettings());
    });
    addAction(QStringLiteral("Done"), Button::Kind::filled, true)
        ->setObjectName(QStringLiteral("sessions-done"));
    // The first build needs no signal: _shownRevision is still empty, which equals no revision.
    _rebuild();
    connect(&state, &AppState::changed, this, [this] { _rebuild(); });
}

// Brings the rows in line with the store's sessions. The layout is emptied and filled again in the
// store's order, but a SessionRow whose session is still listed is used again, found by its id.
void SessionsDialog::_rebuild()
{
    // Rows are kept and updated in place: a press on a row's button during other store
    // traffic must land on a live button.
    if (_shownRevision == _state.sessionsRevision()) {
        return;
    }
    // Changes elsewhere in the store end at the check above, so the layout is touched only when
    // the sessions themselves have a new revision.
    _shownRevision = _state.sessionsRevision();
    // Deleting a layout item does not delete its widget. Dividers are therefore disposed of here,
    // session rows stay alive for the loop below, and the stretch at the end has no widget at all.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !qobject_cast<SessionRow *>(w)) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old rows move to kept, and each one used again is taken out of it. With rows A, B, C and
    // sessions A, C, the loop takes A and C, and B is left to be removed.
    QHash<QString, SessionRow *> kept;
    kept.swap(_sessionRows);
    bool first = true;
    for (const DeviceSession &session : _state.sessions()) {
        if (!first) {
            _rows->addWidget(new Divider);
        }
        first = false;
        SessionRow *row = kept.take(session.id);
        if (!row) {
            // The row gets a callback instead of the store, so it needs to know only its own id.
            row = new SessionRow(session.id, [this](const QString &id) {
                runDetached(_state.revokeSession(id), QStringLiteral("Revoke session"),
                            lcSettings());
            });
        }
        row->setSession(session);
        _sessionRows.insert(session.id, row);
        // Gives a new row its parent, and puts a kept one back at its current place in the order.
        _rows->addWidget(row);
    }
    for (SessionRow *gone : std::as_const(kept)) {
        // deleteLater waits for the event loop. Without hide(), a row already out of the layout
        // would stay painted at its old place until then.
        gone->hide();
        gone->deleteLater();
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    _rows->addStretch(1);
}

SessionRow::SessionRow(const QString &id, std::function<void(const QString &)> onRevoke,
                       QWidget *parent)
    : ListTile(QString(), QString(), parent), _id(id), _onRevoke(std::move(onRevoke))
{
    setObjectName(QStringLiteral("session-") + id);
    titleLabel()->setWeight(QFont::Bold);
}

// Texts are set on each call, but the icon and trailing widget only when isCurrent differs from
// the last call. This keeps the revoke button the same object across updates, so a press begun
// before an update still ends on it.
void SessionRow::setSession(const DeviceSession &session)
{
    setTitle(session.deviceName);
    setSubtitle(Account::sessionSubtitle(session));
    // An empty _current means that nothing was set yet. Comparing with false alone would leave the
    // first update of another device without its icon and button.
    if (_current.has_value() && *_current == session.isCurrent) {
        return;
    }
    _current = session.isCurrent;
    setLeadingIcon(session.isCurrent ? QStringLiteral("laptop_windows")
                                     : QStringLiteral("devices_other"));
    // The device in use gets a mark instead of a button, so it can't be logged out from its own
    // row.
    if (session.isCurrent) {
        auto *check = new Icon(QStringLiteral("check_circle"), 24);
        check->setObjectName(QStringLiteral("session-current-mark"));
        check->setColorRole(ColorRole::primary);
        setTrailing(check);
    } else {
        auto *revoke = new IconButton(QStringLiteral("logout"));
        revoke->setObjectName(QStringLiteral("session-revoke-") + _id);
        revoke->setToolTip(QStringLiteral("Log out this device"));
        connect(revoke, &IconButton::clicked, this, [this] {
            if (_onRevoke) {
                _onRevoke(_id);
            }
        });
        setTrailing(revoke);
    }
}

// --- Passkeys ---

PasskeysDialog::PasskeysDialog(AppState &state, QWidget *parent)
    : FormDialog(QStringLiteral("Passkeys"), parent), _state(state)
{
    setObjectName(QStringLiteral("passkeys-dialog"));
    auto *body = new QWidget;
    // The fixed height keeps the dialog's size steady while _render swaps the spinner, the empty
    // text and the list.
    body->setFixedHeight(390);
    body->setMinimumWidth(480);
    _content = new QVBoxLayout(body);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(10);
    auto *intro = new TextLabel(QStringLiteral("Use your device screen lock, fingerprint, or face "
                                               "authentication for passwordless sign-in."),
                                TextRole::bodyMedium);
    intro->setWordWrap(true);
    _content->addWidget(intro);
    _errorLabel = new TextLabel({}, TextRole::bodyMedium, ColorRole::error);
    _errorLabel->setObjectName(QStringLiteral("passkeys-error"));
    _errorLabel->setWordWrap(true);
    _content->addWidget(_errorLabel);
    setBody(body);
    _close = addCancelAction(QStringLiteral("Close"));
    _close->setObjectName(QStringLiteral("passkeys-close"));
    _createButton = addButton(QStringLiteral("Create passkey"), Button::Kind::filled);
    _createButton->setObjectName(QStringLiteral("passkeys-create"));
    _createButton->setIcon(QStringLiteral("fingerprint"));
    connect(_createButton, &Button::clicked, this, [this] {
        // _register raises _creating, so a click while a registration runs opens no second naming
        // dialog.
        if (!_creating) {
            runDetached(_create(), QStringLiteral("Create passkey"), lcSettings());
        }
    });
    // A row's delete rests while a creation or another deletion runs.
    connect(this, &FormDialog::runningChanged, this, [this](bool running) {
        // The buttons are found by their name prefix, so the object name set in _render is part of
        // this rule: a renamed delete button would stay enabled during a run.
        for (IconButton *remove : findChildren<IconButton *>()) {
            if (remove->objectName().startsWith(QLatin1String("passkey-delete-"))) {
                remove->setEnabled(!running);
            }
        }
    });
    // _loading starts as true, so this first pass shows the spinner until _load ends. Both the
    // error label and _content must exist by now.
    _render();
    runDetached(_load(), QStringLiteral("Passkeys load"), lcSettings());
}

// Draws the error line and exactly one of three views: the spinner while loading, the empty text
// for no passkeys, or the list. The view is always built anew, so no state may be kept in its
// widgets.
void PasskeysDialog::_render()
{
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    if (_shown) {
        // Hidden at once, since a hidden widget takes no room in the layout and the new view can
        // have it all. Deletion waits for the event loop, and _shown gets its new value in each
        // branch below.
        _shown->hide();
        _shown->deleteLater();
    }
    if (_loading) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *spinner = new CircularProgress;
        spinner->setObjectName(QStringLiteral("passkeys-loading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        _shown = holder;
    } else if (_passkeys.isEmpty()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("passkeys-empty"));
        auto *column = new QVBoxLayout(holder);
        column->addStretch(1);
        auto *icon = new Icon(QStringLiteral("fingerprint"), 54);
        icon->setColorRole(ColorRole::primary);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        auto *title = new TextLabel(QStringLiteral("No passkeys yet"), TextRole::titleLarge);
        title->setFontSpec(18);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        auto *text =
            new TextLabel(QStringLiteral("Create one on this device for faster, secure sign-in."),
                          TextRole::bodyMedium, ColorRole::mutedText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addStretch(1);
        _shown = holder;
    } else {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (qsizetype i = 0; i < _passkeys.size(); ++i) {
            const Passkey &passkey = _passkeys.at(i);
            if (i > 0) {
                column->addWidget(new Divider);
            }
            auto *row =
                new ListTile(Account::passkeyTitle(passkey), Account::passkeySubtitle(passkey));
            row->setObjectName(QStringLiteral("passkey-") + passkey.id);
            row->titleLabel()->setWeight(QFont::Bold);
            auto *avatar = new Avatar(20);
            avatar->setIcon(QStringLiteral("fingerprint"));
            row->setLeading(avatar);
            auto *remove = new IconButton(QStringLiteral("delete"));
            remove->setObjectName(QStringLiteral("passkey-delete-") + passkey.id);
            remove->setToolTip(QStringLiteral("Delete passkey"));
            // The reload inside a creation or deletion builds rows while the run is still on. They
            // start disabled, and runningChanged enables them when it ends.
            remove->setEnabled(!isRunning());
            // The passkey is captured as a copy: the reference points into _passkeys, which a
            // reload replaces.
            connect(remove, &IconButton::clicked, this, [this, passkey] {
                runDetached(_delete(passkey), QStringLiteral("Delete passkey"), lcSettings());
            });
            row->setTrailing(remove);
            column->addWidget(row);
        }
        column->addStretch(1);
        _shown = scrolling(list);
        _shown->setObjectName(QStringLiteral("passkeys-list"));
    }
    _content->addWidget(_shown, 1);
}

// Fetches the list and redraws. A failed request is stored in _error and not thrown, so callers
// that await this go on as if it had succeeded, and the list from before stays in place.
QCoro::Task<void> PasskeysDialog::_load()
{
    QCoro::Task<QList<Passkey>> request = SettingsRequests::passkeys(_state.api());
    Outcome<QList<Passkey>> loaded = co_await attempt(this, std::move(request));
    // The dialog no longer exists, so not even _loading may be touched.
    if (loaded.gone()) {
        co_return;
    }
    if (loaded) {
        _passkeys = std::move(*loaded);
        _error.reset();
    } else {
        _error = loaded.error();
    }
    // Cleared after a failure too, or the spinner would never end. Nothing sets it again, so later
    // reloads leave the current list on screen while they wait.
    _loading = false;
    _render();
}

// Asks for a name in a dialog of its own, whose submit action runs _register. This coroutine goes
// on waiting until that dialog closes.
QCoro::Task<void> PasskeysDialog::_create()
{
    QPointer<PasskeysDialog> self(this);
    auto *card = new FormDialog(QStringLiteral("Name this passkey"));
    card->setObjectName(QStringLiteral("passkey-name-dialog"));
    // Failures go to this dialog's error line, and to the list's as they always did.
    card->setSnackOnFailure(false);
    auto *field = new TextField(QStringLiteral("Passkey name"));
    field->setObjectName(QStringLiteral("passkey-name"));
    field->setHint(QStringLiteral("Office laptop"));
    field->setMaxLength(120);
    field->setText(QStringLiteral("My device"));
    field->setMinimumWidth(332);
    card->setBody(field);
    card->watch(field);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("passkey-name-cancel"));
    // The action holds the passkeys dialog through a QPointer, since that dialog may be gone by
    // the time the name is submitted. No usable name ends the action without a request.
    card->addSubmitAction(QStringLiteral("Continue"), Button::Kind::filled, true,
                          [self, field]() -> QCoro::Task<void> {
                              const std::optional<QString> name =
                                  Account::promptAnswer(field->text());
                              if (!name || !self) {
                                  co_return;
                              }
                              co_await self->_register(*name);
                          })
        ->setObjectName(QStringLiteral("passkey-name-continue"));
    // The await returns only once the card has closed, so the card is opened first, the editor
    // gets the focus, and only then does the wait begin.
    QCoro::Task<QVariant> waiting = card->exec(this);
    field->focusEditor();
    co_await std::move(waiting);
}

QCoro::Task<void> PasskeysDialog::_register(QString name)
{
    // Checked after the run below, before any member is touched.
    QPointer<PasskeysDialog> self(this);
    _creating = true;
    _error.reset();
    _render();
    // The failure is kept rather than passed on at once, so that _creating is cleared and the
    // error drawn first.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> creating = runInPlace(_createButton, [this, name]() -> QCoro::Task<void> {
            // The challenge comes first, as the authenticator has to answer its options. Each wait
            // may see the dialog destroyed, and then the remaining steps are skipped.
            QPointer<PasskeysDialog> self(this);
            QCoro::Task<SettingsRequests::PasskeyChallenge> challengeRequest =
                SettingsRequests::passkeyChallenge(_state.api());
            SettingsRequests::PasskeyChallenge challenge = co_await std::move(challengeRequest);
            if (!self) {
                co_return;
            }
            QCoro::Task<PasskeyRegistration> confirming =
                SecurityDialogs::passkeyClient().createCredential(challenge.options);
            const PasskeyRegistration registration = co_await std::move(confirming);
            if (!self) {
                co_return;
            }
            // The challenge id goes back with the credential, so the server can match the answer
            // to the options it gave.
            QCoro::Task<void> registering = SettingsRequests::registerPasskey(
                _state.api(), std::move(challenge.challengeId), name, credentialJson(registration));
            co_await std::move(registering);
            if (!self) {
                co_return;
            }
            QCoro::Task<void> reload = _load();
            co_await std::move(reload);
        });
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Without a failure, _error stays as _load left it. A registration that worked but whose
    // reload failed therefore still shows the reload's error.
    if (failure) {
        _error = errorText(failure);
    }
    _creating = false;
    _render();
    if (failure) {
        // Passes the failure on to the naming dialog's submit action, which awaits this coroutine.
        std::rethrow_exception(failure);
    }
}

// Takes the passkey by value, because the question and the requests outlast the row and list entry
// it came from.
QCoro::Task<void> PasskeysDialog::_delete(Passkey passkey)
{
    QPointer<PasskeysDialog> self(this);
    QCoro::Task<bool> asking = DialogCard::confirm(
        this, QStringLiteral("Delete passkey?"), Account::passkeyDeleteQuestion(passkey),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) {
        co_return;
    }
    const QString id = passkey.id;
    try {
        QCoro::Task<void> deleting = runInPlace(nullptr, [this, id]() -> QCoro::Task<void> {
            QPointer<PasskeysDialog> self(this);
            QCoro::Task<void> request = SettingsRequests::deletePasskey(_state.api(), id);
            co_await std::move(request);
            if (!self) {
                co_return;
            }
            // The reload belongs to the run, so the delete buttons stay disabled until the list
            // has been read again.
            QCoro::Task<void> reload = _load();
            co_await std::move(reload);
        });
        co_await std::move(deleting);
    } catch (...) {
        // The failure ends here in the error line and is not thrown again, unlike in _register,
        // where a second dialog waits for it.
        if (self) {
            _error = errorText(std::current_exception());
            _render();
        }
    }
}

#include "moc_security_dialogs.cpp"
