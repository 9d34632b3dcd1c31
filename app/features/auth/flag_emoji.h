#pragma once

// A country's flag, drawn as its emoji with the colour emoji font.

#include <QWidget>

class FlagEmoji : public QWidget
{
    Q_OBJECT
public:
    explicit FlagEmoji(int pixelSize, QWidget *parent = nullptr);

    void setFlag(const QString &emoji);
    QString flag() const { return _flag; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font() const;

    int _pixelSize;
    QString _flag;
};
