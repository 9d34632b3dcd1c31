#pragma once

// Stand-in for the navigation shell until that screen lands; it shows its name so the
// home choice can be seen.

#include <QWidget>

class AppShell : public QWidget
{
    Q_OBJECT
public:
    explicit AppShell(QWidget *parent = nullptr);
};
