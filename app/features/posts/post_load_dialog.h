/*
 * Declares a dialog that keeps its values in a plain LoadFormValues, apart from the widgets that
 * show them. The protected overrides are the steps the base class needs: moving values between
 * widgets and form, turning the form into a draft or a request body and back, checking it and
 * sending it. The widget pointers are filled during construction, before the form is first shown.
 */
#pragma once

// The form that publishes a new load or edits one of the company's own loads; the draft and
// the publishing steps are PostFormDialog's.
//
//   co_await showPostLoadDialog(this, state, std::nullopt, [shell] { shell->openBilling(); });

#include "core/models/board_models.h"
#include "features/posts/post_form_dialog.h"
#include "features/posts/post_forms.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AppState;
class Checkbox;
class CityAutocomplete;
class DropdownField;
class PostDateField;
class TextField;

class PostLoadDialog : public PostFormDialog
{
    Q_OBJECT
public:
    // Width of the fields' area without the card's padding, which sizeHint adds.
    static constexpr int kContentWidth = 720;
    static constexpr int kFieldWidth = 290;

    PostLoadDialog(AppState &state, std::optional<FreightLoad> load,
                   std::function<void()> onOpenBilling, QWidget *parent = nullptr);
    ~PostLoadDialog() override;

    void setClock(KitClock *clock) override;
    // What the form holds now.
    const LoadFormValues &form() const { return _form; }

    QSize sizeHint() const override;

protected:
    void readTexts() override;
    void writeFields() override;
    void applyDraft(const Json::Object &draft) override;
    Json::Object draftPayload() const override;
    void clearForm() override;
    void setEquipment(std::optional<EquipmentOption> equipment) override;
    std::optional<qint64> shownEquipmentId() const override;
    bool checkForm() override;
    Json::Object requestBody() const override;
    QCoro::Task<void> sendForm(Json::Object body) override;

private:
    void _buildFields();
    QCoro::Task<void> _pickDateTime(PostDateTime *value, PostDateField *field);
    // Null for a new load. The pointer leads into _load, so it is valid only while the dialog
    // lives.
    const FreightLoad *_edited() const { return _load ? &*_load : nullptr; }

    // Set once in the constructor; it supplies the id to update and the ids that stand in for
    // choices not made.
    std::optional<FreightLoad> _load;
    // Typed texts in here can lag behind the widgets until readTexts runs.
    LoadFormValues _form;

    // The pointers are null until _buildFields has run.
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
};

// Shows the dialog over context's window and completes when it has closed.
QCoro::Task<void> showPostLoadDialog(QWidget *context, AppState &state,
                                     std::optional<FreightLoad> load = std::nullopt,
                                     std::function<void()> onOpenBilling = {});
