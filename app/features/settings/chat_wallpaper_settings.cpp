/*
 * Draws the wallpaper picker and sends the choices made in it to the store. A click on a swatch or
 * the doodles box only starts a store request; sync() then reads the preferences and hands the
 * stored key and doodles flag to the header, swatches and preview. Each swatch animates its border
 * and shadow towards the new state, and the preview paints the colour, the cached doodle pattern
 * and a sample bubble. The widget follows theme changes by itself, but its owner has to call
 * sync() after the preferences change.
 */
#include "features/settings/chat_wallpaper_settings.h"

#include "core/state/app_state.h"
#include "features/settings/preference_sections.h"
#include "features/settings/settings_rules.h"
#include "features/settings/settings_views.h"
#include "l10n/app_localizations.h"
#include "ui/checkbox.h"
#include "ui/clock_animation.h"
#include "ui/flow_layout.h"
#include "ui/icon.h"
#include "ui/paint.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QPainter>

// --- SettingsWallpaperPainter ---

void SettingsWallpaperPainter::paintPattern(QPainter &painter, QSizeF size, bool dark)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Settings::doodleStrokeColor(dark), 1.1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Both loops run past the size because a motif reaches to the left of and above its anchor
    // point, and one anchored outside the edge can still show partly inside.
    for (double y = 20; y < size.height() + 80; y += 72) {
        // Shifts every second row by half the 96 px step: y = 20 rounds to row 0, 92 to row 1 and
        // 164 to row 2, so the circles start at x = 20, 68 and 20.
        const bool oddRow = qRound(y / 72) % 2 == 1;
        for (double x = 20; x < size.width() + 90; x += 96) {
            const double cx = oddRow ? x + 48 : x;
            painter.drawEllipse(QPointF(cx, y), 11, 11);
            painter.drawRoundedRect(QRectF(cx + 26, y - 9, 30, 18), 6, 6);
            painter.drawLine(QPointF(cx - 24, y + 21), QPointF(cx + 8, y + 42));
        }
    }
    painter.restore();
}

// Keeps one picture only, so a change of size, brightness or pixel ratio replaces it. The returned
// reference points at that kept picture, and a later call with other values changes what it shows.
const QPixmap &SettingsWallpaperPainter::pattern(QSize size, bool dark, qreal ratio)
{
    if (_kept.picture.isNull() || _kept.size != size || _kept.dark != dark ||
        _kept.ratio != ratio) {
        // The pixmap is sized in device pixels while the strokes are drawn in logical ones: 300 x
        // 210 at ratio 2 gives 600 x 420 pixels. The ratio must be set before the painter opens
        // for the drawing to scale.
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new pixmap starts with undefined contents, and the wallpaper colour has to show
        // between the strokes.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        paintPattern(p, QSizeF(size), dark);
        p.end();
        _kept = {size, dark, ratio, picture};
        ++_renders;
    }
    return _kept.picture;
}

// --- WallpaperSwatch ---

WallpaperSwatch::WallpaperSwatch(const ChatWallpaperOption &option, QWidget *parent)
    : Control(parent), _option(option)
{
    setObjectName(QStringLiteral("settings-wallpaper-swatch-") + option.key);
    setToolTip(option.label);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    _animation = new ClockAnimation(nullptr, kAnimationMs, Easing::linear, this);
    connect(_animation, &ClockAnimation::valueChanged, this, [this] {
        // The clock runs linearly from 0 to 1 and is mapped onto the stretch from _from to _to, so
        // a change can start from any point in between.
        _selection = _from + (_to - _from) * _animation->value();
        update();
    });
}

bool WallpaperSwatch::isSelected() const
{
    return _option.key == _storedKey;
}

// A swatch whose state doesn't change and that isn't moving takes its end value directly.
// Otherwise it starts from where the selection stands: interrupted at 0.4 and now selected, it
// runs from 0.4 to 1 and passes 0.7 halfway, without a jump.
void WallpaperSwatch::setStoredKey(const QString &key)
{
    const bool was = isSelected();
    _storedKey = key;
    const bool now = isSelected();
    if (was == now && !_animation->isRunning()) {
        _selection = now ? 1 : 0;
        update();
        return;
    }
    // Stops where the selection stands.
    _from = _to = _selection;
    // With _from and _to equal, a value signal sent by the jump works out to the same _selection,
    // so ending the old run moves nothing.
    _animation->jumpTo(1);
    // Nobody would see the animation of a hidden swatch, so it takes the end state at once, for
    // example while the picker is folded.
    if (!isVisible()) {
        _selection = now ? 1 : 0;
        update();
        return;
    }
    _from = _selection;
    _to = now ? 1.0 : 0.0;
    _animation->start();
}

void WallpaperSwatch::paintEvent(QPaintEvent *)
{
    const bool dark = Theme::instance().isDark();
    // Depends on the stored key and not on _selection, so label and check mark change at once
    // while the shadow and border fade.
    const Settings::SwatchLook look = Settings::swatchLook(_option, _storedKey, dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (_selection > 0) {
        QColor shadow = colors().shadow.isValid() ? colors().shadow : QColor(Qt::black);
        // Imitates a blur with five layers, the widest first. At full selection each has an
        // opacity of 0.024, and they add up where they overlap, so the shadow is darkest near the
        // box. The corner radius grows with each layer to keep the corners parallel.
        for (int i = 5; i >= 1; --i) {
            QColor layer = shadow;
            layer.setAlphaF(float(0.12 * _selection / 5.0));
            p.setPen(Qt::NoPen);
            p.setBrush(layer);
            p.drawRoundedRect(box.translated(0, 4).adjusted(-i, -i, i, i), 4 + i, 4 + i);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box, 4, 4);
    if (_selection > 0) {
        p.setPen(QPen(withOpacity(colors().onSurface, _selection), 3));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving a 3 px line in by 1.5 px keeps it inside the
        // box.
        p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
    if (look.showsLabel) {
        p.setPen(look.content);
        p.setFont(Theme::instance().font(11, QFont::Medium));
        p.drawText(box, Qt::AlignCenter, _option.label);
    } else if (look.showsCheck) {
        Icon::paint(p, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)),
                    QStringLiteral("check"), look.content);
    }
    p.setPen(Qt::NoPen);
    p.fillPath(Paint::roundedRect(box, 4), withOpacity(colors().onSurface, stateOpacity()));
    if (hasVisibleFocus()) {
        // Around the box, on the page, whatever the colour of the box.
        Paint::focusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 6);
    }
}

// --- WallpaperPreview ---

WallpaperPreview::WallpaperPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-wallpaper-preview"));
    setFixedHeight(210);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Brightness is read while painting, so a repaint is enough here; the colour itself has to
    // come again through setLook().
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void WallpaperPreview::setLook(const QColor &color, bool doodles)
{
    _color = color;
    _doodles = doodles;
    update();
}

void WallpaperPreview::paintEvent(QPaintEvent *)
{
    const bool dark = Theme::instance().isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath clip = Paint::roundedRect(QRectF(rect()), 12);
    // Rounds the corners of everything painted after it, including the square doodle picture.
    p.setClipPath(clip);
    p.fillRect(rect(), _color);
    if (_doodles) {
        p.drawPixmap(0, 0, _painter.pattern(size(), dark, devicePixelRatioF()));
    }
    // The sample bubble at the right edge, 18 px from the box's edges.
    const QString sample = QStringLiteral("Wallpaper preview");
    const QFont font = Theme::instance().font(TextRole::bodyMedium);
    const QFontMetricsF metrics(font);
    // The padding is 14 px left and right and 9 px above and below. A text of 120 x 17 gives a
    // bubble of 148 x 35, which in a preview 300 px wide starts at x = 134, y = 157.
    const QSizeF bubbleSize(metrics.horizontalAdvance(sample) + 28, metrics.height() + 18);
    const QRectF bubble(width() - 18 - bubbleSize.width(), height() - 18 - bubbleSize.height(),
                        bubbleSize.width(), bubbleSize.height());
    p.setPen(Qt::NoPen);
    p.setBrush(Settings::previewBubbleColor(dark));
    p.drawRoundedRect(bubble, 12, 12);
    p.setFont(font);
    p.setPen(
        (dark ? Theme::instance().darkTheme() : Theme::instance().lightTheme()).app.wallpaperText);
    p.drawText(bubble, Qt::AlignCenter, sample);
}

// --- ChatWallpaperSettings ---

ChatWallpaperSettings::ChatWallpaperSettings(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("settings-wallpaper"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const AppLocalizations &t = AppLocalizations::current();
    _header = new SettingsRow(QStringLiteral("wallpaper"), t.chatWallpaper(), {});
    _header->setObjectName(QStringLiteral("settings-wallpaper-row"));
    _header->setSubtitleWrap(true);
    _expandIcon = new Icon(QStringLiteral("expand_more"), 24);
    // Lets clicks on the arrow through to the row, which does the folding.
    _expandIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _header->setTrailing(_expandIcon);
    connect(_header, &SettingsRow::clicked, this, [this] { setExpanded(!_expanded); });
    column->addWidget(_header);

    _body = new QWidget;
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(16, 4, 16, 16);
    body->setSpacing(12);
    _doodles = new Checkbox(QStringLiteral("Add Varnel doodles"));
    _doodles->setObjectName(QStringLiteral("settings-wallpaper-doodles"));
    connect(_doodles, &Checkbox::toggled, this, [this](bool on) {
        runDetached(_state.setChatWallpaperDoodles(on), QStringLiteral("Wallpaper doodles change"),
                    lcSettings());
    });
    body->addWidget(_doodles);
    auto *colorLabel = new TextLabel(QStringLiteral("Wallpaper color"), TextRole::labelLarge,
                                     ColorRole::onSurfaceVariant);
    body->addWidget(colorLabel);
    auto *swatchHolder = new QWidget;
    auto *flow = new FlowLayout(swatchHolder);
    flow->setContentsMargins(0, 0, 0, 0);
    // 20 px between the boxes, whatever room each swatch keeps around its box.
    flow->setHorizontalSpacing(20 - 2 * WallpaperSwatch::kMargin);
    flow->setVerticalSpacing(20 - 2 * WallpaperSwatch::kMargin);
    for (const ChatWallpaperOption &option : chatWallpaperOptions()) {
        auto *swatch = new WallpaperSwatch(option);
        const QString key = option.key;
        connect(swatch, &WallpaperSwatch::clicked, this, [this, key] {
            runDetached(_state.setChatWallpaperKey(key), QStringLiteral("Wallpaper change"),
                        lcSettings());
        });
        flow->addWidget(swatch);
        _swatches.append(swatch);
    }
    body->addWidget(swatchHolder);
    _preview = new WallpaperPreview;
    body->addWidget(_preview);
    column->addWidget(_body);
    // Matches the initial _expanded = false, so the first click on the header opens the body.
    _body->hide();
    connect(&Theme::instance(), &Theme::changed, this, [this] { sync(); });
    sync();
}

void ChatWallpaperSettings::setExpanded(bool expanded)
{
    _expanded = expanded;
    _body->setVisible(expanded);
    _expandIcon->setName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

// Only reads the store and may be called at any time after construction. The swatches receive the
// raw stored key, so a key that matches no option leaves them all unselected.
void ChatWallpaperSettings::sync()
{
    const AppPreferences &p = _state.preferences();
    const ChatWallpaperOption &current = chatWallpaperByKey(p.chatWallpaperKey);
    _header->setSubtitle(current.label + QStringLiteral(" color, optional Varnel doodles"));
    _doodles->setChecked(p.chatWallpaperDoodles);
    for (WallpaperSwatch *swatch : std::as_const(_swatches)) {
        swatch->setStoredKey(p.chatWallpaperKey);
    }
    _preview->setLook(current.colorFor(Theme::instance().isDark()), p.chatWallpaperDoodles);
}

#include "moc_chat_wallpaper_settings.cpp"
