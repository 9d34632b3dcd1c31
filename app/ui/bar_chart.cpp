/*
 * Draws grouped bars with a legend and category labels, and answers tooltip requests for them. The
 * height is stacked from three parts, legend, plot and labels, where a hidden or empty part takes
 * none. barRect holds the geometry for both painting and hit testing, so the two agree. It builds
 * on _categoryCount, _value, maximum and barFraction, which absorb missing, negative and oversized
 * values.
 */
#include "ui/bar_chart.h"

#include "ui/paint.h"
#include "ui/tooltip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSwatch = 10;
constexpr int kLegendGap = 16;
// The gap between the legend's text and the plot.
constexpr int kLegendBelow = 14;
constexpr int kLabelsAbove = 6;
constexpr double kMinimumShare = 0.01;
constexpr double kTopRadius = 2;

} // namespace

BarChart::BarChart(QWidget *parent) : ThemedWidget(parent)
{
    // The fixed vertical policy takes the height from sizeHint, so setters that change a part's
    // height must call updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void BarChart::setCategories(const QStringList &labels)
{
    _categories = labels;
    update();
}

void BarChart::setSeries(const QList<Series> &series)
{
    _series = series;
    updateGeometry();
    update();
}

void BarChart::setMaximum(std::optional<double> maximum)
{
    _maximum = maximum;
    update();
}

double BarChart::maximum() const
{
    // A maximum of 0 or less counts as not set.
    if (_maximum && *_maximum > 0) {
        return *_maximum;
    }
    // Starting at 1 keeps the divisor positive when all values are 0, and makes a lone 0.5 fill
    // half the height instead of all of it.
    double max = 1;
    for (const Series &s : _series) {
        for (double v : s.values) {
            max = std::max(max, v);
        }
    }
    return max;
}

void BarChart::setChartHeight(int px)
{
    _chartHeight = px;
    updateGeometry();
    update();
}

void BarChart::setLegendVisible(bool visible)
{
    _legend = visible;
    updateGeometry();
    update();
}

void BarChart::setCategoryLabelsVisible(bool visible)
{
    _labels = visible;
    updateGeometry();
    update();
}

void BarChart::setCategoryMargin(int px)
{
    _margin = std::max(0, px);
    update();
}

QColor BarChart::seriesColor(int series) const
{
    if (series >= 0 && series < _series.size() && _series[series].color) {
        return *_series[series].color;
    }
    const ColorScheme &c = colors();
    const QColor cycle[] = {c.primary, c.tertiary, c.secondary, c.error};
    // The fifth series starts again at the first colour, and a negative index gets the first one
    // too.
    return cycle[std::max(0, series) % 4];
}

double BarChart::barFraction(double value, double maximum)
{
    if (maximum <= 0) {
        return kMinimumShare;
    }
    // With a maximum of 200, a value of 50 gives 0.25, 0 gives 0.01 and 300 is cut to 1.
    return std::clamp(value / maximum, kMinimumShare, 1.0);
}

int BarChart::_legendHeight() const
{
    if (!_legend || _series.isEmpty()) {
        return 0;
    }
    return QFontMetrics(theme().font(TextRole::bodySmall)).height() + kLegendBelow;
}

int BarChart::_labelsHeight() const
{
    if (!_labels || _categories.isEmpty()) {
        return 0;
    }
    return kLabelsAbove + QFontMetrics(theme().font(TextRole::labelSmall)).height();
}

QRectF BarChart::_plotRect() const
{
    // The plot uses the set chart height, not the widget's, so extra widget height stays empty
    // below.
    return QRectF(0, _legendHeight(), width(), _chartHeight);
}

int BarChart::_categoryCount() const
{
    // The longest series can exceed the labels; its extra values still get a slot and a bar.
    qsizetype count = _categories.size();
    for (const Series &s : _series) {
        count = std::max(count, s.values.size());
    }
    return int(count);
}

// Missing and negative values both read as 0. The series index is not checked here, so callers
// must pass a valid one.
double BarChart::_value(int category, int series) const
{
    const QList<double> &values = _series[series].values;
    return category < values.size() ? std::max(0.0, values[category]) : 0.0;
}

// Each category gets an equal slot, which its series share after the margins. At width 360 with 3
// categories, 2 series and margin 1, a slot is 120 and a bar 59 wide, so category 1, series 1
// starts at 120 + 1 + 59 = 180. A value of 9 with maximum 12 and height 220 stands 165 high.
// Indices out of range give an empty rectangle.
QRectF BarChart::barRect(int category, int series) const
{
    const int categories = _categoryCount();
    if (categories == 0 || _series.isEmpty() || category < 0 || category >= categories ||
        series < 0 || series >= _series.size()) {
        return {};
    }
    const QRectF plot = _plotRect();
    const double slot = plot.width() / categories;
    // When the margins use up the slot, the width becomes 0 and painting skips the bar.
    const double inner = std::max(0.0, slot - 2.0 * _margin);
    const double barWidth = inner / _series.size();
    const double height = plot.height() * barFraction(_value(category, series), maximum());
    const double left = plot.left() + category * slot + _margin + series * barWidth;
    return QRectF(left, plot.bottom() - height, barWidth, height);
}

QSize BarChart::sizeHint() const
{
    return {360, _legendHeight() + _chartHeight + _labelsHeight()};
}

QSize BarChart::minimumSizeHint() const
{
    // The width may shrink to 80, but the height is kept whole.
    return {80, sizeHint().height()};
}

void BarChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_legend && !_series.isEmpty()) {
        p.setFont(theme().font(TextRole::bodySmall));
        const QFontMetrics fm(p.font());
        // The entries run along one line without wrapping; x carries the position from swatch to
        // text to next entry.
        double x = 0;
        const double lineHeight = fm.height();
        for (int s = 0; s < _series.size(); ++s) {
            p.fillRect(QRectF(x, (lineHeight - kSwatch) / 2, kSwatch, kSwatch), seriesColor(s));
            x += kSwatch + 6;
            p.setPen(colors().onSurface);
            p.drawText(QRectF(x, 0, fm.horizontalAdvance(_series[s].label) + 2, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, _series[s].label);
            x += fm.horizontalAdvance(_series[s].label) + kLegendGap;
        }
    }
    const int categories = _categoryCount();
    for (int s = 0; s < _series.size(); ++s) {
        const QColor color = seriesColor(s);
        const int count = categories;
        for (int c = 0; c < count; ++c) {
            const QRectF bar = barRect(c, s);
            if (bar.width() <= 0) {
                continue;
            }
            // The radius is limited by the bar itself so the two curves cannot cross or reach
            // below the base: a bar 3 wide gets 1.5, a sliver 1 high gets 1.
            const double radius = std::min({kTopRadius, bar.width() / 2, bar.height()});
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + radius);
            // The corner serves as the control point of the curve; the bottom corners stay square.
            path.quadTo(bar.topLeft(), QPointF(bar.left() + radius, bar.top()));
            path.lineTo(bar.right() - radius, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + radius));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            p.fillPath(path, color);
        }
    }
    if (_labels && !_categories.isEmpty()) {
        p.setFont(theme().font(TextRole::labelSmall));
        p.setPen(colors().onSurfaceVariant);
        const QRectF plot = _plotRect();
        const double slot = plot.width() / categories;
        const QFontMetrics fm(p.font());
        // Labels that would touch each other are thinned out evenly.
        int widest = 0;
        for (const QString &label : _categories) {
            widest = std::max(widest, fm.horizontalAdvance(label));
        }
        // With the widest label at 40 and slots of 12, 48 / 12 = 4, so every fourth category is
        // labelled.
        const int step = std::max(1, int(std::ceil((widest + 8) / std::max(1.0, slot))));
        for (int c = 0; c < categories; c += step) {
            // The box spans step slots but stays centred on its own category. For c = 4, slot 12
            // and step 4 it runs from 30 to 78, with its centre at 54, the middle of slot 4.
            const QRectF box(plot.left() + c * slot - slot * (step - 1) / 2.0,
                             plot.bottom() + kLabelsAbove, slot * step, fm.height());
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, _categories[c]);
        }
    }
}

bool BarChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(event)->pos();
        for (int s = 0; s < _series.size(); ++s) {
            for (int c = 0; c < _categoryCount(); ++c) {
                const QRectF bar = barRect(c, s);
                // The whole plot height above a bar's base counts as a hit, so slivers can be
                // hovered too.
                const QRectF column(bar.left(), _plotRect().top(), bar.width(),
                                    _plotRect().height());
                if (column.contains(pos)) {
                    const QString category =
                        c < _categories.size() ? _categories[c] + QStringLiteral(": ") : QString();
                    Tooltip::showText(this, category + _series[s].label + QStringLiteral(" ") +
                                                QString::number(_value(c, s)));
                    return true;
                }
            }
        }
        // Between bars or outside the plot, an open tooltip is closed and the event still counts
        // as handled.
        Tooltip::hideText();
        return true;
    }
    return ThemedWidget::event(event);
}

#include "moc_bar_chart.cpp"
