/*
 * Builds a static row with the logo, a 12 px gap and the product name in heavy type.
 */
#include "features/auth/wide_brand_header.h"

#include "shared/brand.h"
#include "ui/text_label.h"

#include <QHBoxLayout>

WideBrandHeader::WideBrandHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wideBrandHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new VarnelLogo(true, this));
    auto *word = new TextLabel(QStringLiteral("Varnel"), TextRole::headlineSmall,
                               ColorRole::onSurface, this);
    word->setWeight(900);
    row->addWidget(word);
    // The trailing stretch takes the spare width, so logo and word stay together at the leading
    // edge.
    row->addStretch(1);
}

#include "moc_wide_brand_header.cpp"
