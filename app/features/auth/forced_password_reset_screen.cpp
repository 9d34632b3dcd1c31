/*
 * Builds a centred, scrollable card once and then drives it from two members, _saving and _error.
 * _save() changes them and calls _rebuild(), which copies them to the widgets; _retranslate()
 * separately fills in the texts and runs again whenever the language changes. Saving is a
 * coroutine that may outlive the screen, so after its wait it checks for that before touching a
 * member. While a save runs, both a second save and signing out are refused.
 */
#include "features/auth/forced_password_reset_screen.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/auth/brand_block.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/icon.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcAuth)

ForcedPasswordResetScreen::ForcedPasswordResetScreen(AppState &state, QWidget *parent)
    : ThemedWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("ForcedPasswordResetScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollArea(this);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(24, 24, 24, 24);
    auto *centre = new QHBoxLayout;
    rows->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);

    auto *card = new Card(Card::Kind::outlined, content);
    card->setObjectName(QStringLiteral("passwordResetCard"));
    card->setMaximumWidth(kCardMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    // The large stretch gives the card nearly all the width until it reaches kCardMaxWidth; beyond
    // that the two outer stretches share the rest equally and keep it centred.
    centre->addWidget(card, 1000);
    centre->addStretch(1);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new BrandBlock(card));
    column->addSpacing(24);
    auto *icon = new Icon(QStringLiteral("password"), 44, ColorRole::primary, card);
    icon->setObjectName(QStringLiteral("passwordResetIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    // Created empty, like the explanation and the buttons; _retranslate() supplies the text at the
    // end of the constructor.
    _title = new TextLabel({}, TextRole::headlineSmall, ColorRole::onSurface, card);
    _title->setObjectName(QStringLiteral("passwordResetTitle"));
    _title->setWeight(900);
    _title->setAlignment(Qt::AlignHCenter);
    _title->setWordWrap(true);
    column->addWidget(_title);
    column->addSpacing(8);
    _explanation = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurfaceVariant, card);
    _explanation->setObjectName(QStringLiteral("passwordResetExplanation"));
    _explanation->setAlignment(Qt::AlignHCenter);
    _explanation->setWordWrap(true);
    column->addWidget(_explanation);
    column->addSpacing(20);

    // Labelled from the start: the label's presence sets the field's height.
    const AppLocalizations &l10n = AppLocalizations::current();
    _password = new TextField(l10n.newPassword(), card);
    _password->setObjectName(QStringLiteral("newPasswordField"));
    _password->setObscured(true);
    column->addWidget(_password);
    column->addSpacing(12);
    _confirm = new TextField(l10n.confirmPassword(), card);
    _confirm->setObjectName(QStringLiteral("confirmPasswordField"));
    _confirm->setObscured(true);
    column->addWidget(_confirm);
    // Enter in a field does not submit: the fields' submitted() stays unconnected.

    column->addSpacing(12);
    _errorLine = new TextLabel({}, TextRole::bodyMedium, ColorRole::error, card);
    _errorLine->setObjectName(QStringLiteral("passwordResetError"));
    _errorLine->setWeight(700);
    _errorLine->setWordWrap(true);
    column->addWidget(_errorLine);
    column->addSpacing(8);

    _saveButton = new Button({}, Button::Kind::filled, card);
    _saveButton->setObjectName(QStringLiteral("setPasswordButton"));
    _saveButton->setIcon(QStringLiteral("check"));
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // without its handle, so _save() has to deal with its own errors.
    connect(_saveButton, &Button::clicked, this, [this] { _save(); });
    column->addWidget(_saveButton);
    column->addSpacing(8);
    _logOutButton = new Button({}, Button::Kind::text, card);
    _logOutButton->setObjectName(QStringLiteral("logOutButton"));
    connect(_logOutButton, &Button::clicked, this, &ForcedPasswordResetScreen::_logOut);
    column->addWidget(_logOutButton);

    scroll->setContent(content);
    // With this screen as the receiver, Qt drops the connection when the screen is destroyed.
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ForcedPasswordResetScreen::_retranslate);
    // Both calls reach into the widgets through member pointers, so they have to follow the
    // creation of all of them.
    _retranslate();
    _rebuild();
}

void ForcedPasswordResetScreen::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _title->setText(l10n.createNewPassword());
    _explanation->setText(l10n.accountRecoveredByAdmin());
    _password->setLabel(l10n.newPassword());
    _confirm->setLabel(l10n.confirmPassword());
    _saveButton->setText(l10n.setPasswordAndContinue());
    _logOutButton->setText(l10n.logOut());
}

// Has to be called after every change to _saving or _error, as nothing else updates these widgets.
// The password fields stay editable during a save.
void ForcedPasswordResetScreen::_rebuild()
{
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    _saveButton->setBusy(_saving);
    _logOutButton->setEnabled(!_saving);
}

QCoro::Task<void> ForcedPasswordResetScreen::_save()
{
    // _saving is set before the coroutine first waits, so a second click during a save ends here
    // and starts no second request.
    if (_saving) {
        co_return;
    }
    // A copy taken before the wait, so typing during the save does not change what is sent.
    const QString password = _password->text();
    // Compared exactly, without trimming, so a trailing space counts as a difference. This exit
    // comes before _saving is set and so has nothing to undo.
    if (password != _confirm->text()) {
        _error = AppLocalizations::current().passwordsDoNotMatch();
        _rebuild();
        co_return;
    }
    _saving = true;
    // Clears the message of an earlier attempt, so it does not stand beside the busy button.
    _error.reset();
    _rebuild();

    QCoro::Task<void> saving = _state.updatePassword(QString(), password);
    const Outcome<void> saved = co_await attempt(this, std::move(saving));
    // The screen can be replaced while the update is still being awaited. No member may be used
    // from here on in that case, not even to reset _saving.
    if (saved.gone()) {
        co_return;
    }
    if (saved.failed()) {
        _error = saved.error();
    }
    // Reached after success and failure alike; without it the button would stay busy and sign-out
    // disabled for good.
    _saving = false;
    _rebuild();
}

void ForcedPasswordResetScreen::_logOut()
{
    // Backs up the disabled button, so that the session is not ended in the middle of a password
    // update.
    if (_saving) {
        return;
    }
    // Not awaited: a failure goes to the log as a warning and does not appear in the error line.
    runDetached(_state.logout(), QStringLiteral("Sign-out failed"), lcAuth(), QtWarningMsg);
}

void ForcedPasswordResetScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme().data().scaffoldBackground);
}

#include "moc_forced_password_reset_screen.cpp"
