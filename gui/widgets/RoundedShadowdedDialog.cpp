/*
 * Stacks a title margin and one expanding content widget, then centres the dialog on its parent's
 * frame; without a parent it is not moved.
 */
#include "gui/widgets/RoundedShadowdedDialog.h"

#include <QVBoxLayout>

namespace Orvex::GUI {

RoundedShadowdedDialog::RoundedShadowdedDialog(QWidget* parent) : FileOptionsDialog(parent, StandardFlags)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    addTitleMargin(layout_, TitleSpace);
    content_ = new QWidget(this);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout_->addWidget(content_);
    if (parent) {
        // Uses the size the dialog has before setContentLayout can run, so content that enlarges
        // it later is not recentred here.
        const QRect p = parent->frameGeometry(), f = frameGeometry();
        const QPoint centre((p.left() + p.right()) / 2, (p.top() + p.bottom()) / 2);
        move(centre - QPoint((f.right() - f.left()) / 2, (f.bottom() - f.top()) / 2));
    }
}

RoundedShadowdedDialog::~RoundedShadowdedDialog() = default;

void RoundedShadowdedDialog::setContentLayout(QLayout* layout) { content_->setLayout(layout); }

} // namespace Orvex::GUI
