/*
 * Lays out and paints a pressable box by hand: paintEvent() draws the fill, border and label,
 * while the icons, flag, name and dial code are child widgets placed by _layoutContent() without a
 * QLayout. setCountry() switches the content and then runs _applyColors() and _layoutContent();
 * both read _country, so it has to be stored first. Resizing, theme changes and enabling or
 * disabling rerun the parts they affect. The size hints, the layout and the painting all take the
 * box's upper edge from _boxTop(), which keeps box, children and label aligned.
 */
#include "features/auth/country_search_field.h"

#include "features/auth/flag_emoji.h"
#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/text_label.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kFieldPadding = 12;
constexpr int kIconSize = 24;
constexpr int kGap = 10;
} // namespace

CountrySearchField::CountrySearchField(QWidget *parent) : Control(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _globe = new Icon(QStringLiteral("public"), kIconSize, ColorRole::onSurfaceVariant, this);
    _globe->setObjectName(QStringLiteral("countryFieldGlobe"));
    _flag = new FlagEmoji(18, this);
    _flag->setObjectName(QStringLiteral("countryFieldFlag"));
    _name = new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, this);
    _name->setObjectName(QStringLiteral("countryFieldName"));
    _name->setElided(true);
    _dialCode = new TextLabel({}, TextRole::bodyLarge, ColorRole::onSurface, this);
    _dialCode->setObjectName(QStringLiteral("countryFieldDialCode"));
    _dialCode->setWeight(800);
    _arrow =
        new Icon(QStringLiteral("arrow_drop_down"), kIconSize, ColorRole::onSurfaceVariant, this);
    _arrow->setObjectName(QStringLiteral("countryFieldArrow"));
    for (QWidget *child : {static_cast<QWidget *>(_globe), static_cast<QWidget *>(_flag),
                           static_cast<QWidget *>(_name), static_cast<QWidget *>(_dialCode),
                           static_cast<QWidget *>(_arrow)}) {
        // Presses and hovering over a child must reach this control, or only the gaps between the
        // children would react.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Puts the field in its empty state; it touches all five children, so it has to come after
    // they are created.
    setCountry(std::nullopt);
}

void CountrySearchField::setLabel(const QString &label)
{
    _label = label;
    setAccessibleName(label);
    // A label that appears or goes changes _boxTop() and with it both size hints, so the parent
    // layout has to be told. The label is painted here and is no child widget, hence the repaint
    // too.
    updateGeometry();
    update();
}

void CountrySearchField::setCountry(const std::optional<DialCountry> &country)
{
    _country = country;
    // The globe and the flag share the left place, so exactly one of them is shown; the dial code
    // goes with the flag.
    _globe->setVisible(!country);
    _flag->setVisible(country.has_value());
    _dialCode->setVisible(country.has_value());
    if (country) {
        _flag->setFlag(country->flagEmoji());
        _name->setText(country->name);
        _name->setWeight(700);
        _dialCode->setText(country->dialCode);
        setAccessibleDescription(country->name + QLatin1Char(' ') + country->dialCode);
    } else {
        _flag->setFlag({});
        _name->setText(QStringLiteral("Select country"));
        _name->setWeight(QFont::Normal);
        _dialCode->setText({});
        // The placeholder is read back whole, since the name label may show it elided.
        setAccessibleDescription(_name->fullText());
    }
    _applyColors();
    _layoutContent();
}

void CountrySearchField::_applyColors()
{
    // Colours depend on both the country and the enabled state, so this runs after either changes.
    // The name is muted as a placeholder and takes the normal text colour once a country is set.
    const QColor disabled = withOpacity(colors().onSurface, StateLayer::disabledContent);
    if (!_country) {
        _name->setColor(isEnabled() ? kMutedGrey : disabled);
    } else {
        _name->setColor(isEnabled() ? colors().onSurface : disabled);
        _dialCode->setColor(isEnabled() ? kMutedGrey : disabled);
    }
    _globe->setColor(isEnabled() ? kMutedGrey : disabled);
    _arrow->setColor(isEnabled() ? colors().onSurfaceVariant : disabled);
}

int CountrySearchField::_boxTop() const
{
    // The label is centred on the box's upper edge, so half a label line needs room above the box.
    // Without a label the box starts at 0.
    return _label.isEmpty() ? 0 : theme().lineHeight(TextRole::bodySmall) / 2;
}

QSize CountrySearchField::sizeHint() const
{
    return QSize(280, _boxTop() + kBoxHeight);
}

QSize CountrySearchField::minimumSizeHint() const
{
    return QSize(160, _boxTop() + kBoxHeight);
}

void CountrySearchField::_layoutContent()
{
    // Works inwards from both edges and gives the name what is left. At 280 wide without a label
    // or country, the centre is 28, the arrow spans 244 to 268 and the content ends at 236; the
    // globe takes 12 to 36, so the name starts at 46 and is 190 wide.
    const int top = _boxTop();
    const int centre = top + kBoxHeight / 2;
    int left = kFieldPadding;
    const int right = width() - kFieldPadding;
    _arrow->setGeometry(right - kIconSize, centre - kIconSize / 2, kIconSize, kIconSize);
    const int end = right - kIconSize - 8;
    if (_country) {
        const QSize flag = _flag->sizeHint();
        _flag->setGeometry(left, centre - flag.height() / 2, flag.width(), flag.height());
        left += flag.width() + kGap;
    } else {
        _globe->setGeometry(left, centre - kIconSize / 2, kIconSize, kIconSize);
        left += kIconSize + kGap;
    }
    // The name and the dial code use the same text role, so one line height serves both and keeps
    // them level.
    const int lineHeight = _name->sizeHint().height();
    int nameEnd = end;
    if (_country) {
        const int dialWidth = _dialCode->sizeHint().width();
        _dialCode->setGeometry(end - dialWidth, centre - lineHeight / 2, dialWidth, lineHeight);
        nameEnd = end - dialWidth - 8;
    }
    // In a very narrow field the dial code keeps its full width and the name shrinks, down to zero
    // but not to a negative width.
    _name->setGeometry(left, centre - lineHeight / 2, std::max(0, nameEnd - left), lineHeight);
}

void CountrySearchField::resizeEvent(QResizeEvent *event)
{
    Control::resizeEvent(event);
    _layoutContent();
}

void CountrySearchField::changeEvent(QEvent *event)
{
    Control::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        _applyColors();
        update();
    }
}

void CountrySearchField::themeChanged()
{
    // A theme can change fonts as well as colours, and the line heights move the box and the
    // children, so both steps are needed.
    _applyColors();
    _layoutContent();
}

void CountrySearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ThemeData &d = theme().data();
    const ColorScheme &c = d.colors;
    const bool enabled = isEnabled();
    const bool focused = hasVisibleFocus();
    const QRectF box(0, _boxTop(), width(), kBoxHeight);

    // The half-pixel inset keeps the antialiased edge of the fill beneath the border line.
    const QPainterPath shape = Paint::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    p.fillPath(shape, enabled ? d.inputFill : withOpacity(d.inputFill, 0.6));
    if (enabled && (isHovered() || isPressed())) {
        p.fillPath(shape, withOpacity(c.onSurface, stateOpacity()));
    }

    const QFont labelFont = theme().font(TextRole::bodySmall);
    const QFontMetricsF lfm(labelFont);
    // Leaves 16 pixels on either side of the label; a longer label is elided to this width when
    // drawn.
    const double labelWidth = std::min(lfm.horizontalAdvance(_label), box.width() - 32);
    const QRectF labelRect(16, box.top() - lfm.height() / 2, labelWidth, lfm.height());

    QColor border = focused ? c.primary : d.inputBorder;
    double borderWidth = focused ? 2 : 1;
    // Being disabled overrides the focus look, so this comes after the focused values are chosen.
    if (!enabled) {
        border = withOpacity(c.onSurface, StateLayer::disabledContainer);
        borderWidth = 1;
    }
    p.save();
    if (!_label.isEmpty()) {
        QRegion clip(rect());
        // Cuts a gap in the border where the label stands, 4 pixels wider than the text on both
        // sides. The restore() below has to come before the label is drawn, or this clip would
        // hide the label too.
        clip -= QRegion(labelRect.adjusted(-4, 0, 4, 0).toAlignedRect());
        p.setClipRegion(clip);
    }
    p.setPen(QPen(border, borderWidth));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half the width keeps the whole stroke inside
    // the box: by 1 for the 2-pixel focus border, by 0.5 for the normal one.
    p.drawPath(Paint::roundedRect(
        box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
        kRadius));
    p.restore();

    if (!_label.isEmpty()) {
        QColor labelColor = focused ? c.primary : c.onSurfaceVariant;
        if (!enabled) {
            labelColor = withOpacity(c.onSurface, StateLayer::disabledContent);
        }
        p.setFont(labelFont);
        p.setPen(labelColor);
        p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                   lfm.elidedText(_label, Qt::ElideRight, labelRect.width()));
    }
}

#include "moc_country_search_field.cpp"
