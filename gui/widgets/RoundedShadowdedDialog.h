#pragma once

#include "gui/widgets/FileOptionsDialog.h"

class QVBoxLayout;

// A frameless dialog whose contents go into one widget below the title bar; centred over its
// parent.

namespace Orvex::GUI {

class RoundedShadowdedDialog : public FileOptionsDialog
{
    Q_OBJECT
public:
    explicit RoundedShadowdedDialog(QWidget* parent = nullptr);
    ~RoundedShadowdedDialog() override;

    void setContentLayout(QLayout* layout);
    QWidget* content() const { return content_; }

private:
    QVBoxLayout* layout_;
    QWidget* content_;
};

} // namespace Orvex::GUI
