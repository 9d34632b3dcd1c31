/*
 * Builds the account page's rows and runs the dialogs behind them as coroutines. A click starts a
 * flow that talks to the server or opens a dialog, waits, and then shows a snack bar or the next
 * dialog. The page can be destroyed during a wait, so a flow that goes on to use it first checks a
 * QPointer or the outcome's gone(). The rows are drawn from AppState, and its changed signal leads
 * to a rebuild when a displayed value differs. New recovery codes arrive as the setup dialog's
 * answer or through a list shared with the code prompt, and both ways end in the same display
 * dialog.
 */
#include "features/settings/account_settings.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/settings/account_rules.h"
#include "features/settings/preference_sections.h"
#include "features/settings/security_dialogs.h"
#include "features/settings/settings_requests.h"
#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/icon.h"
#include "ui/overlay_host.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <qrencode.h>

namespace {

// The QR code of the setup link in black on white, side × side pixels with a quiet margin;
// null when the link does not fit into a code.
QImage setupQr(const QString &link, int side, qreal dpr)
{
    // Held in a local because the encoder is handed a bare pointer into these bytes; a temporary
    // would be gone before the call below.
    const QByteArray data = link.toUtf8();
    // The length is passed explicitly, so the bytes need no terminator. Version 0 lets the library
    // choose the smallest symbol that holds them at error correction level M.
    QRcode *code = QRcode_encodeData(int(data.size()),
                                     reinterpret_cast<const unsigned char *>(data.constData()), 0,
                                     QR_ECLEVEL_M);
    // The null image tells the dialog to leave out the picture; the secret is still shown there as
    // text.
    if (!code) {
        return {};
    }
    // The image holds real device pixels, while the ratio set next lets the painter work in
    // logical units. With side 180 and dpr 1.5 it is 270 pixels wide and is painted in coordinates
    // from 0 to 180. The ratio must be set before the painter is opened.
    QImage image(QSize(side, side) * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const int modules = code->width;
    const double margin = 8;
    // The symbol fills what the two margins leave. With side 180 that is 164 units, so a symbol of
    // 41 modules gets a step of exactly 4; other sizes give fractions, which are rounded below.
    const double step = (side - 2 * margin) / modules;
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Modules are stored row by row, one byte each. Only the lowest bit says whether the
            // module is dark; the other bits carry different facts about it, so testing the whole
            // byte would paint light modules too.
            if (code->data[y * modules + x] & 1) {
                // Whole device pixels, so that neighbouring modules meet without seams.
                const QPointF a(std::round((margin + x * step) * dpr) / dpr,
                                std::round((margin + y * step) * dpr) / dpr);
                // The far corner uses the same formula as the near corner of the next module, so
                // both round to the same pixel. With dpr 1 and 33 modules the step is about 4.97:
                // module 0 spans 8 to 13 and module 1 spans 13 to 18. Rounding a width instead
                // would let errors add up.
                const QPointF b(std::round((margin + (x + 1) * step) * dpr) / dpr,
                                std::round((margin + (y + 1) * step) * dpr) / dpr);
                painter.drawRect(QRectF(a, b));
            }
        }
    }
    // The symbol is owned by the caller of the encoder. It is released only here, after the last
    // read of its data.
    QRcode_free(code);
    return image;
}

// A box that shows a picture at its logical size.
class PictureBox : public QWidget
{
public:
    PictureBox(const QImage &image, QWidget *parent = nullptr) : QWidget(parent), _image(image)
    {
        // One extra logical pixel on each side makes room for the border: a picture of 180 by 180
        // gives a box of 182 by 182, whatever its device pixel ratio.
        setFixedSize(image.deviceIndependentSize().toSize() + QSize(2, 2));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Theme::instance().data().app.qrBorder);
        // An outline one pixel wide extends one pixel past the rectangle's width and height, so
        // without the adjustment its right and bottom edges would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // Starts inside the border, so the picture does not paint over the outline.
        painter.drawImage(QPointF(1, 1), _image);
    }

private:
    QImage _image;
};

// Makes a password field. Besides masking the text, the hints ask input methods not to predict or
// store what is typed and not to capitalise the first letter, which would silently change a
// password. The field has no parent until it is put into a layout.
TextField *maskedField(const QString &label, const QString &name)
{
    auto *field = new TextField(label);
    field->setObjectName(name);
    field->setObscured(true);
    field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                           Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    return field;
}

// Makes a wrapping label whose text can be selected by mouse and keyboard. The format is fixed to
// plain text so that characters such as < in a secret or code appear as they are and are not read
// as markup.
TextLabel *selectable(const QString &text, TextRole role)
{
    auto *label = new TextLabel(text, role);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

} // namespace

// --- Setup dialog ---

TwoFactorDialog::TwoFactorDialog(AppState &state, QString secret, QString otpauthUrl,
                                 QWidget *parent)
    : FormDialog(QStringLiteral("Two-step verification"), parent), _state(state),
      _secret(std::move(secret)), _otpauthUrl(std::move(otpauthUrl))
{
    setObjectName(QStringLiteral("two-factor-dialog"));
    auto *body = new QWidget;
    body->setFixedWidth(372);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new TextLabel(
        QStringLiteral(
            "Scan the QR code with your authenticator app, then enter the current code."),
        TextRole::bodyMedium);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // The picture is optional: without a link, or when the link does not fit into a symbol, the
    // dialog goes on with the secret and the code field alone.
    if (!_otpauthUrl.isEmpty()) {
        // Drawn once for the pixel ratio at construction and kept, so that qrImage() returns the
        // same picture as the box shows.
        _qr = setupQr(_otpauthUrl, 180, devicePixelRatioF());
        if (!_qr.isNull()) {
            auto *box = new PictureBox(_qr);
            box->setObjectName(QStringLiteral("two-factor-qr"));
            column->addWidget(box, 0, Qt::AlignHCenter);
        }
    }
    auto *secretLabel = selectable(_secret, TextRole::bodyLarge);
    secretLabel->setObjectName(QStringLiteral("two-factor-secret"));
    secretLabel->setWeight(QFont::Bold);
    column->addWidget(secretLabel);
    auto *copy = new Button(QStringLiteral("Copy setup link"), Button::Kind::text);
    copy->setObjectName(QStringLiteral("two-factor-copy"));
    copy->setIcon(QStringLiteral("content_copy"));
    // Copies the whole setup link, not the secret displayed above it; the secret can be selected
    // by hand.
    connect(copy, &Button::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(_otpauthUrl); });
    column->addWidget(copy, 0, Qt::AlignLeft);
    _code = new TextField(QStringLiteral("Authenticator code"));
    _code->setObjectName(QStringLiteral("two-factor-code"));
    _code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(_code);
    setBody(body);

    watch(_code);
    addCancelAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("two-factor-cancel"));
    // The answer given here is an empty value because the real one, the list of codes, is known
    // only after the server has replied; _verify sets it.
    addSubmitAction(QStringLiteral("Verify"), Button::Kind::filled, QVariant(), [this] {
        return _verify();
    })->setObjectName(QStringLiteral("two-factor-verify"));
}

// Sends the code, stores the recovery codes as the dialog's answer and then refreshes the state.
// If the request throws, neither of the later steps is reached, so a rejected code leaves no
// answer behind.
QCoro::Task<void> TwoFactorDialog::_verify()
{
    QPointer<TwoFactorDialog> self(this);
    // The store outlives the dialog; the refresh below runs whether or not the dialog does.
    AppState *state = &_state;
    // The field is read while the request is being created, before the first wait, so later typing
    // does not affect what is sent.
    QCoro::Task<QStringList> request =
        SettingsRequests::verifyTwoFactor(state->api(), _code->text().trimmed());
    const QStringList codes = co_await std::move(request);
    // The dialog may have been destroyed during the request; its members must not be touched then.
    if (self) {
        setAnswer(codes);
    }
    // The server has switched verification on: the codes are shown whatever the refresh
    // after it does, since they are not shown again.
    try {
        QCoro::Task<void> refresh = state->refreshAll();
        co_await std::move(refresh);
    } catch (...) {
        // Wrapped in its own type so that this failure can be told apart from a refused code:
        // verification has already succeeded at this point and must not be reported as failed.
        throw RefreshAfterActionError(std::current_exception());
    }
}

// --- The section ---

AccountSettings::AccountSettings(AppState &state, bool compact, QWidget *parent)
    : SettingsDetail(AppLocalizations::current().account(), QStringLiteral("key"), compact, parent),
      _state(state)
{
    setObjectName(QStringLiteral("settings-detail-account"));
    // The first build also fills _shown, which the handler connected below compares against.
    _build();
    // Built again only when what the rows show changed, not for typing or chats.
    connect(&state, &AppState::changed, this, [this] {
        if (_shownKey() != _shown) {
            _build();
        }
    });
}

// Gathers the displayed values into one list that can be compared as a whole. A value added to the
// rows must be added here too, or the page will not rebuild when it changes. The language code is
// included because the row texts are translated.
QStringList AccountSettings::_shownKey() const
{
    QStringList key{AppLocalizations::current().languageCode()};
    // Signed out, the list has one entry, the language; signed in, it has seven. Switched-off
    // verification adds an empty entry, so the number stays the same. The "\x01" marker keeps a
    // missing phone or picture distinct from an empty one.
    if (const std::optional<UserProfile> &user = _state.user()) {
        key << user->name << user->email << user->phone.value_or(QStringLiteral("\x01"))
            << user->company.companyName
            << user->company.profilePictureUrl.value_or(QStringLiteral("\x01"))
            << (user->twoFactorEnabled ? QStringLiteral("2fa") : QString());
    }
    return key;
}

// Creates a clickable row with a chevron, wraps it in a panel and appends it to the page, so the
// order of calls is the order on screen. The row itself is returned, not the panel, because
// callers connect to its clicked signal.
SettingsRow *AccountSettings::_entry(const QString &name, const QString &icon, const QString &title,
                                     const QString &subtitle)
{
    auto *row = new SettingsRow(icon, title, subtitle);
    row->setObjectName(name);
    row->setChevron();
    row->subtitleLabel()->setWordWrap(true);
    addRow(new SoftPanel(row));
    return row;
}

// Replaces all rows with new ones from the current state. No row is kept in a member, so nothing
// in this class is left pointing at an old row after a rebuild.
void AccountSettings::_build()
{
    // Recorded together with the build, so that the next changed signal is compared with what is
    // really on screen.
    _shown = _shownKey();
    clearRows();
    const AppLocalizations &t = AppLocalizations::current();
    const std::optional<UserProfile> &user = _state.user();
    // Only shown here: pressing it does nothing, so it is no control.
    auto *summary = new ProfileSummaryView;
    summary->setObjectName(QStringLiteral("settings-profile-summary"));
    summary->setUser(user);
    addRow(new SoftPanel(summary));
    // A missing user, a missing phone and an empty phone all show as "-".
    const QString phone =
        user && user->phone && !user->phone->isEmpty() ? *user->phone : QStringLiteral("-");
    QWidget *phoneRow = makeInfoRow(QStringLiteral("phone"), t.phoneNumber(), phone);
    phoneRow->setObjectName(QStringLiteral("account-phone"));
    addRow(phoneRow);
    QWidget *companyRow = makeInfoRow(QStringLiteral("business"), t.company(),
                                      user ? user->company.companyName : QStringLiteral("-"));
    companyRow->setObjectName(QStringLiteral("account-company"));
    addRow(companyRow);

    const bool enabled = user && user->twoFactorEnabled;
    SettingsRow *twoStep =
        _entry(QStringLiteral("account-two-step"), QStringLiteral("verified_user"),
               t.twoStepVerification(), Account::twoStepSubtitle(enabled));
    connect(twoStep, &SettingsRow::clicked, this, [this] {
        // The state is read again at the click instead of capturing the value from the build, so
        // the choice between setup and management follows the current setting.
        const bool on = _state.user() && _state.user()->twoFactorEnabled;
        runDetached(on ? _showTwoFactorManagement() : _showTwoFactorDialog(),
                    QStringLiteral("Two-step verification"), lcSettings());
    });
    SettingsRow *password = _entry(QStringLiteral("account-password"), QStringLiteral("password"),
                                   t.password(), t.setOrUpdateAccountPassword());
    connect(password, &SettingsRow::clicked, this, [this] {
        runDetached(_showPasswordDialog(), QStringLiteral("Password"), lcSettings());
    });
    SettingsRow *sessions = _entry(QStringLiteral("account-sessions"), QStringLiteral("devices"),
                                   t.reviewWhereYoureLoggedIn(), t.deviceIpAddressRecentActivity());
    connect(sessions, &SettingsRow::clicked, this, [this] {
        runDetached(_showSessionsDialog(), QStringLiteral("Sessions"), lcSettings());
    });
    SettingsRow *passkeys =
        _entry(QStringLiteral("account-passkeys"), QStringLiteral("fingerprint"),
               QStringLiteral("Passkeys"), t.createManagePasswordlessSignIn());
    connect(passkeys, &SettingsRow::clicked, this, [this] {
        runDetached(_showPasskeysDialog(), QStringLiteral("Passkeys"), lcSettings());
    });

    addSpacing(12);
    auto *logOut = new Button(t.logOut(), Button::Kind::filled);
    logOut->setObjectName(QStringLiteral("account-logout"));
    logOut->setIcon(QStringLiteral("logout"));
    logOut->setCustomColors(QColor(Settings::kLogOutColor), Qt::white);
    connect(logOut, &Button::clicked, this,
            [this] { runDetached(_state.logout(), QStringLiteral("Log out"), lcSettings()); });
    addRow(logOut);
}

// Finds the overlay through this widget, so it may be called only while the page exists; the
// coroutines check that before calling it after a wait.
void AccountSettings::_snack(const QString &text)
{
    OverlayHost::of(this)->showSnackBar(text);
}

// Asks for the current password and the new one twice, and confirms with a snack bar once the
// change has gone through.
QCoro::Task<void> AccountSettings::_showPasswordDialog()
{
    QPointer<AccountSettings> self(this);
    auto *card = new FormDialog(QStringLiteral("Update password"));
    card->setObjectName(QStringLiteral("password-dialog"));
    auto *body = new QWidget;
    body->setFixedWidth(372);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    TextField *current =
        maskedField(QStringLiteral("Current password"), QStringLiteral("password-current"));
    TextField *fresh = maskedField(QStringLiteral("New password"), QStringLiteral("password-new"));
    TextField *confirm =
        maskedField(QStringLiteral("Confirm password"), QStringLiteral("password-confirm"));
    column->addWidget(current);
    column->addWidget(fresh);
    column->addWidget(confirm);
    card->setBody(body);
    // Return moves on to the next field; in the last one it sends.
    card->watch(current, false);
    card->watch(fresh, false);
    card->watch(confirm);
    QObject::connect(current, &TextField::submitted, fresh, &TextField::focusEditor);
    QObject::connect(fresh, &TextField::submitted, confirm, &TextField::focusEditor);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("password-cancel"));
    // Compared exactly as typed: nothing is sent when they differ.
    card->setCheck([fresh, confirm]() -> std::optional<QString> {
        // A returned text is the reason not to send; an empty optional lets the update go ahead.
        if (fresh->text() != confirm->text()) {
            return QStringLiteral("The new passwords do not match.");
        }
        return std::nullopt;
    });
    // The action captures the state and not the page, so sending does not depend on the page still
    // existing. The captured fields are part of the dialog itself.
    AppState *state = &_state;
    // Passwords are sent exactly as typed, without the trimming that the verification codes get.
    // The value true becomes the dialog's answer and is tested below.
    card->addSubmitAction(QStringLiteral("Update"), Button::Kind::filled, true,
                          [state, current, fresh]() -> QCoro::Task<void> {
                              co_await state->updatePassword(current->text(), fresh->text());
                          })
        ->setObjectName(QStringLiteral("password-update"));
    QCoro::Task<QVariant> waiting = card->exec(this);
    const QVariant answer = co_await std::move(waiting);
    // Cancelling gives a different answer, so the message appears only after a completed update.
    if (self && answer == QVariant(true)) {
        _snack(QStringLiteral("Password updated."));
    }
}

// Fetches the secret and the link first and opens the dialog only when both have arrived. After a
// successful verification it goes on to show the recovery codes.
QCoro::Task<void> AccountSettings::_showTwoFactorDialog()
{
    QPointer<AccountSettings> self(this);
    QCoro::Task<SettingsRequests::TwoFactorSetup> request =
        SettingsRequests::twoFactorSetup(_state.api());
    const Outcome<SettingsRequests::TwoFactorSetup> setup =
        co_await attempt(this, std::move(request));
    // Must be tested before the failure below, because reporting an error needs the page.
    if (setup.gone()) {
        co_return;
    }
    if (setup.failed()) {
        _snack(setup.error());
        co_return;
    }
    auto *dialog = new TwoFactorDialog(_state, setup->secret, setup->otpauthUrl);
    OverlayEntry *entry = OverlayHost::of(this)->showDialog(dialog);
    QCoro::Task<QVariant> waiting = entry->result();
    const QVariant answer = co_await std::move(waiting);
    if (!self) {
        co_return;
    }
    // The answer is the list stored by _verify. A cancelled dialog leaves no valid list, and an
    // empty list has nothing to show, so both end the flow here.
    const QStringList codes = answer.toStringList();
    if (answer.isValid() && !codes.isEmpty()) {
        QCoro::Task<void> shown = _showRecoveryCodes(codes);
        co_await std::move(shown);
    }
}

// Offers the two actions for an account with verification switched on. The dialog only collects
// the choice; the chosen flow starts after it has answered and asks for a code of its own.
QCoro::Task<void> AccountSettings::_showTwoFactorManagement()
{
    QPointer<AccountSettings> self(this);
    auto *card = new DialogCard(QStringLiteral("Two-step verification"));
    card->setObjectName(QStringLiteral("two-factor-management"));
    auto *text = new TextLabel(
        QStringLiteral("Two-step verification is enabled. You can generate a fresh set of "
                       "recovery codes or disable it after confirming a current authenticator "
                       "or recovery code."),
        TextRole::bodyMedium);
    text->setWordWrap(true);
    text->setFixedWidth(382);
    card->setBody(text);
    card->addCancelAction(QStringLiteral("Close"))
        ->setObjectName(QStringLiteral("two-factor-close"));
    // The text given to an action comes back as the dialog's answer, so "codes" and "disable" must
    // match the comparisons below.
    Button *codes =
        card->addAction(QStringLiteral("Recovery codes"), Button::Kind::outlined, "codes");
    codes->setObjectName(QStringLiteral("two-factor-regenerate"));
    codes->setIcon(QStringLiteral("key"));
    Button *disable = card->addAction(QStringLiteral("Disable"), Button::Kind::tonal, "disable");
    disable->setObjectName(QStringLiteral("two-factor-disable"));
    disable->setIcon(QStringLiteral("phonelink_erase"));
    QCoro::Task<QVariant> waiting = OverlayHost::of(this)->showDialog(card)->result();
    const QVariant answer = co_await std::move(waiting);
    if (!self) {
        co_return;
    }
    if (answer == QVariant(QStringLiteral("codes"))) {
        QCoro::Task<void> next = _regenerateRecoveryCodes();
        co_await std::move(next);
    } else if (answer == QVariant(QStringLiteral("disable"))) {
        QCoro::Task<void> next = _disableTwoFactor();
        co_await std::move(next);
    }
}

// Shared prompt for disabling and regenerating. The caller supplies the request as `send`, which
// runs as the dialog's submit action, so the typed code is still there if the request fails.
QCoro::Task<bool>
AccountSettings::_requestSecurityCode(QString label, QString title,
                                      std::function<QCoro::Task<void>(QString)> send)
{
    auto *card = new FormDialog(title);
    card->setObjectName(QStringLiteral("security-code-dialog"));
    auto *field = new TextField(label);
    field->setObjectName(QStringLiteral("security-code"));
    field->setMinimumWidth(332);
    card->setBody(field);
    card->watch(field);
    card->addCancelAction(QStringLiteral("Cancel"))
        ->setObjectName(QStringLiteral("security-code-cancel"));
    // Shared between the dialog's action, which sets it, and this coroutine, which reads it after
    // the dialog has closed. The dialog's answer cannot replace it: an empty entry also completes
    // the action normally, although nothing was sent.
    auto sent = std::make_shared<bool>(false);
    card->addSubmitAction(QStringLiteral("Continue"), Button::Kind::filled, true,
                          [field, send, sent]() -> QCoro::Task<void> {
                              // Blanks around the code are dropped, so " 123456 " is sent as
                              // "123456"; an entry of blanks alone counts as empty.
                              const std::optional<QString> entry =
                                  Account::promptAnswer(field->text());
                              if (!entry) {
                                  co_return;
                              }
                              // If sending throws, the next line is skipped and the flag stays
                              // false.
                              co_await send(*entry);
                              *sent = true;
                          })
        ->setObjectName(QStringLiteral("security-code-continue"));
    QCoro::Task<QVariant> waiting = card->exec(this);
    // The answer is dropped on purpose, since the flag says more. Nothing after this wait touches
    // the page, so no guard is needed here.
    co_await std::move(waiting);
    co_return *sent;
}

QCoro::Task<void> AccountSettings::_disableTwoFactor()
{
    QPointer<AccountSettings> self(this);
    // The request captures the API client and not the page, so it does not reach through a page
    // that may be gone.
    ApiClient *api = &_state.api();
    QCoro::Task<bool> asking = _requestSecurityCode(
        QStringLiteral("Authenticator or recovery code"),
        QStringLiteral("Disable two-step verification"), [api](QString entry) -> QCoro::Task<void> {
            QCoro::Task<void> sending = SettingsRequests::disableTwoFactor(*api, std::move(entry));
            co_await std::move(sending);
        });
    const bool sent = co_await std::move(asking);
    if (!self || !sent) {
        co_return;
    }
    // Switched off on the server: that is what the user learns first; a failed refresh after
    // it is reported on its own.
    _snack(QStringLiteral("Two-step verification disabled."));
    QCoro::Task<void> refresh = _state.refreshAll();
    // Turns a thrown error into an outcome, so that a failed refresh can be shown as a second
    // message without undoing the first.
    const Outcome<void> refreshed = co_await attempt(this, std::move(refresh));
    if (!refreshed.gone() && refreshed.failed()) {
        _snack(refreshed.error());
    }
}

QCoro::Task<void> AccountSettings::_regenerateRecoveryCodes()
{
    QPointer<AccountSettings> self(this);
    ApiClient *api = &_state.api();
    // The request fills this list inside the prompt, and this coroutine reads it afterwards;
    // shared ownership keeps it alive for both sides.
    auto codes = std::make_shared<QStringList>();
    QCoro::Task<bool> asking = _requestSecurityCode(
        QStringLiteral("Current authenticator code"), QStringLiteral("Generate recovery codes"),
        [api, codes](QString entry) -> QCoro::Task<void> {
            QCoro::Task<QStringList> sending =
                SettingsRequests::newRecoveryCodes(*api, std::move(entry));
            *codes = co_await std::move(sending);
        });
    const bool sent = co_await std::move(asking);
    // The prompt reports true only after the request has returned, so the list has been filled by
    // then. No refresh follows, because the page's rows do not show recovery codes.
    if (self && sent) {
        QCoro::Task<void> shown = _showRecoveryCodes(*codes);
        co_await std::move(shown);
    }
}

// Takes the list by value, so the coroutine holds its own copy across the wait and does not depend
// on the caller's.
QCoro::Task<void> AccountSettings::_showRecoveryCodes(QStringList codes)
{
    auto *card = new DialogCard(QStringLiteral("Recovery codes"));
    card->setObjectName(QStringLiteral("recovery-codes-dialog"));
    auto *body = new QWidget;
    body->setFixedWidth(382);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new TextLabel(QStringLiteral("Store these one-time codes securely. Generating "
                                               "new codes invalidates the previous set."),
                                TextRole::bodyMedium);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // One code per line; the same text is shown and copied.
    const QString joined = codes.join(QLatin1Char('\n'));
    auto *block = selectable(joined, TextRole::bodyLarge);
    block->setObjectName(QStringLiteral("recovery-codes"));
    block->setFontSpec(15, QFont::Bold);
    block->setMonospace(true);
    column->addWidget(block);
    card->setBody(body);
    Button *copy = card->addButton(QStringLiteral("Copy"), Button::Kind::text);
    copy->setObjectName(QStringLiteral("recovery-codes-copy"));
    copy->setIcon(QStringLiteral("content_copy"));
    // The text is captured by value, and the connection ends with the dialog. Copy carries no
    // answer, unlike Done, so the codes can be copied before the dialog is finished.
    QObject::connect(copy, &Button::clicked, card,
                     [joined] { QGuiApplication::clipboard()->setText(joined); });
    card->addAction(QStringLiteral("Done"), Button::Kind::filled, true)
        ->setObjectName(QStringLiteral("recovery-codes-done"));
    QCoro::Task<QVariant> waiting = OverlayHost::of(this)->showDialog(card)->result();
    co_await std::move(waiting);
}

// Refreshes the sessions before creating the dialog, so that it starts from the server's current
// list.
QCoro::Task<void> AccountSettings::_showSessionsDialog()
{
    QCoro::Task<void> refresh = _state.refreshSessions();
    const Outcome<void> refreshed = co_await attempt(this, std::move(refresh));
    // After a failure the dialog does not open; nothing is shown.
    if (refreshed.gone() || refreshed.failed()) {
        co_return;
    }
    QCoro::Task<QVariant> waiting =
        OverlayHost::of(this)->showDialog(new SessionsDialog(_state), true, 700)->result();
    co_await std::move(waiting);
}

// Opens the dialog without a refresh beforehand, unlike the sessions flow. The page is not used
// after the wait, so no guard is held.
QCoro::Task<void> AccountSettings::_showPasskeysDialog()
{
    auto *dialog = new PasskeysDialog(_state);
    QCoro::Task<QVariant> waiting = dialog->exec(this, 600);
    co_await std::move(waiting);
}

#include "moc_account_settings.cpp"
