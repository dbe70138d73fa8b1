#pragma once
// SaveOptionsBaseWidget: the base of the per-format options pages that the save dialog shows below
// its file chooser. A page edits its format's save options directly and reports the lost-data
// mask of the current choices through Attention. GUI thread only.

#include "formats/framework/FileSaveOptionsBase.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QVBoxLayout;

namespace Orvex {
namespace Document {
namespace FileFormat {

class SaveOptionsBaseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsBaseWidget(QWidget* parent = nullptr);
    ~SaveOptionsBaseWidget() override;

    // Labels the page's profile choice (its check box "chProfile", when it has one) with
    // "Profile: '<description>'".
    virtual void SetProfileName(const QString& description);

    // The warning icon ":/png/Warning.png" on a choice whose data would be lost, or none.
    static void MarkLost(QAbstractButton* box, bool lost);
    // Enabled and checked as the feature is used and chosen; unchecked and disabled when unused.
    static void ShowChoice(QAbstractButton* box, bool used, bool chosen);

signals:
    void Attention(int lostFeatures);

protected:
    // The page frame every format uses: object name and translation context `form`, size, a
    // vertical layout "verticalLayout" (margins 7, 2, 7, 0) holding the bold title "label".
    QVBoxLayout* BuildFrame(const char* form, int width, int height, int minimumWidth, int spacing, const char* title);
    QCheckBox* NewCheckBox(const char* form, const char* name, const char* text, int minimumWidth);
    // A keep choice changed: the lost bit follows it, the box shows the warning when lost, and
    // Attention reports the whole lost mask.
    void KeepChanged(QAbstractButton* box, int& lostFeatures, int lostBit, bool kept);
};

// SaveOptionsPage::drop of every page.
void DropSaveOptionsPage(FileSaveOptionsBase& options);

// The SaveOptionsPage of a format whose page class Page edits its options class Options.
template <class Page, class Options>
SaveOptionsPage SaveOptionsPageOf()
{
    SaveOptionsPage page;
    page.make = [](FileSaveOptionsBase& options) { options.page = new Page(static_cast<Options*>(&options)); };
    page.drop = &DropSaveOptionsPage;
    return page;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
