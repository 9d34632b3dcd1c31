/*
 * Turns the state of a QR sign-in session into a bordered row of indicator, text and refresh
 * button. setState is the single entry point: it asks the static helpers textFor, iconFor and
 * showsRefresh what to show and applies the answers to child widgets made once in the constructor.
 * The row keeps no copy of the state, so each call must pass all of it. A refresh click only emits
 * refreshRequested, and the owner has to start the new session.
 */
#include "features/auth/qr_status_line.h"

#include "ui/circular_progress.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/paint.h"
#include "ui/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

QrStatusLine::QrStatusLine(QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("qrStatusLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    _spinner = new CircularProgress(18, 2, this);
    _spinner->setObjectName(QStringLiteral("qrStatusSpinner"));
    _icon = new Icon(QStringLiteral("hourglass_empty"), 20, ColorRole::primary, this);
    _icon->setObjectName(QStringLiteral("qrStatusIcon"));
    _text = new TextLabel({}, TextRole::bodyMedium, ColorRole::onSurface, this);
    _text->setObjectName(QStringLiteral("qrStatusText"));
    _text->setWeight(700);
    _text->setWordWrap(true);
    _refresh = new IconButton(QStringLiteral("refresh"), IconButton::Kind::standard, this);
    _refresh->setObjectName(QStringLiteral("qrRefreshButton"));
    _refresh->setToolTip(QStringLiteral("Refresh QR code"));
    connect(_refresh, &IconButton::clicked, this, &QrStatusLine::refreshRequested);
    // The button's room is kept while it is hidden: the line, and the card around it, keep
    // their height (and the text its wrapping) when it appears.
    QSizePolicy keep = _refresh->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _refresh->setSizePolicy(keep);

    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    row->addWidget(_text, 1, Qt::AlignVCenter);
    row->addWidget(_refresh, 0, Qt::AlignVCenter);
    // Starts in a complete waiting state, so the row is consistent before the owner's first call.
    setState(QStringLiteral("pending"), std::nullopt, false, std::nullopt, true);
}

QString QrStatusLine::timeText(const QDateTime &time)
{
    // Converted first, since the time may be in UTC: 12:30 UTC reads 14:30 in a zone two hours
    // ahead.
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString QrStatusLine::textFor(const QString &status, const std::optional<QDateTime> &expiresAt,
                              const std::optional<QString> &error)
{
    // An error replaces the status text whatever the status is.
    if (error) {
        return *error;
    }
    if (status == QLatin1String("approved")) {
        return QStringLiteral("Approved. Signing you in...");
    }
    if (status == QLatin1String("denied")) {
        return QStringLiteral("The request was denied on your phone.");
    }
    if (status == QLatin1String("expired")) {
        return QStringLiteral("This QR code expired.");
    }
    if (status == QLatin1String("consumed")) {
        return QStringLiteral("This QR code has already been used.");
    }
    // Reached by "pending" and by any status not listed above, so an unknown one reads as waiting.
    if (expiresAt) {
        return QStringLiteral("Waiting for your phone until ") + timeText(*expiresAt);
    }
    return QStringLiteral("Waiting for your phone...");
}

QString QrStatusLine::iconFor(const QString &status)
{
    if (status == QLatin1String("pending")) {
        return QStringLiteral("hourglass_empty");
    }
    if (status == QLatin1String("approved")) {
        return QStringLiteral("check_circle_outline");
    }
    // Every status other than "pending" and "approved" gets the error icon, including unknown
    // ones.
    return QStringLiteral("error_outline");
}

bool QrStatusLine::showsRefresh(const QString &status, const std::optional<QString> &error)
{
    // An error offers the button even while the status is still "pending".
    return error || status == QLatin1String("expired") || status == QLatin1String("denied");
}

void QrStatusLine::setState(const QString &status, const std::optional<QDateTime> &expiresAt,
                            bool busy, const std::optional<QString> &error, bool refreshEnabled)
{
    // Spinner and icon share the leading place, and exactly one of them is visible.
    _spinner->setVisible(busy);
    _icon->setVisible(!busy);
    const QString icon = iconFor(status);
    _icon->setName(icon);
    // The icon's colour follows the status, while the text's colour below follows the error. An
    // error during "pending" therefore shows red text beside an hourglass in the primary colour.
    _icon->setColorRole(icon == QLatin1String("error_outline") ? ColorRole::error
                                                               : ColorRole::primary);
    _text->setText(textFor(status, expiresAt, error));
    _text->setColorRole(error ? ColorRole::error : ColorRole::onSurface);
    _refresh->setVisible(showsRefresh(status, error));
    // Separate from visibility: the button can stay in view but disabled while a new session is
    // being made.
    _refresh->setEnabled(refreshEnabled);
}

void QrStatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors().outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1 px border sharp and inside the widget.
    painter.drawPath(Paint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8));
}

#include "moc_qr_status_line.cpp"
