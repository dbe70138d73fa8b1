/*
 * Builds the widget tree of a properties form in code and fills in its texts. setupUi creates two
 * group boxes, one above the other, stores the widgets in the members and ends by calling
 * retranslateUi. retranslateUi only sets texts, so it can run again after a language change, but
 * it needs the pointers that setupUi stored. No signals are connected here.
 */
#include "document_ui/panels/detail/SmartObjectForm.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Appends to the layout, so the order of the calls is the order on screen. The parent is passed
// separately because the layout may not belong to a widget yet.
QToolButton* textButton(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(b);
    return b;
}

} // namespace

// Expects a form without a layout: QVBoxLayout(form) installs itself on the form, and a widget
// holds just one.
void SmartObjectLayerUIClass::setupUi(QWidget* form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("SmartObjectLayerUIClass"));
    form->resize(232, 294);
    form->setMinimumWidth(232);
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(4, 4, 4, 0);

    gbLinked = new QGroupBox(form);
    gbLinked->setObjectName(QStringLiteral("gbLinked"));
    auto* linked = new QVBoxLayout(gbLinked);
    linked->setObjectName(QStringLiteral("verticalLayout"));
    linked->setSpacing(4);
    linked->setContentsMargins(0, 0, 0, 0);
    sLinkedRef = new QLabel(gbLinked);
    sLinkedRef->setObjectName(QStringLiteral("sLinkedRef"));
    linked->addWidget(sLinkedRef);
    sWarning = new QLabel(gbLinked);
    sWarning->setObjectName(QStringLiteral("sWarning"));
    linked->addWidget(sWarning);
    // Created without a parent and adopted by linked->addLayout below. It insets the buttons by 10
    // on each side, while the labels and the line keep the full width.
    auto* buttons = new QVBoxLayout();
    buttons->setObjectName(QStringLiteral("verticalLayout_3"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(10, 0, 10, 0);
    bnRelink = textButton(gbLinked, buttons, "bnRelink");
    bnRefresh = textButton(gbLinked, buttons, "bnRefresh");
    bnEditContents1 = textButton(gbLinked, buttons, "bnEditContents1");
    bnLinkedToEmbed = textButton(gbLinked, buttons, "bnLinkedToEmbed");
    bnConvertToLayers1 = textButton(gbLinked, buttons, "bnConvertToLayers1");
    linked->addLayout(buttons);
    auto* line = new QFrame(gbLinked);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    linked->addWidget(line);
    verticalLayout_2->addWidget(gbLinked);

    gbEmbed = new QGroupBox(form);
    gbEmbed->setObjectName(QStringLiteral("gbEmbed"));
    auto* embedded = new QVBoxLayout(gbEmbed);
    embedded->setObjectName(QStringLiteral("verticalLayout_8"));
    embedded->setSpacing(4);
    embedded->setContentsMargins(10, 4, 10, 0);
    bnRefresh2 = textButton(gbEmbed, embedded, "bnRefresh2");
    bnEditContents2 = textButton(gbEmbed, embedded, "bnEditContents2");
    bnEmbedToLinked = textButton(gbEmbed, embedded, "bnEmbedToLinked");
    bnConvertToLayers2 = textButton(gbEmbed, embedded, "bnConvertToLayers2");
    // The expanding spacer takes the spare height, which keeps the buttons at the top of the
    // group.
    embedded->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_2->addWidget(gbEmbed);
    // Has to come last, since it dereferences the labels, buttons and groups created above.
    retranslateUi(form);
}

void SmartObjectLayerUIClass::retranslateUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("SmartObjectLayerUIClass", text); };
    form->setWindowTitle(tr("Smart Object Properties"));
    gbLinked->setTitle(tr("Linked Smart Object"));
    // A placeholder that every call puts back, so a path shown here must be set again after
    // retranslating.
    sLinkedRef->setText(tr("..."));
    sWarning->setText(tr("\u26A0 File Not Exist"));
    bnRelink->setText(tr("Relink..."));
    bnRefresh->setText(tr("Update Modified Content"));
    bnEditContents1->setText(tr("Edit Contents"));
    bnLinkedToEmbed->setText(tr("Embed"));
    bnConvertToLayers1->setText(tr("Convert to Layers"));
    gbEmbed->setTitle(tr("Embeded Smart Object"));
    bnRefresh2->setText(tr("Update Modified Content"));
    bnEditContents2->setText(tr("Edit Contents"));
    bnEmbedToLinked->setText(tr("Convert to Linked..."));
    bnConvertToLayers2->setText(tr("Convert to Layers"));
}

} // namespace Orvex::Document
