#pragma once

#include <QPixmap>
#include <QWidget>

// The window behind a frameless dialog that paints the dialog's blurred drop shadow and asks the
// style for its outline. Object name "JustShadow" (dialog placement skips such windows).

namespace Orvex::GUI {

class FileOptionsDialog;

class ShadowDialogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowDialogWidget(QWidget* parent);
    ~ShadowDialogWidget() override;

    FileOptionsDialog* dialog = nullptr;
    int radius = 4;
    int offset = 3;
    const QPixmap& cachedShadow() const { return cache_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap cache_;
};

} // namespace Orvex::GUI
