#pragma once

// A dropdown in the look of an outlined text field: the label floats when a value is
// chosen; a click (or Space / Enter / Alt+Down) opens the options as a menu as wide as
// the field, with the current one marked.
//  - setNoValueLabel("Any") adds a first row that chooses no value (empty value);
//  - a value that is not among the options is shown by its own text and kept until the
//    user picks another (stored data the list does not know yet is never lost silently).
// valueChanged() is emitted for choices of the user only.

#include "ui/themed_widget.h"

#include <QList>
#include <QPointer>

class TextField;
class OverlayEntry;

class DropdownField : public ThemedWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QString value;
        QString label;
        QString icon;
        bool enabled = true;
    };

    explicit DropdownField(const QString &label = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setHelperText(const QString &text);
    void setErrorText(const QString &text);
    void setPrefixIcon(const QString &name);
    void setOptions(const QList<Option> &options);
    const QList<Option> &options() const { return _options; }
    void setNoValueLabel(const QString &label);
    // Keeps the field at least `least` px wide and wide enough for its label and every
    // option's whole text, in the current language and text size; 0 turns it off.
    void setWidthToFit(int least);

    void setValue(const QString &value);
    QString value() const { return _value; }
    // The text the field shows for the current value.
    QString displayText() const;
    bool valueIsKnown() const;

    // Opens the menu (as a click does); the menu, while open, or null.
    void openMenu();
    bool isMenuOpen() const { return !_entry.isNull(); }

    QSize sizeHint() const override;

signals:
    void valueChanged(const QString &value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;

private:
    friend class KitAccessibility;
    void _refresh();
    void _showText();
    void _fitWidth();

    TextField *_field;
    QList<Option> _options;
    QString _noValueLabel;
    QString _value;
    int _fitLeast = 0;
    QPointer<OverlayEntry> _entry;
};
