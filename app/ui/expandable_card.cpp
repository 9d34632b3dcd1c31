/*
 * Keeps a card's body, chevron icon and expanded flag in step. A left click released over the
 * header reaches eventFilter(), which calls setExpanded(), the one place where the flag changes,
 * so clicks and calls from code emit the same signal. The setters for the leading, trailing and
 * body widgets replace: they delete the previous widget and take null to leave the slot empty.
 */
#include "ui/expandable_card.h"

#include "ui/icon.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QMouseEvent>

ExpandableCard::ExpandableCard(const QString &title, const QString &subtitle, QWidget *parent)
    : Card(Kind::outlined, parent), _layout(new QVBoxLayout(this)), _header(new QWidget),
      _headerLayout(new QHBoxLayout(_header)), _title(new TextLabel(title, TextRole::titleSmall)),
      _subtitle(new TextLabel(subtitle, TextRole::bodySmall, ColorRole::onSurfaceVariant)),
      _chevron(new Icon(QStringLiteral("expand_more"), 24))
{
    _layout->setContentsMargins(14, 10, 14, 10);
    _layout->setSpacing(Spacing::sm);
    _headerLayout->setContentsMargins(0, 0, 0, 0);
    _headerLayout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title->setWeight(QFont::Bold);
    _title->setElided(true);
    _subtitle->setWordWrap(true);
    // A hidden widget takes no room in its layout, so without a subtitle the title is centred
    // against the chevron alone.
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _headerLayout->addLayout(texts, 1);
    _headerLayout->addWidget(_chevron, 0, Qt::AlignVCenter);
    _layout->addWidget(_header);
    _header->installEventFilter(this);
    _header->setCursor(Qt::PointingHandCursor);
}

void ExpandableCard::setTitle(const QString &title)
{
    _title->setText(title);
}

void ExpandableCard::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

void ExpandableCard::setLeading(QWidget *widget)
{
    delete _leading;
    _leading = widget;
    if (widget) {
        _headerLayout->insertWidget(0, widget, 0, Qt::AlignVCenter);
    }
}

void ExpandableCard::setTrailing(QWidget *widget)
{
    delete _trailing;
    _trailing = widget;
    if (widget) {
        // The chevron is the last entry of the row, so count() - 1 lands just before it: with only
        // texts and chevron the count is 2 and the widget goes in at 1.
        _headerLayout->insertWidget(_headerLayout->count() - 1, widget, 0, Qt::AlignVCenter);
    }
}

void ExpandableCard::setBody(QWidget *body)
{
    delete _body;
    _body = body;
    if (body) {
        _layout->addWidget(body);
        // A body set while the card is collapsed stays hidden until setExpanded(true).
        body->setVisible(_expanded);
    }
}

void ExpandableCard::setExpanded(bool expanded)
{
    if (_expanded == expanded) {
        return;
    }
    _expanded = expanded;
    if (_body) {
        _body->setVisible(expanded);
    }
    _chevron->setName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    updateGeometry();
    emit expandedChanged(expanded);
}

bool ExpandableCard::eventFilter(QObject *watched, QEvent *event)
{
    // Acting on the release lets the user cancel by dragging off the header before letting go.
    if (watched == _header && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && _header->rect().contains(mouse->pos())) {
            setExpanded(!_expanded);
            return true;
        }
    }
    return Card::eventFilter(watched, event);
}

#include "moc_expandable_card.cpp"
