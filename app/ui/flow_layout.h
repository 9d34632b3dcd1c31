#pragma once

// A layout that places its items in reading order and starts a new row when the next item
// does not fit the width (chips, tiles). Each item gets its size hint; an item wider than
// the layout gets a row of its own, cut to the width. Rows are as high as their highest
// item, which is centred in the row. Right-to-left widgets fill rows from the right.
//
//   auto *chips = new FlowLayout(panel, 8, 8);
//   for (const QString &tag : tags) chips->addWidget(new Chip(tag));

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8,
                        int verticalSpacing = 8);
    ~FlowLayout() override;

    void setHorizontalSpacing(int px);
    int horizontalSpacing() const { return _hSpacing; }
    void setVerticalSpacing(int px);
    int verticalSpacing() const { return _vSpacing; }
    // Both spacings (QLayout's own setter).
    void setSpacing(int px) override;
    int spacing() const override { return _hSpacing; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // Number of rows at a width (for tests and for callers that cap the rows).
    int rowCountForWidth(int width) const;

private:
    // Lays out in rect (applying when `apply`); returns the height used and the rows.
    int _doLayout(const QRect &rect, bool apply, int *rows = nullptr) const;

    QList<QLayoutItem *> _items;
    int _hSpacing;
    int _vSpacing;
};
