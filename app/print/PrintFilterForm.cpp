/*
 * Builds the print panel by hand in Qt widgets: setupUi creates the controls, nests their layouts
 * in the given form and sets starting limits, and retranslateUi then writes the visible texts. The
 * small helpers above them name widgets, make separators and make layouts that have no parent
 * until they are installed. The two methods share the struct's widget pointers, so setupUi has to
 * run before retranslateUi, which can be repeated when the language changes. No signal is
 * connected and no printer, resolution or profile is listed here; whoever owns the form does that
 * afterwards.
 */
#include "app/print/PrintFilterForm.h"

#include "gui/colour/ColorWidget.h"
#include "gui/docks/RollupHeaderWidget.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Orvex::GUI::ColorWidget;
using Orvex::GUI::OrvexSpinBox;
using Orvex::GUI::OrvexSpinBoxDbl;
using Orvex::GUI::RollupHeaderWidget;

namespace Ui {

namespace {

// Returns the widget under its own type, so creating, naming and storing it in a typed member fit
// in one expression. The object name is what findChild and style sheet selectors match, so
// renaming one can break a lookup elsewhere without a compile error.
template <class T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Makes a horizontal separator but does not place it; the caller adds it to a layout. The fixed
// vertical policy keeps the line at its own height when the panel has room to spare.
QFrame* line(QWidget* parent, const char* name)
{
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Plain);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return frame;
}

// Makes a layout with no parent. Ownership passes when the caller hands it to setLayout or
// addLayout, so each result has to be installed in one of these ways. A margin of -1 leaves that
// side to Qt's default, which is zero for a layout nested in another: horizontalLayout_8, made
// with -1, 0, -1, -1, adds no margin inside printLayout.
template <class Box>
QBoxLayout* box(const char* name, int spacing, int l, int t, int r, int b)
{
    auto* layout = new Box;
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(l, t, r, b);
    return layout;
}

// The weight is changed on a copy because font() gives read-only access; family and size stay as
// the widget had them.
void boldFont(QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// A spacer with no size of its own that takes up the free width, pushing what follows it to the
// right edge. The layout it is added to owns it.
QSpacerItem* hSpacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Expects a form that has no layout yet, since Qt refuses a second one. The widgets and button
// groups end up owned by the form, directly or through its children, and the members are plain
// pointers to them: once the form is deleted, none of them may be used.
void PrintFilterCore::setupUi(QWidget* form)
{
    // A name given by the caller is kept, so lookups and style rules that use it go on working.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PrintFilterCore"));
    form->resize(260, 569);
    form->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    form->setWindowTitle(QStringLiteral("Form"));
    // The outer column stacks the header, paramsWidget, the button row and a closing spacer.
    QBoxLayout* top = box<QVBoxLayout>("verticalLayout_2", 0, 0, 0, 0, 0);
    form->setLayout(top);

    headerWidget = named(new RollupHeaderWidget(form), "headerWidget");
    QBoxLayout* headerLayout = box<QHBoxLayout>("horizontalLayout_5", 0, 10, 0, 10, 0);
    headerWidget->setLayout(headerLayout);
    lbPrintLabel = named(new QLabel(headerWidget), "lbPrintLabel");
    headerLayout->addWidget(lbPrintLabel);
    top->addWidget(headerWidget);

    // Holds the settings between the header and the buttons, so hiding or disabling this one
    // widget covers them together and leaves the header and buttons alone.
    paramsWidget = named(new QWidget(form), "paramsWidget");
    QBoxLayout* params = box<QVBoxLayout>("verticalLayout", 0, 0, 0, 0, 0);
    paramsWidget->setLayout(params);
    top->addWidget(paramsWidget);

    QBoxLayout* printLayout = box<QVBoxLayout>("printLayout", 6, 7, 4, 7, 5);
    cbPrinters = named(new QComboBox(paramsWidget), "cbPrinters");
    cbPrinters->setIconSize(QSize(0, 0));
    printLayout->addWidget(cbPrinters);
    QBoxLayout* resolution = box<QHBoxLayout>("horizontalLayout_8", 2, -1, 0, -1, -1);
    lbResolution = named(new QLabel(paramsWidget), "lbResolution");
    cbResolutions = named(new QComboBox(paramsWidget), "cbResolutions");
    cbResolutions->setMinimumWidth(100);
    cbResolutions->setIconSize(QSize(0, 0));
    resolution->addWidget(lbResolution);
    resolution->addItem(hSpacer());
    resolution->addWidget(cbResolutions);
    printLayout->addLayout(resolution);
    QBoxLayout* copies = box<QHBoxLayout>("horizontalLayout", 6, -1, 0, -1, -1);
    lbPageCopies = named(new QLabel(paramsWidget), "lbPageCopies");
    spinPageCopies = named(new OrvexSpinBox(paramsWidget), "spinPageCopies");
    spinPageCopies->setMinimumWidth(50);
    copies->addWidget(lbPageCopies);
    copies->addItem(hSpacer());
    copies->addWidget(spinPageCopies);
    printLayout->addLayout(copies);
    params->addLayout(printLayout);
    params->addWidget(line(paramsWidget, "line_print"));

    // Three columns over three rows: the heading spans the first two columns of row 0, the
    // orientation button stands beside both radio buttons in rows 1 and 2, and the two page
    // buttons fill the third column over the full height.
    auto* orientation = new QGridLayout;
    orientation->setObjectName(QStringLiteral("gridLayout"));
    orientation->setHorizontalSpacing(2);
    orientation->setVerticalSpacing(4);
    orientation->setContentsMargins(7, 2, 7, 0);
    orientLabel = named(new QLabel(paramsWidget), "orientLabel");
    boldFont(orientLabel);
    labelOrient = named(new QToolButton(paramsWidget), "labelOrient");
    labelOrient->setMinimumSize(28, 28);
    labelOrient->setCheckable(true);
    labelOrient->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    radioPortrait = named(new QRadioButton(paramsWidget), "radioPortrait");
    radioPortrait->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    radioAlbum = named(new QRadioButton(paramsWidget), "radioAlbum");
    radioAlbum->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QBoxLayout* setup = box<QVBoxLayout>("verticalLayout_9", 3, 0, 0, 0, 0);
    btnSetup = named(new QPushButton(paramsWidget), "btnSetup");
    btnMargins = named(new QPushButton(paramsWidget), "btnMargins");
    setup->addWidget(btnSetup);
    setup->addWidget(btnMargins);
    orientation->addWidget(orientLabel, 0, 0, 1, 2);
    orientation->addWidget(labelOrient, 1, 0, 2, 1, Qt::AlignVCenter);
    orientation->addWidget(radioPortrait, 1, 1);
    orientation->addWidget(radioAlbum, 2, 1);
    orientation->addLayout(setup, 0, 2, 3, 1);
    // A button group is exclusive by default, so checking one radio button unchecks the other.
    // Both then emit toggled, one with true and one with false, and a handler has to look at the
    // flag. The group is no widget and sits in no layout; its parent, the form, deletes it.
    orientationGroup = new QButtonGroup(form);
    orientationGroup->setObjectName(QStringLiteral("orientationGroup"));
    orientationGroup->addButton(radioAlbum);
    orientationGroup->addButton(radioPortrait);
    params->addLayout(orientation);
    params->addWidget(line(paramsWidget, "line_2"));

    QBoxLayout* sizeRow = box<QHBoxLayout>("horizontalLayout_2", 2, 6, 5, 6, 2);
    auto* size = new QGridLayout;
    size->setObjectName(QStringLiteral("_3"));
    size->setHorizontalSpacing(4);
    size->setVerticalSpacing(6);
    size->setContentsMargins(0, 0, 0, 0);
    lbScale = named(new QLabel(paramsWidget), "lbScale");
    spinBoxScale = named(new OrvexSpinBoxDbl(paramsWidget), "spinBoxScale");
    // The box counts in percent, as its suffix says, so the largest scale it takes is just under
    // ten times.
    spinBoxScale->setMaximum(999.99);
    lbWidth = named(new QLabel(paramsWidget), "lbWidth");
    spinBoxWidth = named(new OrvexSpinBoxDbl(paramsWidget), "spinBoxWidth");
    spinBoxWidth->setMaximum(999.99);
    spinBoxWidth->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    lbHeight = named(new QLabel(paramsWidget), "lbHeight");
    spinBoxHeight = named(new OrvexSpinBoxDbl(paramsWidget), "spinBoxHeight");
    spinBoxHeight->setMaximum(999.99);
    comboSizeUnits = named(new QComboBox(paramsWidget), "comboSizeUnits");
    comboSizeUnits->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboSizeUnits->setIconSize(QSize(0, 0));
    comboSizeUnits->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    checkFit = named(new QCheckBox(paramsWidget), "checkFit");
    for (QLabel* l : {lbScale, lbWidth, lbHeight})
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    size->addWidget(lbScale, 0, 0);
    size->addWidget(spinBoxScale, 0, 1);
    size->addWidget(lbWidth, 1, 0);
    size->addWidget(spinBoxWidth, 1, 1);
    size->addWidget(lbHeight, 2, 0);
    size->addWidget(spinBoxHeight, 2, 1);
    // The unit box spans the width and height rows because one unit applies to both values.
    size->addWidget(comboSizeUnits, 1, 2, 2, 1);
    size->addWidget(checkFit, 3, 0, 1, 3);
    sizeRow->addLayout(size);
    sizeRow->addItem(hSpacer());
    auto* moves = new QGridLayout;
    moves->setObjectName(QStringLiteral("gridLayout_3"));
    moves->setSpacing(0);
    moves->setContentsMargins(0, 0, 0, 0);
    // The group keeps a single position button checked across the nine.
    positionRadioGroup = new QButtonGroup(form);
    positionRadioGroup->setObjectName(QStringLiteral("positionRadioGroup"));
    // Fills a 3 by 3 block row by row, starting in grid row 1. Index 5 gives row 1 + 5 / 3 = 2 and
    // column 5 % 3 = 2, the right end of the middle line, and index 4 is the centre. Object names
    // count from 1 while the array counts from 0, so btnMove[5] is named btnMove_6; code that
    // works from the name has to subtract one.
    for (int i = 0; i < 9; ++i) {
        auto* button = new QToolButton(paramsWidget);
        button->setObjectName(QStringLiteral("btnMove_%1").arg(i + 1));
        button->setMinimumSize(24, 24);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoRaise(true);
        moves->addWidget(button, 1 + i / 3, i % 3);
        positionRadioGroup->addButton(button);
        btnMove[i] = button;
    }
    // Equal stretching spacers in row 0 and row 4 keep the block vertically centred beside the
    // size fields. This is why the buttons start in row 1.
    moves->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    moves->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
    sizeRow->addLayout(moves);
    params->addLayout(sizeRow);
    params->addWidget(line(paramsWidget, "line_3"));

    QBoxLayout* frame = box<QVBoxLayout>("verticalLayout_3", 1, 6, 2, 7, 2);
    checkFrame = named(new QCheckBox(paramsWidget), "checkFrame");
    boldFont(checkFrame);
    // The frame's width and colour share one container, so they can be shown or enabled together,
    // apart from the check box that stands outside it.
    printFrameParams = named(new QFrame(paramsWidget), "printFrameParams");
    QBoxLayout* frameRow = box<QHBoxLayout>("horizontalLayout_10", 4, 0, 0, 0, 2);
    printFrameParams->setLayout(frameRow);
    lbFrameWidth = named(new QLabel(printFrameParams), "lbFrameWidth");
    spinFrame = named(new OrvexSpinBoxDbl(printFrameParams), "spinFrame");
    spinFrame->setDecimals(2);
    // Setting a value here reaches no handler, as the box has just been created and nothing is
    // connected to it yet.
    spinFrame->setValue(0.5);
    colFrame = named(new ColorWidget(printFrameParams), "colFrame");
    colFrame->setMinimumSize(40, 24);
    colFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    frameRow->addWidget(lbFrameWidth);
    frameRow->addWidget(spinFrame);
    frameRow->addItem(hSpacer());
    frameRow->addWidget(colFrame);
    frame->addWidget(checkFrame);
    frame->addWidget(printFrameParams);
    params->addLayout(frame);
    params->addWidget(line(paramsWidget, "line_7"));

    QBoxLayout* bg = box<QHBoxLayout>("horizontalLayout_6", 6, 6, 5, 6, 3);
    lbBgColor = named(new QLabel(paramsWidget), "lbBgColor");
    colBg = named(new ColorWidget(paramsWidget), "colBg");
    colBg->setMinimumSize(40, 24);
    colBg->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bg->addWidget(lbBgColor);
    bg->addItem(hSpacer());
    bg->addWidget(colBg);
    params->addLayout(bg);
    QBoxLayout* profile = box<QVBoxLayout>("verticalLayout_4", 4, 7, 3, 7, 5);
    label_2 = named(new QLabel(paramsWidget), "label_2");
    cbProfile = named(new QComboBox(paramsWidget), "cbProfile");
    cbProfile->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbProfile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    profile->addWidget(label_2);
    profile->addWidget(cbProfile);
    params->addLayout(profile);
    params->addWidget(line(paramsWidget, "line_6"));

    QBoxLayout* modes = box<QVBoxLayout>("verticalLayout_7", 2, 0, 3, 0, 2);
    tabPrintMode = named(new QTabWidget(paramsWidget), "tabPrintMode");
    // Properties looked up by name, for instance from a style sheet, so a changed spelling would
    // go unnoticed by the compiler.
    tabPrintMode->setProperty("AllTabs", true);
    tabPrintMode->setProperty("rawDialogTabsIns", true);
    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    // The title stays empty until retranslateUi sets it.
    tab = named(new QWidget, "tab");
    QBoxLayout* pageTab = box<QVBoxLayout>("verticalLayout_6", 2, 0, 0, 0, 0);
    tab->setLayout(pageTab);
    QBoxLayout* arrange = box<QVBoxLayout>("arrangeLayout", 4, 6, 3, 6, 1);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    label_6 = named(new QLabel(tab), "label_6");
    spinCopies = named(new OrvexSpinBox(tab), "spinCopies");
    label_7 = named(new QLabel(tab), "label_7");
    spinHor = named(new OrvexSpinBox(tab), "spinHor");
    label_8 = named(new QLabel(tab), "label_8");
    spinVert = named(new OrvexSpinBox(tab), "spinVert");
    int row = 0;
    // The first pair is spelled out so that the list's type can be deduced, and the other two
    // follow it. The row advances only in the second addWidget, after the label has used it, so
    // label and box share a row: copies in 0, horizontal in 1, vertical in 2. The minimum of 1
    // keeps zero out of these counts.
    for (auto [text, spin] : {std::pair{label_6, spinCopies}, {label_7, spinHor}, {label_8, spinVert}}) {
        spin->setMinimum(1);
        spin->setMinimumWidth(50);
        spin->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        grid->addWidget(text, row, 0);
        grid->addWidget(spin, row++, 1);
    }
    arrange->addLayout(grid);
    QBoxLayout* spacing = box<QHBoxLayout>("horizontalLayout_7", 2, -1, 0, -1, -1);
    label = named(new QLabel(tab), "label");
    spinSpace = named(new OrvexSpinBoxDbl(tab), "spinSpace");
    spinSpace->setDecimals(2);
    spinSpace->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    spacing->addWidget(label);
    spacing->addWidget(spinSpace);
    arrange->addLayout(spacing);
    // Takes the spare height when the tab area is taller than this page needs, so the controls
    // stay at the top.
    arrange->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    pageTab->addLayout(arrange);
    tabPrintMode->addTab(tab, QString());

    // The poster page follows the same pattern: no parent at first, then owned by the tab widget,
    // at index 1.
    tab_2 = named(new QWidget, "tab_2");
    QBoxLayout* posterTab = box<QVBoxLayout>("verticalLayout_8", 6, 6, 2, 6, 2);
    tab_2->setLayout(posterTab);
    QBoxLayout* pages = box<QHBoxLayout>("horizontalLayout_11", 2, -1, 1, -1, -1);
    checkAllocate = named(new QCheckBox(tab_2), "checkAllocate");
    spinBoxPosterPages = named(new OrvexSpinBox(tab_2), "spinBoxPosterPages");
    spinBoxPosterPages->setMinimumWidth(70);
    spinBoxPosterPages->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    pages->addWidget(checkAllocate);
    pages->addWidget(spinBoxPosterPages);
    posterTab->addLayout(pages);
    QBoxLayout* glue = box<QHBoxLayout>("horizontalLayout_12", 2, -1, 0, -1, -1);
    checkGlue = named(new QCheckBox(tab_2), "checkGlue");
    spinBoxGlue = named(new OrvexSpinBoxDbl(tab_2), "spinBoxGlue");
    spinBoxGlue->setDecimals(2);
    spinBoxGlue->setMinimumWidth(70);
    spinBoxGlue->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    glue->addWidget(checkGlue);
    glue->addWidget(spinBoxGlue);
    posterTab->addLayout(glue);
    checkPageNumbers = named(new QCheckBox(tab_2), "checkPageNumbers");
    checkCutLines = named(new QCheckBox(tab_2), "checkCutLines");
    posterTab->addWidget(checkPageNumbers);
    posterTab->addWidget(checkCutLines);
    posterTab->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabPrintMode->addTab(tab_2, QString());
    modes->addWidget(tabPrintMode);
    QFrame* last = line(paramsWidget, "line");
    last->setMaximumHeight(1);
    modes->addWidget(last);
    params->addLayout(modes);

    QBoxLayout* buttonsOuter = box<QHBoxLayout>("horizontalLayout_4", 0, 7, 3, 7, 6);
    QBoxLayout* buttons = box<QHBoxLayout>("horizontalLayout_3", 6, 0, 0, 0, 0);
    // The buttons are children of the form and not of paramsWidget, so they stay usable while the
    // settings are disabled.
    btnPrint = named(new QPushButton(form), "btnPrint");
    btnPrintDlg = named(new QPushButton(form), "btnPrintDlg");
    btnCancel = named(new QPushButton(form), "btnCancel");
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnPrintDlg);
    buttons->addWidget(btnCancel);
    buttonsOuter->addLayout(buttons);
    top->addLayout(buttonsOuter);
    top->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Ignored));

    // Tab order is set pair by pair, each call placing the second widget right after the first, so
    // the pairs have to run from front to back. Qt also wants both widgets in the same window,
    // which holds for the tab pages' controls only after addTab; this block therefore comes after
    // the layout work.
    QWidget* order[] = {cbPrinters, cbResolutions, spinPageCopies, labelOrient, radioPortrait, radioAlbum, btnSetup,
                        btnMargins, spinBoxScale, spinBoxWidth, spinBoxHeight, comboSizeUnits};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Joins the three chains: the focus goes from comboSizeUnits to btnMove_1, through to
    // btnMove_9, and on to checkFit, which opens the last list after btnMove[8]. A control
    // inserted at a seam has to be linked on both sides.
    QWidget::setTabOrder(comboSizeUnits, btnMove[0]);
    for (int i = 1; i < 9; ++i)
        QWidget::setTabOrder(btnMove[i - 1], btnMove[i]);
    QWidget* rest[] = {btnMove[8], checkFit, checkFrame, spinFrame, tabPrintMode, spinCopies, spinHor, spinVert,
                       spinSpace, checkAllocate, spinBoxPosterPages, checkGlue, spinBoxGlue, checkPageNumbers,
                       checkCutLines, btnPrint, btnPrintDlg, btnCancel};
    for (size_t i = 1; i < std::size(rest); ++i)
        QWidget::setTabOrder(rest[i - 1], rest[i]);
    // Has to come after the last widget is created and both pages are added, because it uses the
    // pointers unchecked and finds the tabs by page.
    retranslateUi(form);
    // The panel starts on the poster page; a caller that wants the other one selects index 0
    // afterwards.
    tabPrintMode->setCurrentIndex(1);
}

void PrintFilterCore::retranslateUi(QWidget*)
{
    // The context is a fixed string, independent of the form's object name, and has to match the
    // one in the translation files. A text with no translation comes back unchanged. Equal texts
    // share one translation: "Width" labels both the image width and the frame width, and the two
    // cannot differ.
    auto tr = [](const char* text) { return QCoreApplication::translate("PrintFilterCore", text); };
    lbPrintLabel->setText(tr("Print"));
    lbResolution->setText(tr("Resolution"));
    lbPageCopies->setText(tr("Print copies"));
    radioAlbum->setText(tr("Album"));
    radioPortrait->setText(tr("Portrait"));
    orientLabel->setText(tr("Orientation"));
    btnSetup->setText(tr("Page Setup"));
    btnMargins->setText(tr("Reset margins"));
    spinBoxScale->setSuffix(tr("%"));
    lbScale->setText(tr("Scale"));
    lbWidth->setText(tr("Width"));
    lbHeight->setText(tr("Height"));
    checkFit->setText(tr("Fit to Page"));
    // Refilling drops the user's choice: clear() leaves no current item, and the first one added
    // becomes current, so after each call the box shows index 0, cm. A caller that retranslates a
    // panel in use has to select the unit again. The order gives the index its meaning: 0 cm, 1
    // mm, 2 inches.
    comboSizeUnits->clear();
    comboSizeUnits->addItems({tr("cm"), tr("mm"), tr("inches")});
    checkFrame->setText(tr("Print Frame"));
    lbFrameWidth->setText(tr("Width"));
    // The leading space is part of the text to translate, so " cm" is a separate entry from the
    // "cm" of the unit box.
    spinFrame->setSuffix(tr(" cm"));
    lbBgColor->setText(tr("Background Color"));
    label_2->setToolTip(tr("OutputProfile_HINT"));
    label_2->setText(tr("Output Profile"));
    spinCopies->setSuffix(QString());
    label_7->setText(tr("Horizontally"));
    label_6->setText(tr("Copies per Page"));
    label_8->setText(tr("Vertically"));
    label->setText(tr("Spacing"));
    spinSpace->setSuffix(tr(" cm"));
    // The tab is found by its page and not by a fixed number, so the titles stay right if the
    // pages are reordered.
    tabPrintMode->setTabText(tabPrintMode->indexOf(tab), tr("Page"));
    checkAllocate->setText(tr("Pages"));
    spinBoxPosterPages->setSuffix(QString());
    checkGlue->setText(tr("Glue Margins"));
    spinBoxGlue->setSuffix(tr(" cm"));
    checkPageNumbers->setText(tr("Page Numbers"));
    checkCutLines->setText(tr("Lines of the cut"));
    tabPrintMode->setTabText(tabPrintMode->indexOf(tab_2), tr("Poster"));
    btnPrint->setText(tr("Print"));
    btnPrintDlg->setText(tr("Print..."));
    btnCancel->setText(tr("Cancel"));
}

} // namespace Ui
