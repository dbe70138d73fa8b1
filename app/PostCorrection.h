#pragma once
// The post-corrections of the standalone editor: brightness/contrast, hue/saturation, sepia and
// the vignette, kept as the live values of the main window and carried into four hidden
// adjustment layers at the front of every loaded document's root group. A layer is shown only
// while its values differ from the defaults; every change is one undo step, and undo and redo
// read the values back from the layers. The values are not stored in the settings.
//
// GUI thread only. Before the first document the slots only keep values.

#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Vignette.h"
#include "document/data/DocumentData.h"
#include "document/workspace/WorkSpace.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractButton;

namespace Orvex {

namespace Document {
class AdjustLayer;
class WorkSpace;
class Adj_PostUI;
class Adj_VignetteUI;
} // namespace Document

struct BrightnessContrast
{
    double brightness = 0;  // -100..100
    double contrast = 0;    // -100..100
    bool isDefault() const { return brightness == 0 && contrast == 0; }
};

class PostCorrection : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t NoLayer = 0xFFFFFFFFu;

    explicit PostCorrection(QObject* parent = nullptr);
    ~PostCorrection() override;

    BrightnessContrast brightnessContrast;
    Document::Adjustment_HueSaturation::sParams hueSaturation;
    Document::VignetteParams vignetteParams;
    bool sepiaOn = false;

    uint32_t brightnessContrastLayerId = NoLayer;
    uint32_t hueSaturationLayerId = NoLayer;
    uint32_t vignetteLayerId = NoLayer;
    uint32_t blackAndWhiteLayerId = NoLayer;

    // The workspace whose document holds the layers, the panels that show the values and the
    // Sepia box (any may be null).
    void setWorkSpace(Document::WorkSpace* workspace);
    void setPanels(Document::Adj_PostUI* post, Document::Adj_VignetteUI* vignette, QAbstractButton* sepia);

    // The four layers, hidden, inserted at the front of the document's root group (before it is
    // installed): black-and-white, brightness/contrast, hue/saturation, vignette.
    void createPostCorrectionLayers(Document::DocumentData& document);
    // After the document is installed: a grey document resets hue/saturation and sepia and
    // disables the colour controls; then the values go into the new layers.
    void documentInstalled();
    // After undo and redo: the values and the panels from the layers.
    void syncPostCorrectionFromLayers();

    // The corrections a batch applies: private copies of the values, only those not at their
    // defaults (black-and-white when sepia is on).
    Document::Adjustment::ptr_t brightnessContrastCorrection() const;
    Document::Adjustment::ptr_t hueSaturationCorrection() const;
    Document::Adjustment::ptr_t vignetteCorrection() const;
    Document::Adjustment::ptr_t blackAndWhiteCorrection() const;
    static Document::Adjustment_BlackAndWhite* newSepia();

public slots:
    void OnAdjustmentsChanged();
    void OnBrightnessContrastChanged();
    void OnHueSaturationChanged();
    void OnVignetteChanged();
    void OnColorOverlayChanged(bool on);
    void OnColorOverlayDefaults();

private:
    const Document::DocumentData* document() const;
    Document::AdjustLayer* layerOf(uint32_t id) const;
    uint32_t colourChannels() const;
    // The layer taken for change with its adjustment made private, or null.
    Document::AdjustLayer* editLayer(uint32_t id, Document::Adjustment** adjustment);
    // One undo step that copies the values into the layer and shows or hides it.
    void changeLayer(uint32_t id, const char* label, bool on,
                     const std::function<void(Document::Adjustment*)>& copy);

    // A change while another transaction is open (a stroke the retouching filter still works
    // on) waits until it closes: begun inside it, the change would commit that one in its place.
    using Slot = void (PostCorrection::*)();
    bool postponed(Slot slot);
    void runPostponed();
    void applySepia();
    std::vector<Slot> postponed_;

    QPointer<Document::WorkSpace> workspace_;
    QPointer<Document::Adj_PostUI> postUI_;
    QPointer<Document::Adj_VignetteUI> vignetteUI_;
    QPointer<QAbstractButton> sepiaBox_;
};

} // namespace Orvex
