/*
 * Lays out the logo and the product word with its tagline, and rewrites the tagline whenever the
 * localization scope reports a change.
 */
#include "features/auth/brand_block.h"

#include "l10n/localization_scope.h"
#include "shared/brand.h"
#include "ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

BrandBlock::BrandBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brandBlock"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new VarnelLogo(true, this), 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    auto *word =
        new TextLabel(QStringLiteral("Varnel"), TextRole::bodyMedium, ColorRole::onSurface, this);
    word->setFontSpec(24, 900);
    _tagline = new TextLabel({}, TextRole::bodyMedium, ColorRole::mutedText, this);
    _tagline->setObjectName(QStringLiteral("brandTagline"));
    words->addWidget(word);
    words->addWidget(_tagline);
    row->addLayout(words);
    row->addStretch(1);
    // Only the tagline is connected to language changes; the product word is a fixed literal.
    connect(&LocalizationScope::instance(), &LocalizationScope::changed, this,
            &BrandBlock::_retranslate);
    // The signal reports later changes only, so the first text is set by hand, after _tagline has
    // been created.
    _retranslate();
}

void BrandBlock::_retranslate()
{
    _tagline->setText(AppLocalizations::current().privateFreightNetwork());
}

#include "moc_brand_block.cpp"
