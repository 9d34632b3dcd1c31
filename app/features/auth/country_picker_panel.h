#pragma once

// The searchable country list of the sign-in screen's phone fields, shown in a dialog or a
// bottom sheet. It closes its overlay entry with the tapped country (a DialCountry in the
// answer); closing it otherwise gives no answer. The search runs again on every keystroke.

#include "features/auth/dial_country.h"
#include "ui/themed_widget.h"
#include "ui/virtual_list.h"

#include <optional>

class TextField;
class TextLabel;
class VirtualList;

class CountryPickerPanel : public ThemedWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr double kMaxHeightShare = 0.78;
    static constexpr int kRowHeight = 60;
    static inline const QColor kSelectedGreen = QColor(AppColors::kBrand);
    static inline const QColor kMutedGrey = QColor(AppColors::kBrandGrey);

    CountryPickerPanel(QList<DialCountry> countries, std::optional<DialCountry> selected,
                       QWidget *parent = nullptr);

    // The countries the search text finds, in list order.
    const QList<DialCountry> &shownCountries() const { return _shown; }
    TextField *searchField() const { return _search; }
    // Closes the entry with the country (as a tap on its row does).
    void choose(const DialCountry &country);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _filter(const QString &query);

    QList<DialCountry> _countries;
    std::optional<DialCountry> _selected;
    QList<DialCountry> _shown;
    TextField *_search;
    VirtualList *_list;
    TextLabel *_empty;
    VirtualListFunctions _rows;
};
