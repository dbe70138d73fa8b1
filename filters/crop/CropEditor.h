#pragma once
// CropEditor: the workspace filter that takes the retouching filter's place while the user crops
// the document. It opens a transaction when it connects, puts a crop frame (CropTransform) over
// the image window, and on OK crops the document as one undo step named "Crop" (the job runs on its
// worker thread and reports -2 with the change word or -3); Cancel, Escape and a crop with nothing
// to cut close the transaction without a step. Either way it then asks the workspace to remove it
// (0x20000), once. The crop itself (Document::CropDocument) runs on the GUI thread when the worker
// reports, since it edits the workspace's document. GUI thread except DoWork.

#include "document/jobs/WorkJobContext.h"
#include "document/layers/XFormParams.h"
#include "cmm/manager/ColorExchange.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "filters/crop/CropTransform.h"
#include "foundation/RectT.h"
#include "view/AbstractTool.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace Orvex::Document::Filters {

class CropEditor;
struct CropEditorForm;

class CropEditor : public WorkSpaceFilter, public WorkJobContext
{
    Q_OBJECT
    Q_CLASSINFO("FilterIcon", "tools/crop")
    Q_CLASSINFO("FilterName", "Crop Tool")
    Q_CLASSINFO("FilterDescription", "CropTool_HINT")

public:
    using ptr_t = RefPtr<CropEditor>;

    CropEditor(const IRect& rect, int trimMode);
    ~CropEditor() override;

    // The initial frame of the main window: the document inset by one twentieth on each side.
    static IRect initialRect(const ISize& document);

    void OnConnectWorkSpace() override;
    void OnDisconnectWorkSpace() override;

    void Stop(bool run) override;
    void AcceptJob(const void* item) override;
    bool HasWork() override { return true; }
    void DoWork() override;

    void OnAttachImageWindow() override;
    void OnDetachImageWindow() override;
    void OnImageZoomed(double) override { OnWindowSized(); }
    void OnViewportMoved(const DPoint&) override { OnWindowSized(); }
    void OnViewportSized(const ISize&) override { OnWindowSized(); }
    void attachWindow(DataView::ImageWindow* window);
    // After a view change: a running drag keeps its grip, the frame is redrawn.
    void OnWindowSized();
    void UpdateCursor(int state) override;
    void detachWindow();

    // ---- Panel and settings (CropEditorPanel.cpp).
    QWidget* GetPanelUI() override { return CreatePanel(); }
    QWidget* CreatePanel();
    CropEditorForm* form() const { return form_.get(); }
    void LoadSettings(const SettingsGroupRO& group, bool allKeys) override;
    void SaveSettings(SettingsGroupRW& group, bool allKeys) override;
    void syncPanel();
    void redrawShield();
    double currentRatio() const;
    void syncRatioFields();
    void showPresetSize();
    // The document size the panel's "Original" entry uses before a workspace is connected.
    void setDocumentSize(const ISize& size) { documentSize_ = size; }

    int trimSides = 15;
    bool aspectSwapped = false;
    int customRatioX = 10;
    int customRatioY = 10;
    bool shieldOn = true;
    DataStorage::ColorExchange shieldColor{QColor(0, 0, 0, 170)};

    // ---- Trim, size label and the close question (CropTrim.cpp).
    void applyTrim();
    void setTrimMode(int mode);
    int trimMode() const { return trimMode_; }
    // The selection the workspace showed when the editor connected (0: none).
    int32_t rememberedSelection() const { return selectionId_; }
    QString sizeText() const;
    void updateSizeLabel();
    int QueryFinish(int reason) override;
    bool Finish(int reason) override;
    // Answers "Crop the image?" in place of the dialog (tests); empty: the dialog.
    std::function<int()> askCrop;

    CropTransform* frame() const { return frame_.get(); }
    const IRect& cropRect() const { return rect_; }
    bool finished() const { return finished_; }
    int cropMode = 0; // 0 delete the cropped area, 1 hide it

public slots:
    void OnOk();
    void OnCancel();
    void OnReset();
    void DefferedStart();
    virtual void SignalFromWorkThread(int code, const void* userData);
    void Retranslate();
    void OnCropModeChanged(int index);
    void on_chShieldColor_clicked();
    void on_bnShieldColor_colorChanged(Orvex::DataStorage::ColorExchange color);
    void OnOpacityChanged(int value);
    void OnOpacityBeginPopup();
    void OnOpacityEndPopup(bool accepted);
    void OnAspRotateClicked();
    void OnAspItemSelected();
    void OnAspWidthChanged();
    void OnAspHeightChanged();
    void OnTrimModeChanged(int index);
    void OnTrimSideChanged(int state);
    void OnTransformChanged();

private:
    static constexpr int kFinished = -2;
    static constexpr int kFailed = -3;
    void finish();

    IRect rect_;
    int trimMode_ = 0;
    bool finished_ = false;
    unsigned jobChanges_ = 0;
    XFormUtils::XFormParams jobPlacement_;
    std::unique_ptr<CropTransform> frame_;
    DataView::ImageWindow* window_ = nullptr;
    ISize documentSize() const;
    QPointer<QWidget> panel_;
    std::unique_ptr<CropEditorForm> form_;
    bool opacityPopup_ = false;
    int savedOpacity_ = 100;
    ISize documentSize_;
    IRect trimContent(int mode);
    // Shows the remembered selection in trim mode 2, hides it in the others.
    void showSelectionForTrim();
    int32_t selectionId_ = 0;
    std::map<int, IRect> trimCache_;
    int lastAnswer_ = 0;
};

// The bounds of the pixels of which any channel differs from the pixel at the point, within
// `area` (clipped to the plane; an empty area means the whole plane).
IRect colorContentBounds(const DataStorage::PixelPlane& plane, const IPoint& point, const IRect& area = IRect());

} // namespace Orvex::Document::Filters
