/*
 * Supplies the widgets and the lost-data bookkeeping that the options pages share. A page calls
 * BuildFrame() for its layout, adds boxes from NewCheckBox(), and routes a changed keep choice
 * through KeepChanged(), which updates the mask, the icon and the signal together. Object names
 * matter, because SetProfileName() finds its box by name.
 */
#include "formats/framework/SaveOptionsBaseWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QIcon>

// Outside every namespace: the resource initialiser is a global function.
static void registerFormatResources()
{
    Q_INIT_RESOURCE(formats);
}

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
void initResources()
{
    // The initialiser of a function-local static runs once, so building further pages does not
    // register the resources again.
    static const bool done = [] {
        registerFormatResources();
        return true;
    }();
    (void)done;
}
}  // namespace

SaveOptionsBaseWidget::SaveOptionsBaseWidget(QWidget* parent) : QWidget(parent)
{
    // Must happen before MarkLost() loads its icon from the resource path.
    initResources();
}

void SaveOptionsBaseWidget::MarkLost(QAbstractButton* box, bool lost)
{
    box->setIcon(lost ? QIcon(QStringLiteral(":/png/Warning.png")) : QIcon());
}

void SaveOptionsBaseWidget::ShowChoice(QAbstractButton* box, bool used, bool chosen)
{
    box->setEnabled(used);
    // An unused feature is shown unchecked even when the stored choice is on; the stored choice
    // itself is not touched here.
    box->setChecked(used && chosen);
}

SaveOptionsBaseWidget::~SaveOptionsBaseWidget() = default;

void SaveOptionsBaseWidget::SetProfileName(const QString& description)
{
    // A page without such a box is left alone. Only the word "Profile" is translated; the
    // description is inserted as it comes.
    if (auto* box = findChild<QAbstractButton*>(QStringLiteral("chProfile")))
        box->setText(QCoreApplication::translate("FileFormat", "Profile") + QStringLiteral(": '%1'").arg(description));
}

QVBoxLayout* SaveOptionsBaseWidget::BuildFrame(const char* form, int width, int height, int minimumWidth, int spacing,
                                              const char* title)
{
    setObjectName(QLatin1String(form));
    resize(width, height);
    setMinimumWidth(minimumWidth);
    // With Maximum the size hint is the upper bound, so the page does not grow with the dialog.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowTitle(QCoreApplication::translate(form, "Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(spacing);
    layout->setContentsMargins(7, 2, 7, 0);
    auto* label = new QLabel(QCoreApplication::translate(form, title), this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    layout->addWidget(label);
    return layout;
}

QCheckBox* SaveOptionsBaseWidget::NewCheckBox(const char* form, const char* name, const char* text, int minimumWidth)
{
    auto* box = new QCheckBox(QCoreApplication::translate(form, text), this);
    box->setObjectName(QLatin1String(name));
    box->setMinimumSize(minimumWidth, 20);
    return box;
}

void SaveOptionsBaseWidget::KeepChanged(QAbstractButton* box, int& lostFeatures, int lostBit, bool kept)
{
    // With a mask of 5 and lostBit 4, keeping the data gives 1 and dropping it gives 5; the other
    // bits stay as they are.
    lostFeatures = kept ? lostFeatures & ~lostBit : lostFeatures | lostBit;
    MarkLost(box, !kept);
    emit Attention(lostFeatures);
}

void DropSaveOptionsPage(FileSaveOptionsBase& options)
{
    // A page that has a parent is deleted by that parent, as Qt's ownership rules say; only a page
    // without one is deleted here.
    if (options.page && !options.page->parentWidget())
        delete options.page.data();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
