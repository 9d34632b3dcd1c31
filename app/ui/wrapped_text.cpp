/*
 * Lays out plain text wrapped to a pixel width and shows it in a widget whose text can be selected
 * and copied. The text is cut at line breaks and around very long runs without a space; each cut
 * becomes one QTextLayout, and all of them share one vertical coordinate that starts at 0.
 * Finished layouts are constant and shared through a cache keyed by text, font and width, while
 * the widget keeps up to two of its own, one to show and one for another width asked about.
 * Painting, hit testing and exact heights go through layoutAt(), so a change of text or font has
 * to drop the kept layouts first. A long text in a hidden widget answers size questions with an
 * estimate and asks to be measured again once shown.
 */
#include "ui/wrapped_text.h"

#include "l10n/app_localizations.h"
#include "ui/popup_menu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Raised by the constructor, so an answer from the cache leaves it unchanged. Neither this counter
// nor the cache is locked: layouts have to be made on one thread.
quint64 layoutCount = 0;

// The width is already raised to at least 1 when of() builds a key, so widths of 0 and 1 share an
// entry.
struct WrappedKey
{
    QString text;
    QFont font;
    int width = 0;
    bool operator==(const WrappedKey &o) const
    {
        return width == o.width && text == o.text && font == o.font;
    }
};

size_t qHash(const WrappedKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.text, k.font, k.width);
}

// Bounded by count and by characters: a few long texts or many short ones. The widgets keep
// the layouts they show, so a cache emptied to make room costs nothing on screen.
constexpr qsizetype kMaxLayouts = 1024;
constexpr qsizetype kMaxCharacters = 4'000'000;

// `characters` is the sum of the text sizes of the entries and has to change together with
// `layouts`. A text kept at two widths counts twice.
struct WrappedCache
{
    QHash<WrappedKey, std::shared_ptr<const WrappedLayout>> layouts;
    qsizetype characters = 0;
};

WrappedCache &wrappedCache()
{
    static WrappedCache cache;
    return cache;
}

// Judges one UTF-16 unit. An underscore and an apostrophe are punctuation, so they end a word,
// while a symbol such as + does not.
bool isWordCharacter(QChar c)
{
    return !c.isSpace() && !c.isPunct();
}

// Gives screen readers the shown text as the name, unless the widget was given an accessible name
// of its own.
class WrappedTextAccessible : public QAccessibleWidget
{
public:
    explicit WrappedTextAccessible(WrappedText *w) : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<WrappedText *>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks with the class name of the object and then those of its base classes, so subclasses of
// WrappedText are served too. Null passes the question on to the other factories.
QAccessibleInterface *wrappedTextAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("WrappedText")) {
        if (auto *w = qobject_cast<WrappedText *>(object)) {
            return new WrappedTextAccessible(w);
        }
    }
    return nullptr;
}

// A run without a space this long is wider than any line: it is broken anywhere at once.
// Breaking at words or else anywhere looks for the run's end again on every line it fills,
// which costs the square of its length.
constexpr qsizetype kLongRun = 512;

// Offsets count from the start of the paragraph; the layout's constructor adds the paragraph's
// place in the whole text.
struct Piece
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool anywhere = false;
};

// A paragraph in pieces laid out one below the other: its long runs on their own, as
// breaking at words would start them on a line of their own anyway, and the rest between.
std::vector<Piece> piecesOf(QStringView paragraph)
{
    std::vector<Piece> pieces;
    // `from` is where the text not yet in a piece begins, `runStart` where the current run does.
    // For "ab ", 600 letters and " cd" the run ends at i = 603, which gives the pieces 0 to 3, 3
    // to 603 (broken anywhere) and 604 to 606.
    qsizetype from = 0;
    qsizetype runStart = 0;
    const qsizetype n = paragraph.size();
    // The extra pass at i == n closes a run that reaches the end of the paragraph.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !paragraph[i].isSpace()) {
            continue;
        }
        if (i - runStart >= kLongRun) {
            if (runStart > from) {
                pieces.push_back({from, runStart - from, false});
            }
            // The one space after the run falls into no piece, so text positions skip one there.
            pieces.push_back({runStart, i - runStart, true});
            // The space after the run would start the next line.
            from = std::min(i + 1, n);
        }
        runStart = i + 1;
    }
    // An empty paragraph still gets a piece: Qt makes one line of an empty string, which gives a
    // blank line its height.
    if (from < n || pieces.empty()) {
        pieces.push_back({from, n - from, false});
    }
    return pieces;
}

// Texts at least this long are estimated while hidden.
constexpr qsizetype kEstimatedLength = 4096;

} // namespace

// Walks the text from line break to line break and sets each line at a running y. The tops and
// bottoms of the paragraphs therefore only grow, which the binary searches below depend on.
WrappedLayout::WrappedLayout(const QString &text, const QFont &font, int width)
    : _text(text), _font(font), _width(std::max(1, width))
{
    ++layoutCount;
    const qreal leading = QFontMetricsF(font).leading();
    qreal y = 0;
    qreal widest = 0;
    bool first = true;
    qsizetype start = 0;
    // With <=, the empty paragraph after a final line break counts: "a\n" gives two paragraphs,
    // and an empty text gives one.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        qsizetype length = end - start;
        // The carriage return of a Windows line ending is left out of the layout, though text
        // positions still count it.
        if (length > 0 && text.at(start + length - 1) == QLatin1Char('\r')) {
            --length;
        }
        // The direction is taken from the whole paragraph, so a piece of digits or signs alone
        // does not get a direction other than its neighbours'.
        const bool rightToLeft = QStringView(text).mid(start, length).isRightToLeft();
        _rightToLeft = _rightToLeft || rightToLeft;
        const std::vector<Piece> pieces = piecesOf(QStringView(text).mid(start, length));
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Piece &piece = pieces[k];
            Paragraph p;
            p.start = int(start + piece.start);
            p.length = int(piece.length);
            // Tells draw() which piece is followed by the line break, as a paragraph may consist
            // of several.
            p.endsParagraph = k + 1 == pieces.size();
            p.layout = std::make_unique<QTextLayout>(text.mid(p.start, p.length), font);
            QTextOption option;
            option.setWrapMode(piece.anywhere ? QTextOption::WrapAnywhere
                                              : QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            option.setAlignment(Qt::AlignLeft);
            p.layout->setTextOption(option);
            // Keeps the shaped glyphs after endLayout(), so that drawing and hit testing need not
            // shape the text again.
            p.layout->setCacheEnabled(true);
            p.layout->beginLayout();
            bool firstLine = true;
            while (true) {
                QTextLine line = p.layout->createLine();
                if (!line.isValid()) {
                    break;
                }
                // Setting the width is what decides how much text the line takes, so it comes
                // before the line is measured and before the next one is created.
                line.setLineWidth(_width);
                // Leading goes between lines, also across pieces and paragraphs, but not above the
                // very first line.
                if (!first) {
                    y += leading;
                }
                first = false;
                // Lines start on whole pixels.
                y = std::ceil(y);
                line.setPosition(QPointF(0, y));
                if (firstLine) {
                    p.top = y;
                    firstLine = false;
                }
                y += line.ascent() + line.descent();
                widest = std::max(widest, line.naturalTextWidth());
                ++_lineCount;
            }
            p.layout->endLayout();
            p.bottom = y;
            _paragraphs.push_back(std::move(p));
        }
        ++_paragraphCount;
        start = end + 1;
    }
    _height = int(std::ceil(y));
    _naturalWidth = std::min(_width, int(std::ceil(widest)));
}

// Defaulted where QTextLayout is a complete type, which the unique_ptr of a paragraph needs to
// delete it.
WrappedLayout::~WrappedLayout() = default;

// Returns the cached layout or makes and stores one. When either limit would be passed, the whole
// cache is emptied instead of single entries: with 3,999,000 characters held, a new text of 2,000
// leaves only itself. Widgets hold shared pointers, so their layouts outlive that.
std::shared_ptr<const WrappedLayout> WrappedLayout::of(const QString &text, const QFont &font,
                                                       int width)
{
    WrappedCache &cache = wrappedCache();
    WrappedKey key{text, font, std::max(1, width)};
    if (const auto it = cache.layouts.constFind(key); it != cache.layouts.cend()) {
        return *it;
    }
    auto made = std::make_shared<const WrappedLayout>(text, font, key.width);
    if (cache.layouts.size() >= kMaxLayouts || cache.characters + text.size() > kMaxCharacters) {
        cache.layouts.clear();
        cache.characters = 0;
    }
    cache.characters += text.size();
    cache.layouts.insert(std::move(key), made);
    return made;
}

quint64 WrappedLayout::layoutsMade()
{
    return layoutCount;
}

// Stops at the 512th character in a row that is not a space. Line breaks count as spaces, so a run
// never crosses paragraphs.
bool WrappedLayout::hasLongRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run >= kLongRun) {
            return true;
        }
    }
    return false;
}

// A left-to-right text that did not wrap looks the same at any width that holds it: made at 300
// with a natural width of 120, it serves 120 and 900 but not 119. Wrapped or right-to-left text
// serves its exact width only.
bool WrappedLayout::servesWidth(int width) const
{
    width = std::max(1, width);
    return width == _width || (!wraps() && !_rightToLeft && width >= _naturalWidth);
}

// Counts lines up to `cap` with throwaway layouts: nothing is cached, and layoutsMade() does not
// move.
int WrappedLayout::lineCount(const QString &text, const QFont &font, int width, int cap)
{
    int lines = 0;
    qsizetype start = 0;
    while (start <= text.size() && lines < cap) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            end = text.size();
        }
        // A line holds at most a character per pixel: what lies beyond the lines counted
        // changes none of them.
        const qsizetype budget = qsizetype(cap - lines + 1) * std::max(1, width);
        // With a cap of 3, one line counted and a width of 200, at most 600 characters of this
        // paragraph are copied and shaped.
        const QString part = text.mid(start, std::min(end - start, budget));
        QTextLayout layout(part, font);
        QTextOption option;
        option.setWrapMode(hasLongRun(part) ? QTextOption::WrapAnywhere
                                            : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (lines < cap) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(std::max(1, width));
            ++lines;
        }
        layout.endLayout();
        start = end + 1;
    }
    return lines;
}

// A y above the text gives the first paragraph, and one in the gap between two paragraphs gives
// the lower. Null comes back only when there are no paragraphs.
const WrappedLayout::Paragraph *WrappedLayout::_paragraphAt(qreal y) const
{
    if (_paragraphs.empty()) {
        return nullptr;
    }
    // The first paragraph whose bottom is below y, else the last one.
    auto it = std::lower_bound(_paragraphs.begin(), _paragraphs.end(), y,
                               [](const Paragraph &p, qreal v) { return p.bottom <= v; });
    if (it == _paragraphs.end()) {
        --it;
    }
    return &*it;
}

namespace {

// The index of the first line of a layout whose bottom is below y.
int firstLineBelow(const QTextLayout &layout, qreal y)
{
    // Returns lineCount() when all lines end above y, so callers have to check the result or limit
    // it.
    int lo = 0;
    int hi = layout.lineCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const QTextLine line = layout.lineAt(mid);
        if (line.y() + line.height() <= y) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

} // namespace

// `clip` is in the layout's own coordinates, with 0, 0 at `topLeft`, and the selection is in
// positions of the whole text. Paragraphs and lines outside the clip are skipped, so a repaint
// costs about what it shows, however long the text.
void WrappedLayout::draw(QPainter &painter, const QPointF &topLeft, const QRectF &clip,
                         int selectionStart, int selectionEnd, const QColor &highlight) const
{
    const Paragraph *first = _paragraphAt(clip.top());
    if (!first) {
        return;
    }
    const bool selection = selectionEnd > selectionStart && highlight.isValid();
    for (const Paragraph *p = first; p != _paragraphs.data() + _paragraphs.size(); ++p) {
        if (p->top > clip.bottom()) {
            break;
        }
        const QTextLayout &layout = *p->layout;
        for (int i = firstLineBelow(layout, clip.top()); i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.y() > clip.bottom()) {
                break;
            }
            if (selection) {
                const int lineStart = line.textStart();
                const int lineEnd = lineStart + line.textLength();
                // Cuts the selection to this line, in positions of the piece: for a piece starting
                // at 100, a selection from 105 to 130 and a line from 0 to 20, this gives 5 to 20.
                const int from = std::max(selectionStart - p->start, lineStart);
                const int to = std::min(selectionEnd - p->start, lineEnd);
                // A selection that goes on past the paragraph takes its line break along,
                // shown as a space's width.
                const bool lastLine = i == layout.lineCount() - 1;
                // For "ab\ncd", selecting 0 to 3 takes the break after "ab" along, and selecting 0
                // to 2 does not.
                const bool takesBreak = lastLine && p->endsParagraph &&
                                        selectionStart - p->start <= lineEnd &&
                                        selectionEnd > p->start + p->length;
                // A blank line inside a selection has from == to and is marked through takesBreak
                // alone.
                if (from < to || takesBreak) {
                    const qreal x1 = line.cursorToX(std::min(from, lineEnd));
                    qreal x2 = line.cursorToX(std::max(from, to));
                    if (takesBreak) {
                        x2 += QFontMetricsF(_font).horizontalAdvance(QLatin1Char(' '));
                    }
                    // In right-to-left text x falls as the position rises, hence the smaller x and
                    // the absolute width. The fill comes before the line is drawn, or it would
                    // cover the glyphs.
                    painter.fillRect(QRectF(topLeft.x() + std::min(x1, x2), topLeft.y() + line.y(),
                                            std::abs(x2 - x1), line.height()),
                                     highlight);
                }
            }
            line.draw(&painter, topLeft);
        }
    }
}

// Gives a position in the whole text for a point in layout coordinates. Points above the text give
// 0, points below it the text's end, and points beside a line that line's nearer end.
int WrappedLayout::positionAt(const QPointF &point) const
{
    const Paragraph *p = _paragraphAt(point.y());
    if (!p) {
        return 0;
    }
    if (point.y() < p->top && p == _paragraphs.data()) {
        return 0;
    }
    const QTextLayout &layout = *p->layout;
    // firstLineBelow() gives the line count for a point under the last line, so the index is held
    // to the last line.
    const int index = std::min(firstLineBelow(layout, point.y()), layout.lineCount() - 1);
    if (index < 0) {
        return p->start;
    }
    const QTextLine line = layout.lineAt(index);
    if (point.y() >= line.y() + line.height() && p == &_paragraphs.back()) {
        return int(_text.size());
    }
    return p->start + line.xToCursor(point.x());
}

// A position just after a paragraph's last character belongs to that paragraph. One past the end
// of the text gives the full height.
int WrappedLayout::lineTopAt(int position) const
{
    for (const Paragraph &p : _paragraphs) {
        if (position <= p.start + p.length) {
            // A position between two pieces, such as the line feed of a Windows line ending, lies
            // before p.start; it is raised to 0 and gives the top of the next paragraph.
            const QTextLine line = p.layout->lineForTextPosition(std::max(0, position - p.start));
            return line.isValid() ? int(line.y()) : int(p.top);
        }
    }
    return _height;
}

WrappedText::WrappedText(const QString &text, TextRole role, QWidget *parent)
    : QWidget(parent), _text(text), _role(role)
{
    // The factory is registered with Qt for the whole process, so the first widget does it for
    // all.
    static bool accessible = false;
    if (!accessible) {
        accessible = true;
        QAccessible::installFactory(wrappedTextAccessible);
    }
    // A click gives the focus that the copy and select-all keys need; Tab passes the text by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag, layouts would not ask heightForWidth() and would go by the size hint's
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _applyFont();
    connect(&Theme::instance(), &Theme::metricsChanged, this, &WrappedText::_applyFont);
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
}

void WrappedText::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    // layoutAt() checks a kept layout's width and font but not its text, so the old text would
    // stay on screen if these were kept.
    _shown.reset();
    _other.reset();
    // Positions index the text, so the old selection has no meaning in the new one.
    _anchor = _position = 0;
    updateGeometry();
    update();
}

void WrappedText::setTextRole(TextRole role)
{
    _role = role;
    _applyFont();
}

// Drops a colour set with setColor(), so the later of the two calls decides.
void WrappedText::setColorRole(ColorRole role)
{
    _colorRole = role;
    _color.reset();
    update();
}

void WrappedText::setColor(const QColor &color)
{
    if (_color != color) {
        _color = color;
        update();
    }
}

// setFont() sends a FontChange, and event() then drops the layouts.
void WrappedText::_applyFont()
{
    const QFont f = Theme::instance().font(_role);
    if (f != font()) {
        setFont(f);
    }
}

// Catches font changes from elsewhere too, such as a parent's font, which do not pass through
// _applyFont().
bool WrappedText::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        _shown.reset();
        _other.reset();
        updateGeometry();
    }
    return QWidget::event(event);
}

// Tries the two kept layouts before the shared cache. Having two slots lets a parent ask for the
// height at another width without pushing out the layout on screen.
std::shared_ptr<const WrappedLayout> WrappedText::layoutAt(int width) const
{
    width = std::max(1, width);
    for (const std::shared_ptr<const WrappedLayout> *kept : {&_shown, &_other}) {
        if (*kept && (*kept)->servesWidth(width) && (*kept)->font() == font()) {
            return *kept;
        }
    }
    std::shared_ptr<const WrappedLayout> made = WrappedLayout::of(_text, font(), width);
    // Compares with the full width of the widget. With contents margins the inner width differs,
    // so the layout lands in `_other` until paintEvent() makes it the shown one.
    if (width == this->width()) {
        _shown = made;
    } else {
        _other = made;
    }
    return made;
}

// Takes a layout made by the caller and ignores one of another text or font. The width needs no
// check, as layoutAt() passes over a layout that does not serve the width asked for.
void WrappedText::adoptLayout(std::shared_ptr<const WrappedLayout> layout)
{
    if (layout && layout->text() == _text && layout->font() == font()) {
        _shown = std::move(layout);
    }
}

int WrappedText::naturalWidth(int limit) const
{
    // A text that had to be broken takes the whole width: given less, it is laid out anew.
    const std::shared_ptr<const WrappedLayout> layout = layoutAt(limit);
    // With a limit of 480, a text 130 wide gives 130, and one that had to wrap gives 480.
    return layout->wraps() ? std::max(1, limit) : layout->naturalWidth();
}

int WrappedText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(1, width - m.left() - m.right());
    if (!isVisible() && _text.size() > kEstimatedLength) {
        // Not on screen yet (a page being built, at the width a widget has before its
        // layout gives it one): an estimate, made good when it shows. Each width asked for
        // would otherwise be a layout of the whole text.
        _estimated = true;
        const QFontMetrics fm(font());
        const qsizetype perLine = std::max(1, inner / std::max(1, fm.averageCharWidth()));
        const qsizetype lines = _text.size() / perLine + _text.count(QLatin1Char('\n')) + 1;
        // The limit is applied before the conversion to int, so a huge text cannot overflow it or
        // pass Qt's largest widget size.
        return int(std::min<qsizetype>(lines * fm.lineSpacing(), QWIDGETSIZE_MAX / 2)) + m.top() +
               m.bottom();
    }
    return layoutAt(inner)->height() + m.top() + m.bottom();
}

// isVisible() already holds here, so the sizes asked for after updateGeometry() come from a real
// layout.
void WrappedText::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_estimated) {
        _estimated = false;
        updateGeometry();
        // A scroll area sizes its content by the content's height for its width, which it
        // asks again only on a layout request of its own.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<QScrollArea *>(w)) {
                // Posted, so it arrives after the show event has been handled. The walk does not
                // stop at the first scroll area, so nested ones get the request too.
                QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
            }
        }
    }
}

void WrappedText::setHintLimit(int limit)
{
    _hintLimit = std::max(1, limit);
    updateGeometry();
}

QSize WrappedText::sizeHint() const
{
    // As wide as the text asks up to a line of a readable length.
    const QMargins m = contentsMargins();
    // A long text hidden is estimated to take the whole limit (see heightForWidth).
    const bool estimate = !isVisible() && _text.size() > kEstimatedLength;
    _estimated = _estimated || estimate;
    // The limit is for the text alone and the margins come on top: a text 200 wide with margins of
    // 8 asks for 216.
    const int w = (estimate ? _hintLimit : naturalWidth(_hintLimit)) + m.left() + m.right();
    return {w, heightForWidth(w)};
}

// Lets a layout squeeze the text to 40 pixels, or to its own width if that is less, and leaves the
// height to heightForWidth().
QSize WrappedText::minimumSizeHint() const
{
    return {std::min(40, sizeHint().width()), 0};
}

void WrappedText::paintEvent(QPaintEvent *event)
{
    const QRect box = contentsRect();
    if (_text.isEmpty() || box.width() <= 0) {
        return;
    }
    // The shown layout is kept as the one at the current width.
    const std::shared_ptr<const WrappedLayout> layout = layoutAt(box.width());
    _shown = layout;
    QPainter p(this);
    const Theme &theme = Theme::instance();
    // A colour from setColor() wins over the role; a disabled text ignores both.
    p.setPen(isEnabled() ? _color.value_or(theme.color(_colorRole))
                         : withOpacity(theme.colors().onSurface, StateLayer::disabledContent));
    p.setFont(font());
    // Moves the area to repaint into the layout's coordinates, which start at the inside of the
    // margins.
    const QRectF clip = QRectF(event->rect()).translated(-box.topLeft());
    layout->draw(p, box.topLeft(), clip, selectionStart(), selectionEnd(),
                 withOpacity(theme.colors().primary, 0.3));
}

QString WrappedText::selectedText() const
{
    return _text.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Both ends are held within the text: -3 and 99 in a text of 10 characters become 0 and 10.
void WrappedText::setSelection(int start, int end)
{
    const int size = int(_text.size());
    _anchor = std::clamp(start, 0, size);
    _position = std::clamp(end, 0, size);
    update();
}

void WrappedText::selectAll()
{
    setSelection(0, int(_text.size()));
}

void WrappedText::copy() const
{
    // With nothing selected, the clipboard keeps what it had.
    if (selectionEnd() > selectionStart()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

void WrappedText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF at = event->position() - contentsRect().topLeft();
    const int position = layoutAt(contentsRect().width())->positionAt(at);
    // Shift keeps the anchor, so the selection stretches from where it began to the click.
    if (event->modifiers() & Qt::ShiftModifier) {
        _position = position;
    } else {
        _anchor = _position = position;
    }
    _selecting = true;
    update();
}

void WrappedText::mouseMoveEvent(QMouseEvent *event)
{
    if (!_selecting) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->position() - contentsRect().topLeft();
    const int position = layoutAt(contentsRect().width())->positionAt(at);
    // Repaints only when the pointer reaches another character position, not on each move.
    if (position != _position) {
        _position = position;
        update();
    }
}

void WrappedText::mouseReleaseEvent(QMouseEvent *event)
{
    _selecting = false;
    QWidget::mouseReleaseEvent(event);
}

// Grows from the clicked position in both directions to the word's ends: in "see foo_bar", a click
// inside foo selects 4 to 7. `_selecting` stays false after the first click's release, so moving
// the mouse afterwards does not change the word.
void WrappedText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = event->position() - contentsRect().topLeft();
    const int position = layoutAt(contentsRect().width())->positionAt(at);
    int start = position;
    int end = position;
    while (start > 0 && isWordCharacter(_text.at(start - 1))) {
        --start;
    }
    while (end < _text.size() && isWordCharacter(_text.at(end))) {
        ++end;
    }
    setSelection(start, end);
}

// The two shortcuts return with the event still accepted, so parents do not act on them as well.
void WrappedText::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A right press does not touch the selection, as mousePressEvent() handles the left button only,
// so the menu's copy works on what was selected before.
void WrappedText::contextMenuEvent(QContextMenuEvent *event)
{
    _openMenu(event->pos());
}

void WrappedText::_openMenu(const QPoint &at)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *menu = new PopupMenu;
    menu->setObjectName(QStringLiteral("wrapped-text-menu"));
    menu->addItem(QStringLiteral("copy"), l10n.copy(), QStringLiteral("content_copy"),
                  selectionEnd() > selectionStart());
    menu->addItem(QStringLiteral("selectAll"), l10n.selectAll(), QStringLiteral("select_all"));
    QPointer<WrappedText> self(this);
    connect(menu, &PopupMenu::triggered, this, [self](const QString &id) {
        if (!self) {
            return;
        }
        // These ids have to match the ones given to addItem() above.
        if (id == QLatin1String("copy")) {
            self->copy();
        } else if (id == QLatin1String("selectAll")) {
            self->selectAll();
        }
    });
    // The point is given in the widget's coordinates and is mapped to those of its window.
    menu->popupAt(this, mapTo(window(), at));
}

#include "moc_wrapped_text.cpp"
