/*
 * Wraps a Qt editor in a painted box with a floating label, icons, prefix and suffix, and a
 * support line for help, errors and a counter. The field paints everything but the text being
 * edited; the editor is a transparent child that _layoutEditor places inside the box. It starts as
 * a QLineEdit, and setMultiLine replaces that for good with a MultiLineEdit, so exactly one of
 * _line and _multi is set. Editor changes arrive in _onTextChanged, focus changes in eventFilter,
 * and both steer _float, the label's position. Heights are computed from a width, and
 * updateGeometry asks the layout for a new one when the line count changes.
 */
#include "ui/text_field.h"

#include "l10n/localization_scope.h"
#include "ui/clock_animation.h"
#include "ui/dialog_card.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_texts.h"
#include "ui/multi_line_edit.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/scroll_bar.h"
#include "ui/wrapped_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {
constexpr int kIcon = 24;
// Space between the box and the support line; heightForWidth and paintEvent must both use it, or
// the text would be painted outside the reserved height.
constexpr int kSupportGap = 4;
// QLineEdit draws its text this far inside its left edge; the editor sits that much
// further left so that the value starts where the label does.
constexpr int kLineEditTextMargin = 2;

// Password dots from the text font itself (U+2022), as large as its letters: the style's
// default, U+25CF, is missing from Roboto and comes from a fallback font at another size.
class PasswordDotStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QStyle *passwordDotStyle()
{
    // One style serves all the fields, because QWidget::setStyle does not take ownership. It is a
    // child of the application and goes with it; the QPointer then turns null, and a later call
    // makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new PasswordDotStyle;
        style->setParent(qApp);
    }
    return style;
}
} // namespace

TextField::TextField(const QString &label, QWidget *parent)
    : ThemedWidget(parent), _label(label),
      _labelAnimation(new ClockAnimation(nullptr, 150, Easing::easeOutCubic, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // While running, the label is blended between its two ends, and on completion it is set to
    // exactly _floatTo. A stop at any other progress leaves _float alone, which _animateLabel
    // relies on when it turns the label round.
    connect(_labelAnimation, &ClockAnimation::valueChanged, this, [this] {
        if (_labelAnimation->isRunning()) {
            _float = _floatFrom + (_floatTo - _floatFrom) * _labelAnimation->value();
        } else if (_labelAnimation->progress() == 1) {
            _float = _floatTo;
        }
        update();
    });

    _line = new QLineEdit(this);
    _line->setFrame(false);
    _line->setStyle(passwordDotStyle());
    _line->installEventFilter(this);
    // Focus given to the field lands in the editor, so its focus is followed through the event
    // filter.
    setFocusProxy(_line);
    connect(_line, &QLineEdit::textChanged, this, &TextField::_onTextChanged);
    // QLineEdit sends textEdited ahead of textChanged, so the flag is already set when
    // _onTextChanged runs, and typing is not reported twice.
    connect(_line, &QLineEdit::textEdited, this, [this](const QString &t) {
        _lineEdited = true;
        emit textEdited(t);
    });
    connect(_line, &QLineEdit::returnPressed, this, &TextField::_onReturn);
    themeChanged();
    _updatePlaceholder();
    _updateAccessibleTexts();
}

void TextField::_updateAccessibleTexts()
{
    // The editor is what takes the focus, so it carries the field's name and help.
    editor()->setAccessibleName(_label.isEmpty() ? _hint : _label);
    // An error takes the helper text's place here, as it does on screen.
    editor()->setAccessibleDescription(_error.isEmpty() ? _helper : _error);
}

QWidget *TextField::editor() const
{
    return _multi ? static_cast<QWidget *>(_multi) : static_cast<QWidget *>(_line);
}

void TextField::setVariant(Variant variant)
{
    _variant = variant;
    _layoutEditor();
    update();
}

void TextField::setLabel(const QString &label)
{
    _label = label;
    _updatePlaceholder();
    _updateAccessibleTexts();
    // A new label takes its place at once, without sliding.
    _float = _labelFloats() ? 1 : 0;
    _layoutEditor();
    update();
}

void TextField::setHint(const QString &hint)
{
    _hint = hint;
    _updatePlaceholder();
    _updateAccessibleTexts();
}

void TextField::setHelperText(const QString &text)
{
    _helper = text;
    // Before the first layout the width is 0, so 240 stands in, the same width sizeHint assumes.
    // The count is kept so that resizeEvent can tell whether a new width changes it.
    _lastSupportLines = _supportLinesFor(width() > 0 ? width() : 240);
    _updateAccessibleTexts();
    updateGeometry();
    update();
}

void TextField::setErrorText(const QString &text)
{
    if (_error == text) {
        return;
    }
    _error = text;
    _lastSupportLines = _supportLinesFor(width() > 0 ? width() : 240);
    _updateAccessibleTexts();
    updateGeometry();
    update();
}

void TextField::setPrefixIcon(const QString &name)
{
    _prefixIcon = name;
    _layoutEditor();
    update();
}

void TextField::setSuffixIcon(const QString &name)
{
    _suffixIcon = name;
    _layoutEditor();
    update();
}

void TextField::setPrefixText(const QString &text)
{
    _prefixText = text;
    _layoutEditor();
    update();
}

void TextField::setSuffixText(const QString &text)
{
    _suffixText = text;
    _layoutEditor();
    update();
}

void TextField::setTrailingWidget(QWidget *widget)
{
    // The field owns its trailing widget and deletes the former one here, so callers must not use
    // that one afterwards. The visibility button is spared because _visibilityButton still points
    // to it. Null leaves the field without a trailing widget.
    if (_trailing && _trailing != _visibilityButton) {
        delete _trailing;
    }
    _trailing = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    _layoutEditor();
}

void TextField::setObscured(bool obscured, bool toggle)
{
    _obscured = obscured;
    // Only the single-line editor can hide its text; after setMultiLine this has no effect on the
    // display.
    if (_line) {
        _line->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    }
    // The button is made once and kept for later calls; its selected state means that the password
    // is shown.
    if (toggle && !_visibilityButton) {
        _visibilityButton = new IconButton(QStringLiteral("visibility_off"));
        _visibilityButton->setSelectedIcon(QStringLiteral("visibility"));
        _visibilityButton->setCheckable(true);
        auto updateTip = [this] {
            _visibilityButton->setToolTip(_visibilityButton->isSelected()
                                              ? KitTexts::hidePassword()
                                              : KitTexts::showPassword());
        };
        updateTip();
        connect(_visibilityButton, &IconButton::toggled, this, [this, updateTip](bool shown) {
            if (_line) {
                _line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
            }
            updateTip();
        });
        // With the button as context, the connection ends when the button is deleted, and until
        // then the tip follows a change of language.
        connect(&LocalizationScope::instance(), &LocalizationScope::changed, _visibilityButton,
                updateTip);
        setTrailingWidget(_visibilityButton);
    }
}

void TextField::setMaxLength(int max)
{
    // Zero means no limit, and negative values count as zero. QLineEdit then gets back its own
    // default of 32767.
    _maxLength = std::max(0, max);
    if (_line) {
        _line->setMaxLength(_maxLength > 0 ? _maxLength : 32767);
    }
    _enforceMultiMaxLength();
    // A limit brings in the counter and with it the support line, so the field's height may
    // change.
    updateGeometry();
    update();
}

void TextField::setMultiLine(int minLines, int maxLines)
{
    // Limits are put in order rather than refused: (0, 0) becomes one line, and (5, 3) becomes
    // five to five.
    _minLines = std::max(1, minLines);
    _maxLines = std::max(_minLines, maxLines);
    if (!_multi) {
        // Read before _multi is assigned, since text() turns to the new editor as soon as that is
        // set.
        const QString current = text();
        _multi = new MultiLineEdit(this);
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _multi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // QTextDocument's own margin would push the text right of the label. With none, the editor
        // needs no shift like the one _layoutEditor makes for a QLineEdit.
        _multi->document()->setDocumentMargin(0);
        _multi->viewport()->setAutoFillBackground(false);
        // Tab moves to the next control instead of being typed into the text.
        _multi->setTabChangesFocus(true);
        _multi->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _multi->setVerticalScrollBar(new ScrollBar(Qt::Vertical));
        _multi->installEventFilter(this);
        // The text is carried over before textChanged is connected, so the swap is not reported as
        // an edit.
        _multi->setPlainText(current);
        connect(_multi, &QTextEdit::textChanged, this, &TextField::_onTextChanged);
        // Before the document lays out what changed: a pasted run of thousands of letters
        // without a space is broken anywhere, which costs a layout rather than seconds.
        connect(_multi->document(), &QTextDocument::contentsChange, this, [this] {
            const QTextOption::WrapMode mode = WrappedLayout::hasLongRun(_multi->toPlainText())
                                                   ? QTextOption::WrapAnywhere
                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere;
            if (_multi->wordWrapMode() != mode) {
                _multi->setWordWrapMode(mode);
            }
        });
        setFocusProxy(_multi);
        // Once _line is null, editor() and the checks on _line turn to the new editor. The calls
        // below give it the font, colours, placeholder and accessible texts the old one had.
        delete _line;
        _line = nullptr;
        themeChanged();
        _updatePlaceholder();
        _updateAccessibleTexts();
    }
    _lastLines = _lineCount();
    updateGeometry();
    _layoutEditor();
}

void TextField::setDense(bool dense)
{
    _dense = dense;
    updateGeometry();
    _layoutEditor();
}

void TextField::setReadOnly(bool readOnly)
{
    if (_line) {
        _line->setReadOnly(readOnly);
    }
    if (_multi) {
        _multi->setReadOnly(readOnly);
    }
}

QString TextField::text() const
{
    return _multi ? _multi->toPlainText() : _line->text();
}

void TextField::setText(const QString &text)
{
    // Setting the same text again sends no signal and leaves the cursor where it is.
    if (text == this->text()) {
        return;
    }
    // Marks the change as the program's: _onTextChanged then emits textChanged but not textEdited.
    _settingText = true;
    if (_multi) {
        _multi->setPlainText(text);
    } else {
        _line->setText(text);
    }
    _settingText = false;
}

void TextField::focusEditor()
{
    editor()->setFocus(Qt::OtherFocusReason);
}

void TextField::_onTextChanged()
{
    if (_multi) {
        // The limit is applied first, so the signals and the line count below see the shortened
        // text.
        _enforceMultiMaxLength();
        if (!_settingText) {
            emit textEdited(text());
        }
        const int lines = _lineCount();
        // Only a change in the number of lines asks for a new layout, not every key.
        if (lines != _lastLines) {
            _lastLines = lines;
            updateGeometry();
            _layoutEditor();
        }
    }
    // Text set through the editor's accessible interface (screen readers, input tools) is
    // the user's too, though QLineEdit reports only typing as edited.
    if (_line && !_multi && !_settingText && !_lineEdited) {
        emit textEdited(text());
    }
    // Cleared after each change, so that the next one is judged by its own source.
    _lineEdited = false;
    // Without focus the label jumps to its place. With focus it is already up or on its way, and
    // the animation is left to finish.
    if (!_focused) {
        _float = _labelFloats() ? 1 : 0;
    }
    update();
    emit textChanged(text());
}

void TextField::_enforceMultiMaxLength()
{
    if (!_multi || _maxLength <= 0) {
        return;
    }
    const QString t = _multi->toPlainText();
    if (t.size() <= _maxLength) {
        return;
    }
    QTextCursor cursor = _multi->textCursor();
    // Replacing the text sends the cursor to the start, so its position is saved, limited to the
    // new length: 12 with a limit of 10 becomes 10.
    const int pos = std::min(cursor.position(), _maxLength);
    // With signals on, replacing the text would call _onTextChanged again from within itself.
    const QSignalBlocker block(_multi);
    _multi->setPlainText(t.left(_maxLength));
    cursor = _multi->textCursor();
    cursor.setPosition(pos);
    _multi->setTextCursor(cursor);
}

bool TextField::_labelFloats() const
{
    return _focused || _focusedLook || !text().isEmpty();
}

void TextField::setFocusedLook(bool focused)
{
    if (_focusedLook != focused) {
        _focusedLook = focused;
        _animateLabel();
        update();
    }
}

bool TextField::_hasSupportLine() const
{
    return !_error.isEmpty() || !_helper.isEmpty() || _maxLength > 0;
}

int TextField::_boxTop() const
{
    if (_variant != Variant::outlined || _label.isEmpty()) {
        return 0;
    }
    // An outlined label floats centred on the top border, so half its line must fit above the box:
    // a line height of 16 moves the box down by 8.
    return theme().lineHeight(TextRole::bodySmall) / 2;
}

int TextField::_lineCount() const
{
    return _lineCountFor(width());
}

int TextField::_lineCountFor(int fieldWidth) const
{
    if (!_multi) {
        return 1;
    }
    // Measured with the editor's wrapping rule at the width the editor gets, so the
    // height is known before the editor has laid out its document.
    const int scrollBar = _multi->verticalScrollBar()->sizeHint().width();
    // Room for the scroll bar is always taken off, so its coming and going does not change the
    // line count. The floor of 20 keeps the measurement usable in a very narrow field.
    const int textWidth = std::max(20, _contentRightFor(fieldWidth) - _contentLeft() - scrollBar);
    // Counted no further than the field grows: a pasted book is not laid out on each key.
    return std::max(1, WrappedLayout::lineCount(_multi->toPlainText(),
                                                theme().font(TextRole::bodyLarge), textWidth,
                                                _maxLines + 1));
}

int TextField::_editorHeight() const
{
    return _editorHeightFor(width());
}

int TextField::_editorHeightFor(int fieldWidth) const
{
    const QFontMetrics fm(theme().font(TextRole::bodyLarge));
    if (!_multi) {
        return fm.height() + 4;
    }
    // Counting stops at one line past _maxLines, which is enough: with a maximum of 5, a long text
    // counts as 6 and is clamped to 5, and the rest scrolls.
    const int lines = std::clamp(_lineCountFor(fieldWidth), _minLines, _maxLines);
    return lines * fm.lineSpacing() + 4;
}

int TextField::_boxHeight() const
{
    return _boxHeightFor(width());
}

int TextField::_boxHeightFor(int fieldWidth) const
{
    const int base = _dense ? 48 : 56;
    // A filled box holds the floated label inside itself and so needs more padding. With an editor
    // 24 px high, a filled labelled field is 58 px, while an outlined one comes to 52 and is
    // raised to the base of 56.
    const int pad = _variant == Variant::filled && !_label.isEmpty() ? 34 : 28;
    return std::max(base, _editorHeightFor(fieldWidth) + pad);
}

bool TextField::hasHeightForWidth() const
{
    // Only a multi-line field tells the layout that its height follows its width. A single-line
    // one has its wrapped support text covered by sizeHint, renewed from resizeEvent.
    return _multi != nullptr;
}

int TextField::heightForWidth(int width) const
{
    int h = _boxTop() + _boxHeightFor(width);
    if (_hasSupportLine()) {
        h += kSupportGap + _supportLinesFor(width) * theme().lineHeight(TextRole::bodySmall);
    }
    return h;
}

QString TextField::_counterText() const
{
    return _maxLength > 0 ? QStringLiteral("%1/%2").arg(text().size()).arg(_maxLength) : QString();
}

int TextField::_supportTextWidth(int fieldWidth) const
{
    const QString counter = _counterText();
    const double counterW =
        counter.isEmpty()
            ? 0
            : QFontMetricsF(theme().font(TextRole::bodySmall)).horizontalAdvance(counter) + 16;
    // The text keeps 16 px on each side and 16 px clear of the counter. In a 240 px field with a
    // counter 30 px wide, 162 px remain.
    return std::max(20, int(fieldWidth - 32 - counterW));
}

int TextField::_supportLinesFor(int fieldWidth) const
{
    // An error or helper text wraps rather than being cut: a message cut short says nothing.
    const QString support = _error.isEmpty() ? _helper : _error;
    if (support.isEmpty()) {
        // A field with only a counter still needs one line.
        return 1;
    }
    const QFontMetrics fm(theme().font(TextRole::bodySmall));
    // The rectangle is made far taller than any real message, so only the width shapes the
    // wrapping. The height is then divided by the line spacing and rounded to whole lines.
    const QRect r = fm.boundingRect(QRect(0, 0, _supportTextWidth(fieldWidth), 1 << 20),
                                    Qt::TextWordWrap, support);
    return std::max(1, int(std::lround(double(r.height()) / fm.lineSpacing())));
}

QRect TextField::_boxRect() const
{
    return QRect(0, _boxTop(), width(), _boxHeight());
}

QSize TextField::sizeHint() const
{
    // The height depends on the width, so the current one is used, and the preferred 240 until
    // there is one.
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

QSize TextField::minimumSizeHint() const
{
    return {88, sizeHint().height()};
}

int TextField::widthToShow(const QString &text) const
{
    // The editor reaches kLineEditTextMargin past the content on the left, and QLineEdit
    // keeps 2 px either side of its text (one more for the cursor).
    const int inset = _contentLeft() - _contentRightFor(0);
    // _contentRightFor(0) is the right inset as a negative number, so the subtraction above adds
    // both insets. With 16 on each side and a text of 100 px the result is 32 + 100 + 4 - 2 + 1 =
    // 135.
    const int advance = QFontMetrics(theme().font(TextRole::bodyLarge)).horizontalAdvance(text);
    return inset + advance + 2 * 2 - kLineEditTextMargin + 1;
}

int TextField::_contentLeft() const
{
    // Without an icon the content starts at 16; with one it starts at 12 + 24 + 16 = 52.
    int x = _prefixIcon.isEmpty() ? 16 : 12 + kIcon + 16;
    if (!_prefixText.isEmpty()) {
        x += QFontMetrics(theme().font(TextRole::bodyLarge)).horizontalAdvance(_prefixText) + 4;
    }
    return x;
}

int TextField::_contentRight() const
{
    return _contentRightFor(width());
}

int TextField::_contentRightFor(int width) const
{
    int x = width - (_suffixIcon.isEmpty() && !_trailing ? 16 : 12 + kIcon + 16);
    // A trailing widget takes the suffix icon's place, with 4 px on either side of it: one 40 px
    // wide ends the content 48 px from the right edge.
    if (_trailing) {
        x = width - 4 - _trailing->sizeHint().width() - 4;
    }
    if (!_suffixText.isEmpty()) {
        x -= QFontMetrics(theme().font(TextRole::bodyLarge)).horizontalAdvance(_suffixText) + 4;
    }
    return x;
}

// Places the editor and the trailing widget by the current width. Setters that change the insets,
// variant or height call it, since no resize may follow to do so.
void TextField::_layoutEditor()
{
    const QRect box = _boxRect();
    const int h = _editorHeight();
    int top = box.top() + (box.height() - h) / 2;
    if (_variant == Variant::filled && !_label.isEmpty()) {
        // The floated label takes the top of a filled box, so the text sits 8 px below the middle.
        top = box.top() + (box.height() - h) / 2 + 8;
    }
    const int left = _contentLeft() - (_line ? kLineEditTextMargin : 0);
    editor()->setGeometry(left, top, std::max(10, _contentRight() - left), h);
    if (_trailing) {
        const QSize s = _trailing->sizeHint();
        _trailing->setGeometry(width() - 4 - s.width(), box.top() + (box.height() - s.height()) / 2,
                               s.width(), s.height());
    }
    update();
}

void TextField::_updatePlaceholder()
{
    // A resting label lies where the hint would be, so the hint waits until the focus has moved
    // the label up.
    const bool show = _label.isEmpty() || _focused;
    const QString placeholder = show ? _hint : QString();
    if (_line) {
        _line->setPlaceholderText(placeholder);
    }
    if (_multi) {
        _multi->setPlaceholderText(placeholder);
    }
}

void TextField::_updateEditorPalette()
{
    const ColorScheme &c = colors();
    QPalette pal = editor()->palette();
    // Active and inactive windows get the same colours, so the text does not change when the
    // window loses activation. The base is transparent because the box behind is painted by the
    // field.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Text, c.onSurface);
        pal.setColor(group, QPalette::PlaceholderText, c.onSurfaceVariant);
        pal.setColor(group, QPalette::Highlight, withOpacity(c.primary, 0.3));
        pal.setColor(group, QPalette::HighlightedText, c.onSurface);
    }
    pal.setColor(QPalette::Disabled, QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 withOpacity(c.onSurface, StateLayer::disabledContent));
    editor()->setPalette(pal);
    if (_multi) {
        // The text of a QTextEdit is painted on its viewport, which gets the palette as well.
        _multi->viewport()->setPalette(pal);
    }
}

void TextField::themeChanged()
{
    const QFont f = theme().font(TextRole::bodyLarge);
    // A change of colours alone skips the new layout; the palette below is renewed in either case.
    if (editor()->font() != f) {
        editor()->setFont(f);
        if (_multi) {
            _multi->document()->setDefaultFont(f);
        }
        updateGeometry();
        _layoutEditor();
    }
    _updateEditorPalette();
}

void TextField::_animateLabel()
{
    const double target = _labelFloats() ? 1.0 : 0.0;
    if (_labelAnimation->isRunning()) {
        _labelAnimation->jumpTo(0); // stops where the label stands
    }
    if (target == _float) {
        return;
    }
    // The slide starts from where the label stands, so a change of focus halfway turns it round
    // without a jump: stopped at 0.4 on the way up, it runs from 0.4 back to 0.
    _floatFrom = _float;
    _floatTo = target;
    _labelAnimation->start();
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            _focused = event->type() == QEvent::FocusIn;
            // Inside an overlay, the first focus selects the whole value, ready to be typed over.
            // The flag is used up by that first focus whatever its reason, though a click or a
            // window activation selects nothing.
            if (_focused && _line && !_focusedInEntry && OverlayEntry::of(this)) {
                _focusedInEntry = true;
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    _line->selectAll();
                }
            }
            if (_focused && _selectAllOnFocus && _line) {
                // After the press that gave the focus has placed the cursor.
                QTimer::singleShot(0, _line, [line = _line] {
                    // The focus may have moved on by the time the timer fires. With the line edit
                    // as context, the call is dropped if setMultiLine has deleted it meanwhile.
                    if (line->hasFocus()) {
                        line->selectAll();
                    }
                });
            }
            _updatePlaceholder();
            _animateLabel();
            update();
            emit focusChanged(_focused);
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void TextField::_onReturn()
{
    // A connected submitted signal takes over Return, and the dialog's button is then not pressed.
    // The connection is looked up before the emit, as a handler may change it.
    const bool handled = isSignalConnected(QMetaMethod::fromSignal(&TextField::submitted));
    emit submitted();
    if (handled || !_returnSubmitsDialog) {
        return;
    }
    // The nearest DialogCard above the field gets the press; outside a dialog, Return does nothing
    // more.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if (auto *card = qobject_cast<DialogCard *>(p)) {
            card->pressPrimaryAction();
            return;
        }
    }
}

void TextField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The colours are chosen from isEnabled() while painting, so a repaint is enough.
        update();
    }
    ThemedWidget::changeEvent(event);
}

void TextField::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    _layoutEditor();
    if (_hasSupportLine()) {
        const int lines = _supportLinesFor(width());
        // A new width can wrap the support text or the value differently. Comparing with the last
        // count ends the cycle: the resize that follows updateGeometry finds the same count and
        // asks for nothing.
        if (lines != _lastSupportLines) {
            _lastSupportLines = lines;
            updateGeometry();
        }
    }
    if (_multi) {
        const int lines = _lineCount();
        if (lines != _lastLines) {
            _lastLines = lines;
            updateGeometry();
            _layoutEditor();
        }
    }
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    // The whole box acts as the editor, including its label, icons and padding; a press on the
    // support line does not move the focus.
    if (_boxRect().contains(event->position().toPoint())) {
        focusEditor();
    }
    ThemedWidget::mousePressEvent(event);
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ThemeData &d = theme().data();
    const ColorScheme &c = d.colors;
    const bool enabled = isEnabled();
    const bool error = hasError();
    const bool focused = _focused || _focusedLook;
    const QRectF box = QRectF(_boxRect());
    const double radius = theme().radius();
    const QColor disabledContent = withOpacity(c.onSurface, StateLayer::disabledContent);

    // An error wins over focus, and the disabled colour over both.
    QColor labelColor = error ? c.error : (focused ? c.primary : c.onSurfaceVariant);
    if (!enabled) {
        labelColor = disabledContent;
    }

    // Label geometry: resting in the middle of the box with the body font, floated onto
    // the border (outlined) or into the top of the box (filled) with the small font.
    const QFont restFont = theme().font(TextRole::bodyLarge);
    const QFont smallFont = theme().font(TextRole::bodySmall);
    // Runs from 0, the label at rest, to 1, the label floated; the label's size, left edge and
    // centre are all blended by it.
    const double t = _float;
    QFont labelFont = restFont;
    // Sizes are blended in whole pixels: from 16 to 12 at the halfway point gives 14. The floor of
    // 1 is there because setPixelSize needs a positive size.
    labelFont.setPixelSize(
        std::max(1, int(std::lround(restFont.pixelSize() +
                                    (smallFont.pixelSize() - restFont.pixelSize()) * t))));
    const QFontMetricsF lfm(labelFont);
    const double restLeft = _prefixIcon.isEmpty() ? 16 : 12 + kIcon + 16;
    // An outlined label floats onto the border above the prefix icon, so it slides left to 16. In
    // a filled box it stays to the right of the icon.
    const double floatLeft = _variant == Variant::outlined ? 16 : restLeft;
    const double labelLeft = restLeft + (floatLeft - restLeft) * t;
    const double restCentre = box.top() + box.height() / 2;
    double floatCentre =
        _variant == Variant::outlined ? box.top() : box.top() + 8 + lfm.height() / 2;
    if (_multi && t < 1) {
        // A multi-line field's resting label sits on the first line.
        const double firstLine = editor()->geometry().top() + lfm.height() / 2;
        floatCentre = std::min(floatCentre, firstLine);
    }
    const double labelCentre =
        (_multi ? editor()->geometry().top() + QFontMetrics(restFont).height() / 2.0 : restCentre) *
            (1 - t) +
        floatCentre * t;
    const double labelWidth = std::min(lfm.horizontalAdvance(_label), box.width() - labelLeft - 16);
    const QRectF labelRect(labelLeft, labelCentre - lfm.height() / 2, labelWidth, lfm.height());

    if (_variant == Variant::outlined) {
        const QRectF border = box.adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Paint::roundedRect(border, radius);
        p.fillPath(shape, enabled ? d.inputFill : withOpacity(d.inputFill, 0.6));
        QColor borderColor = error ? c.error : (focused ? c.primary : d.inputBorder);
        double borderWidth = focused ? 2 : 1;
        if (!enabled) {
            borderColor = withOpacity(c.onSurface, StateLayer::disabledContainer);
            borderWidth = 1;
        }
        p.save();
        if (!_label.isEmpty() && t > 0) {
            // Cut the notch the floated label sits in.
            const QRectF notch = labelRect.adjusted(-4, 0, 4, 0);
            // The notch opens with the label: 60 px wide and halfway up, its right edge is pulled
            // in by 30. The clip covers only the border's stroke and is undone by restore before
            // the label is drawn.
            QRegion clip(rect());
            clip -=
                QRegion(notch.toAlignedRect().adjusted(0, 0, int((notch.width()) * (t - 1)), 0));
            p.setClipRegion(clip);
        }
        p.setPen(QPen(borderColor, borderWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is moved in by half the stroke, which keeps
        // the thicker focus border inside the box.
        p.drawPath(Paint::roundedRect(
            box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
            radius));
        p.restore();
    } else {
        QPainterPath shape;
        shape.addRoundedRect(box, Radius::xs, Radius::xs);
        QPainterPath bottom;
        bottom.addRect(box.adjusted(0, Radius::xs, 0, 0));
        // Joining a plain rectangle below the top corners squares off the bottom ones, where the
        // line runs.
        shape = shape.united(bottom);
        p.fillPath(shape, enabled ? c.surfaceContainerHighest : withOpacity(c.onSurface, 0.04));
        QColor line = error ? c.error : (focused ? c.primary : c.onSurfaceVariant);
        if (!enabled) {
            line = disabledContent;
        }
        const double lw = focused || error ? 2 : 1;
        p.fillRect(QRectF(box.left(), box.bottom() - lw, box.width(), lw), line);
    }

    if (!_label.isEmpty()) {
        p.setFont(labelFont);
        p.setPen(labelColor);
        // The rectangle is as wide as the label itself when it fits; one more pixel gives slack
        // for rounding before the text is cut.
        Paint::elidedText(p, labelRect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          _label);
    }

    const QColor iconColor = !enabled ? disabledContent : c.onSurfaceVariant;
    if (!_prefixIcon.isEmpty()) {
        Icon::paint(p, QRectF(12, box.center().y() - kIcon / 2.0, kIcon, kIcon), _prefixIcon,
                    iconColor);
    }
    // On an error the suffix icon turns into the error icon. A field with no suffix icon, or with
    // a trailing widget, shows the error only by its colours and text.
    if (!_suffixIcon.isEmpty() && !_trailing) {
        Icon::paint(p, QRectF(width() - 12 - kIcon, box.center().y() - kIcon / 2.0, kIcon, kIcon),
                    _error.isEmpty() ? _suffixIcon : QStringLiteral("error"),
                    error ? c.error : iconColor);
    }
    // Prefix and suffix texts show once the label is up (or without a label).
    if ((!_prefixText.isEmpty() || !_suffixText.isEmpty()) && (_label.isEmpty() || t > 0.5)) {
        p.setFont(restFont);
        p.setPen(!enabled ? disabledContent : c.onSurfaceVariant);
        const QRect ed = editor()->geometry();
        const QFontMetrics fm(restFont);
        if (!_prefixText.isEmpty()) {
            const int w = fm.horizontalAdvance(_prefixText);
            // Drawn in the room _contentLeft set aside for it, ending 4 px before the value.
            p.drawText(QRect(_contentLeft() - w - 4, ed.top(), w, fm.height() + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, _prefixText);
        }
        if (!_suffixText.isEmpty()) {
            const int w = fm.horizontalAdvance(_suffixText);
            // QRect::right() is the last pixel inside the editor, so 5 more leaves the same gap of
            // 4 px.
            p.drawText(QRect(ed.right() + 5, ed.top(), w, fm.height() + 4),
                       Qt::AlignLeft | Qt::AlignVCenter, _suffixText);
        }
    }

    if (_hasSupportLine()) {
        const QFont f = theme().font(TextRole::bodySmall);
        p.setFont(f);
        const double y = box.bottom() + kSupportGap;
        const int lineHeight = theme().lineHeight(TextRole::bodySmall);
        const QRectF line(16, y, width() - 32, lineHeight);
        const QString counter = _counterText();
        if (!counter.isEmpty()) {
            p.setPen(!enabled ? disabledContent : (error ? c.error : c.onSurfaceVariant));
            p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, counter);
        }
        const QString support = error ? _error : _helper;
        if (!support.isEmpty()) {
            p.setPen(!enabled ? disabledContent : (error ? c.error : c.onSurfaceVariant));
            const int lines = _supportLinesFor(width());
            // The lines were counted at this same width. Any other would wrap the text differently
            // from the height reserved for it, or run it under the counter.
            const QRectF area(16, y, _supportTextWidth(width()), lines * lineHeight);
            if (lines == 1) {
                // A single word longer than the line still ends in an ellipsis.
                Paint::elidedText(p, area, Qt::AlignLeft | Qt::AlignVCenter, support);
            } else {
                p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, support);
            }
        }
    }
}

#include "moc_text_field.cpp"
