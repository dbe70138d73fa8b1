#include "gui/widgets/detail/ScaledParamForm.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/GeneralSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Orvex::GUI::Detail {

void ScaledParamForm::setup(QWidget* widget, const char* objectName, bool labelMinimum, QWidget* spinBox)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QLatin1String(objectName));
    widget->resize(250, 48);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(2, -1, -1, -1);
    verticalLayout->addLayout(horizontalLayout);
    label = new QLabel(QStringLiteral("TextLabel"), widget);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(labelMinimum ? QSizePolicy::Minimum : QSizePolicy::Maximum, QSizePolicy::Preferred);
    horizontalLayout->addWidget(label);
    labelSuffix = new QLabel(QStringLiteral(", %"), widget);
    labelSuffix->setObjectName(QStringLiteral("labelSuffix"));
    labelSuffix->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout->addWidget(labelSuffix);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    horizontalLayout->addWidget(spinBox);
    slider = new GeneralSlider(widget);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setOrientation(Qt::Horizontal);
    verticalLayout->addWidget(slider);
    labelSuffix->setText(QString());
    spinBox->setMinimumWidth(widget->style()->pixelMetric(Style::PM_ParamSpinBoxMinWidth, nullptr, widget));
}

} // namespace Orvex::GUI::Detail
