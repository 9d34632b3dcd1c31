/*
 * Builds the widgets of a load or vehicle card once, with empty texts, and fills them each time a
 * post is bound. A bind first compares a key with that of the last bind and returns early when
 * they match; otherwise it rewrites texts, tags, visibility and the contact callback, then makes
 * the layout measure again. Tags only store what they were given and settle their colours when
 * they paint, through a cached drawing. Load cards come in two forms with partly different
 * widgets, so binding branches on the form chosen at construction.
 */
#include "features/board/post_cards.h"

#include "features/board/post_format.h"
#include "ui/button.h"
#include "ui/drawn_once.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

// A compact card's notes: at most two lines, the second cut with an ellipsis.
class ClampedNotes : public QLabel
{
public:
    // Keeps the uncut text, so a card that grows wider later can show words that a narrower width
    // had cut off.
    void setFullText(const QString &text)
    {
        _full = text;
        _fit();
    }

protected:
    // The width is known only once the layout has placed the label, so the text is cut again after
    // each resize.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        _fit();
    }

private:
    void _fit()
    {
        // Cuts from the full text, never from what is shown, or repeated resizes would shorten it
        // for good. Setting a label's text asks the layout for a new pass, so an unchanged result
        // is not set again; otherwise resize and layout could keep triggering each other.
        const QString shown = PostFormat::elideToLines(_full, font(), contentsRect().width(), 2);
        if (shown != text()) {
            setText(shown);
        }
    }
    QString _full;
};

constexpr int kPad = 16;

TextLabel *label(double px, int weight, ColorRole role = ColorRole::onSurface)
{
    auto *l = new TextLabel(QString(), TextRole::bodyMedium, role);
    l->setFontSpec(px, weight);
    return l;
}

// Returns the row for the caller to place and hands back the label inside it through `company`, so
// that bind can fill it later. The row owns the label.
QWidget *companyRow(TextLabel *&company)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new Icon(QStringLiteral("business"), 16);
    layout->addWidget(icon);
    company = new TextLabel(QString(), TextRole::bodySmall, ColorRole::onSurfaceVariant);
    company->setElided(true);
    layout->addWidget(company, 1);
    return row;
}

// For example, a company "Acme" with level "basic" reads "Acme - BASIC".
QString companyLine(const Company &company)
{
    return company.companyName + QStringLiteral(" - ") + company.verificationLevel.toUpper();
}

// A missing label and an empty one are treated alike: both give "Featured", so the chip is never
// without text.
QString chipLabel(const std::optional<QString> &label)
{
    return label && !label->isEmpty() ? *label : QStringLiteral("Featured");
}

} // namespace

// --- PostTag ---

PostTag::PostTag(QWidget *parent) : ThemedWidget(parent)
{
    // The rounded ends leave the corners unpainted, so what lies behind the tag has to show
    // through there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Replaces the whole look, including colours left by an earlier setChip, so the last of the two
// calls decides. Without a colour the tag follows the theme. The size hint depends on icon, label
// and weight, hence the geometry update.
void PostTag::setContent(const QString &icon, const QString &label, std::optional<QColor> color)
{
    _icon = icon;
    _label = label;
    _tint = color;
    _background.reset();
    _border.reset();
    _fg.reset();
    _weight = 800;
    _iconPx = 15;
    setAccessibleName(label);
    updateGeometry();
    update();
}

// Background, border and text colour are set together here and cleared together in setContent;
// paintEvent relies on that, as it tests only the background before it reads all three.
void PostTag::setChip(const QString &icon, const QString &label, const QColor &background,
                      const QColor &border, const QColor &fg, int weight)
{
    _icon = icon;
    _label = label;
    _tint.reset();
    _background = background;
    _border = border;
    _fg = fg;
    _weight = weight;
    _iconPx = 16;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize PostTag::sizeHint() const
{
    // A 15 px icon and a text 50 px wide give 10 + 20 + 50 + 10 + 1 = 91 px. The icon size counts
    // towards the height even when there is no icon, so tags with and without one line up.
    const QFontMetrics fm(theme().font(12, _weight));
    const int iconPart = _icon.isEmpty() ? 0 : _iconPx + 5;
    return {10 + iconPart + fm.horizontalAdvance(_label) + 10 + 1,
            std::max(fm.height(), _iconPx) + 10};
}

// Colours are picked in layers: theme defaults first, then the tint, then a chip's own colours.
// They are read from the theme at paint time, so a tag without fixed colours takes on a new theme
// with its next repaint.
void PostTag::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = colors();
    QColor bg = c.surfaceContainerHighest;
    QColor border = Qt::transparent;
    QColor iconColor = c.onSurfaceVariant;
    QColor fg = c.onSurface;
    if (_tint) {
        bg = withOpacity(*_tint, 0.16);
        border = withOpacity(*_tint, 0.42);
        iconColor = *_tint;
    }
    if (_background) {
        bg = *_background;
        border = *_border;
        fg = *_fg;
        iconColor = *_fg;
    }
    const qreal dpr = devicePixelRatioF();
    // Anything that affects the drawing has to be part of the look, or the cached pixmap would
    // stay on screen after a change. The device pixel ratio is included so that a move to a screen
    // with another scale draws the tag afresh.
    Look look{_icon,     _label,        _iconPx,          size(),   dpr, theme().font(12, _weight),
              bg.rgba(), border.rgba(), iconColor.rgba(), fg.rgba()};
    paintDrawnOnce(*this, _drawn, _drawnLook, std::move(look),
                   [this](QPainter &painter, const Look &l) { _render(painter, l); });
}

void PostTag::_render(QPainter &p, const Look &look) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor border = QColor::fromRgba(look.border);
    // Insetting by half a pixel keeps the 1 px outline, which is centred on the path, inside the
    // widget. A tag 25 px high gets a box of 24 px and a corner radius of 12, a full half circle
    // at each end.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A fully transparent border means no outline at all.
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(look.background));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    int x = 10;
    if (!look.icon.isEmpty()) {
        Icon::paint(p, QRectF(x, (height() - look.iconPx) / 2.0, look.iconPx, look.iconPx),
                    look.icon, QColor::fromRgba(look.iconColor));
        x += look.iconPx + 5;
    }
    p.setFont(look.font);
    p.setPen(QColor::fromRgba(look.foreground));
    // At its hinted width of 91 px with an icon, x is 30 and the text gets 53 px for its 50, a
    // little slack so that rounding does not cut a label that fits. A narrower tag ends in an
    // ellipsis.
    const int room = width() - x - 9;
    p.drawText(QRect(x, 0, room + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(look.font).elidedText(look.label, Qt::ElideRight, room + 1));
}

// --- RouteRail ---

RouteRail::RouteRail(QWidget *parent) : ThemedWidget(parent)
{
    setFixedSize(74, 18);
}

// The 2 px pen makes each ring 10 px wide over all, at 0 to 10 and 64 to 74. The line runs from 14
// to 60, which leaves a gap of 4 px on either side.
void RouteRail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::instance().data().app.brand, 2));
    p.drawEllipse(QRectF(1, cy - 4, 8, 8));
    p.setPen(QPen(Theme::instance().data().app.brandAmber, 2));
    p.drawEllipse(QRectF(width() - 9, cy - 4, 8, 8));
    p.setPen(QPen(Theme::instance().data().app.routeLine, 1.5));
    p.drawLine(QPointF(10 + 4, cy), QPointF(width() - 10 - 4, cy));
}

// A recycled card may come from a featured post, so the plain case has to restore the card colour.
// The chip then keeps its old content, which does not matter while it is hidden.
void applyFeaturedLook(Card &card, PostTag &chip, bool featured,
                       const std::optional<QString> &label, const QColor &highlight)
{
    const ThemeData &data = Theme::instance().data();
    if (featured) {
        card.setColor(blend(data.cardColor, highlight, 0.06));
        chip.setChip(QStringLiteral("campaign"), chipLabel(label), withOpacity(highlight, 0.18),
                     withOpacity(highlight, 0.48), highlight);
    } else {
        card.setColor(data.cardColor);
    }
    chip.setVisible(featured);
}

// --- LoadCard ---

LoadCard::LoadCard(bool compact, QWidget *parent) : Card(Kind::outlined, parent), _compact(compact)
{
    setObjectName(compact ? QStringLiteral("loadCardCompact") : QStringLiteral("loadCard"));
    _sponsored = new PostTag;
    _dates = new PostTag;
    _equipment = new PostTag;
    _weight = new PostTag;
    // The compact form must create a ClampedNotes here, because bind casts to that type whenever
    // the card is compact.
    _notes = compact ? new ClampedNotes : new QLabel;
    // Notes are shown literally; the label would otherwise interpret text that looks like rich
    // text.
    _notes->setTextFormat(Qt::PlainText);
    _notes->setWordWrap(true);
    _notes->setFont(Theme::instance().font(TextRole::bodyMedium));
    _contact = new Button(QString(), Button::Kind::filled);
    _contact->setObjectName(QStringLiteral("contactButton"));
    _contact->setIcon(QStringLiteral("chat"));
    // Connected once for the card's life: the handler looks up the callback at click time, so
    // binding another post needs no reconnecting.
    connect(_contact, &Control::clicked, this, [this] {
        if (_onContact) {
            _onContact();
        }
    });

    auto *outer = new QVBoxLayout(this);
    if (!compact) {
        outer->setContentsMargins(kPad, 14, kPad, 14);
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        outer->addLayout(row);
        auto *left = new QVBoxLayout;
        left->setSpacing(10);
        row->addLayout(left, 1);
        auto *title = new QWidget;
        auto *titleFlow = new FlowLayout(title, 8, 8);
        _origin = label(17, QFont::Black);
        _destination = label(17, QFont::Black);
        // The status and reference tags exist only in the wide form, and the urgent tag only in
        // the compact one; the others stay null. Code that touches them has to check the form
        // first.
        _status = new PostTag;
        _reference = new PostTag;
        titleFlow->addWidget(_origin);
        titleFlow->addWidget(new RouteRail);
        titleFlow->addWidget(_destination);
        titleFlow->addWidget(_status);
        titleFlow->addWidget(_sponsored);
        titleFlow->addWidget(_reference);
        left->addWidget(title);
        auto *tags = new QWidget;
        auto *tagFlow = new FlowLayout(tags, 8, 6);
        tagFlow->addWidget(_dates);
        tagFlow->addWidget(_equipment);
        tagFlow->addWidget(_weight);
        left->addWidget(tags);
        _notes->setForegroundRole(QPalette::PlaceholderText);
        left->addWidget(_notes);
        left->addWidget(companyRow(_company));
        auto *right = new QVBoxLayout;
        right->setSpacing(0);
        _rate = label(20, QFont::Black);
        _rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(_rate, 0, Qt::AlignRight);
        right->addSpacing(42);
        right->addWidget(_contact, 0, Qt::AlignRight);
        right->addStretch(1);
        row->addLayout(right);
    } else {
        outer->setContentsMargins(14, 12, 14, 12);
        outer->setSpacing(8);
        setClickable(true);
        // In the compact form a tap anywhere on the card does the same as the button, as long as
        // bind has allowed it.
        connect(this, &Card::clicked, this, [this] {
            if (_tapContacts && _onContact) {
                _onContact();
            }
        });
        auto *first = new QHBoxLayout;
        _origin = label(16, QFont::Black);
        _origin->setElided(true);
        _rate = label(17, QFont::Black);
        first->addWidget(_origin, 1);
        first->addWidget(_rate);
        outer->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(8);
        second->addWidget(new RouteRail);
        _destination = label(14, QFont::ExtraBold);
        _destination->setElided(true);
        second->addWidget(_destination, 1);
        outer->addLayout(second);
        auto *tags = new QWidget;
        auto *tagFlow = new FlowLayout(tags, 6, 6);
        _urgentTag = new PostTag;
        tagFlow->addWidget(_sponsored);
        tagFlow->addWidget(_dates);
        tagFlow->addWidget(_equipment);
        tagFlow->addWidget(_weight);
        tagFlow->addWidget(_urgentTag);
        outer->addWidget(tags);
        outer->addWidget(_notes);
        auto *last = new QHBoxLayout;
        _company = new TextLabel(QString(), TextRole::bodySmall, ColorRole::onSurfaceVariant);
        _company->setWeight(QFont::Bold);
        _company->setElided(true);
        last->addWidget(_company, 1);
        _contact->setDense(true);
        last->addWidget(_contact);
        outer->addLayout(last);
    }
}

QString LoadCard::shownNotes() const
{
    return _notes->text();
}

// The height depends on the width because tags and notes wrap, so the layout works it out, margins
// included.
int LoadCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void LoadCard::bind(const FreightLoad &load, const CardBinding &binding)
{
    // The key holds the post's id but neither its contents nor the callback. If one of those
    // changes while the id, the flags and the highlight stay the same, the binding needs a new
    // revision, or the card keeps the old ones.
    const CardBinding::Key key = binding.key(load.id);
    if (key == _bound) {
        return;
    }
    _bound = key;
    _loadId = load.id;
    // The user's own post gets an empty callback, so neither the button nor a tap on the card can
    // start a contact.
    _onContact = binding.own ? std::function<void()>() : binding.onContact;
    // Chip colours and the card colour are fixed at bind time, unlike those of plain tags. After a
    // theme change they are renewed only by a bind with a new revision.
    const ColorScheme &c = Theme::instance().colors();
    const QString origin = load.originCity + QStringLiteral(", ") + load.originCountry;
    const QString destination =
        load.destinationCity + QStringLiteral(", ") + load.destinationCountry;
    _origin->setText(origin);
    _destination->setText(destination);
    // Has to be set before the accessible name, which reads the rate back from this label.
    _rate->setText(PostFormat::formatPostNumber(load.rate) + QLatin1Char(' ') + load.currency);
    // What a screen reader says of the card first: the route, the price and who offers it.
    setAccessibleName(origin + QStringLiteral(" – ") + destination + QStringLiteral(", ") +
                      _rate->fullText() + QStringLiteral(", ") + companyLine(load.company()));
    applyFeaturedLook(*this, *_sponsored, load.featured, load.advertisementLabel,
                      binding.highlight);
    const QString notes = load.notes.value_or(QString());
    if (_compact) {
        static_cast<ClampedNotes *>(_notes)->setFullText(notes);
    } else {
        _notes->setText(notes);
    }
    // Hidden widgets take no room in the layout, so a post without notes leaves no gap.
    _notes->setVisible(!notes.isEmpty());
    _dates->setContent(QStringLiteral("calendar_today"), PostFormat::formatLoadDateRange(load));
    _equipment->setContent(QStringLiteral("inventory_2"), load.equipmentType);
    _weight->setContent(QStringLiteral("scale"),
                        PostFormat::formatPostNumber(load.weight) + QStringLiteral(" kg"));
    if (!_compact) {
        if (load.urgent) {
            _status->setChip(QString(), QStringLiteral("Urgent"), c.errorContainer, Qt::transparent,
                             c.onErrorContainer);
        } else {
            _status->setChip(QString(), QStringLiteral("Open"), c.secondaryContainer,
                             Qt::transparent, c.onSecondaryContainer);
        }
        _reference->setContent(QString(), load.referenceNumber);
        _company->setText(companyLine(load.company()));
        _contact->setText(binding.own ? QStringLiteral("Your load")
                                      : QStringLiteral("Contact privately"));
    } else {
        if (load.featured) {
            // Restyles the chip that applyFeaturedLook has just set up as a tinted tag like its
            // neighbours. Its visibility was settled there and stays as it is.
            _sponsored->setContent(QStringLiteral("campaign"), chipLabel(load.advertisementLabel),
                                   binding.highlight);
        }
        if (load.urgent) {
            _urgentTag->setContent(QStringLiteral("priority_high"), QStringLiteral("Urgent"));
        } else {
            _urgentTag->setContent(QStringLiteral("check"), load.status);
        }
        // Caps the label at two lines: with a line spacing of 20 px it may grow to 40 px.
        _notes->setMaximumHeight(2 * _notes->fontMetrics().lineSpacing());
        _company->setText(load.referenceNumber + QStringLiteral(" · ") +
                          load.company().companyName);
        _contact->setText(binding.own ? QStringLiteral("Yours") : QStringLiteral("Contact"));
        // The card itself has no disabled or busy look to stop a tap, so this flag blocks it for
        // the user's own posts and while a contact is under way.
        _tapContacts = !binding.own && !binding.busy;
    }
    // A recycled card can still be busy from its previous post. That state is cleared before the
    // enabled flag is set, and the new busy state goes on last.
    _contact->setBusy(false);
    _contact->setEnabled(!binding.own);
    _contact->setBusy(binding.busy);
    // Drops the sizes the layout has cached, so that heightForWidth answers for the new post, and
    // tells the parent that the card's height may differ.
    layout()->invalidate();
    updateGeometry();
}

// --- VehicleCard ---

VehicleCard::VehicleCard(QWidget *parent) : Card(Kind::outlined, parent)
{
    // Vehicles have a single form for all widths. Only the button is connected to the contact
    // callback; a click on the rest of the card does nothing here.
    setObjectName(QStringLiteral("vehicleCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPad, 14, kPad, 14);
    row->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    row->addLayout(left, 1);
    auto *title = new QWidget;
    auto *titleFlow = new FlowLayout(title, 8, 8);
    _truck = label(17, QFont::Black);
    _status = new PostTag;
    _sponsored = new PostTag;
    titleFlow->addWidget(_truck);
    titleFlow->addWidget(_status);
    titleFlow->addWidget(_sponsored);
    left->addWidget(title);
    auto *tags = new QWidget;
    auto *tagFlow = new FlowLayout(tags, 8, 6);
    _city = new PostTag;
    _date = new PostTag;
    _capacity = new PostTag;
    _preference = new PostTag;
    tagFlow->addWidget(_city);
    tagFlow->addWidget(_date);
    tagFlow->addWidget(_capacity);
    tagFlow->addWidget(_preference);
    left->addWidget(tags);
    left->addWidget(companyRow(_company));
    _contact = new Button(QString(), Button::Kind::filled);
    _contact->setObjectName(QStringLiteral("contactButton"));
    _contact->setIcon(QStringLiteral("chat"));
    connect(_contact, &Control::clicked, this, [this] {
        if (_onContact) {
            _onContact();
        }
    });
    row->addWidget(_contact, 0, Qt::AlignVCenter);
}

int VehicleCard::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void VehicleCard::bind(const VehiclePost &vehicle, const CardBinding &binding)
{
    // Same rule as for loads: a changed vehicle or callback under the same id needs a new revision
    // to show up.
    const CardBinding::Key key = binding.key(vehicle.id);
    if (key == _bound) {
        return;
    }
    _bound = key;
    _vehicleId = vehicle.id;
    // Empty for the user's own vehicle, whose button is also disabled below.
    _onContact = binding.own ? std::function<void()>() : binding.onContact;
    const ColorScheme &c = Theme::instance().colors();
    _truck->setText(vehicle.truckType);
    setAccessibleName(vehicle.truckType + QStringLiteral(", ") + vehicle.currentCity +
                      QStringLiteral(", ") + companyLine(vehicle.company()));
    _status->setChip(QString(), vehicle.status.toUpper(), c.secondaryContainer, Qt::transparent,
                     c.onSecondaryContainer);
    applyFeaturedLook(*this, *_sponsored, vehicle.featured, vehicle.advertisementLabel,
                      binding.highlight);
    _city->setContent(QStringLiteral("location_city"), vehicle.currentCity);
    _date->setContent(QStringLiteral("calendar_today"), vehicle.availableDate);
    _capacity->setContent(QStringLiteral("scale"),
                          PostFormat::formatPostNumber(vehicle.capacity) + QStringLiteral(" kg"));
    const QString preference = vehicle.destinationPreference.value_or(QString());
    _preference->setContent(QStringLiteral("route"), preference);
    // The preference is optional. Both a missing and an empty one hide the tag, and a later post
    // that has one brings it back.
    _preference->setVisible(!preference.isEmpty());
    _company->setText(companyLine(vehicle.company()));
    _contact->setText(binding.own ? QStringLiteral("Your vehicle")
                                  : QStringLiteral("Contact privately"));
    // Same order as in LoadCard: clear the busy state of the previous post, set enabled, then
    // apply the new busy state.
    _contact->setBusy(false);
    _contact->setEnabled(!binding.own);
    _contact->setBusy(binding.busy);
    layout()->invalidate();
    updateGeometry();
}

#include "moc_post_cards.cpp"
