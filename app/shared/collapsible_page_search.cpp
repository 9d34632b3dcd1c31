/*
 * Runs the width of a capsule between a lone search button and an open text field, and places the
 * children again at each step. The two buttons just emit requests; setExpanded(), called from
 * outside, swaps the visible children and starts the width change through _retarget(). Showing the
 * widget, changing the wanted width and resizing the window while open also lead to _retarget(),
 * which works out the goal from the present state. The animation writes _width, sizeHint() reports
 * it, and the parent's layout or a direct resize turns it into geometry.
 */
#include "shared/collapsible_page_search.h"

#include "l10n/localization_scope.h"
#include "shared/standard_labels.h"
#include "ui/clock_animation.h"
#include "ui/icon.h"
#include "ui/icon_button.h"
#include "ui/paint.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPainter>

namespace {

// The lead gap, icon and icon gap add up to 12 + 20 + 8 = 40, the x at which the text begins.
constexpr int kLeadGap = 12;
constexpr int kSearchIconPx = 20;
constexpr int kIconGap = 8;
constexpr int kCloseIconPx = 18;
constexpr int kCloseSlot = 44;
constexpr double kFillOpacity = 0.92;
constexpr double kOutlineOpacity = 0.55;
constexpr double kHintOpacity = 0.86;
constexpr double kSelectionOpacity = 0.28;

// A frameless line edit whose Return key is announced to input methods as "search".
class SearchLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        if (query == Qt::ImEnterKeyType) {
            return Qt::EnterKeySearch;
        }
        return QLineEdit::inputMethodQuery(query);
    }
};

} // namespace

ExpandingSearchAction::ExpandingSearchAction(QWidget *parent)
    : ThemedWidget(parent),
      _animation(new ClockAnimation(nullptr, kAnimationMs, Easing::easeOutCubic, this)),
      _searchButton(new IconButton(QStringLiteral("search"), IconButton::Kind::standard, this)),
      _searchIcon(
          new Icon(QStringLiteral("search"), kSearchIconPx, ColorRole::onSurfaceVariant, this)),
      _field(new SearchLineEdit(this)),
      _closeButton(new IconButton(QStringLiteral("close"), IconButton::Kind::standard, this))
{
    // The fixed policy makes a surrounding layout follow sizeHint(), which carries the animated
    // width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    _searchButton->setButtonSize(IconButton::Size::large);
    _searchButton->setToolTip(StandardLabels::searchFieldLabel());
    connect(_searchButton, &IconButton::clicked, this, &ExpandingSearchAction::expandRequested);
    // This tooltip is the widget's own text, so it has to be renewed when the language changes;
    // the hint and the close tooltip come in through setters.
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            [this] { _searchButton->setToolTip(StandardLabels::searchFieldLabel()); });

    _closeButton->setIconSize(kCloseIconPx);
    connect(_closeButton, &IconButton::clicked, this, &ExpandingSearchAction::closeRequested);

    _field->setObjectName(QStringLiteral("expandingSearchField"));
    _field->setFrame(false);
    _field->setTextMargins(0, 0, 0, 0);
    _field->setContentsMargins(0, 0, 0, 0);
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // QLineEdit emits textEdited for typing but not for setText(), so text set by the page is not
    // reported back to it.
    connect(_field, &QLineEdit::textEdited, this, &ExpandingSearchAction::textEdited);
    connect(_field, &QLineEdit::returnPressed, this, [this] { emit submitted(_field->text()); });

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withOpacity(Qt::black, 0.12));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(18);
    setGraphicsEffect(shadow);

    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        // Linear between the two ends: from 48 to 300, a value of 0.5 gives 48 + 252 × 0.5 = 174.
        _width = _from + (_to - _from) * _animation->value();
        updateGeometry();
        // A parent layout learns of the new width from updateGeometry(). Without one nothing else
        // would apply it, so the widget resizes itself.
        if (!parentWidget() || !parentWidget()->layout()) {
            resize(sizeHint());
        }
        _layoutContent();
        update();
    });

    // Matches the initial closed state by hand, because setExpanded(false) returns early here and
    // would hide nothing.
    _searchIcon->hide();
    _field->hide();
    _closeButton->hide();
    themeChanged();
    resize(sizeHint());
}

// A wanted 400 in a 360 px window gives min(400, 328) = 328; in a 200 px window the 168 that is
// left is raised to 180.
double ExpandingSearchAction::widthFor(bool expanded, double expandedWidth, double screenWidth)
{
    if (!expanded) {
        return kCollapsedWidth;
    }
    // Lower bound first: on a screen narrower than 212 the field is still 180 wide.
    return std::max<double>(kMinExpandedWidth,
                            std::min(expandedWidth, screenWidth - kScreenMargin));
}

double ExpandingSearchAction::targetWidth() const
{
    const QWidget *w = window();
    // When the widget is its own window there is no outer width to keep within. Adding the margin
    // cancels the one widthFor() subtracts, so only the lower bound still applies.
    const double screenWidth = (w && w != this) ? w->width() : _expandedWidth + kScreenMargin;
    return widthFor(_expanded, _expandedWidth, screenWidth);
}

QSize ExpandingSearchAction::sizeHint() const
{
    return {int(std::lround(_width)), kHeight};
}

QString ExpandingSearchAction::text() const
{
    return _field->text();
}

void ExpandingSearchAction::setText(const QString &text)
{
    _field->setText(text);
}

void ExpandingSearchAction::setHintText(const QString &hint)
{
    _hint = hint;
    _field->setPlaceholderText(hint);
    // A screen reader does not read a placeholder as the field's name.
    _field->setAccessibleName(hint);
}

void ExpandingSearchAction::setCloseTooltip(const QString &tooltip)
{
    _closeTooltip = tooltip;
    _closeButton->setToolTip(tooltip);
}

// While the field is closed and at rest this moves nothing: the target is still 48, and the new
// width counts from the next opening.
void ExpandingSearchAction::setExpandedWidth(double width)
{
    if (width != _expandedWidth) {
        _expandedWidth = width;
        _retarget();
    }
}

void ExpandingSearchAction::setExpanded(bool expanded)
{
    if (expanded == _expanded) {
        return;
    }
    _expanded = expanded;
    _searchButton->setVisible(!expanded);
    _searchIcon->setVisible(expanded);
    _field->setVisible(expanded);
    _closeButton->setVisible(expanded);
    _layoutContent();
    // A hidden widget cannot take the focus yet; showEvent() makes up for it when the field was
    // opened before being shown.
    if (expanded && isVisible()) {
        _field->setFocus(Qt::OtherFocusReason);
    }
    // Must come after _expanded is set, since targetWidth() reads it.
    _retarget();
}

void ExpandingSearchAction::_retarget()
{
    _animateTo(targetWidth());
}

void ExpandingSearchAction::setClock(KitClock *clock)
{
    _animation->setClock(clock);
}

void ExpandingSearchAction::_animateTo(double width)
{
    // A running animation may pass through the wanted width while heading elsewhere, so being
    // there is enough only at rest.
    if (std::abs(width - _width) < 0.01 && !_animation->isRunning()) {
        return;
    }
    // Stops where the width stands.
    _from = _to = _width;
    // With both ends equal to the present width, any value reported while the animation is being
    // ended leaves _width as it is.
    _animation->jumpTo(1);
    // Nobody would see the movement, so the final width is taken at once. The children are placed
    // explicitly because a hidden widget gets its resize event only when it is shown.
    if (!isVisible()) {
        _width = width;
        updateGeometry();
        resize(sizeHint());
        _layoutContent();
        return;
    }
    // Starting from the present width lets a reversal turn round without a jump: closing at 200
    // runs from 200 to 48.
    _from = _width;
    _to = width;
    _animation->start();
}

// Keeps the event filter on one window at a time. It runs at each show, so a widget moved into
// another window drops the old filter and follows the new one.
void ExpandingSearchAction::_watchWindow()
{
    QWidget *w = window();
    if (w == _watchedWindow || w == this) {
        return;
    }
    if (_watchedWindow) {
        _watchedWindow->removeEventFilter(this);
    }
    _watchedWindow = w;
    w->installEventFilter(this);
}

bool ExpandingSearchAction::eventFilter(QObject *watched, QEvent *event)
{
    // The open width follows the window's width.
    if (watched == _watchedWindow && event->type() == QEvent::Resize && _expanded) {
        _retarget();
    }
    // The resize is only observed; the window still handles it.
    return ThemedWidget::eventFilter(watched, event);
}

void ExpandingSearchAction::showEvent(QShowEvent *event)
{
    ThemedWidget::showEvent(event);
    // The window is watched first and the width worked out again, as an earlier target may rest on
    // a window the widget has since left.
    _watchWindow();
    _retarget();
    if (_expanded && !_field->hasFocus()) {
        _field->setFocus(Qt::OtherFocusReason);
    }
}

void ExpandingSearchAction::resizeEvent(QResizeEvent *)
{
    _layoutContent();
}

// At 300 px the close button starts at 256 and the field spans 40 to 256. At 48 px the button is
// held at 40 and the field has width 0, never a negative one.
void ExpandingSearchAction::_layoutContent()
{
    const int w = width();
    const int h = height();
    _searchButton->setGeometry(0, (h - kCollapsedWidth) / 2, kCollapsedWidth, kCollapsedWidth);
    const int fieldLeft = kLeadGap + kSearchIconPx + kIconGap;
    _searchIcon->setGeometry(kLeadGap, (h - kSearchIconPx) / 2, kSearchIconPx, kSearchIconPx);
    // While the capsule is still narrow the close button is pushed out past its edge.
    const int closeLeft = std::max(w - kCloseSlot, fieldLeft);
    const int fieldHeight = std::min(h, _field->sizeHint().height());
    _field->setGeometry(fieldLeft, (h - fieldHeight) / 2, std::max(0, closeLeft - fieldLeft),
                        fieldHeight);
    _closeButton->setGeometry(closeLeft, (h - kCloseSlot) / 2, kCloseSlot, kCloseSlot);
}

void ExpandingSearchAction::_updateFieldLook()
{
    const ColorScheme &c = colors();
    QPalette pal = _field->palette();
    // All three groups are set so that the field keeps its look when the window loses focus. The
    // transparent base lets the painted capsule show through.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Window, Qt::transparent);
        pal.setColor(group, QPalette::Text, c.onSurface);
        pal.setColor(group, QPalette::PlaceholderText,
                     withOpacity(c.onSurfaceVariant, kHintOpacity));
        pal.setColor(group, QPalette::Highlight, withOpacity(c.primary, kSelectionOpacity));
        pal.setColor(group, QPalette::HighlightedText, c.onSurface);
    }
    _field->setPalette(pal);
    const QFont f = theme().font(TextRole::bodyLarge);
    if (_field->font() != f) {
        _field->setFont(f);
        // The field's height comes from its size hint, which changes with the font.
        _layoutContent();
    }
}

void ExpandingSearchAction::themeChanged()
{
    _updateFieldLook();
}

void ExpandingSearchAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = colors();
    // The half-pixel inset centres the 1 px outline on pixels inside the widget, so its outer half
    // is not cut off.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = Paint::roundedRect(capsule, Radius::full);
    p.fillPath(path, withOpacity(c.surfaceContainerHighest, kFillOpacity));
    p.setPen(QPen(withOpacity(c.outlineVariant, kOutlineOpacity), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

#include "moc_collapsible_page_search.cpp"
