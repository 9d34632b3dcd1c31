#pragma once

// A titled box of label / value lines for a record's details (a dialog's "Report", "People",
// "Device and network" ...): as wide as its space, on the surface colour, outlined 1 px in
// the divider colour; the title in bold, then the lines one below another. A line has its
// label in a 130 px column in muted grey and its value as selectable plain text filling the
// rest; a blank value shows "-". Any widget can be added below the lines.
//
//   auto *section = new DetailSection("Report");
//   section->addLine("Reason", report.reason);
//   section->addWidget(new MessageTile(...));

#include "ui/themed_widget.h"

class QVBoxLayout;
class TextLabel;

class DetailSection : public ThemedWidget
{
    Q_OBJECT
public:
    explicit DetailSection(const QString &title = {}, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    // The value label, for tests and styling.
    TextLabel *addLine(const QString &label, const QString &value);
    void addWidget(QWidget *widget);
    // The lines in order as "label: value".
    QStringList lineTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_layout;
    TextLabel *_title;
    QList<std::pair<QString, QString>> _lines;
};
