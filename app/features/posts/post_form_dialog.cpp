/*
 * Runs the life of a post form around the fields a subclass supplies through virtual methods.
 * showPostFormDialog shows the dialog and starts restore, which may fill the form from a saved
 * draft. Later edits come in through userChanged and start the autosave wait. _publish pauses that
 * wait while a new post is being sent; on a failure _resumeAutosave lifts the pause and lets a
 * held save go out. After an accepted new post the form is cleared and the pause stays on, so no
 * emptied draft is scheduled.
 */
#include "features/posts/post_form_dialog.h"

#include "base/errors.h"
#include "base/tasks.h"
#include "core/state/app_state.h"
#include "features/posts/posting_denied_dialog.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/button.h"
#include "ui/dropdown_field.h"
#include "ui/overlay_host.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPostForm, "varnel.posts.form")

PostFormDialog::PostFormDialog(const QString &title, AppState &state, bool editing,
                               QString draftKind, std::function<void()> onOpenBilling,
                               QWidget *parent)
    : FormDialog(title, parent), _state(state), _editing(editing), _draftKind(std::move(draftKind)),
      _onOpenBilling(std::move(onOpenBilling))
{
}

// The timer keeps a clock of its own, so both have to be set together.
void PostFormDialog::setClock(KitClock *clock)
{
    _clock = clock;
    _autosaveTimer.setClock(clock);
}

void PostFormDialog::addFormActions(const QString &publishText)
{
    Button *cancel = addCancelAction(AppLocalizations::current().cancel());
    cancel->setObjectName(QStringLiteral("cancel"));
    // The texts are read first so that checkForm judges what is in the fields now. An empty string
    // stops the submit without a message, as checkForm has shown what is missing.
    setCheck([this]() -> std::optional<QString> {
        readTexts();
        if (!checkForm()) {
            return QString();
        }
        return std::nullopt;
    });
    // A refusal opens the posting-denied dialog; any other failure keeps the form as typed.
    setFailureHandler([this](std::exception_ptr failure) {
        // Rethrowing is how the stored failure gets sorted by type. The message is passed by
        // value, so _showDenied still has it after this handler has returned.
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &error) {
            _showDenied(error.message);
            return true;
        } catch (...) {
            _resumeAutosave(false);
            qCDebug(lcPostForm).noquote() << "Unable to publish the" << _draftKind
                                          << "post:" << errorText(std::current_exception());
        }
        return false;
    });
    _publishButton =
        addSubmitAction(publishText, Button::Kind::filled, true, [this] { return _publish(); });
    _publishButton->setObjectName(QStringLiteral("publish"));
    connect(&_state, &AppState::changed, this, &PostFormDialog::_syncEquipmentOptions);
}

// Values in the drop-down are equipment ids as text, so id 7 is "7". A value that matches no
// option sets the equipment to none. Call it once the subclass can answer shownEquipmentId,
// because the first sync asks for it.
void PostFormDialog::bindEquipmentField(DropdownField *field)
{
    _equipmentField = field;
    connect(field, &DropdownField::valueChanged, this, [this](const QString &value) {
        std::optional<EquipmentOption> chosen;
        for (const EquipmentOption &option : _state.equipmentTypes()) {
            if (QString::number(option.id) == value) {
                chosen = option;
                break;
            }
        }
        setEquipment(chosen);
        userChanged();
    });
    _syncEquipmentOptions();
}

void PostFormDialog::_syncEquipmentOptions()
{
    // The store's changed signal may come for other reasons; the list is rebuilt just when its
    // revision differs. The starting value ~0 makes the first call fill it.
    if (!_equipmentField || _equipmentRevision == _state.equipmentTypesRevision()) {
        return;
    }
    _equipmentRevision = _state.equipmentTypesRevision();
    QList<DropdownField::Option> options;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        options.append({QString::number(option.id), option.name, {}});
    }
    _equipmentField->setOptions(options);
    // The selection is written again, since the new list may have gained or lost the form's type.
    writeEquipment();
}

// Needs a bound field. An id that is missing from the store's list leaves the text empty, which
// clears the selection.
void PostFormDialog::writeEquipment()
{
    // Only a type the store lists is shown; the edited post's own id still goes out.
    const std::optional<qint64> id = shownEquipmentId();
    QString shown;
    for (const EquipmentOption &option : _state.equipmentTypes()) {
        if (id && option.id == *id) {
            shown = QString::number(option.id);
        }
    }
    _equipmentField->setValue(shown);
}

// Change signals that the fields send during writeFields reach userChanged, which ignores them
// while _writing is set.
void PostFormDialog::writeForm()
{
    _writing = true;
    writeFields();
    _writing = false;
}

void PostFormDialog::userChanged()
{
    if (_writing) {
        return;
    }
    readTexts();
    _userEdited = true;
    markChanged();
    _scheduleAutosave();
}

void PostFormDialog::showError(const QString &message)
{
    OverlayHost::of(this)->showSnackBar(message);
}

QCoro::Task<void> PostFormDialog::restore()
{
    // An edit has no draft to wait for, so it counts as restored at once.
    if (_editing) {
        _restored = true;
        co_return;
    }
    // A copy: the dialog may be gone when the answer comes.
    const QString kind = _draftKind;
    QCoro::Task<std::optional<Json::Object>> request = _state.loadDraft(kind);
    const Outcome<std::optional<Json::Object>> loaded = co_await attempt(this, std::move(request));
    if (loaded.failed()) {
        qCDebug(lcPostForm).noquote() << "Unable to read the" << kind << "draft:" << loaded.error();
    }
    // Past this point members are used, so a dialog that is gone has to stop here; the log line
    // above needs just the local copy.
    if (loaded.gone()) {
        co_return;
    }
    const std::optional<Json::Object> draft = loaded ? *loaded : std::nullopt;
    _restored = true;
    // What the user typed meanwhile is kept over a draft that came late.
    if (_userEdited || !draft || draft->empty()) {
        co_return;
    }
    applyDraft(*draft);
    writeForm();
    // writeForm keeps userChanged quiet, so the save has to be started here.
    _scheduleAutosave();
}

// Each new change starts the wait again: changes at 0 and 500 ms lead to one save at 1200 ms.
void PostFormDialog::_scheduleAutosave()
{
    if (_editing || _autosavePaused) {
        return;
    }
    _autosaveTimer.start(kAutosaveMs, [this] { _saveDraftNow(); });
}

void PostFormDialog::_saveDraftNow()
{
    // Stopping the timer first keeps a save made early, as on closing, from being followed by a
    // second one.
    _autosaveTimer.stop();
    readTexts();
    runDetached(_state.saveDraft(_draftKind, draftPayload()),
                QStringLiteral("Unable to save the %1 draft").arg(_draftKind), lcPostForm());
}

void PostFormDialog::_resumeAutosave(bool now)
{
    _autosavePaused = false;
    if (!_saveHeld) {
        return;
    }
    // The refused post is still the user's form: what changed just before Publish (a city
    // chosen a moment earlier) belongs in the draft too.
    _saveHeld = false;
    if (now) {
        _saveDraftNow();
    } else {
        _scheduleAutosave();
    }
}

void PostFormDialog::flushPendingDraft()
{
    // A save still waiting is written now, so the last changes are in the draft.
    if (_autosaveTimer.isActive()) {
        _saveDraftNow();
    }
}

// The dialog may be destroyed while the request runs, so what is needed afterwards is copied to
// locals and self is tested before members are touched.
QCoro::Task<void> PostFormDialog::_publish()
{
    QPointer<PostFormDialog> self(this);
    const Json::Object body = requestBody();
    const bool creating = !_editing;
    if (creating) {
        // No draft is written while the new post is on its way.
        _saveHeld = _saveHeld || _autosaveTimer.isActive();
        _autosavePaused = true;
        _autosaveTimer.stop();
    }
    bool accepted = false;
    try {
        QCoro::Task<void> request = sendForm(body);
        co_await std::move(request);
        accepted = true;
    } catch (const RefreshAfterActionError &error) {
        // The server took the post; only the refresh after it failed (shown once closed).
        qCDebug(lcPostForm).noquote()
            << "The refresh after publishing failed:" << errorText(error.cause);
        if (self && creating) {
            _saveHeld = false;
            clearForm();
            writeForm();
        }
        // The failure still goes on to the caller after the form is cleared.
        throw;
    } catch (const PostOutcomeUnknownError &) {
        // The store's texts are English; the user reads this one in their language.
        throw TransportError(AppLocalizations::current().publishOutcomeUnknown(), true);
    } catch (const EarlierPostPublishedError &) {
        throw VarnelError(AppLocalizations::current().earlierPublishWentThrough());
    }
    if (accepted && self && creating) {
        _saveHeld = false;
        clearForm();
        writeForm();
    }
}

QCoro::Task<void> PostFormDialog::_showDenied(QString refusal)
{
    QPointer<PostFormDialog> self(this);
    QCoro::Task<bool> denied = PostingDeniedDialog::show(this, refusal, bool(_onOpenBilling));
    const bool openBilling = co_await std::move(denied);
    if (!self) {
        co_return;
    }
    if (!openBilling) {
        _resumeAutosave(false);
        co_return;
    }
    // The callback is copied and the draft save started before close(), after which the dialog's
    // members may no longer be there.
    const std::function<void()> onOpenBilling = _onOpenBilling;
    _resumeAutosave(true);
    close();
    if (onOpenBilling) {
        onOpenBilling();
    }
}

QCoro::Task<void> showPostFormDialog(QWidget *context, PostFormDialog *dialog, int contentWidth)
{
    // The content's width plus the card's padding.
    OverlayEntry *entry = OverlayHost::of(context)->showDialog(dialog, true, contentWidth + 48);
    QPointer<PostFormDialog> watched(dialog);
    QObject::connect(entry, &OverlayEntry::closed, dialog, [watched] {
        if (watched) {
            watched->flushPendingDraft();
        }
    });
    // Not awaited: restore runs on by itself while this coroutine waits for the dialog's result.
    dialog->restore();
    QCoro::Task<QVariant> result = entry->result();
    co_await std::move(result);
}

#include "moc_post_form_dialog.cpp"
