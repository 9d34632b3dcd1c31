/*
 * Builds the widgets of the billing pages: loading and error bodies, a page bar, tinted cards,
 * balance tiles and campaign cards. The bar, card and tile paint themselves and ask the theme for
 * its colours at each repaint, so they keep no copy of them. A campaign card is a tinted card
 * filled with child widgets. Its constructor reads the campaign once and wires the callbacks it is
 * given, which decide whether the card reacts to a tap and which buttons exist. Clicks leave
 * through signals and callbacks.
 */
#include "features/billing/billing_widgets.h"

#include "base/errors.h"
#include "core/models/campaign_models.h"
#include "l10n/app_localizations.h"
#include "ui/button.h"
#include "ui/chip.h"
#include "ui/circular_progress.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcBilling, "varnel.billing")

namespace Billing {

// Call it inside a catch block: elsewhere std::current_exception() yields a null pointer and there
// is no failure to describe.
QString currentFailureText()
{
    return errorText(std::current_exception());
}

// The body has no parent yet, so the caller must put it into a layout or give it one. The equal
// stretches above and below keep the spinner in the vertical middle.
QWidget *loadingBody(const QString &name)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *progress = new CircularProgress(40, 4);
    progress->setObjectName(name);
    column->addStretch(1);
    column->addWidget(progress, 0, Qt::AlignCenter);
    column->addStretch(1);
    return body;
}

QWidget *errorBody(const QString &error, const QString &prefix, int margin,
                   std::function<void()> onRetry)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(12);
    column->addStretch(1);
    auto *text = new TextLabel(error, TextRole::bodyLarge);
    // Plain text keeps characters such as < in an error message from being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setObjectName(prefix + QStringLiteral("-error"));
    column->addWidget(text);
    if (onRetry) {
        auto *retry = new Button(QStringLiteral("Retry"), Button::Kind::filled);
        retry->setObjectName(prefix + QStringLiteral("-retry"));
        retry->setIcon(QStringLiteral("refresh"));
        // With body as the context object, the connection and the callback stored in it go away
        // when the body is destroyed.
        QObject::connect(retry, &Button::clicked, body, std::move(onRetry));
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return body;
}

} // namespace Billing

// --- BillingPageBar ---

BillingPageBar::BillingPageBar(const QString &title, std::function<void()> onBack, QWidget *parent)
    : ThemedWidget(parent)
{
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(8, 6, 8, 6);
    _row->setSpacing(4);
    // Without a callback no arrow is made and backButton() stays null; the spacing indents the
    // title instead.
    if (onBack) {
        _back = new IconButton(QStringLiteral("arrow_back"));
        _back->setToolTip(AppLocalizations::current().back());
        connect(_back, &IconButton::clicked, this, [onBack] { onBack(); });
        _row->addWidget(_back);
    } else {
        _row->addSpacing(10);
    }
    _title = new TextLabel(title, TextRole::titleLarge);
    _title->setTextFormat(Qt::PlainText);
    _title->setElided(true);
    // The stretch lets the title take all spare width, which pushes whatever addAction() appends
    // later to the right edge.
    _row->addWidget(_title, 1);
    setFixedHeight(64);
}

// Actions appear from left to right in the order of the calls. The layout makes the bar their
// parent, so the bar deletes them.
void BillingPageBar::addAction(QWidget *action)
{
    _row->addWidget(action);
}

void BillingPageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = Theme::instance();
    p.fillRect(rect(), theme.color(ColorRole::appBarBackground));
    // The divider is the bottom pixel row, y = 63 for the fixed height of 64. It is drawn after
    // the background, which would otherwise cover it.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.color(ColorRole::divider));
}

// --- TintedCard ---

TintedCard::TintedCard(QWidget *parent) : ThemedWidget(parent) {}

// Both opacities matter only while an accent is set; passing nullopt returns the card to the
// theme's own colours.
void TintedCard::setAccent(std::optional<QColor> accent, double fillOpacity, double borderOpacity)
{
    _accent = accent;
    _fill = fillOpacity;
    _border = borderOpacity;
    update();
}

void TintedCard::setClickable(bool clickable)
{
    _clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TintedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    const QColor base = theme.color(ColorRole::cardColor);
    QColor fill = base;
    QColor border = theme.color(ColorRole::cardBorder);
    if (_accent) {
        fill = blend(base, *_accent, _fill);
        border = *_accent;
        border.setAlphaF(_border);
    }
    QPainterPath path;
    // The half-pixel inset puts the middle of the 1 px pen on pixel centres. For a width of 100
    // the path runs from 0.5 to 99.5, so the stroke fills whole pixels and is not cut off at the
    // edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void TintedCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release position is checked because Qt keeps sending mouse events to the pressed widget:
    // dragging off the card before letting go cancels the click.
    if (_clickable && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        emit clicked();
    }
    // The base handler runs after the signal, so a slot that removes the card should use
    // deleteLater() rather than delete it at once.
    ThemedWidget::mouseReleaseEvent(event);
}

// --- BalanceTile ---

BalanceTile::BalanceTile(const QString &label, const QString &value, bool highlighted,
                         QWidget *parent)
    : ThemedWidget(parent), _label(label), _value(value), _highlighted(highlighted)
{
    setFixedHeight(98);
    // The texts are painted, not held in child labels, so a screen reader can learn them only from
    // this name.
    setAccessibleName(label + QStringLiteral(": ") + value);
}

QSize BalanceTile::sizeHint() const
{
    const QFont valueFont = theme().font(20, QFont::DemiBold);
    const int text = std::max(QFontMetrics(valueFont).horizontalAdvance(_value),
                              fontMetrics().horizontalAdvance(_label));
    // A few pixels to spare, so that rounding never wraps or elides the texts.
    return {std::max(text + 28, 96), 98};
}

void BalanceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::instance();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, theme.color(_highlighted ? ColorRole::primaryContainer
                                              : ColorRole::surfaceContainerHighest));
    p.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
    p.drawPath(path);
    const QFont valueFont = theme.font(20, QFont::DemiBold);
    p.setFont(valueFont);
    p.setPen(theme.color(_highlighted ? ColorRole::onPrimaryContainer : ColorRole::onSurface));
    const QRect inner = rect().adjusted(12, 12, -12, -12);
    const int valueHeight = QFontMetrics(valueFont).height();
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), valueHeight),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(valueFont).elidedText(_value, Qt::ElideRight, inner.width()));
    // The label uses the widget's own font, the one sizeHint() measures it with.
    p.setFont(font());
    p.setPen(theme.color(ColorRole::mutedText));
    p.drawText(QRect(inner.left(), inner.top() + valueHeight + 4, inner.width(),
                     inner.height() - valueHeight - 4),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _label);
}

// --- AdvertisementCard ---

AdvertisementCard::AdvertisementCard(const AdvertiserCampaign &campaign, Callbacks callbacks,
                                     QWidget *parent)
    : TintedCard(parent), _callbacks(std::move(callbacks))
{
    const QString &status = campaign.status;
    const std::optional<qint64> &id = campaign.wholeId;
    // Campaigns without a whole id all get the key "none", so their object names are not unique.
    const QString key = id ? QString::number(*id) : QStringLiteral("none");
    setObjectName(QStringLiteral("campaign-card-") + key);
    setClickable(bool(_callbacks.onTap));
    connect(this, &TintedCard::clicked, this, [this] {
        // A card without onTap is not clickable and emits nothing, but setClickable() is public,
        // so the empty callback is still guarded against.
        if (_callbacks.onTap) {
            _callbacks.onTap();
        }
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new Icon(Billing::statusIcon(status), 28, ColorRole::primary), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *head = new FlowLayout(nullptr, 8, 4);
    QString title = campaign.title;
    if (title.isEmpty()) {
        title = QStringLiteral("Campaign");
    }
    auto *titleLabel = new TextLabel(title, TextRole::titleMedium);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWeight(QFont::Bold);
    titleLabel->setObjectName(QStringLiteral("campaign-title-") + key);
    head->addWidget(titleLabel);
    auto *chip = new Chip(codeAsTitle(status));
    chip->setObjectName(QStringLiteral("campaign-status-") + key);
    chip->setFocusPolicy(Qt::NoFocus);
    // The chip only displays the status. Ignoring the mouse lets a click on it reach the card
    // beneath.
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(chip);
    texts->addLayout(head);
    _lines =
        new TextLabel(Billing::campaignLines(campaign), TextRole::bodyMedium, ColorRole::mutedText);
    _lines->setTextFormat(Qt::PlainText);
    _lines->setWordWrap(true);
    _lines->setObjectName(QStringLiteral("campaign-lines-") + key);
    texts->addWidget(_lines);
    row->addLayout(texts, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    // An action without a callback gets no button, so button() returns null for it. The connection
    // holds its own copy of the callback, since the reference ends with this call. The order of
    // the calls below is the order from top to bottom.
    const auto add = [&](const QString &action, const QString &label, const QString &icon,
                         Button::Kind kind, const std::function<void()> &callback) {
        if (!callback) {
            return;
        }
        auto *button = new Button(label, kind);
        button->setIcon(icon);
        button->setObjectName(QStringLiteral("campaign-%1-%2").arg(action, key));
        connect(button, &Button::clicked, this, [callback] { callback(); });
        buttons->addWidget(button);
        _buttons.insert(action, button);
    };
    add(QStringLiteral("pay"), QStringLiteral("Pay"), QStringLiteral("lock"), Button::Kind::tonal,
        _callbacks.onPay);
    add(QStringLiteral("pause"), QStringLiteral("Pause"), QStringLiteral("pause"),
        Button::Kind::outlined, _callbacks.onPause);
    add(QStringLiteral("resume"), QStringLiteral("Resume"), QStringLiteral("play_arrow"),
        Button::Kind::outlined, _callbacks.onResume);
    add(QStringLiteral("end"), QStringLiteral("End"), QStringLiteral("stop_circle"),
        Button::Kind::outlined, _callbacks.onEnd);
    // The stretch takes the spare height, keeping the buttons together at the top.
    buttons->addStretch(1);
    row->addLayout(buttons);
}

Button *AdvertisementCard::button(const QString &action) const
{
    // QHash::value() gives a null pointer for an unknown action. The card still owns the button it
    // returns.
    return _buttons.value(action);
}

#include "moc_billing_widgets.cpp"
