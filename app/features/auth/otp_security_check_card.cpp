/*
 * Lays out the security-check notice as one row of icon, wrapping text and button over a tinted
 * box painted by hand. The card opens nothing itself: a click is passed on as openRequested, and
 * the owner reports progress back through setState.
 */
#include "features/auth/otp_security_check_card.h"

#include "ui/button.h"
#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/text_label.h"

#include <QBoxLayout>
#include <QPainter>

OtpSecurityCheckCard::OtpSecurityCheckCard(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("otpSecurityCheckCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    auto *icon = new Icon(QStringLiteral("verified_user"), 22, ColorRole::primary, this);
    icon->setObjectName(QStringLiteral("otpSecurityCheckIcon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _text = new TextLabel(
        QStringLiteral("Security check required before another SMS code can be sent."),
        TextRole::bodyMedium, ColorRole::onSurface, this);
    _text->setObjectName(QStringLiteral("otpSecurityCheckText"));
    _text->setWordWrap(true);
    // The stretch of 1 gives the text the width left over by the icon and button, and it wraps
    // inside that.
    row->addWidget(_text, 1);
    _button = new Button(QStringLiteral("Open"), Button::Kind::text, this);
    _button->setObjectName(QStringLiteral("otpSecurityCheckButton"));
    connect(_button, &Button::clicked, this, &OtpSecurityCheckCard::openRequested);
    row->addWidget(_button, 0, Qt::AlignVCenter);
}

void OtpSecurityCheckCard::setState(bool waiting, bool busy)
{
    // Only waiting changes the label; busy alone leaves a disabled "Open".
    _button->setText(waiting ? QStringLiteral("Waiting...") : QStringLiteral("Open"));
    _button->setEnabled(!waiting && !busy);
}

void OtpSecurityCheckCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = colors().primary;
    // Half a pixel inward centres the 1 px border on pixel centres, so it stays sharp and is not
    // cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Paint::roundedRect(box, 12);
    p.fillPath(shape, withOpacity(primary, 0.08));
    p.setPen(QPen(withOpacity(primary, 0.24), 1));
    p.drawPath(shape);
}

#include "moc_otp_security_check_card.cpp"
