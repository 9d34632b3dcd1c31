#pragma once

// The form that publishes a new load or edits one of the company's own loads. A new load
// keeps a draft (saved 700 ms after the last change, and when the dialog closes with a save
// still pending) that the next opening restores; an edit keeps none. A refusal of the server
// opens the posting-denied dialog, with the way to the plans page when the caller gave one.
//
//   co_await showPostLoadDialog(this, state, std::nullopt, [shell] { shell->openBilling(); });

#include "core/models/board_models.h"
#include "features/posts/post_forms.h"
#include "ui/dialog_card.h"
#include "ui/kit_clock.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class Checkbox;
class CityAutocomplete;
class DropdownField;
class PostDateField;
class TextField;

class PostLoadDialog : public DialogCard
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 720;
    static constexpr int kFieldWidth = 290;
    static constexpr int kAutosaveMs = 700;

    PostLoadDialog(AppState &state, std::optional<FreightLoad> load,
                   std::function<void()> onOpenBilling, QWidget *parent = nullptr);
    ~PostLoadDialog() override;

    // The clock of the autosave wait and of the city lookups (tests pass a manual one).
    void setClock(KitClock *clock);
    bool isEditing() const { return _load.has_value(); }
    // What the form holds now.
    const LoadFormValues &form() const { return _form; }
    bool isAutosavePaused() const { return _autosavePaused; }
    bool hasPendingAutosave() const { return _autosaveTimer.isActive(); }
    // The form has been filled (the draft read, whether it was used or not).
    bool isRestored() const { return _restored; }

    // Fills the form (the edited load, or the draft of a new load once it arrives).
    QCoro::Task<void> restore();

    // Writes a draft save that is still waiting (the dialog closes).
    void flushPendingDraft();

    QSize sizeHint() const override;

private:
    void _buildFields();
    void _syncEquipmentOptions();
    void _writeFields();
    void _writeEquipment();
    void _userChanged();
    void _scheduleAutosave();
    void _pauseAutosave();
    void _saveDraftNow();
    void _readTexts();
    void _clearDraftFields();
    QCoro::Task<void> _publish();
    QCoro::Task<void> _pickDateTime(PostDateTime *value, PostDateField *field);
    QCoro::Task<void> _sendForm(Json::Object body);

    AppState &_state;
    std::optional<FreightLoad> _load;
    std::function<void()> _onOpenBilling;
    LoadFormValues _form;
    KitTimer _autosaveTimer{this};
    KitClock *_clock = KitClock::system();
    bool _autosavePaused = false;
    // The user changed a field: a late draft no longer overwrites the form, and a press
    // outside the dialog no longer closes it.
    bool _userEdited = false;
    bool _writing = false;
    bool _restored = false;
    quint64 _equipmentRevision = ~0ull;

    TextField *_reference = nullptr;
    CityAutocomplete *_originCity = nullptr;
    TextField *_originCountry = nullptr;
    CityAutocomplete *_destinationCity = nullptr;
    TextField *_destinationCountry = nullptr;
    PostDateField *_pickup = nullptr;
    PostDateField *_delivery = nullptr;
    PostDateField *_expiry = nullptr;
    DropdownField *_equipment = nullptr;
    TextField *_weight = nullptr;
    TextField *_loadingMeters = nullptr;
    TextField *_rate = nullptr;
    TextField *_notes = nullptr;
    Checkbox *_urgent = nullptr;
    Button *_publishButton = nullptr;
};

// Shows the dialog over context's window and completes when it has closed.
QCoro::Task<void> showPostLoadDialog(QWidget *context, AppState &state,
                                     std::optional<FreightLoad> load = std::nullopt,
                                     std::function<void()> onOpenBilling = {});
