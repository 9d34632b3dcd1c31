/*
 * Shows one chosen option in a read-only text field and opens a popup menu to change it. The inner
 * field only draws: mouse, keys and focus are handled by the outer widget, which passes the
 * focused look on. _value, _options and _noValueLabel are the state; their setters go through
 * _refresh(), which fits the width first and then the text to that width. A menu choice takes the
 * same path and then emits valueChanged(), which setValue() does not. _entry is non-null while the
 * menu is open.
 */
#include "ui/dropdown_field.h"

#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>

namespace {
// Stands for "no value" among the menu's ids, and is turned back into an empty string when chosen.
// The leading control character keeps it apart from ordinary option values.
const QString kNoValueId = QStringLiteral("\x01none");
} // namespace

DropdownField::DropdownField(const QString &label, QWidget *parent)
    : ThemedWidget(parent), _field(new TextField(label, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _field->setSuffixIcon(QStringLiteral("arrow_drop_down"));
    _field->setReadOnly(true);
    // The line edit and the field both give up focus and mouse events, so that presses land on
    // this widget and Tab stops here once.
    _field->lineEdit()->setFocusPolicy(Qt::NoFocus);
    _field->lineEdit()->setAttribute(Qt::WA_TransparentForMouseEvents);
    _field->setFocusPolicy(Qt::NoFocus);
    _field->setFocusProxy(nullptr);
    _field->setAttribute(Qt::WA_TransparentForMouseEvents);
    _field->setCursor(Qt::PointingHandCursor);
}

void DropdownField::setLabel(const QString &label)
{
    _field->setLabel(label);
    _fitWidth();
}

void DropdownField::setWidthToFit(int least)
{
    _fitLeast = least;
    if (least <= 0) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        return;
    }
    _fitWidth();
}

void DropdownField::_fitWidth()
{
    if (_fitLeast <= 0) {
        return;
    }
    // The resting label uses the value's font, so it measures like one.
    int w = std::max(_fitLeast, _field->widthToShow(_field->label()));
    for (const Option &o : std::as_const(_options)) {
        w = std::max(w, _field->widthToShow(o.label));
    }
    // displayText() is measured too, because an unknown value shows as itself and is not among the
    // options. With a least width of 120, a label needing 90 and a longest option needing 180, the
    // result is 180.
    w = std::max({w, _field->widthToShow(_noValueLabel), _field->widthToShow(displayText())});
    // Setting the width asks the layout to work again, so an unchanged width is left alone.
    if (minimumWidth() != w || maximumWidth() != w) {
        setFixedWidth(w);
    }
}

void DropdownField::themeChanged()
{
    // A theme may bring other fonts, so the widths measured before no longer hold.
    _fitWidth();
    _showText();
}

void DropdownField::setHint(const QString &hint)
{
    _field->setHint(hint);
}

void DropdownField::setHelperText(const QString &text)
{
    _field->setHelperText(text);
    // No layout connects the inner field to this widget, so a change of its height has to be
    // announced here.
    updateGeometry();
}

void DropdownField::setErrorText(const QString &text)
{
    _field->setErrorText(text);
    updateGeometry();
}

void DropdownField::setPrefixIcon(const QString &name)
{
    _field->setPrefixIcon(name);
}

void DropdownField::setOptions(const QList<Option> &options)
{
    _options = options;
    _refresh();
}

void DropdownField::setNoValueLabel(const QString &label)
{
    _noValueLabel = label;
    _refresh();
}

void DropdownField::setValue(const QString &value)
{
    _value = value;
    _refresh();
}

bool DropdownField::valueIsKnown() const
{
    // An empty value counts as known only if an option has an empty value; _noValueLabel plays no
    // part.
    for (const Option &o : _options) {
        if (o.value == _value) {
            return true;
        }
    }
    return false;
}

QString DropdownField::displayText() const
{
    for (const Option &o : _options) {
        if (o.value == _value) {
            return o.label;
        }
    }
    return _value; // empty for no value; an unknown value shows as itself
}

void DropdownField::_refresh()
{
    _fitWidth();
    _showText();
}

void DropdownField::_showText()
{
    // A choice longer than the field shows its beginning and ends in "…", not cut off in the
    // middle of a letter (a line edit would also scroll to the text's end). Its whole text is
    // the tooltip then; assistive technology reads displayText() whatever is drawn.
    const QString text = displayText();
    QString shown = text;
    if (_field->widthToShow(text) > width()) {
        // The width needed for an empty text is what the field uses around its text. If that is 56
        // in a field 200 wide, 144 px remain; a field narrower than 56 gives 0 instead of a
        // negative width.
        const int room = width() - _field->widthToShow(QString());
        const QFontMetrics metrics(theme().font(TextRole::bodyLarge));
        shown = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
    }
    if (_field->text() != shown) {
        _field->setText(shown);
    }
    _field->lineEdit()->setCursorPosition(0);
    const QString tip = shown == text ? QString() : text;
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

QSize DropdownField::sizeHint() const
{
    return _field->sizeHint();
}

void DropdownField::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The inner field is placed by hand, and the text is then cut anew for the new width.
    _field->setGeometry(rect());
    _showText();
}

void DropdownField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    ThemedWidget::changeEvent(event);
}

void DropdownField::openMenu()
{
    // One menu at a time: _entry is set until the overlay reports that it closed.
    if (!isEnabled() || _entry) {
        return;
    }
    auto *menu = new PopupMenu;
    if (!_noValueLabel.isEmpty()) {
        menu->addItem(kNoValueId, _noValueLabel);
    }
    for (const Option &o : _options) {
        menu->addItem(o.value, o.label, o.icon, o.enabled);
    }
    menu->setCheckedId(_value.isEmpty() && !_noValueLabel.isEmpty() ? kNoValueId : _value);
    menu->setMinimumMenuWidth(width());
    // Under the field's box (not under its helper line).
    const QRect box = _field->boxRect();
    _entry = menu->popupBelow(this, QRect(mapTo(window(), box.topLeft()), box.size()));
    // The choice may rebuild what the field belongs to; the overlay then finds the field (or
    // the one that replaced it) again.
    _entry->setReturnFocus(this);
    // If the menu took the focus before _entry was assigned, focusOutEvent() has already dropped
    // the look; this puts it back.
    _field->setFocusedLook(true);
    connect(menu, &PopupMenu::triggered, this, [this](const QString &id) {
        const QString chosen = id == kNoValueId ? QString() : id;
        // Choosing the current value again emits nothing. Otherwise value and text are updated
        // before the signal, so a slot reads the new state.
        if (chosen != _value) {
            _value = chosen;
            _refresh();
            emit valueChanged(_value);
        }
    });
    connect(_entry.data(), &OverlayEntry::closed, this, [this] {
        // Cleared first so that the menu can open again; the look then follows the real focus.
        _entry = nullptr;
        _field->setFocusedLook(hasFocus());
    });
}

void DropdownField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        openMenu();
    }
}

void DropdownField::keyPressEvent(QKeyEvent *event)
{
    // Down alone goes to the base class; only with Alt does it open the menu.
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter || altDown) {
        openMenu();
        return;
    }
    ThemedWidget::keyPressEvent(event);
}

void DropdownField::focusInEvent(QFocusEvent *event)
{
    _field->setFocusedLook(true);
    ThemedWidget::focusInEvent(event);
}

void DropdownField::focusOutEvent(QFocusEvent *event)
{
    // While the menu is open the field keeps its focused look, though the focus is elsewhere.
    _field->setFocusedLook(_entry != nullptr);
    ThemedWidget::focusOutEvent(event);
}

#include "moc_dropdown_field.cpp"
