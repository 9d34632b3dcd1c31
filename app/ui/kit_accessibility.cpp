#include "ui/kit_accessibility.h"

#include "ui/badge.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/checkbox.h"
#include "ui/chip.h"
#include "ui/date_picker_dialog.h"
#include "ui/dialog_card.h"
#include "ui/dropdown_field.h"
#include "ui/floating_nav_bar.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/kit_texts.h"
#include "ui/list_tile.h"
#include "ui/navigation_rail.h"
#include "ui/overlay_host.h"
#include "ui/popup_menu.h"
#include "ui/radio_group.h"
#include "ui/segmented_button.h"
#include "ui/slider.h"
#include "ui/snack_bar.h"
#include "ui/status_pill.h"
#include "ui/switch.h"
#include "ui/tab_bar.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/virtual_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <functional>

// The parts of one composite control, as the control's own functions see them.
struct KitItems
{
    std::function<int()> count;
    std::function<QString(int)> name;
    std::function<QAccessible::Role(int)> role;
    std::function<QAccessible::State(int)> state;
    std::function<QRect(int)> rect; // in the control's coordinates
    std::function<void(int)> activate;
};

namespace {

// The part of a widget's rectangle (in its own coordinates) that its ancestors and its window
// leave on screen: a row a list keeps below its view, or a page slid out, has none.
QRect onScreenPart(const QWidget *w, const QRect &part)
{
    QRect r = part;
    QPoint offset;
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        const QWidget *parent = p->parentWidget();
        if (parent) {
            r &= QRect(-offset, parent->size());
        }
    }
    return r;
}

bool offScreen(const QWidget *w, const QRect &part)
{
    return onScreenPart(w, part).isEmpty();
}

QString pressOrToggle(const QAccessible::State &state)
{
    return state.checkable ? QAccessibleActionInterface::toggleAction()
                           : QAccessibleActionInterface::pressAction();
}

// One part of a composite control.
class KitItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    KitItemAccessible(QAccessibleInterface *parent, QWidget *owner, const KitItems *items,
                      int index)
        : _parent(parent), _owner(owner), _items(items), _index(index)
    {
    }

    bool isValid() const override { return _owner && _index < _items->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _parent->window(); }
    QAccessibleInterface *parent() const override { return _parent; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? _items->name(_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect r = _items->rect(_index);
        return QRect(_owner->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() ? _items->role(_index) : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s = _items->state(_index);
        if (!_owner->isEnabled()) {
            s.disabled = true;
        }
        if (!_owner->isVisible() || OverlayHost::behindScrim(_owner)) {
            s.invisible = true;
        }
        if (offScreen(_owner, _items->rect(_index))) {
            s.offscreen = true;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override
    {
        const QAccessible::State s = state();
        if (s.disabled || s.invisible || role() == QAccessible::Separator) {
            return {};
        }
        // A menu row is chosen, even the one that carries the check of the current value.
        if (role() == QAccessible::MenuItem) {
            return {QAccessibleActionInterface::pressAction()};
        }
        return {pressOrToggle(s)};
    }
    void doAction(const QString &name) override
    {
        if (actionNames().contains(name)) {
            _items->activate(_index);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAccessibleInterface *_parent;
    QPointer<QWidget> _owner;
    const KitItems *_items;
    int _index;
};

// The child widgets assistive technologies are shown: those that are on screen (not hidden,
// nor clipped away entirely, like the rows a list lays out below its view), and none that
// lies under the scrim of an open dialog or sheet (it takes no input until that closes).
QList<QWidget *> shownChildren(const QWidget *parent)
{
    QList<QWidget *> out;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && w->isVisibleTo(parent) && !qobject_cast<QMenu *>(w) &&
            !w->property("varnelPaintOnly").toBool() && !offScreen(w, w->rect()) &&
            !OverlayHost::behindScrim(w)) {
            // A field is its editor (named by the field's label) and the buttons beside it:
            // the box they sit in would be a nameless node around them.
            if (qobject_cast<TextField *>(w)) {
                out.append(shownChildren(w));
            } else {
                out.append(w);
            }
        }
    }
    // A list's rows are read in the order they show: the list gives a row any widget it has
    // (one it recycled, one made for a row inserted on top).
    if (qobject_cast<const VirtualList *>(parent->parentWidget()) &&
        parent->objectName() == QLatin1String("virtualListViewport")) {
        std::stable_sort(out.begin(), out.end(),
                         [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    }
    return out;
}

// A widget whose children are the shown ones; one under a scrim says it is not showing. A
// plain widget that paints what it shows and is named for it (a balance tile) reads as text.
class ShownChildrenAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QAccessible::Role role() const override
    {
        const QAccessible::Role own = QAccessibleWidget::role();
        if (own == QAccessible::Client && !widget()->accessibleName().isEmpty() &&
            widget()->focusPolicy() == Qt::NoFocus && shownChildren(widget()).isEmpty()) {
            return QAccessible::StaticText;
        }
        return own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (OverlayHost::behindScrim(widget())) {
            s.invisible = true;
        }
        if (offScreen(widget(), widget()->rect())) {
            s.offscreen = true;
        }
        // The focus goes to the proxy (a field's editor), which is the control; Qt says a
        // widget has the focus while its proxy has it, which would report it twice.
        if (widget()->focusProxy()) {
            s.focusable = false;
            s.focused = false;
        }
        return s;
    }
    int childCount() const override { return int(shownChildren(widget()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = shownChildren(widget());
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType()) {
            return -1;
        }
        return int(shownChildren(widget()).indexOf(static_cast<QWidget *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QList<QWidget *> children = shownChildren(widget());
        // The last child is drawn on top.
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            QAccessibleInterface *c = QAccessible::queryAccessibleInterface(*it);
            if (c && c->rect().contains(x, y)) {
                return c;
            }
        }
        return nullptr;
    }
};

// A kit widget: its role, name, description, value and state come from functions of the
// widget; optional parts; the default action runs `press`.
class KitWidgetAccessible : public ShownChildrenAccessible
{
public:
    KitWidgetAccessible(QWidget *widget, QAccessible::Role role)
        : ShownChildrenAccessible(widget, role)
    {
    }
    ~KitWidgetAccessible() override
    {
        for (QAccessible::Id id : std::as_const(_childIds)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    std::function<QString()> name;
    std::function<QString()> description;
    std::function<QString()> value;
    std::function<void(QAccessible::State &)> addState;
    std::function<QAccessible::Role()> dynamicRole;
    std::function<void()> press;
    // Whether press is offered now (always, when not set).
    std::function<bool()> canPress;
    QString defaultAction;
    KitItems items;

    QAccessible::Role role() const override
    {
        return dynamicRole ? dynamicRole() : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (!own.isEmpty() && t != QAccessible::Value) {
            return own; // an accessibleName / accessibleDescription set by the screen wins
        }
        switch (t) {
        case QAccessible::Name:
            return name ? name() : own;
        case QAccessible::Description:
            return description ? description() : own;
        case QAccessible::Value:
            return value ? value() : own;
        default:
            return own;
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ShownChildrenAccessible::state();
        if (addState) {
            addState(s);
        }
        return s;
    }

    int childCount() const override
    {
        return items.count ? items.count() : ShownChildrenAccessible::childCount();
    }
    QAccessibleInterface *child(int index) const override
    {
        if (!items.count) {
            return ShownChildrenAccessible::child(index);
        }
        if (index < 0 || index >= items.count()) {
            return nullptr;
        }
        auto *self = const_cast<KitWidgetAccessible *>(this);
        auto it = self->_childIds.find(index);
        if (it == self->_childIds.end()) {
            auto *item = new KitItemAccessible(self, widget(), &items, index);
            it = self->_childIds.insert(index, QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(*it);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!items.count) {
            return ShownChildrenAccessible::indexOfChild(child);
        }
        for (auto it = _childIds.cbegin(); it != _childIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }
    // A composite control with the focus hands it on to its focused part.
    QAccessibleInterface *focusChild() const override
    {
        if (items.count && widget()->hasFocus()) {
            for (int i = 0; i < items.count(); ++i) {
                if (items.state(i).focused) {
                    return child(i);
                }
            }
        }
        return ShownChildrenAccessible::focusChild();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!items.count) {
            return ShownChildrenAccessible::childAt(x, y);
        }
        for (int i = 0; i < items.count(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y)) {
                return c;
            }
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        // Nothing under the scrim of an open dialog or sheet takes input.
        if (OverlayHost::behindScrim(widget())) {
            return {};
        }
        QStringList names = QAccessibleWidget::actionNames();
        if (_pressable()) {
            names.prepend(defaultAction.isEmpty() ? pressOrToggle(state()) : defaultAction);
        }
        return names;
    }
    void doAction(const QString &action) override
    {
        if (OverlayHost::behindScrim(widget())) {
            return;
        }
        if (_pressable() &&
            action == (defaultAction.isEmpty() ? pressOrToggle(state()) : defaultAction)) {
            press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    bool _pressable() const { return press && widget()->isEnabled() && (!canPress || canPress()); }

    QHash<int, QAccessible::Id> _childIds;
};

// Slider value access.
class KitSliderAccessible : public KitWidgetAccessible, public QAccessibleValueInterface
{
public:
    explicit KitSliderAccessible(Slider *slider)
        : KitWidgetAccessible(slider, QAccessible::Slider), _slider(slider)
    {
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return KitWidgetAccessible::interface_cast(type);
    }
    QVariant currentValue() const override { return _slider->value(); }
    void setCurrentValue(const QVariant &value) override { _slider->setValue(value.toDouble()); }
    QVariant maximumValue() const override { return _slider->maximum(); }
    QVariant minimumValue() const override { return _slider->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    Slider *_slider;
};

// The label a control without a text of its own takes from the tile it sits in.
QString tileTitleOf(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *tile = qobject_cast<const ListTile *>(p)) {
            return tile->title();
        }
    }
    return {};
}

// An entry of the rail or the floating bar: a page tab that is selected while its page shows,
// or a plain button for an entry that only acts.
KitWidgetAccessible *navigationEntry(Control *entry, std::function<bool()> showsPage,
                                     std::function<bool()> selected, Badge *(*badgeOf)(Control *))
{
    auto *a = new KitWidgetAccessible(entry, QAccessible::PageTab);
    a->dynamicRole = [showsPage] {
        return showsPage() ? QAccessible::PageTab : QAccessible::Button;
    };
    a->addState = [showsPage, selected](QAccessible::State &s) {
        if (showsPage()) {
            s.selectable = true;
            s.selected = selected();
            s.checkable = true;
            s.checked = s.selected;
        }
    };
    // The count on the entry's badge (unread chats, alerts).
    a->value = [entry, badgeOf] {
        Badge *badge = badgeOf(entry);
        return badge && !badge->isHidden() ? badge->text() : QString();
    };
    a->defaultAction = QAccessibleActionInterface::pressAction();
    a->press = [entry] { entry->click(); };
    return a;
}

// What a pressable widget without a name of its own says: the texts it shows, in order.
QString shownTexts(const QWidget *w)
{
    QStringList texts;
    for (const TextLabel *label : w->findChildren<TextLabel *>()) {
        if (label->isVisibleTo(w) && !label->fullText().trimmed().isEmpty()) {
            texts << label->fullText();
        }
    }
    return texts.join(QStringLiteral(", "));
}

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    return KitAccessibility::create(className, object);
}

} // namespace

void KitAccessibility::selectionChanged(QWidget *entry)
{
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(entry, changed);
    raise(event);
}

void KitAccessibility::expandedChanged(QWidget *control)
{
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(control, changed);
    raise(event);
}

namespace {
void raisePartEvent(QWidget *control, int part, QAccessible::Event type)
{
    // Only where the control has parts to show (not under an interface of another factory).
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (!iface || part < 0 || part >= iface->childCount()) {
        return;
    }
    QAccessibleEvent event(control, type);
    event.setChild(part);
    KitAccessibility::raise(event);
}
} // namespace

void KitAccessibility::partFocused(QWidget *control, int part)
{
    raisePartEvent(control, part, QAccessible::Focus);
}

void KitAccessibility::partSelected(QWidget *control, int part)
{
    raisePartEvent(control, part, QAccessible::Selection);
}

namespace {
std::function<void(QAccessibleEvent *)> &observer()
{
    static std::function<void(QAccessibleEvent *)> instance;
    return instance;
}
} // namespace

void KitAccessibility::raise(QAccessibleEvent &event)
{
    if (observer()) {
        observer()(&event);
    }
    QAccessible::updateAccessibility(&event);
}

void KitAccessibility::setObserver(std::function<void(QAccessibleEvent *)> observer)
{
    ::observer() = std::move(observer);
}

void KitAccessibility::install()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

QAccessibleInterface *KitAccessibility::create(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget) {
        return nullptr;
    }
    if (auto *parts = dynamic_cast<AccessibleParts *>(widget)) {
        auto *a = new KitWidgetAccessible(widget, parts->partsRole());
        a->items.count = [parts] { return parts->partCount(); };
        a->items.name = [parts](int i) { return parts->partName(i); };
        a->items.role = [parts](int i) { return parts->partRole(i); };
        a->items.state = [parts](int i) { return parts->partState(i); };
        a->items.rect = [parts](int i) { return parts->partRect(i); };
        a->items.activate = [parts](int i) { parts->activatePart(i); };
        return a;
    }
    // Asked for the plain QWidget level, no class further down claimed the widget: a
    // container (a page, a column, a layer), which shows assistive technologies only its
    // shown children.
    if (className == QLatin1String("QWidget")) {
        return new ShownChildrenAccessible(widget);
    }
    // Qt's own lists every page, the hidden ones too.
    if (className == QLatin1String("QStackedWidget")) {
        return new ShownChildrenAccessible(widget, QAccessible::LayeredPane);
    }
    if (auto *b = qobject_cast<Button *>(widget)) {
        auto *a = new KitWidgetAccessible(b, QAccessible::Button);
        a->name = [b] { return b->text(); };
        a->addState = [b](QAccessible::State &s) { s.busy = b->isBusy(); };
        a->press = [b] { b->click(); };
        return a;
    }
    if (auto *b = qobject_cast<IconButton *>(widget)) {
        auto *a = new KitWidgetAccessible(b, QAccessible::Button);
        a->name = [b] { return b->toolTip(); };
        a->addState = [b](QAccessible::State &s) {
            s.busy = b->isBusy();
            s.checkable = b->isCheckable();
            s.checked = b->isCheckable() && b->isSelected();
        };
        a->press = [b] { b->click(); };
        return a;
    }
    if (auto *sw = qobject_cast<Switch *>(widget)) {
        auto *a = new KitWidgetAccessible(sw, QAccessible::CheckBox);
        a->name = [sw] { return tileTitleOf(sw); };
        a->value = [sw] { return sw->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
        a->addState = [sw](QAccessible::State &s) {
            s.checkable = true;
            s.checked = sw->isChecked();
        };
        a->press = [sw] { sw->click(); };
        return a;
    }
    if (auto *cb = qobject_cast<Checkbox *>(widget)) {
        auto *a = new KitWidgetAccessible(cb, QAccessible::CheckBox);
        a->name = [cb] { return cb->label().isEmpty() ? tileTitleOf(cb) : cb->label(); };
        a->addState = [cb](QAccessible::State &s) {
            s.checkable = true;
            s.checked = cb->isChecked();
        };
        a->press = [cb] { cb->click(); };
        return a;
    }
    if (auto *chip = qobject_cast<Chip *>(widget)) {
        const Chip::Kind kind = chip->kind();
        auto *a =
            new KitWidgetAccessible(chip, kind == Chip::Kind::filter   ? QAccessible::CheckBox
                                          : kind == Chip::Kind::choice ? QAccessible::RadioButton
                                                                       : QAccessible::Button);
        a->name = [chip] { return chip->label(); };
        a->addState = [chip, kind](QAccessible::State &s) {
            s.checkable = kind == Chip::Kind::filter || kind == Chip::Kind::choice;
            s.checked = s.checkable && chip->isSelected();
            if (!chip->acts()) {
                s.focusable = false;
            }
        };
        a->dynamicRole = [chip, kind] {
            return !chip->acts()                ? QAccessible::StaticText
                   : kind == Chip::Kind::filter ? QAccessible::CheckBox
                   : kind == Chip::Kind::choice ? QAccessible::RadioButton
                                                : QAccessible::Button;
        };
        a->press = [chip] { chip->click(); };
        a->canPress = [chip] { return chip->acts(); };
        return a;
    }
    if (auto *tile = qobject_cast<ListTile *>(widget)) {
        auto *a = new KitWidgetAccessible(tile, QAccessible::ListItem);
        a->name = [tile] { return tile->title(); };
        a->description = [tile] { return tile->subtitle(); };
        a->addState = [tile](QAccessible::State &s) {
            s.selectable = true;
            s.selected = tile->isSelected();
        };
        // (a suggestion row is pressed though it never takes the focus from its field); a row
        // that does nothing when pressed offers no press
        a->press = [tile] { tile->click(); };
        a->canPress = [tile] { return tile->isClickable(); };
        return a;
    }
    if (auto *dd = qobject_cast<DropdownField *>(widget)) {
        auto *a = new KitWidgetAccessible(dd, QAccessible::ComboBox);
        a->name = [dd] {
            return dd->_field->label().isEmpty() ? tileTitleOf(dd) : dd->_field->label();
        };
        a->description = [dd] {
            return dd->_field->hasError() ? dd->_field->errorText() : dd->_field->helperText();
        };
        a->value = [dd] { return dd->displayText(); };
        a->addState = [dd](QAccessible::State &s) {
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = dd->isMenuOpen();
            s.collapsed = !dd->isMenuOpen();
        };
        a->defaultAction = QAccessibleActionInterface::showMenuAction();
        a->press = [dd] { dd->openMenu(); };
        // Its choices (the field it draws in is no control of its own), the "no value" row
        // first where there is one; off screen until the menu shows them.
        const auto noValueRow = [dd] { return dd->_noValueLabel.isEmpty() ? 0 : 1; };
        const auto valueAt = [dd, noValueRow](int i) {
            return i < noValueRow() ? QString() : dd->_options[i - noValueRow()].value;
        };
        a->items.count = [dd, noValueRow] { return noValueRow() + int(dd->_options.size()); };
        a->items.name = [dd, noValueRow](int i) {
            return i < noValueRow() ? dd->_noValueLabel : dd->_options[i - noValueRow()].label;
        };
        a->items.role = [](int) { return QAccessible::ListItem; };
        a->items.state = [dd, noValueRow, valueAt](int i) {
            QAccessible::State s;
            s.selectable = true;
            s.selected = valueAt(i) == dd->_value;
            s.disabled = i >= noValueRow() && !dd->_options[i - noValueRow()].enabled;
            s.offscreen = !dd->isMenuOpen();
            return s;
        };
        a->items.rect = [dd](int) { return dd->rect(); };
        a->items.activate = [dd, valueAt](int i) {
            const QString chosen = valueAt(i);
            if (chosen != dd->_value) {
                dd->_value = chosen;
                dd->_refresh();
                emit dd->valueChanged(chosen);
            }
        };
        return a;
    }
    if (auto *seg = qobject_cast<SegmentedButton *>(widget)) {
        auto *a = new KitWidgetAccessible(seg, QAccessible::Grouping);
        // Named by the screen for what it chooses; its value is the choice.
        a->value = [seg] {
            QStringList chosen;
            for (const SegmentedButton::Segment &s : seg->_segments) {
                if (seg->_selected.contains(s.value)) {
                    chosen << s.label;
                }
            }
            return chosen.join(QStringLiteral(", "));
        };
        a->items.count = [seg] { return int(seg->_segments.size()); };
        a->items.name = [seg](int i) { return seg->_segments[i].label; };
        a->items.role = [seg](int) {
            return seg->_multi ? QAccessible::CheckBox : QAccessible::RadioButton;
        };
        a->items.state = [seg](int i) {
            QAccessible::State s;
            s.checkable = true;
            s.checked = seg->_selected.contains(seg->_segments[i].value);
            s.focusable = true;
            s.focused = seg->hasFocus() && seg->_focus == i;
            s.disabled = !seg->_segments[i].enabled;
            return s;
        };
        a->items.rect = [seg](int i) { return seg->_segmentRect(i).toAlignedRect(); };
        a->items.activate = [seg](int i) {
            seg->_focus = i;
            seg->_toggle(i);
        };
        return a;
    }
    if (auto *radio = qobject_cast<RadioGroup *>(widget)) {
        auto *a = new KitWidgetAccessible(radio, QAccessible::Grouping);
        a->items.count = [radio] { return int(radio->_options.size()); };
        a->items.name = [radio](int i) { return radio->_options[i].label; };
        a->items.role = [](int) { return QAccessible::RadioButton; };
        a->items.state = [radio](int i) {
            QAccessible::State s;
            s.checkable = true;
            s.checked = radio->_options[i].value == radio->_value;
            s.disabled = !radio->_options[i].enabled;
            s.focused = radio->hasFocus() && s.checked;
            return s;
        };
        a->items.rect = [radio](int i) { return radio->_optionRect(i).toAlignedRect(); };
        a->items.activate = [radio](int i) { radio->_choose(i); };
        return a;
    }
    if (auto *tabs = qobject_cast<TabBar *>(widget)) {
        auto *a = new KitWidgetAccessible(tabs, QAccessible::PageTabList);
        // Named by the screen for what its tabs show; its value is the current tab.
        a->value = [tabs] {
            const int i = tabs->currentIndex();
            return i >= 0 && i < tabs->count() ? tabs->_tabs[i].label : QString();
        };
        a->items.count = [tabs] { return tabs->count(); };
        a->items.name = [tabs](int i) { return tabs->_tabs[i].label; };
        a->items.role = [](int) { return QAccessible::PageTab; };
        a->items.state = [tabs](int i) {
            QAccessible::State s;
            s.selectable = true;
            s.selected = tabs->currentIndex() == i;
            s.focused = tabs->hasFocus() && s.selected;
            return s;
        };
        a->items.rect = [tabs](int i) { return tabs->tabRect(i); };
        a->items.activate = [tabs](int i) { tabs->setCurrentIndex(i); };
        return a;
    }
    if (auto *menu = qobject_cast<PopupMenu *>(widget)) {
        auto *a = new KitWidgetAccessible(menu, QAccessible::PopupMenu);
        a->items.count = [menu] { return int(menu->_items.size()); };
        a->items.name = [menu](int i) { return menu->_items[i].label; };
        a->items.role = [menu](int i) {
            return menu->_items[i].divider ? QAccessible::Separator : QAccessible::MenuItem;
        };
        a->items.state = [menu](int i) {
            const PopupMenu::Item &item = menu->_items[i];
            QAccessible::State s;
            s.disabled = !item.divider && !item.enabled;
            s.checkable = !menu->_checked.isEmpty() && !item.divider;
            s.checked = s.checkable && item.id == menu->_checked;
            s.focusable = menu->_selectable(i);
            s.focused = menu->_highlight == i;
            s.offscreen = !menu->_viewRect().intersects(menu->_rowRect(i));
            return s;
        };
        a->items.rect = [menu](int i) { return menu->_rowRect(i); };
        a->items.activate = [menu](int i) { menu->trigger(menu->_items[i].id); };
        return a;
    }
    if (auto *snack = qobject_cast<SnackBar *>(widget)) {
        auto *a = new KitWidgetAccessible(snack, QAccessible::AlertMessage);
        a->name = [snack] { return snack->text(); };
        a->items.count = [snack] { return snack->actionLabel().isEmpty() ? 0 : 1; };
        a->items.name = [snack](int) { return snack->actionLabel(); };
        a->items.role = [](int) { return QAccessible::Button; };
        a->items.state = [snack](int) {
            QAccessible::State s;
            s.focusable = true;
            s.focused = snack->hasFocus();
            return s;
        };
        a->items.rect = [snack](int) { return snack->_actionRect(); };
        a->items.activate = [snack](int) { snack->triggerAction(); };
        return a;
    }
    if (auto *card = qobject_cast<DialogCard *>(widget)) {
        auto *a = new KitWidgetAccessible(card, QAccessible::Dialog);
        a->name = [card] { return card->_title->fullText(); };
        a->description = [card] { return card->_message->fullText(); };
        a->addState = [](QAccessible::State &s) { s.modal = true; };
        return a;
    }
    if (auto *picker = qobject_cast<DatePickerDialog *>(widget->parentWidget());
        picker && widget == picker->dayGrid()) {
        // The days of the shown month, each chosen by its press.
        auto *a = new KitWidgetAccessible(widget, QAccessible::List);
        a->name = [] { return KitTexts::selectDate(); };
        const auto dayAt = [picker](int i) { return picker->shownMonth().addDays(i); };
        a->items.count = [picker] { return picker->shownMonth().daysInMonth(); };
        a->items.name = [dayAt](int i) { return DatePickerDialog::spokenDate(dayAt(i)); };
        a->items.role = [](int) { return QAccessible::ListItem; };
        a->items.state = [picker, widget, dayAt](int i) {
            QAccessible::State s;
            s.selectable = true;
            s.selected = picker->selectedDate() == dayAt(i);
            s.focused = s.selected && widget->hasFocus();
            s.disabled = !picker->isSelectable(dayAt(i));
            return s;
        };
        a->items.rect = [picker, dayAt](int i) { return picker->dayRect(dayAt(i)); };
        a->items.activate = [picker, dayAt](int i) { picker->setSelectedDate(dayAt(i)); };
        return a;
    }
    if (auto *icon = qobject_cast<Icon *>(widget)) {
        // Silent unless the screen names it (accessibleName) where it carries meaning.
        return new KitWidgetAccessible(icon, QAccessible::Graphic);
    }
    if (auto *pill = qobject_cast<StatusPill *>(widget)) {
        auto *a = new KitWidgetAccessible(pill, QAccessible::StaticText);
        a->name = [pill] { return pill->text(); };
        return a;
    }
    if (auto *chip = qobject_cast<TinyChip *>(widget)) {
        // A status (a ban, a role) is a text; a chip that opens what it names is a button.
        auto *a = new KitWidgetAccessible(chip, QAccessible::StaticText);
        a->name = [chip] { return chip->label(); };
        a->dynamicRole = [chip] {
            return chip->isClickable() ? QAccessible::Button : QAccessible::StaticText;
        };
        a->press = [chip] { chip->click(); };
        a->canPress = [chip] { return chip->isClickable(); };
        return a;
    }
    if (auto *label = qobject_cast<TextLabel *>(widget)) {
        auto *a = new KitWidgetAccessible(label, QAccessible::StaticText);
        a->name = [label] { return label->fullText(); };
        return a;
    }
    if (auto *list = qobject_cast<VirtualList *>(widget)) {
        // Its rows are its children (those in view); it takes the focus to scroll by keys.
        return new KitWidgetAccessible(list, QAccessible::List);
    }
    if (auto *b = qobject_cast<NavigationRailButton *>(widget)) {
        return navigationEntry(
            b, [b] { return b->showsPage(); }, [b] { return b->isSelected(); },
            [](Control *c) { return static_cast<NavigationRailButton *>(c)->badge(); });
    }
    if (auto *item = qobject_cast<FloatingNavItem *>(widget)) {
        return navigationEntry(
            item, [] { return true; }, [item] { return item->isSelected(); },
            [](Control *c) { return static_cast<FloatingNavItem *>(c)->badge(); });
    }
    if (auto *slider = qobject_cast<Slider *>(widget)) {
        auto *a = new KitSliderAccessible(slider);
        a->name = [slider] { return tileTitleOf(slider); };
        a->value = [slider] { return QString::number(slider->value()); };
        return a;
    }
    if (auto *card = qobject_cast<Card *>(widget)) {
        // A card that is pressed as a whole is a button; otherwise a group of what it shows,
        // named by a summary the screen gives it (accessibleName).
        auto *a = new KitWidgetAccessible(card, QAccessible::Grouping);
        a->dynamicRole = [card] {
            return card->isClickable() ? QAccessible::Button : QAccessible::Grouping;
        };
        // A pressed card the screen gave no summary says the texts it shows (a console row).
        a->name = [card] { return card->isClickable() ? shownTexts(card) : QString(); };
        a->press = [card] { emit card->clicked(); };
        a->canPress = [card] { return card->isClickable(); };
        return a;
    }
    if (auto *control = qobject_cast<Control *>(widget)) {
        // Any other pressable kit widget: a button named by its accessible name or tooltip.
        // A control that declares a "checked" property is one choice of several (a radio
        // button); one that declares "selected" is a row of a list; one with an "expanded"
        // property (declared or set) folds something open, and says whether it is.
        const QMetaObject *meta = control->metaObject();
        const bool checkedProperty = meta->indexOfProperty("checked") >= 0;
        const bool selectedProperty = meta->indexOfProperty("selected") >= 0;
        auto *a = new KitWidgetAccessible(control, checkedProperty    ? QAccessible::RadioButton
                                                   : selectedProperty ? QAccessible::ListItem
                                                                      : QAccessible::Button);
        a->addState = [control, checkedProperty, selectedProperty](QAccessible::State &s) {
            if (checkedProperty) {
                s.checkable = true;
                s.checked = control->property("checked").toBool();
            } else if (selectedProperty) {
                s.selectable = true;
                s.selected = control->property("selected").toBool();
            }
            if (const QVariant expanded = control->property("expanded"); expanded.isValid()) {
                s.expandable = true;
                s.expanded = expanded.toBool();
                s.collapsed = !s.expanded;
            }
        };
        if (checkedProperty || selectedProperty) {
            a->defaultAction = QAccessibleActionInterface::pressAction();
        }
        a->name = [control] {
            return control->toolTip().isEmpty() ? shownTexts(control) : control->toolTip();
        };
        a->press = [control] { control->click(); };
        return a;
    }
    return nullptr;
}
