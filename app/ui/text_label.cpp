#include "ui/text_label.h"

#include "ui/shaped_text.h"
#include "ui/themed_widget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <memory>
#include <unordered_map>

namespace {

// The shaped text of each label that painted itself, dropped when the label goes. Kept
// beside the labels rather than in them so that the class's layout stays as it is.
std::unordered_map<const QObject *, std::unique_ptr<ShapedText>> &shapedTexts()
{
    static std::unordered_map<const QObject *, std::unique_ptr<ShapedText>> texts;
    return texts;
}

ShapedText &shapedText(const QObject *label)
{
    std::unique_ptr<ShapedText> &text = shapedTexts()[label];
    if (!text) {
        text = std::make_unique<ShapedText>();
    }
    return *text;
}

// The size hints of plain-text labels, shared by every label: a page built again (a
// section entered anew, a dialog opened again) measures the same texts in the same fonts,
// and measuring a text is shaping it. The key holds everything QLabel's measure of plain
// text reads.
struct HintKey
{
    QString text;
    QFont font;
    int dpi = 0;
    int flags = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    QSize minimum;
    int maximumWidth = 0;

    bool operator==(const HintKey &o) const
    {
        return dpi == o.dpi && flags == o.flags && direction == o.direction &&
               contents == o.contents && margin == o.margin && indent == o.indent &&
               minimum == o.minimum && maximumWidth == o.maximumWidth && text == o.text &&
               font == o.font;
    }
};

size_t qHash(const HintKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.dpi, k.flags, int(k.direction), k.margin, k.indent,
                      k.minimum.width(), k.minimum.height(), k.maximumWidth, k.contents.left(),
                      k.contents.top(), k.contents.right(), k.contents.bottom());
}

constexpr qsizetype kSizeHints = 4096;
using HintCache = QHash<HintKey, TextLabel::Hints>;

HintCache &sizeHints()
{
    static HintCache cache;
    return cache;
}

// Whether a text overflows a width, and how it is cut there, shared the same way.
struct FitKey
{
    QString text;
    QFont font;
    int width = 0;
    bool operator==(const FitKey &o) const
    {
        return width == o.width && text == o.text && font == o.font;
    }
};

size_t qHash(const FitKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width);
}

constexpr qsizetype kSharedFits = 4096;
using FitCache = QHash<FitKey, TextLabel::Fit>;

FitCache &sharedFits()
{
    static FitCache cache;
    return cache;
}

} // namespace

TextLabel::TextLabel(const QString &text, TextRole role, ColorRole color, QWidget *parent)
    : QLabel(parent), _text(text), _role(role), _colorRole(color)
{
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    // The colour is read from the theme when painting, so a brightness animation changes no
    // palette; only the text scale changes the font.
    ThemedWidget::repaintWindowsOnThemeChange();
    connect(this, &QObject::destroyed,
            [key = static_cast<const QObject *>(this)] { shapedTexts().erase(key); });
    connect(&Theme::instance(), &Theme::metricsChanged, this, &TextLabel::_apply);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        if (!_paintsItself()) {
            _apply();
        }
    });
    _apply();
}

void TextLabel::setTextRole(TextRole role)
{
    _role = role;
    _pixelSize.reset();
    _apply();
}

void TextLabel::setFontSpec(double pixelSize, int weight)
{
    _pixelSize = pixelSize;
    _weight = weight;
    _apply();
}

void TextLabel::setMonospace(bool monospace)
{
    _monospace = monospace;
    _apply();
}

void TextLabel::setWeight(int weight)
{
    _weight = weight;
    _apply();
}

void TextLabel::setColorRole(ColorRole role)
{
    _colorRole = role;
    _color.reset();
    _apply();
}

void TextLabel::setColor(const QColor &color)
{
    _color = color;
    _apply();
}

void TextLabel::setElided(bool elided)
{
    _elided = elided;
    if (elided) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    updateGeometry();
    update();
}

void TextLabel::setText(const QString &text)
{
    _text = text;
    QLabel::setText(text);
}

QSize TextLabel::sizeHint() const
{
    return _hints().hint;
}

QSize TextLabel::minimumSizeHint() const
{
    const Hints h = _hints();
    return _elided ? QSize(h.ellipsisWidth, h.minimum.height()) : h.minimum;
}

TextLabel::Hints TextLabel::_hints() const
{
    if (!_paintsItself() || buddy()) {
        // QLabel's measure of rich text or a mnemonic depends on more than the key holds.
        return {QLabel::sizeHint(), QLabel::minimumSizeHint(),
                fontMetrics().horizontalAdvance(QStringLiteral("…"))};
    }
    ensurePolished();
    HintKey key{text(),
                font(),
                logicalDpiY(),
                int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0),
                layoutDirection(),
                contentsMargins(),
                margin(),
                indent(),
                minimumSize(),
                maximumWidth()};
    HintCache &cache = sizeHints();
    if (const auto it = cache.constFind(key); it != cache.cend()) {
        return *it;
    }
    // QLabel::sizeHint is worked out by its minimumSizeHint, so both cost one measure.
    const Hints measured{QLabel::sizeHint(), QLabel::minimumSizeHint(),
                         fontMetrics().horizontalAdvance(QStringLiteral("…"))};
    if (cache.size() >= kSizeHints) {
        cache.clear();
    }
    return *cache.insert(std::move(key), measured);
}

QColor TextLabel::_shownColor() const
{
    if (!isEnabled()) {
        return withOpacity(Theme::instance().colors().onSurface, StateLayer::disabledContent);
    }
    return _color.value_or(Theme::instance().color(_colorRole));
}

bool TextLabel::_paintsElided() const
{
    if (_elided) {
        return true;
    }
    if (wordWrap() || textFormat() == Qt::RichText || _text.contains(QLatin1Char('\n'))) {
        return false;
    }
    Fit &fit = _fit();
    if (!fit.overflows) {
        fit.overflows = QFontMetricsF(font()).horizontalAdvance(_text) > fit.width;
        _shareFit();
    }
    return *fit.overflows;
}

TextLabel::Fit &TextLabel::_fit() const
{
    const int width = contentsRect().width();
    if (_fitCache.width != width || _fitCache.text != _text || _fitCache.font != font()) {
        // Another label may have measured the same text in the same font and width.
        const FitCache &fits = sharedFits();
        const auto known = fits.constFind(FitKey{_text, font(), width});
        _fitCache =
            known != fits.cend() ? *known : Fit{_text, width, font(), std::nullopt, std::nullopt};
    }
    return _fitCache;
}

void TextLabel::_shareFit() const
{
    FitCache &fits = sharedFits();
    if (fits.size() >= kSharedFits) {
        fits.clear();
    }
    fits.insert(FitKey{_fitCache.text, _fitCache.font, _fitCache.width}, _fitCache);
}

QString TextLabel::shownText() const
{
    if (!_paintsElided()) {
        return _text;
    }
    Fit &fit = _fit();
    if (!fit.elided) {
        // Measured with the fractional advances the painter uses, so the last letter shown
        // ends inside the label.
        fit.elided = QFontMetricsF(font()).elidedText(_text, Qt::ElideRight, fit.width);
        _shareFit();
    }
    return *fit.elided;
}

void TextLabel::paintEvent(QPaintEvent *event)
{
    if (!_paintsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(_shownColor());
    const int m = margin();
    const QRect r = contentsRect().adjusted(m, m, -m, -m);
    const int direction =
        _text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    if (_paintsElided()) {
        shapedText(this).draw(p, r, int(alignment()) | Qt::TextSingleLine | direction, shownText());
        return;
    }
    // As QLabel draws plain text (word wrap is one of its alignment flags).
    const int flags = int(QStyle::visualAlignment(
                          _text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment())) |
                      (wordWrap() ? int(Qt::TextWordWrap) : 0) | direction;
    shapedText(this).draw(p, r, flags, text());
}

bool TextLabel::_paintsItself() const
{
    // Rich or selectable text, frames and pictures are drawn by QLabel, from the palette.
    return textFormat() == Qt::PlainText && pixmap().isNull() && !movie() &&
           !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) &&
           frameWidth() == 0;
}

void TextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
}

void TextLabel::_apply()
{
    Theme &theme = Theme::instance();
    QFont f;
    if (_pixelSize) {
        f = theme.font(*_pixelSize, _weight.value_or(QFont::Normal));
    } else {
        f = theme.font(_role);
        if (_weight) {
            f.setWeight(QFont::Weight(*_weight));
        }
    }
    if (_monospace) {
        f.setFamilies({QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    }
    if (f != font()) {
        setFont(f);
    }
    // Kept for QLabel's own drawing of rich text and for readers of the palette.
    // Only a change is set: a new palette sends change events and repaints the label.
    QPalette pal = palette();
    const QColor c = _color.value_or(theme.color(_colorRole));
    const QColor disabled = withOpacity(theme.colors().onSurface, StateLayer::disabledContent);
    if (testAttribute(Qt::WA_SetPalette) &&
        pal.color(QPalette::Active, QPalette::WindowText) == c &&
        pal.color(QPalette::Inactive, QPalette::WindowText) == c &&
        pal.color(QPalette::Disabled, QPalette::WindowText) == disabled) {
        return;
    }
    pal.setColor(QPalette::Active, QPalette::WindowText, c);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, c);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    setPalette(pal);
}

#include "moc_text_label.cpp"
