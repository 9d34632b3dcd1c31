#pragma once

// The heading above the QR card: the product logo and the product word.

#include <QWidget>

class WideBrandHeader : public QWidget
{
    Q_OBJECT
public:
    explicit WideBrandHeader(QWidget *parent = nullptr);
};
