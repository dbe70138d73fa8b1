#include "gui/widgets/detail/IntParamForm.h"

#include "gui/styles/StyleOptions.h"
#include "gui/widgets/OrvexSlider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Orvex::GUI::Detail {

void IntParamForm::setup(QFrame* widget, const char* objectName, const char* layoutName)
{
    if (widget->objectName().isEmpty())
        widget->setObjectName(QLatin1String(objectName));
    widget->resize(248, 50);
    layout = new QVBoxLayout(widget);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(0);
    layout->addLayout(hboxLayout);

    label = new QLabel(widget);
    label->setObjectName(QStringLiteral("label"));
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(policy);
    label->setText(QStringLiteral("TextLabel"));
    hboxLayout->addWidget(label);

    labelSuffix = new QLabel(widget);
    labelSuffix->setObjectName(QStringLiteral("labelSuffix"));
    labelSuffix->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelSuffix->setText(QStringLiteral(", %"));
    hboxLayout->addWidget(labelSuffix);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(4, -1, -1, -1);
    paramBox = new QSpinBox(widget);
    paramBox->setObjectName(QStringLiteral("ParamBox"));
    horizontalLayout->addWidget(paramBox);
    hboxLayout->addLayout(horizontalLayout);

    paramSlider = new OrvexSlider(widget);
    paramSlider->setObjectName(QStringLiteral("ParamSlider"));
    paramSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    paramSlider->setFocusPolicy(Qt::NoFocus);
    paramSlider->setOrientation(Qt::Horizontal);
    layout->addWidget(paramSlider);
}

void finishIntParamForm(QFrame* widget, IntParamForm& form)
{
    form.paramBox->setMinimumWidth(widget->style()->pixelMetric(Style::PM_ParamSpinBoxMinWidth, nullptr, widget));
    form.label->setBuddy(form.paramBox);
    form.labelSuffix->setText(QString());
}

} // namespace Orvex::GUI::Detail
