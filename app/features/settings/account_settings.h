#pragma once

// The account section of the settings screen: the signed-in user's summary, phone and
// company, the entries to two-step verification, the password, the device sessions and
// the passkeys, and the log-out button. It owns the password change and the whole two-step
// flow (setup with a QR code, verification, recovery codes, regeneration and disabling).

#include "features/settings/settings_views.h"
#include "ui/form_dialog.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

class AppState;
class TextField;

// The setup dialog: the QR code of the setup link, the secret, the code field and Verify.
// It closes with the recovery codes (a QStringList) once the server accepted the code.
class TwoFactorDialog : public FormDialog
{
    Q_OBJECT
public:
    TwoFactorDialog(AppState &state, QString secret, QString otpauthUrl, QWidget *parent = nullptr);
    const QString &secret() const { return _secret; }
    const QString &otpauthUrl() const { return _otpauthUrl; }
    bool isBusy() const { return isRunning(); }
    TextField *codeField() const { return _code; }
    // The QR code as drawn (null without a setup link).
    QImage qrImage() const { return _qr; }

    QCoro::Task<void> _verify();

private:
    AppState &_state;
    QString _secret;
    QString _otpauthUrl;
    QImage _qr;
    TextField *_code;
};

class AccountSettings : public SettingsDetail
{
    Q_OBJECT
public:
    AccountSettings(AppState &state, bool compact, QWidget *parent = nullptr);

    QCoro::Task<void> _showPasswordDialog();
    QCoro::Task<void> _showTwoFactorDialog();
    QCoro::Task<void> _showTwoFactorManagement();
    QCoro::Task<void> _disableTwoFactor();
    QCoro::Task<void> _regenerateRecoveryCodes();
    QCoro::Task<void> _showRecoveryCodes(QStringList codes);
    // The code prompt: sends the trimmed entry with `send` while it stays open; false when
    // cancelled or nothing was entered (nothing is sent then).
    QCoro::Task<bool> _requestSecurityCode(QString label, QString title,
                                           std::function<QCoro::Task<void>(QString)> send);
    QCoro::Task<void> _showSessionsDialog();
    QCoro::Task<void> _showPasskeysDialog();

private:
    // What the rows show, to build them again only when it changes.
    QStringList _shownKey() const;
    void _build();
    void _snack(const QString &text);
    SettingsRow *_entry(const QString &name, const QString &icon, const QString &title,
                        const QString &subtitle);

    AppState &_state;
    QStringList _shown;
};
