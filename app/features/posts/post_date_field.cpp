/*
 * Wraps a read-only text field whose text stands for the chosen date; the field holds no date
 * value itself. Presses and keys caught by the event filter, and clicks on the calendar button,
 * all end in pickRequested. The owner answers by calling setLabelText, which also shows or hides
 * the clear button if setClearable has added one.
 */
#include "features/posts/post_date_field.h"

#include "ui/icon_button.h"
#include "ui/text_field.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

PostDateField::PostDateField(const QString &label, const QString &pickTooltip, QWidget *parent)
    : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _field = new TextField(label);
    _field->setReadOnly(true);
    layout->addWidget(_field);

    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _pick = new IconButton(QStringLiteral("calendar_month"));
    _pick->setObjectName(QStringLiteral("pickDate"));
    _pick->setToolTip(pickTooltip);
    _pick->setAccessibleName(pickTooltip);
    row->addWidget(_pick);
    _field->setTrailingWidget(buttons);
    connect(_pick, &IconButton::clicked, this, &PostDateField::pickRequested);
    // Both are watched because a press may land on the inner line edit or on the frame around it.
    _field->lineEdit()->installEventFilter(this);
    _field->installEventFilter(this);
}

void PostDateField::setClearable(const QString &clearTooltip)
{
    // A second call changes nothing, so the first tooltip stays.
    if (_clear) {
        return;
    }
    _clear = new IconButton(QStringLiteral("close"));
    _clear->setObjectName(QStringLiteral("clearDate"));
    _clear->setToolTip(clearTooltip);
    _clear->setAccessibleName(clearTooltip);
    _clear->setVisible(!labelText().isEmpty());
    // The constructor gave the button's parent a QHBoxLayout; index 0 puts the clear button before
    // the calendar button.
    static_cast<QHBoxLayout *>(_pick->parentWidget()->layout())->insertWidget(0, _clear);
    connect(_clear, &IconButton::clicked, this, &PostDateField::clearRequested);
}

void PostDateField::setLabelText(const QString &text)
{
    _field->setText(text);
    if (_clear) {
        _clear->setVisible(!text.isEmpty());
        // Showing or hiding the clear button changes the width of the trailing widget, so it is
        // resized and the field's layout is told.
        _field->trailingWidget()->adjustSize();
        _field->updateGeometry();
    }
}

QString PostDateField::labelText() const
{
    return _field->text();
}

bool PostDateField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit pickRequested();
        return true;
    }
    // The keys that would press a button open the picker here; others, such as Tab, go on to the
    // base class.
    if (watched == _field->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit pickRequested();
            return true;
        }
    }
    return ThemedWidget::eventFilter(watched, event);
}

#include "moc_post_date_field.cpp"
