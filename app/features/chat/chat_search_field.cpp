/*
 * Turns typing into debounced loads of the conversation list. Each edit hands its text to a timer,
 * which passes it on to AppState::refreshChats; the clear button skips the wait and takes the same
 * last step. Nothing here listens to the store, so sync() has to be called from outside whenever
 * the applied search changes.
 */
#include "features/chat/chat_search_field.h"

#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/chat/chat_log.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/icon_button.h"
#include "ui/text_field.h"

#include <QVBoxLayout>

ChatSearchField::ChatSearchField(AppState &state, QWidget *parent)
    : ThemedWidget(parent), _state(state), _field(new TextField),
      _clear(new IconButton(QStringLiteral("close")))
{
    setObjectName(QStringLiteral("chat-search-field"));
    _field->setObjectName(QStringLiteral("chat-search-input"));
    _field->setDense(true);
    _field->setPrefixIcon(QStringLiteral("search"));
    _clear->setObjectName(QStringLiteral("chat-search-clear"));
    _clear->setButtonSize(IconButton::Size::small);
    _field->setTrailingWidget(_clear);
    _field->setText(state.chatSearch());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_field);
    connect(_field, &TextField::textEdited, this, &ChatSearchField::_onChanged);
    connect(_clear, &IconButton::clicked, this, [this] {
        _field->clear();
        _runSearch(QString());
    });
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &ChatSearchField::_retranslate);
    _retranslate();
    sync();
}

void ChatSearchField::_retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    _field->setHint(l10n.searchChats());
    _clear->setToolTip(l10n.clearSearch());
}

void ChatSearchField::sync()
{
    _clear->setVisible(!_state.chatSearch().isEmpty());
}

void ChatSearchField::_onChanged(const QString &text)
{
    // The text is captured by value because the lambda runs after this call has returned, when the
    // reference may be gone.
    _debounce.start(kDebounceMs, [this, text] { _runSearch(text); });
}

void ChatSearchField::_runSearch(const QString &text)
{
    // Drops a waiting search first: after typing "an" and pressing clear within 250 ms, the timer
    // would otherwise still load the list for "an".
    _debounce.stop();
    // A failed search keeps the store's list and is not reported.
    runDetached(_state.refreshChats(text), QStringLiteral("Chat search failed"), lcChat());
}

#include "moc_chat_search_field.cpp"
