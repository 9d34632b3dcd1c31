/*
 * Builds a titled box: the rows go into one vertical layout, and the background is painted behind
 * them. addLine() makes the widgets of a row and also records its label and shown value in _lines.
 * lineTexts() reads that record, not the widgets. Rows and added widgets share the layout, so they
 * stand in the order of the calls.
 */
#include "ui/detail_section.h"

#include "ui/paint.h"
#include "ui/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr QRgb kMuted = AppColors::kBrandGrey;
constexpr int kLabelColumn = 130;
} // namespace

DetailSection::DetailSection(const QString &title, QWidget *parent)
    : ThemedWidget(parent), _layout(new QVBoxLayout(this)),
      _title(new TextLabel(title, TextRole::titleSmall))
{
    _layout->setContentsMargins(14, 12, 14, 6);
    _layout->setSpacing(Spacing::sm);
    _title->setWeight(QFont::Bold);
    _layout->addWidget(_title);
}

void DetailSection::setTitle(const QString &title)
{
    _title->setText(title);
}

QString DetailSection::title() const
{
    return _title->fullText();
}

TextLabel *DetailSection::addLine(const QString &label, const QString &value)
{
    // Text of spaces only counts as blank. The trimmed form is also what is recorded, so a
    // "Reason" line given "  " reads back as "Reason: -".
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("-") : value.trimmed();
    // Has no parent yet; adding it to _layout below hands it to the section, which then owns it.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(Spacing::sm);
    auto *name = new TextLabel(label, TextRole::bodySmall);
    name->setColor(QColor::fromRgba(kMuted));
    name->setFixedWidth(kLabelColumn);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setWordWrap(true);
    auto *text = new TextLabel(shown, TextRole::bodyMedium);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A policy set after setWordWrap() replaces the height-for-width QLabel gave it, and the
    // line would keep the height of the width its size hint guessed.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    h->addWidget(name, 0, Qt::AlignTop);
    h->addWidget(text, 1);
    _layout->addWidget(row);
    // A copy: a later setText() on the returned label does not change what lineTexts() gives.
    _lines.append({label, shown});
    return text;
}

void DetailSection::addWidget(QWidget *widget)
{
    _layout->addWidget(widget);
}

QStringList DetailSection::lineTexts() const
{
    QStringList out;
    for (const auto &[label, value] : _lines) {
        out.append(label + QStringLiteral(": ") + value);
    }
    return out;
}

void DetailSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the 1 px outline covers whole pixels: at width 200 its right edge runs
    // along 199.5 and fills 199 to 200.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath box = Paint::roundedRect(r, theme().radius());
    p.fillPath(box, colors().surface);
    p.setPen(QPen(theme().color(ColorRole::divider), 1));
    p.drawPath(box);
}

#include "moc_detail_section.cpp"
