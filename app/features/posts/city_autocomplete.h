#pragma once

// The city field of the post dialogs: a 290 px lookup field that asks the store's city
// search (after 300 ms without change, for two or more characters) and hands the chosen
// city to its owner. The owner keeps the text; editing it after a choice is the owner's
// signal to forget the chosen city (cityTextEdited).

#include "core/models/board_models.h"
#include "features/posts/post_forms.h"
#include "ui/autocomplete_field.h"

class AppState;

class CityAutocomplete : public AutocompleteField
{
    Q_OBJECT
public:
    static constexpr int kWidth = 290;

    CityAutocomplete(AppState &state, const QString &label, QWidget *parent = nullptr);

signals:
    void citySelected(const LocationOption &city);
    // A change of the text by the user (typing, pasting, deleting).
    void cityTextEdited(const QString &text);
};
