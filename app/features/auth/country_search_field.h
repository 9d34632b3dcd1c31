#pragma once

// The country field of a phone field on the sign-in screen's phone card: drawn like an
// outlined text field with its label on the border and an arrow at its end; a press asks
// for the country picker (clicked()). Without a country it shows a globe and "Select
// country"; with one, the flag, the name and the dial code.

#include "features/auth/dial_country.h"
#include "ui/control.h"

#include <optional>

class FlagEmoji;
class Icon;
class TextLabel;

class CountrySearchField : public Control
{
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 56;
    static constexpr int kRadius = 8;
    static inline const QColor kMutedGrey = QColor(AppColors::kBrandGrey);

    explicit CountrySearchField(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setCountry(const std::optional<DialCountry> &country);
    const std::optional<DialCountry> &country() const { return _country; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;

private:
    int _boxTop() const;
    void _layoutContent();
    void _applyColors();

    QString _label;
    std::optional<DialCountry> _country;
    Icon *_globe;
    FlagEmoji *_flag;
    TextLabel *_name;
    TextLabel *_dialCode;
    Icon *_arrow;
};
