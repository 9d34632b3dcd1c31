#pragma once

// A bar chart: categories along the bottom (one per day, per month, per campaign ...), each
// holding one bar per series side by side, with a legend of the series above the bars and,
// optionally, the category labels below them. Colours come from the theme (primary, tertiary,
// secondary, error, in series order) unless a series gives its own. Bars stand on the bottom
// edge; a bar's height is its value over the maximum (the largest value, at least 1, unless
// one is set), and a value of 0 still draws a sliver of 0.01 of the height, so an empty day
// reads as a day. Top corners are rounded (radius 2). Hovering a bar shows its category,
// series and value as a tooltip.
//
//   auto *chart = new BarChart;
//   chart->setCategories({"1 May", "2 May", "3 May"});
//   chart->setSeries({{"Users", {4, 0, 7}}, {"Loads", {12, 9, 3}, QColor(0xFF2D77D0)}});
//   chart->setChartHeight(220);

#include "ui/themed_widget.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <optional>

class BarChart : public ThemedWidget
{
    Q_OBJECT
public:
    struct Series
    {
        QString label;
        QList<double> values; // one per category; missing values count as 0
        std::optional<QColor> color;
    };

    explicit BarChart(QWidget *parent = nullptr);

    void setCategories(const QStringList &labels);
    const QStringList &categories() const { return _categories; }
    void setSeries(const QList<Series> &series);
    const QList<Series> &series() const { return _series; }
    // The value that fills the height; none: the largest value, at least 1.
    void setMaximum(std::optional<double> maximum);
    double maximum() const;
    void setChartHeight(int px);
    int chartHeight() const { return _chartHeight; }
    void setLegendVisible(bool visible);
    void setCategoryLabelsVisible(bool visible);
    // Free pixels left and right of each category's bars (default 1).
    void setCategoryMargin(int px);

    QColor seriesColor(int series) const;
    // Where a bar is drawn, in widget coordinates.
    QRectF barRect(int category, int series) const;
    // The share of the height a value fills: value / maximum, at least 0.01, at most 1.
    static double barFraction(double value, double maximum);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    int _legendHeight() const;
    int _labelsHeight() const;
    QRectF _plotRect() const;
    double _value(int category, int series) const;
    int _categoryCount() const;

    QStringList _categories;
    QList<Series> _series;
    std::optional<double> _maximum;
    int _chartHeight = 220;
    int _margin = 1;
    bool _legend = true;
    bool _labels = false;
};
