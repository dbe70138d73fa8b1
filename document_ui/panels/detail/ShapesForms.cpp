/*
 * Builds the widgets of the tabbed frame and of its fill and stroke pages, and holds the helpers
 * that show a setting in them. Each setupUi creates the widgets, keeps the pointers in the form's
 * fields and ends with retranslateUi, which can run again later because it only sets texts.
 * Choices carry their value in a "type" property: the builders write it, and selectTypedAction and
 * selectTypedButton search for it to mark the current choice. Colours come in from text through
 * colourFromHex and go out through showColour and previewColour, which block signals so that
 * showing a value is not taken for an edit.
 */
#include "document_ui/panels/detail/ShapesForms.h"

#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/RecentColors.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace Orvex::Document {

namespace {

// Makes a square-minimum button that takes no keyboard focus, so a click on it does not pull the
// focus out of a text field. A null icon sets the shape alone; that suits the menu buttons, which
// get their icon from the current choice.
QToolButton* toolButton(QWidget* parent, const char* name, const char* icon, const char* shape, bool checkable,
                        int side = 30)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(checkable);
    b->setMinimumSize(side, side);
    b->setFocusPolicy(Qt::NoFocus);
    if (icon)
        Style::setShapeAndIcon(b, icon, shape);
    else
        Style::setButtonShape(b, shape);
    return b;
}

QFrame* line(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// A negative spacing keeps the style's own default, and a negative top or bottom margin becomes 0.
// So row("horizontalLayout", 6, 7, -1, 7, 5) gives spacing 6 and margins 7, 0, 7, 5. The layout
// has no parent until the caller adds it to another one.
QHBoxLayout* row(const char* name, int spacing, int l, int t, int r, int b)
{
    auto* h = new QHBoxLayout();
    h->setObjectName(QString::fromLatin1(name));
    if (spacing >= 0)
        h->setSpacing(spacing);
    h->setContentsMargins(l, t < 0 ? 0 : t, r, b < 0 ? 0 : b);
    return h;
}

// A tool button with an instant pop-up menu of checkable actions carrying "type" and an icon.
QToolButton* typedMenuButton(QWidget* parent, const char* name, const QList<int>& types,
                             const QList<const char*>& icons, const QSize& iconSize, QList<QAction*>& out)
{
    QToolButton* b = toolButton(parent, name, nullptr, "ToolType", true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setProperty("orvexIconSize", iconSize);
    b->setIconSize(iconSize);
    auto* menu = new QMenu(b);
    // types and icons are parallel lists, and the loop runs over types: icons must have at least
    // as many entries.
    for (int i = 0; i < types.size(); ++i) {
        QAction* a = menu->addAction(Style::styleIcon(QString::fromLatin1(icons[i]), iconSize), QString());
        a->setCheckable(true);
        // This value is the action's only identity, as its text is empty; selectTypedAction
        // compares against it.
        a->setProperty("type", types[i]);
        // The icon's name is kept beside the icon, so that selecting the action can hand both to
        // the button.
        a->setProperty("orvexIcon", QString::fromLatin1(icons[i]));
        // The menu owns the action; the list only refers to it and must not be used once the
        // button is gone.
        out.push_back(a);
    }
    b->setMenu(menu);
    return b;
}

QLineEdit* hexField(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("solidEditHex"));
    // H accepts one hexadecimal digit and the leading > turns letters into capitals, so the field
    // holds up to six digits and no "#".
    e->setInputMask(QStringLiteral(">HHHHHH"));
    return e;
}

// The solid-colour grid shared by both pages: label and recent colours, opacity, swatch and
// palette, hex field.
template <class Form>
void solidGrid(QGridLayout* g, QWidget* parent, Form& f, GUI::Param*& opacity, const char* opacityName)
{
    // Form is a template parameter because the two page classes are unrelated but name these
    // fields alike. The opacity field is passed by reference instead, since its name differs
    // between them.
    f.label = new QLabel(parent);
    f.label->setObjectName(QStringLiteral("label"));
    g->addWidget(f.label, 0, 0);
    f.solidRecentColors = new GUI::RecentColors(parent);
    f.solidRecentColors->setObjectName(QStringLiteral("solidRecentColors"));
    f.solidRecentColors->CreateSwatches(14);
    g->addWidget(f.solidRecentColors, 0, 1, Qt::AlignRight);
    opacity = new GUI::Param(parent);
    opacity->setObjectName(QString::fromLatin1(opacityName));
    opacity->setMinimumWidth(232);
    opacity->setRange(0, 100);
    g->addWidget(opacity, 1, 0, 1, 2);
    f.bnSolidColor = new GUI::ColorWidget(parent);
    f.bnSolidColor->setObjectName(QStringLiteral("bnSolidColor"));
    f.bnSolidColor->setMinimumSize(65, 65);
    g->addWidget(f.bnSolidColor, 2, 0);
    f.solidColorPalette = new GUI::ColorPalette(parent);
    f.solidColorPalette->setObjectName(QStringLiteral("solidColorPalette"));
    // The palette spans rows 2 and 3, so it stands beside both the swatch and the hex field below
    // it.
    g->addWidget(f.solidColorPalette, 2, 1, 2, 1);
    f.solidEditHex = hexField(parent);
    g->addWidget(f.solidEditHex, 3, 0);
}

QString tr(const char* context, const char* text)
{
    // The forms are not QObjects and have no tr of their own, so the context is passed in by hand.
    return QCoreApplication::translate(context, text);
}

} // namespace

// Marks the action of the given type, clears the others and makes the button look like the marked
// one. With the cap types 0, 16 and 32, type 16 checks the second action and puts its icon on the
// button. If no action has the type, all end up unchecked and the button keeps its previous icon
// and tips.
void selectTypedAction(QToolButton* button, const QList<QAction*>& actions, int type)
{
    for (QAction* a : actions) {
        const bool on = a->property("type").toInt() == type;
        // setChecked does not emit triggered, so showing a value this way does not run a handler
        // connected to that signal.
        a->setChecked(on);
        if (on) {
            button->setProperty("orvexIcon", a->property("orvexIcon"));
            button->setIcon(a->icon());
            button->setToolTip(a->toolTip());
            button->setStatusTip(a->statusTip());
        }
    }
}

// The same rule as selectTypedAction, for a menu built from tool buttons. Clearing every other
// button is what keeps the choice single, as a checkable button toggles by itself when clicked.
// setChecked does not emit clicked.
void selectTypedButton(QToolButton* button, const QList<QToolButton*>& buttons, int type)
{
    for (QToolButton* b : buttons) {
        const bool on = b->property("type").toInt() == type;
        b->setChecked(on);
        if (on) {
            button->setProperty("orvexIcon", b->property("orvexIcon"));
            button->setIcon(b->icon());
            button->setToolTip(b->toolTip());
            button->setStatusTip(b->statusTip());
        }
    }
}

// Reads hexadecimal digits, with or without a leading "#", as an opaque colour. Empty text, a
// wrong character or a number beyond 32 bits gives a default-constructed ColorExchange, so callers
// must be ready for that value.
DataStorage::ColorExchange colourFromHex(const QString& text)
{
    QString digits = text;
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty())
        return DataStorage::ColorExchange();
    // The low 24 bits are the colour and the alpha is forced to 0xFF: "#3366CC" becomes
    // 0xFF3366CC. Short text counts as a plain number, so "FF" is 0x0000FF, pure blue; of eight
    // digits the top two are dropped.
    return DataStorage::ColorExchange(QColor(QRgb(0xFF000000u | (v & 0xFFFFFFu))));
}

// Shows a colour in the swatch and, if rewriteHex is set, in the hex field. Pass false while the
// user types in that field, because setText would replace the text and move the cursor.
void showColour(GUI::ColorWidget* swatch, QLineEdit* hex, const DataStorage::ColorExchange& colour, bool rewriteHex)
{
    {
        // Blocked so that the swatch does not report the new colour back as a choice of the user.
        const QSignalBlocker block(swatch);
        swatch->setColor(colour);
    }
    // name() gives lower-case "#rrggbb" while the field holds capitals without "#". Hence the
    // comparison skips the first character and ignores case: "#3366cc" equals "3366CC" and the
    // text is left alone.
    const QString name = colour.toQColor().name();
    // The mask keeps the six digits of "#rrggbb".
    if (rewriteHex && hex->text().compare(name.mid(1), Qt::CaseInsensitive) != 0) {
        const QSignalBlocker block(hex);
        hex->setText(name);
    }
}

// Unlike showColour, this rewrites the hex field each time, even when the text already matches.
// Both widgets are silent until the function returns, so no change signal comes from either.
void previewColour(GUI::ColorWidget* swatch, QLineEdit* hex, const DataStorage::ColorExchange& colour)
{
    const QSignalBlocker a(swatch), b(hex);
    swatch->setColor(colour);
    hex->setText(QStringLiteral("#%1").arg(colour.toQColor().name().mid(1)));
}

void loadRecentColours(GUI::RecentColors* row)
{
    row->LoadColors(GUI::applicationSettingsGroup(QString()));
}

void saveRecentColours(GUI::RecentColors* row)
{
    // An unmodified row is not written, which spares the settings a needless save.
    if (row->isModified())
        row->SaveColors(GUI::applicationSettingsGroup(QString()));
}

// ---- the frame -------------------------------------------------------------------------------

void ShapesFS_UIClass::setupUi(QWidget* form)
{
    // A name the caller has already given is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ShapesFS_UIClass"));
    form->resize(235, 335);
    form->setMinimumWidth(235);
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2->setSpacing(0);
    tblMode = new QTabWidget(form);
    tblMode->setObjectName(QStringLiteral("tblMode"));
    tblMode->setMinimumWidth(235);
    tblMode->setProperty("offsetLeftTabBorder", true);
    tblMode->setProperty("AllTabs", true);
    // Adds one empty tab and returns its widget; the layout comes back through the reference, for
    // the panel to put a page in. addTab takes ownership of the widget, so it is created without a
    // parent. The title stays empty until retranslateUi sets it.
    const auto page = [this](const char* name, QVBoxLayout*& layout, const char* layoutName) {
        auto* w = new QWidget();
        w->setObjectName(QString::fromLatin1(name));
        w->setMinimumWidth(235);
        layout = new QVBoxLayout(w);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setContentsMargins(0, 0, 0, 0);
        tblMode->addTab(w, QString());
        return w;
    };
    // The order of these two calls fixes the tab indexes, 0 for fill and 1 for stroke, which
    // retranslateUi relies on.
    Fill = page("Fill", mainLayout1, "mainLayout1");
    Stroke = page("Stroke", mainLayout2, "mainLayout2");
    verticalLayout_2->addWidget(tblMode);
    // Must come after the tabs exist, since it sets their titles by index.
    retranslateUi(form);
}

void ShapesFS_UIClass::retranslateUi(QWidget*)
{
    tblMode->setTabText(0, tr("ShapesFS_UIClass", "Fill"));
    tblMode->setTabText(1, tr("ShapesFS_UIClass", "Stroke"));
}

// ---- the fill page ---------------------------------------------------------------------------

void ShapesFillUIClass::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ShapesFillUIClass"));
    form->resize(349, 231);
    form->setMinimumWidth(240);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 4, 0, 0);
    QHBoxLayout* modes = row("horizontalLayout", 6, 7, -1, 7, 5);
    // No button group joins these three, so a click on one does not uncheck the others; the code
    // that uses the form has to set all three states.
    rbFillNone = toolButton(form, "rbFillNone", "DocumentFilters/select_no_color_mode", "ToolType", true);
    rbFillSolidColor = toolButton(form, "rbFillSolidColor", "DocumentFilters/select_solid_mode", "ToolType", true);
    rbFillGradient = toolButton(form, "rbFillGradient", "DocumentFilters/select_gradient_mode", "ToolType", true);
    modes->addWidget(rbFillNone);
    modes->addWidget(rbFillSolidColor);
    modes->addWidget(rbFillGradient);
    modes->addStretch();
    outer->addLayout(modes);
    outer->addWidget(line(form, "line_2"));

    // There are three mode buttons but two stack pages, added in this order: index 0 is the solid
    // colour and index 1 the gradient. The mode without a fill has no page of its own, so a mode
    // number cannot serve directly as a page index.
    swFillMode = new QStackedWidget(form);
    swFillMode->setObjectName(QStringLiteral("swFillMode"));
    swFillMode->setMinimumWidth(235);
    pageSolidColor = new QWidget();
    pageSolidColor->setObjectName(QStringLiteral("pageSolidColor"));
    pageSolidColor->setMinimumWidth(285);
    auto* outerGrid = new QGridLayout(pageSolidColor);
    outerGrid->setObjectName(QStringLiteral("gridLayout_2"));
    outerGrid->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(7, 4, 7, 0);
    outerGrid->addLayout(grid, 0, 0);
    solidGrid(grid, pageSolidColor, *this, vSolidlOpacity, "vSolidlOpacity");
    swFillMode->addWidget(pageSolidColor);

    pageGradient = new QWidget();
    pageGradient->setObjectName(QStringLiteral("pageGradient"));
    auto* gl = new QVBoxLayout(pageGradient);
    gl->setObjectName(QStringLiteral("verticalLayout"));
    gl->setSpacing(6);
    gl->setContentsMargins(7, 5, 7, 0);
    QHBoxLayout* tools = row("horizontalLayout_5", -1, 0, 0, 0, 0);
    // The types 0 to 4 match the icons by position: 0 linear, 1 radial, 2 angle, 3 reflected, 4
    // diamond. Reordering one list without the other would show the wrong icon for a stored type.
    bnGrType = typedMenuButton(pageGradient, "bnGrType", {0, 1, 2, 3, 4},
                               {"DocumentFilters/Gradient/gradient_linear", "DocumentFilters/Gradient/gradient_radial",
                                "DocumentFilters/Gradient/gradient_angle", "DocumentFilters/Gradient/gradient_reflected",
                                "DocumentFilters/Gradient/gradient_diamond"},
                               QSize(26, 26), grTypeActions);
    bnGrReverse = toolButton(pageGradient, "bnGrReverse", "DocumentFilters/Gradient/reverse_gradient", "ToolButton", true);
    chGrLayerAlign = new QCheckBox(pageGradient);
    chGrLayerAlign->setObjectName(QStringLiteral("chGrLayerAlign"));
    chGrDither = new QCheckBox(pageGradient);
    chGrDither->setObjectName(QStringLiteral("chGrDither"));
    tools->addWidget(bnGrType);
    tools->addWidget(bnGrReverse);
    tools->addWidget(chGrLayerAlign);
    tools->addWidget(chGrDither);
    tools->addStretch();
    gl->addLayout(tools);
    auto* params = new QVBoxLayout();
    params->setObjectName(QStringLiteral("verticalLayout_3"));
    params->setSpacing(6);
    gradientEdit = new GUI::GradientEdit(pageGradient);
    gradientEdit->setObjectName(QStringLiteral("gradientEdit"));
    gradientEdit->setMinimumHeight(24);
    params->addWidget(gradientEdit);
    vGrScale = new GUI::Param(pageGradient);
    vGrScale->setObjectName(QStringLiteral("vGrScale"));
    // The scale cannot be set below 10 or above 150, unlike the opacity and smoothness, which run
    // from 0 to 100.
    vGrScale->setRange(10, 150);
    params->addWidget(vGrScale);
    vGrRotate = new GUI::OrvexAngleParam(pageGradient);
    vGrRotate->setObjectName(QStringLiteral("vGrRotate"));
    params->addWidget(vGrRotate);
    vGrSmooth = new GUI::Param(pageGradient);
    vGrSmooth->setObjectName(QStringLiteral("vGrSmooth"));
    vGrSmooth->setRange(0, 100);
    params->addWidget(vGrSmooth);
    vGrOpacity = new GUI::Param(pageGradient);
    vGrOpacity->setObjectName(QStringLiteral("vGrOpacity"));
    vGrOpacity->setRange(0, 100);
    params->addWidget(vGrOpacity);
    gl->addLayout(params);
    swFillMode->addWidget(pageGradient);
    // The form opens on the solid page, whatever the fill's real mode is; the caller picks the
    // right page afterwards.
    swFillMode->setCurrentIndex(0);
    outer->addWidget(swFillMode);

    outer->addWidget(line(form, "line"));
    QHBoxLayout* bottom = row("horizontalLayout_2", 6, 7, 5, 7, 0);
    bottom->addStretch();
    bnDefaultsFill = new QPushButton(form);
    bnDefaultsFill->setObjectName(QStringLiteral("bnDefaultsFill"));
    bnDefaultsFill->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(bnDefaultsFill);
    outer->addLayout(bottom);
    QWidget::setTabOrder(chGrLayerAlign, chGrDither);
    retranslateUi(form);
}

// Sets texts only and creates nothing, so it may be called again after a change of language, but
// not before setupUi has filled the pointers.
void ShapesFillUIClass::retranslateUi(QWidget*)
{
    // Each form has its own translation context, so a word used on both pages, such as "Opacity",
    // can be translated separately for each.
    const char* c = "ShapesFillUIClass";
    label->setText(tr(c, "Color"));
    vSolidlOpacity->setText(tr(c, "Opacity"));
    bnSolidColor->setToolTip(tr(c, "Font Color"));
    bnSolidColor->setStatusTip(tr(c, "ComponentCurrentColor_HINT"));
    chGrLayerAlign->setText(tr(c, "Align with Layer"));
    chGrDither->setText(tr(c, "Dither"));
    vGrScale->setText(tr(c, "Scale"));
    vGrRotate->setText(tr(c, "Angle"));
    vGrRotate->setStatusTip(tr(c, "MotionAngle_HINT"));
    vGrSmooth->setText(tr(c, "Smooth"));
    vGrOpacity->setText(tr(c, "Opacity"));
    bnDefaultsFill->setText(tr(c, "Defaults"));
}

// ---- the stroke page -------------------------------------------------------------------------

void ShapesStrokeUIClass::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ShapesStrokeUIClass"));
    form->resize(240, 305);
    form->setMinimumWidth(240);
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 4, 0, 0);
    QHBoxLayout* modes = row("horizontalLayout_2", 6, 7, -1, 7, 5);
    rbStrokeNone = toolButton(form, "rbStrokeNone", "DocumentFilters/select_no_color_mode", "ToolType", true);
    rbStrokeSolidColor = toolButton(form, "rbStrokeSolidColor", "DocumentFilters/select_solid_mode", "ToolType", true);
    modes->addWidget(rbStrokeNone);
    modes->addWidget(rbStrokeSolidColor);
    modes->addStretch();
    outer->addLayout(modes);
    outer->addWidget(line(form, "line_3"));
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(7, 4, 7, 0);
    // The stroke page has no stack: the colour grid sits directly on the form and stays in place
    // in both modes.
    solidGrid(grid, form, *this, vSolidOpacity, "vSolidOpacity");
    outer->addLayout(grid);

    auto* widthBox = new QVBoxLayout();
    widthBox->setObjectName(QStringLiteral("verticalLayout"));
    widthBox->setContentsMargins(7, 6, 7, 0);
    vStrokeWidth = new GUI::Param(form);
    vStrokeWidth->setObjectName(QStringLiteral("vStrokeWidth"));
    // The width starts at 1, so this control cannot give a stroke of zero width; having no stroke
    // is a matter of the mode buttons.
    vStrokeWidth->setRange(1, 1000);
    widthBox->addWidget(vStrokeWidth);
    outer->addLayout(widthBox);

    QHBoxLayout* styles = row("horizontalLayout", 6, 7, 6, 7, 6);
    // The types are Qt's pen cap values, Qt::FlatCap (0), Qt::SquareCap (16) and Qt::RoundCap
    // (32), and the icons follow the same order.
    bnStrokeCapStyle = typedMenuButton(form, "bnStrokeCapStyle", {0, 16, 32},
                                       {"DocumentFilters/flat_cap", "DocumentFilters/square_cap",
                                        "DocumentFilters/round_cap"},
                                       QSize(30, 30), capActions);
    // These are Qt's pen join values: Qt::MiterJoin (0), Qt::BevelJoin (64) and Qt::RoundJoin
    // (128). Caps and joins both use 0, so a type has meaning only within its own list of actions.
    bnStrokeJoinStyle = typedMenuButton(form, "bnStrokeJoinStyle", {0, 64, 128},
                                        {"DocumentFilters/miter_join", "DocumentFilters/bevel_join",
                                         "DocumentFilters/round_join"},
                                        QSize(30, 30), joinActions);
    // Built by hand rather than by typedMenuButton, because its menu holds a column of tool
    // buttons instead of plain actions. For the same reason its choice is shown by
    // selectTypedButton.
    bnStrokeStyle = toolButton(form, "bnStrokeStyle", nullptr, "ToolType", false, 18);
    bnStrokeStyle->setPopupMode(QToolButton::InstantPopup);
    bnStrokeStyle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* menu = new QMenu(bnStrokeStyle);
    auto* holder = new QWidget(menu);
    auto* list = new QVBoxLayout(holder);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    const char* icons[5] = {"DocumentFilters/stroke_line", "DocumentFilters/stroke_dash", "DocumentFilters/stroke_dot",
                            "DocumentFilters/stroke_dash_dot", "DocumentFilters/stroke_dash_dot_dot"};
    // The types run from 1 to 5, as in Qt's pen styles from Qt::SolidLine to Qt::DashDotDotLine; 0
    // would be Qt::NoPen and is not offered. The icon array starts at 0, hence t - 1: type 3 takes
    // icons[2], the dotted line.
    for (int t = 1; t <= 5; ++t) {
        // All five buttons share one object name, so a search by name cannot tell them apart; use
        // styleButtons or the "type" property.
        QToolButton* b = toolButton(holder, "bnStrokeStyleItem", icons[t - 1], "ToolType", true);
        b->setFixedSize(30, 30);
        b->setProperty("type", t);
        b->setProperty("orvexIcon", QString::fromLatin1(icons[t - 1]));
        b->setIcon(Style::styleIcon(QString::fromLatin1(icons[t - 1])));
        // A click on a widget embedded in a menu does not close the menu, as choosing a normal
        // action would, so each button hides it itself.
        QObject::connect(b, &QToolButton::clicked, menu, &QMenu::hide);
        list->addWidget(b);
        styleButtons.push_back(b);
    }
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of holder, and the menu owns the action as its parent, so the
    // buttons in styleButtons live as long as the menu.
    action->setDefaultWidget(holder);
    menu->addAction(action);
    bnStrokeStyle->setMenu(menu);
    styles->addWidget(bnStrokeCapStyle);
    styles->addWidget(bnStrokeJoinStyle);
    styles->addWidget(bnStrokeStyle);
    styles->addStretch();
    outer->addLayout(styles);

    outer->addWidget(line(form, "line_2"));
    QHBoxLayout* bottom = row("horizontalLayout_3", 6, 7, 5, 7, 0);
    bottom->addStretch();
    bnDefaultsStroke = new QPushButton(form);
    bnDefaultsStroke->setObjectName(QStringLiteral("bnDefaultsStroke"));
    bnDefaultsStroke->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(bnDefaultsStroke);
    outer->addLayout(bottom);
    // Runs last because it writes to the widgets created above without testing for null.
    retranslateUi(form);
}

void ShapesStrokeUIClass::retranslateUi(QWidget*)
{
    const char* c = "ShapesStrokeUIClass";
    label->setText(tr(c, "Color"));
    vSolidOpacity->setText(tr(c, "Opacity"));
    bnSolidColor->setToolTip(tr(c, "Font Color"));
    bnSolidColor->setStatusTip(tr(c, "ComponentCurrentColor_HINT"));
    vStrokeWidth->setText(tr(c, "Width"));
    // The unit is translated along with the labels, so it has to be set again on each change of
    // language.
    vStrokeWidth->setSuffix(tr(c, "px"));
    bnDefaultsStroke->setText(tr(c, "Defaults"));
}

} // namespace Orvex::Document
