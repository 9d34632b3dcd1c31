/*
 * Fills a widget with a centred label that shows the widget's object name, as plain text so that
 * nothing in it is read as markup.
 */
#include "root/home_placeholders.h"

#include "ui/text_label.h"

#include <QVBoxLayout>

namespace {
void fill(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    auto *layout = new QVBoxLayout(widget);
    auto *label = new QLabel(name, widget);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
} // namespace

AppShell::AppShell(QWidget *parent) : QWidget(parent)
{
    fill(this, QStringLiteral("AppShell"));
}
