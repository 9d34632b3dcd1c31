#pragma once

// Material text field, outlined (the app's input style: the theme's input fill with a
// 1 px border, radius 8) or filled (container with an underline). Features: a label that
// floats when the field has focus or text, a hint shown while the field is empty and
// the label is up (or always without a label), prefix and suffix icons or texts, a
// trailing widget (clear / visibility button), a helper line that an error text replaces
// in the error colour, obscured entry with an optional visibility toggle, a maximum
// length with a counter, and multi-line entry that grows from minLines to maxLines and
// then scrolls.
//
//   auto *weight = new TextField(tr("Weight"));
//   weight->setSuffixText("kg");
//   weight->setErrorText(tr("Enter a number"));   // empty text clears the error
//   connect(weight, &TextField::textEdited, this, &Form::markDirty);

#include "ui/themed_widget.h"

class QLineEdit;
class QTextEdit;
class ClockAnimation;
class IconButton;

class TextField : public ThemedWidget
{
    Q_OBJECT
public:
    enum class Variant { outlined, filled };

    explicit TextField(const QString &label = {}, QWidget *parent = nullptr);

    void setVariant(Variant variant);
    Variant variant() const { return _variant; }
    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setHint(const QString &hint);
    QString hint() const { return _hint; }
    void setHelperText(const QString &text);
    QString helperText() const { return _helper; }
    // An empty text clears the error.
    void setErrorText(const QString &text);
    QString errorText() const { return _error; }
    // The lines the error (or helper) text takes at the field's width: it wraps, never cut.
    int supportLineCount() const { return _supportLinesFor(width()); }
    bool hasError() const { return !_error.isEmpty(); }

    void setPrefixIcon(const QString &name);
    void setSuffixIcon(const QString &name);
    void setPrefixText(const QString &text);
    void setSuffixText(const QString &text);
    // A widget at the end of the box (an IconButton); the field takes ownership.
    void setTrailingWidget(QWidget *widget);
    QWidget *trailingWidget() const { return _trailing; }

    // Password entry; with `toggle`, a visibility button at the end of the box.
    void setObscured(bool obscured, bool toggle = false);
    bool isObscured() const { return _obscured; }
    // 0 for no limit; otherwise input stops at the limit and a counter shows.
    void setMaxLength(int max);
    int maxLength() const { return _maxLength; }
    // Multi-line entry growing from minLines to maxLines (then scrolling).
    void setMultiLine(int minLines, int maxLines);
    bool isMultiLine() const { return _multi != nullptr; }
    // Selects the whole text when the field takes the focus, so typing replaces it (a
    // prefilled amount).
    void setSelectAllOnFocus(bool select) { _selectAllOnFocus = select; }
    // In a dialog or sheet, a single-line field that first takes the focus by any means but
    // a press (the dialog opening, focusEditor()) selects its text, so that typing replaces
    // what it was prefilled with; and Return in it presses the dialog's primary action when
    // nothing else handles its submitted(). This turns the latter off for the field.
    void setReturnSubmitsDialog(bool submits) { _returnSubmitsDialog = submits; }
    // 48 px box instead of 56.
    void setDense(bool dense);
    void setReadOnly(bool readOnly);
    // Draws the field as focused whatever the editor's focus (a dropdown built on it).
    void setFocusedLook(bool focused);
    // The box (without the label's top margin and the helper line), in field coordinates.
    QRect boxRect() const { return _boxRect(); }

    QString text() const;
    void setText(const QString &text);
    void clear() { setText({}); }
    void focusEditor();

    // The editor, for validators, completers or cursor work: a QLineEdit for single-line
    // fields, a QTextEdit for multi-line ones (the other is null).
    QLineEdit *lineEdit() const { return _line; }
    QTextEdit *textEdit() const { return _multi; }
    QWidget *editor() const;

    // The width at which a single-line field shows text whole, with its icons and texts, at
    // the current text size.
    int widthToShow(const QString &text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // Every change, by the user or by setText.
    void textChanged(const QString &text);
    // Changes made by the user only.
    void textEdited(const QString &text);
    // Return in a single-line field.
    void submitted();
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void themeChanged() override;

private:
    int _boxTop() const;
    int _boxHeight() const;
    int _boxHeightFor(int fieldWidth) const;
    int _editorHeight() const;
    int _editorHeightFor(int fieldWidth) const;
    int _lineCount() const;
    int _lineCountFor(int fieldWidth) const;
    int _contentRightFor(int width) const;
    bool _hasSupportLine() const;
    // The lines the error or helper text takes at a field width, and the width it has.
    int _supportLinesFor(int fieldWidth) const;
    int _supportTextWidth(int fieldWidth) const;
    QString _counterText() const;
    bool _labelFloats() const;
    QRect _boxRect() const;
    int _contentLeft() const;
    int _contentRight() const;
    void _layoutEditor();
    void _updatePlaceholder();
    void _updateAccessibleTexts();
    void _updateEditorPalette();
    void _animateLabel();
    void _onTextChanged();
    void _enforceMultiMaxLength();
    void _onReturn();

    Variant _variant = Variant::outlined;
    QString _label;
    QString _hint;
    QString _helper;
    QString _error;
    QString _prefixIcon;
    QString _suffixIcon;
    QString _prefixText;
    QString _suffixText;
    QWidget *_trailing = nullptr;
    IconButton *_visibilityButton = nullptr;
    bool _obscured = false;
    int _maxLength = 0;
    int _minLines = 1;
    int _maxLines = 1;
    bool _dense = false;
    bool _focused = false;
    bool _focusedLook = false;
    bool _settingText = false;
    bool _selectAllOnFocus = false;
    bool _returnSubmitsDialog = true;
    bool _focusedInEntry = false;
    bool _lineEdited = false;
    int _lastLines = 1;
    int _lastSupportLines = 1;
    double _float = 0; // 0 resting … 1 floated
    QLineEdit *_line = nullptr;
    QTextEdit *_multi = nullptr;
    ClockAnimation *_labelAnimation;
    // The label's way: _float runs from _floatFrom to _floatTo as the animation runs.
    double _floatFrom = 0;
    double _floatTo = 0;
};
