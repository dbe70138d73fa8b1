#include "formats/framework/SaveOptionsBaseWidget.h"

#include <QAbstractButton>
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
    static const bool done = [] {
        registerFormatResources();
        return true;
    }();
    (void)done;
}
}  // namespace

SaveOptionsBaseWidget::SaveOptionsBaseWidget(QWidget* parent) : QWidget(parent)
{
    initResources();
}

void SaveOptionsBaseWidget::MarkLost(QAbstractButton* box, bool lost)
{
    box->setIcon(lost ? QIcon(QStringLiteral(":/png/Warning.png")) : QIcon());
}

void SaveOptionsBaseWidget::ShowChoice(QAbstractButton* box, bool used, bool chosen)
{
    box->setEnabled(used);
    box->setChecked(used && chosen);
}

SaveOptionsBaseWidget::~SaveOptionsBaseWidget() = default;

void SaveOptionsBaseWidget::SetProfileName(const QString& description)
{
    if (auto* box = findChild<QAbstractButton*>(QStringLiteral("chProfile")))
        box->setText(QCoreApplication::translate("FileFormat", "Profile") + QStringLiteral(": '%1'").arg(description));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
