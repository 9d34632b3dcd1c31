#pragma once

// A company's cover: its cover picture, or a picture generated from the company name (a
// gradient from the name's seed colour to the brand green, two soft circles and a lorry).
// Fills whatever space its caller gives it.

#include "core/models/user_models.h"
#include "ui/themed_widget.h"

class NetworkImage;

class GeneratedCover : public ThemedWidget
{
    Q_OBJECT
public:
    explicit GeneratedCover(const Company &company = {}, QWidget *parent = nullptr);

    void setCompany(const Company &company);
    const Company &company() const { return _company; }

    // The picture URL requested (empty: the generated picture).
    QString pictureUrl() const { return _company.coverPictureUrl.value_or(QString()); }
    // True while the generated picture shows: no cover URL, or its picture failed.
    bool showsGenerated() const;
    bool showsPicture() const;

    // The generated picture for a name in a rect (also used where a cover is drawn
    // without a widget).
    static void paintGenerated(QPainter &painter, const QRectF &rect, const QString &name);
    // Where a picture of `picture` size is drawn in `rect`: centred, scaled down to fit
    // when larger, never enlarged.
    static QRectF pictureRect(const QSizeF &picture, const QRectF &rect);
    // Where the picture is drawn when it fills the space: scaled (proportions kept) to cover
    // the whole rect, centred, what overhangs cut off.
    static QRectF filledRect(const QSizeF &picture, const QRectF &rect);
    // A header's cover fills its space; elsewhere the picture is shown as it is, at most as
    // large as the space.
    void setFillsSpace(bool fills);

    QSize sizeHint() const override { return {390, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Company _company;
    NetworkImage *_picture;
    bool _fills = false;
};
