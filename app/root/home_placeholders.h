#pragma once

// Stand-ins for the sign-in screen, the forced password reset and the navigation shell
// until those screens land; each shows its name so the home choice can be seen.

#include <QWidget>

class AuthScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AuthScreen(bool startWithRegistration = false, QWidget *parent = nullptr);
};

class ForcedPasswordResetScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ForcedPasswordResetScreen(QWidget *parent = nullptr);
};

class AppShell : public QWidget
{
    Q_OBJECT
public:
    explicit AppShell(QWidget *parent = nullptr);
};
