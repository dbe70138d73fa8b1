/*
 * Builds the blend options form in code: a general group, the fill opacity with the channel boxes,
 * and two Blend If ranges, stacked in one vertical layout. setupUi creates the widgets, stores
 * them in the members and ends with retranslateUi, which sets the texts and may be called again
 * later. The widgets are children of the form or of its group boxes, so Qt deletes them with it.
 */
#include "document_ui/panels/BlendOptionsForm.h"

#include "gui/colour/RangeGradientSlider.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Passing the parent installs the grid as that widget's layout, and a widget can have only one;
// use it for a widget that has none yet.
QGridLayout* grid(QWidget* parent, const char* name)
{
    auto* g = new QGridLayout(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSpacing(4);
    g->setContentsMargins(4, 4, 4, 4);
    return g;
}

template <class W>
W* named(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

void CombinerUIClass::setupUi(QWidget* form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("CombinerUIClass"));
    form->resize(270, 209);
    form->setMinimumWidth(270);

    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);

    groupBox_General = named<QGroupBox>(form, "groupBox_General");
    gridLayout_2 = grid(groupBox_General, "gridLayout_2");
    label = named<QLabel>(groupBox_General, "label");
    gridLayout_2->addWidget(label, 0, 0);
    cbBlendMode = named<QComboBox>(groupBox_General, "cbBlendMode");
    // Columns 1 to 6 here and columns 0 to 6 for the slider below end at the same right edge.
    gridLayout_2->addWidget(cbBlendMode, 0, 1, 1, 6);
    slOpacity = named<GUI::Param>(groupBox_General, "slOpacity");
    gridLayout_2->addWidget(slOpacity, 1, 0, 1, 7);
    verticalLayout->addWidget(groupBox_General);

    line = named<QFrame>(form, "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    verticalLayout->addWidget(line);

    // Created without a parent because the form already has verticalLayout; addLayout below adopts
    // it. Its widgets are therefore made as children of the form.
    gridLayout_3 = new QGridLayout();
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->setSpacing(4);
    gridLayout_3->setContentsMargins(4, 0, 4, 4);
    slFill = named<GUI::Param>(form, "slFill");
    gridLayout_3->addWidget(slFill, 0, 0, 1, 6);
    label_3 = named<QLabel>(form, "label_3");
    gridLayout_3->addWidget(label_3, 1, 0);
    // Addresses of the members, so that the loop fills the members themselves. Box i goes to
    // column 1 + i, which puts checkBoxCh4 in column 4, next to the spacer.
    QCheckBox** boxes[4] = {&checkBoxCh1, &checkBoxCh2, &checkBoxCh3, &checkBoxCh4};
    const char* boxNames[4] = {"checkBoxCh1", "checkBoxCh2", "checkBoxCh3", "checkBoxCh4"};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = named<QCheckBox>(form, boxNames[i]);
        gridLayout_3->addWidget(*boxes[i], 1, 1 + i);
    }
    // Takes the spare width in column 5 and so keeps the check boxes together on the left.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_3->addItem(horizontalSpacer, 1, 5);
    verticalLayout->addLayout(gridLayout_3);

    groupBoxBlendIf = named<QGroupBox>(form, "groupBoxBlendIf");
    gridLayout = grid(groupBoxBlendIf, "gridLayout");
    // One Blend If range per two grid rows: caption and value labels, then the slider.
    auto rangeRows = [&](int row, const char* names[4], QLabel*& caption, QLabel*& low, QLabel*& high,
                         GUI::RangeGradientSlider*& slider) {
        // The label and slider parameters are references to pointers, so these assignments reach
        // the form's members.
        caption = named<QLabel>(groupBoxBlendIf, names[0]);
        gridLayout->addWidget(caption, row, 0);
        low = named<QLabel>(groupBoxBlendIf, names[1]);
        gridLayout->addWidget(low, row, 1);
        high = named<QLabel>(groupBoxBlendIf, names[2]);
        gridLayout->addWidget(high, row, 2);
        slider = named<GUI::RangeGradientSlider>(groupBoxBlendIf, names[3]);
        slider->setMinimumHeight(13);
        // Spans the three label columns in the row below them.
        gridLayout->addWidget(slider, row + 1, 0, 1, 3);
    };
    const char* thisNames[4] = {"label_4", "vThisLayerMin", "vThisLayerMax", "slThisLayer"};
    const char* underNames[4] = {"label_5", "vUnderLayerMin", "vUnderLayerMax", "slUnderLayer"};
    rangeRows(0, thisNames, label_4, vThisLayerMin, vThisLayerMax, slThisLayer);
    // Starts at row 2 because the first range takes rows 0 and 1.
    rangeRows(2, underNames, label_5, vUnderLayerMin, vUnderLayerMax, slUnderLayer);
    verticalLayout->addWidget(groupBoxBlendIf);

    // Must stay last, as it dereferences widgets from all the sections above.
    retranslateUi(form);
}

void CombinerUIClass::retranslateUi(QWidget*)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("CombinerUIClass", text); };
    groupBox_General->setTitle(tr("General"));
    label->setText(tr("Blend Mode"));
    slOpacity->setText(tr("Opacity"));
    slFill->setText(tr("Fill Opacity"));
    label_3->setText(tr("Channels"));
    checkBoxCh1->setText(tr("C"));
    checkBoxCh2->setText(tr("M"));
    checkBoxCh3->setText(tr("I"));
    checkBoxCh4->setText(tr("K"));
    groupBoxBlendIf->setTitle(tr("Blend If"));
    label_4->setText(tr("This Layer"));
    label_5->setText(tr("Underlying Layer"));
    // The value labels are reset as well, so after a later call the current range values have to
    // be written into them again.
    for (QLabel* l : {vThisLayerMin, vThisLayerMax, vUnderLayerMin, vUnderLayerMax})
        l->setText(tr("255 / 255"));
}

} // namespace Orvex::Document
