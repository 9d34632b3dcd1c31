#pragma once

// What the load and vehicle forms share: the draft of a new post (saved 700 ms after the
// last change and when the dialog closes with a save still pending, restored at the next
// opening unless the user typed first), the equipment list kept in step with the store, and
// publishing: the busy button, a refusal opening the posting-denied dialog (with the way to
// the plans page when the caller gave one), and a failed refresh after an accepted post
// shown once the dialog has closed. An edit keeps no draft.

#include "base/json.h"
#include "core/models/board_models.h"
#include "ui/form_dialog.h"
#include "ui/kit_clock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class DropdownField;

class PostFormDialog : public FormDialog
{
    Q_OBJECT
public:
    static constexpr int kAutosaveMs = 700;

    // The clock of the autosave wait (and, in the forms, of the city lookups).
    virtual void setClock(KitClock *clock);
    bool isEditing() const { return _editing; }
    bool isAutosavePaused() const { return _autosavePaused; }
    bool hasPendingAutosave() const { return _autosaveTimer.isActive(); }
    // The form has been filled (the draft read, whether it was used or not).
    bool isRestored() const { return _restored; }

    // Fills the form: at once for an edit, once the draft arrives for a new post.
    QCoro::Task<void> restore();
    // Writes a draft save that is still waiting (the dialog closes).
    void flushPendingDraft();

protected:
    // `draftKind` names the draft on the server ("load" or "vehicle").
    PostFormDialog(const QString &title, AppState &state, bool editing, QString draftKind,
                   std::function<void()> onOpenBilling, QWidget *parent);

    // Adds Cancel and the publish button; called once the fields are built.
    void addFormActions(const QString &publishText);
    // The drop-down of equipment types; its choice goes to setEquipment.
    void bindEquipmentField(DropdownField *field);
    // Every change of the user to a value the draft holds.
    void userChanged();
    void writeEquipment();
    void showError(const QString &message);
    // Runs under writeFields so that writing the form is not taken as the user's change.
    bool isWriting() const { return _writing; }
    void writeForm();

    AppState &state() const { return _state; }
    KitClock *clock() const { return _clock; }

    // The form's side.
    virtual void readTexts() = 0;
    virtual void writeFields() = 0;
    virtual void applyDraft(const Json::Object &draft) = 0;
    virtual Json::Object draftPayload() const = 0;
    virtual void clearForm() = 0;
    virtual void setEquipment(std::optional<EquipmentOption> equipment) = 0;
    // The equipment id the form would send (none: nothing shown in the drop-down).
    virtual std::optional<qint64> shownEquipmentId() const = 0;
    // Checks the form, showing what is missing; false keeps it from being sent.
    virtual bool checkForm() = 0;
    virtual Json::Object requestBody() const = 0;
    virtual QCoro::Task<void> sendForm(Json::Object body) = 0;

private:
    void _syncEquipmentOptions();
    void _scheduleAutosave();
    void _saveDraftNow();
    // After a publish that failed: the draft save it held back goes out, at once when the
    // dialog is about to close.
    void _resumeAutosave(bool now);
    QCoro::Task<void> _publish();
    QCoro::Task<void> _showDenied(QString refusal);

    AppState &_state;
    const bool _editing;
    const QString _draftKind;
    std::function<void()> _onOpenBilling;
    KitTimer _autosaveTimer{this};
    KitClock *_clock = KitClock::system();
    bool _autosavePaused = false;
    // A draft save was waiting when the publish paused the autosave.
    bool _saveHeld = false;
    // The user changed a field: a late draft no longer overwrites the form, and a press
    // outside the dialog no longer closes it.
    bool _userEdited = false;
    bool _writing = false;
    bool _restored = false;
    quint64 _equipmentRevision = ~0ull;
    DropdownField *_equipmentField = nullptr;
    Button *_publishButton = nullptr;
};

// Shows a form dialog over context's window, restores it, writes a pending draft when it
// closes, and completes when it has closed.
QCoro::Task<void> showPostFormDialog(QWidget *context, PostFormDialog *dialog, int contentWidth);
