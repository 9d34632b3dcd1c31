/*
 * Shows suggestions under a text field while the user types. A change of text or cursor restarts a
 * delay, after which _run asks the look-up and, if the text still matches, passes the answer to
 * _setResults. That is the one place where results are replaced; _updatePopup then decides from
 * results, focus and visibility whether the list is open. The popup belongs to the window or
 * dialog layer rather than to the field, so the field positions and deletes it itself. Keyboard
 * focus stays in the editor, and an event filter turns its arrow, Enter and Escape keys into list
 * actions.
 */
#include "ui/autocomplete_field.h"

#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/list_tile.h"
#include "ui/overlay_host.h"
#include "ui/paint.h"
#include "ui/text_field.h"
#include "ui/virtual_list.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>

Q_LOGGING_CATEGORY(lcAutocomplete, "varnel.ui.autocomplete")

namespace {
// Room inside the popup widget around the visible box, where the shadow is painted.
constexpr int kShadowMargin = 4;
constexpr int kGap = 4; // between the field's box and the list
} // namespace

// The list under the field. It lives in the field's window (on the layer of the dialog or
// sheet that holds the field), above the page, and never takes the keyboard focus, so the
// field keeps typing while the list is open.
class SuggestionPopup : public ThemedWidget
{
public:
    explicit SuggestionPopup(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("suggestionPopup"));
        setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
        list = new VirtualList;
        list->setObjectName(QStringLiteral("suggestionList"));
        list->setFocusPolicy(Qt::NoFocus);
        list->setPadding(4, 4);
        layout->addWidget(list);
        // These functions read the popup's current items at the time of the call, so setItems only
        // has to replace the items and reload the list.
        rows.count = [this] { return int(items.size()); };
        // The content is part of the id, so a row's measured height is never reused for
        // another suggestion.
        rows.id = [this](int row) {
            const AutocompleteSuggestion &item = items.at(row);
            return QString::number(row) + QLatin1Char('\n') + item.title + QLatin1Char('\n') +
                   item.subtitle;
        };
        rows.estimate = [](int) { return 56; };
        rows.create = [](int, QWidget *parent) {
            auto *tile = new ListTile({}, {}, parent);
            tile->setFocusPolicy(Qt::NoFocus);
            tile->setDense(true);
            return tile;
        };
        rows.bind = [this](QWidget *widget, int row) {
            auto *tile = static_cast<ListTile *>(widget);
            const AutocompleteSuggestion &item = items.at(row);
            tile->setTitle(item.title);
            tile->setSubtitle(item.subtitle);
            // The name is kept as a property on the tile, so binding it again sets the icon only
            // when the name differs.
            if (tile->property("icon").toString() != icon) {
                tile->setLeadingIcon(icon);
                tile->setProperty("icon", icon);
            }
            tile->setSelected(row == highlight);
            tile->setObjectName(QStringLiteral("suggestion%1").arg(row));
            // A tile can be bound more than once, and the old connection holds the earlier row.
            // Without the disconnect one click would run onChoose several times, perhaps for the
            // wrong row.
            QObject::disconnect(tile, &ListTile::clicked, nullptr, nullptr);
            QObject::connect(tile, &ListTile::clicked, tile, [this, row] { onChoose(row); });
        };
        list->setAdapter(&rows);
    }

    // The items go in before the reload, which reads them. The highlight is not part of a row's
    // id, so the visible rows are bound again to show it.
    void setItems(const QList<AutocompleteSuggestion> &next, int highlighted)
    {
        items = next;
        highlight = highlighted;
        list->reload();
        list->rebindVisibleRows();
    }

    int contentHeight() const { return int(list->contentHeight()) + 2 * kShadowMargin; }

    QList<AutocompleteSuggestion> items;
    QString icon;
    int highlight = -1;
    std::function<void(int)> onChoose;
    VirtualList *list;
    VirtualListFunctions rows;

protected:
    // A press on the margin or the padding ends here, not on the layer of a dialog under it
    // (which would close the dialog).
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box =
            QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        Paint::shadow(p, box, theme().radius(), 2);
        p.setPen(QPen(colors().outlineVariant, 1));
        p.setBrush(colors().surfaceContainer);
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, which
        // keeps its straight edges sharp.
        p.drawPath(Paint::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), theme().radius()));
    }
};

AutocompleteField::AutocompleteField(const QString &label, QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _field = new TextField(label);
    _field->setObjectName(QStringLiteral("autocompleteText"));
    layout->addWidget(_field);

    // The spinner and the idle icon share the trailing place; _updateBusy shows at most one of
    // them.
    auto *end = new QWidget;
    auto *endLayout = new QHBoxLayout(end);
    endLayout->setContentsMargins(0, 0, 12, 0);
    _spinner = new CircularProgress(18, 2);
    _spinner->setObjectName(QStringLiteral("lookupProgress"));
    _spinner->hide();
    _icon = new Icon({}, 20, ColorRole::onSurfaceVariant);
    _icon->hide();
    endLayout->addWidget(_spinner);
    endLayout->addWidget(_icon);
    _field->setTrailingWidget(end);

    QLineEdit *line = _field->lineEdit();
    // Typing usually fires both this signal and the cursor one. Each restarts the same delay, so
    // one look-up follows. Moving the cursor alone also asks again for the unchanged text.
    connect(line, &QLineEdit::textChanged, this, &AutocompleteField::_search);
    connect(line, &QLineEdit::cursorPositionChanged, this, &AutocompleteField::_search);
    connect(_field, &TextField::focusChanged, this, &AutocompleteField::_onFocusChanged);
    line->installEventFilter(this);
}

AutocompleteField::~AutocompleteField()
{
    // The popup's parent is a window or a layer, so it could outlive the field, and its onChoose
    // would then call into a destroyed object.
    delete _popup.data();
}

void AutocompleteField::setClock(KitClock *clock)
{
    _debounce.setClock(clock);
    _blur.setClock(clock);
}

void AutocompleteField::setIdleIcon(const QString &name)
{
    _icon->setName(name);
    _updateBusy();
}

void AutocompleteField::setSuggestionIcon(const QString &name)
{
    _rowIcon = name;
    // A popup made later takes the name from _rowIcon; one that exists gets it here, and its tiles
    // use it when they are next bound.
    if (_popup) {
        _popup->icon = name;
    }
}

QString AutocompleteField::text() const
{
    return _field->text();
}

void AutocompleteField::setText(const QString &text)
{
    _field->setText(text);
}

QSize AutocompleteField::sizeHint() const
{
    return _field->sizeHint();
}

bool AutocompleteField::isPopupVisible() const
{
    return _popup && _popup->isVisible();
}

void AutocompleteField::_search()
{
    // Stopping first also cancels a waiting look-up when the text has become too short. Outer
    // spaces do not count: " ab " has a length of 2.
    _debounce.stop();
    const QString query = _field->text().trimmed();
    if (query.size() < _minimumLength) {
        if (!_results.isEmpty()) {
            _setResults({});
        }
        return;
    }
    _debounce.start(_debounceMs, [this, query] { _run(query); });
}

// The query is taken by value because the coroutine goes on after the caller's string is gone.
// Look-ups may overlap: _running counts them, so the spinner stays until the last one ends.
QCoro::Task<void> AutocompleteField::_run(QString query)
{
    if (!_lookup) {
        co_return;
    }
    // The field may be destroyed during the wait. After resuming, this pointer is tested before
    // any member is touched, and the early returns leave the counter alone because it is gone as
    // well.
    QPointer<AutocompleteField> self(this);
    ++_running;
    _updateBusy();
    emit lookupStarted(query);
    // A copy: a look-up that is a coroutine keeps its captures in this frame, not in the
    // member that a new look-up or the field's end replaces.
    const Lookup lookup = _lookup;
    try {
        QCoro::Task<QList<AutocompleteSuggestion>> asking = lookup(query);
        QList<AutocompleteSuggestion> answer = co_await std::move(asking);
        if (!self) {
            co_return;
        }
        // Drops an answer the user has typed past: one for "ber" is ignored once the field holds
        // "berl".
        if (_field->text().trimmed() == query) {
            _setResults(std::move(answer));
        }
    } catch (const std::exception &error) {
        if (!self) {
            co_return;
        }
        // A failed look-up is only logged, and the earlier results stay as they are.
        qCDebug(lcAutocomplete) << "Suggestion look-up failed:" << error.what();
    }
    // Success, a dropped answer and failure all meet here, which balances the increment above.
    --_running;
    _updateBusy();
}

void AutocompleteField::_setResults(QList<AutocompleteSuggestion> results)
{
    _results = std::move(results);
    // The old index pointed into the list just replaced, so no row is highlighted until an arrow
    // key is pressed.
    _highlight = -1;
    _updatePopup();
}

void AutocompleteField::choose(int index)
{
    if (index < 0 || index >= _results.size()) {
        return;
    }
    // A copy, because the results are replaced at the end of this method and a slot of selected
    // may change them earlier.
    const AutocompleteSuggestion chosen = _results.at(index);
    _field->setText(chosen.title);
    emit selected(chosen);
    // The new text can start another search through textChanged. With the focus given up, its
    // results do not open the list again.
    if (_field->editor()->hasFocus()) {
        _field->editor()->clearFocus();
    }
    // Comes after clearFocus, since losing the focus can start this timer through _onFocusChanged;
    // the results are cleared right here instead.
    _blur.stop();
    _setResults({});
}

void AutocompleteField::_onFocusChanged(bool focused)
{
    if (focused) {
        _blur.stop();
        _updatePopup();
        return;
    }
    // The list stays open until the delay ends, so a click on a row that takes the focus from the
    // editor can still reach choose. The focus is tested again when the timer fires.
    _blur.start(_blurClearMs, [this] {
        if (!_field->editor()->hasFocus()) {
            _setResults({});
        }
    });
}

void AutocompleteField::_updatePopup()
{
    // Results may be held while the list is closed; regaining the focus then opens it without a
    // new look-up.
    const bool show = !_results.isEmpty() && _field->editor()->hasFocus() && isVisible();
    if (!show) {
        if (_popup) {
            _popup->hide();
        }
        return;
    }
    QWidget *win = window();
    // In a dialog or sheet the list lies on its layer, over the scrim, as part of it.
    OverlayEntry *entry = OverlayEntry::of(this);
    QWidget *parent = entry && entry->layer() ? entry->layer() : win;
    // A field moved to another window or layer needs a new popup there. The resize filter moves
    // along, from the old window to the new one.
    if (!_popup || _popupWindow != win || _popup->parentWidget() != parent) {
        delete _popup.data();
        _popup = new SuggestionPopup(parent);
        _popup->icon = _rowIcon;
        _popup->onChoose = [this](int row) { choose(row); };
        if (_popupWindow) {
            _popupWindow->removeEventFilter(this);
        }
        _popupWindow = win;
        win->installEventFilter(this);
    }
    _popup->setItems(_results, _highlight);
    const QRect box = _field->boxRect();
    // mapTo needs a parent that is an ancestor of the field, which the field's window is. The
    // popup is shifted by the shadow margin so that its visible box lines up with the field's: a
    // box 300 wide gives a popup 308 wide that starts 4 further left.
    const QPoint topLeft = _field->mapTo(parent, box.bottomLeft() + QPoint(0, kGap));
    const int height = qMin(kPopupMaxHeight + 2 * kShadowMargin, _popup->contentHeight());
    _popup->setGeometry(topLeft.x() - kShadowMargin, topLeft.y() - kShadowMargin,
                        box.width() + 2 * kShadowMargin, height);
    _popup->show();
    _popup->raise();
    // The height is known once the rows in view were measured.
    const int measured = qMin(kPopupMaxHeight + 2 * kShadowMargin, _popup->contentHeight());
    if (measured != height) {
        _popup->resize(_popup->width(), measured);
    }
}

void AutocompleteField::_updateBusy()
{
    _spinner->setVisible(_running > 0);
    // With no icon name set, the place stays empty when idle.
    _icon->setVisible(_running == 0 && !_icon->name().isEmpty());
}

void AutocompleteField::_setHighlight(int row)
{
    _highlight = row;
    if (_popup && _popup->isVisible()) {
        // The popup keeps its own copy of the highlight for its bind function, so both are set
        // before the rows are bound again. A row of -1 clears the mark without scrolling.
        _popup->highlight = row;
        _popup->list->rebindVisibleRows();
        if (row >= 0) {
            _popup->list->scrollToRow(row, VirtualList::Position::visible);
        }
    }
}

bool AutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _popupWindow && (event->type() == QEvent::Resize)) {
        _updatePopup();
    }
    // Keys are taken over only while the list is open. An open list has at least one result, so
    // the remainder below does not divide by zero.
    if (watched == _field->lineEdit() && event->type() == QEvent::KeyPress && isPopupVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int n = int(_results.size());
        switch (key->key()) {
        case Qt::Key_Down:
            // Wraps round: with 3 rows, -1 goes to 0 and 2 goes back to 0.
            _setHighlight((_highlight + 1) % n);
            return true;
        case Qt::Key_Up:
            // From no highlight or the first row, Up goes to the last row.
            _setHighlight(_highlight <= 0 ? n - 1 : _highlight - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Without a highlighted row, Enter goes on to the editor as usual.
            if (_highlight >= 0) {
                choose(_highlight);
                return true;
            }
            break;
        case Qt::Key_Escape:
            // Clears the results rather than just hiding them, so the list does not come back on
            // the next focus or resize.
            _setResults({});
            return true;
        default:
            break;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

void AutocompleteField::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // The popup is not a child of the field and has to be placed again when the field changes
    // size; a closed list is left closed.
    if (isPopupVisible()) {
        _updatePopup();
    }
}

void AutocompleteField::moveEvent(QMoveEvent *event)
{
    ThemedWidget::moveEvent(event);
    if (isPopupVisible()) {
        _updatePopup();
    }
}

#include "moc_autocomplete_field.cpp"
