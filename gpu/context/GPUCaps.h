#pragma once
// GPUCaps: what the graphics adapter can do, once per process: identity texts, the limits and
// texture formats the views depend on, the full capability record, the rasterisation offset
// setting ("WorkSpace/Viewport/brushError") and the last error text of the GPU layer, which the
// widget paints in place of the image when no device can be had.
//
// One object per process (key 0: the device always runs on the default adapter), kept in a
// process-wide map and handed out as a shared reference. CheckVideoCard runs once per process,
// when the first widget is shown; later widgets reuse its result. State goes 0 -> 1 (initialised
// and good enough) or 0 -> -1 (no adapter, or a required capability missing) and never back.
//
// GUI thread. Failures never throw: they leave state -1 with a translated explanation as the last
// error text and the untranslated one in the log ("lib.dv").

#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "gpu/device/GpuRecords.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Orvex::GPU {

class GPUCaps : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<GPUCaps>;

    // -1 means the primary screen; an unknown number logs and uses the primary screen.
    static ptr_t ForScreen(int screenNumber);
    static ptr_t ForWidget(const QWidget* widget);
    // The screen number of a widget: 0 with one screen, else its screen's index.
    static int screenNumberOf(const QWidget* widget);

    // Fills the object from the graphics system (callers pass adapter 0).
    bool Init(uint32_t adapter);
    // The capability record, or an all-zero one before a successful Init.
    const D3DCAPS9& DeviceCaps() const;
    // Builds, logs (critical) and, while the state is 1, keeps an error message.
    void ReportError(GpuResult code, const QString& text);
    QString LastError() const { return lastError_; }
    void SetError(const QString& text, int state);

    // The video-card check (see the class comment); true when views can draw.
    static bool CheckVideoCard(QWidget* widget);

    int state() const { return state_; }
    int key() const { return key_; }
    const QString& driverVersion() const { return driverVersion_; }
    const QString& description() const { return description_; }
    const QString& driverName() const { return driverName_; }
    const QString& deviceName() const { return deviceName_; }
    int maxTextureSize() const { return maxTextureSize_; }
    int maxSimultaneousTextures() const { return maxSimultaneousTextures_; }
    int maxAnisotropy() const { return maxAnisotropy_; }
    // Texture format codes 0 .. 7 (Texture.h).
    bool supportsFormat(int code) const { return code >= 0 && code < 8 && formats_[code]; }
    float rasterOffset() const { return rasterOffset_; }

    // "%1.%2.%3.%4" of a driver version: product, version, sub-version padded on the right with '0'
    // to two characters, build padded on the right to four.
    static QString driverVersionText(uint32_t high, uint32_t low);

    // ---- Seams
    // The warning box of a card without line texturing: title (the product name) and text.
    using WarningBox = std::function<void(const QString& title, const QString& text)>;
    static void setWarningBox(WarningBox box);
    // The product name of message titles ("Pentimore AI" in the context "ProductName" until the
    // shell installs its own).
    static void setProductNameSource(std::function<QString()> source);
    // Forgets every object (tests run scenarios one after another in a process).
    static void resetAll();

private:
    GPUCaps(int key);

    int state_ = 0;
    int key_ = 0;
    QString driverVersion_, description_, driverName_, deviceName_;
    int maxTextureSize_ = -1;
    int maxSimultaneousTextures_ = -1;
    int maxAnisotropy_ = -1;
    bool formats_[8] = {};
    float rasterOffset_ = -0.5f;
    std::unique_ptr<D3DCAPS9> caps_;
    QString lastError_;
};

}  // namespace Orvex::GPU
