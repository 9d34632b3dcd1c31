#pragma once

// The heading of the sign-in phone card and of the forced password reset: the product
// logo beside the product word above the tagline.

#include <QWidget>

class TextLabel;

class BrandBlock : public QWidget
{
    Q_OBJECT
public:
    explicit BrandBlock(QWidget *parent = nullptr);

private:
    void _retranslate();

    TextLabel *_tagline;
};
