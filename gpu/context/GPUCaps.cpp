/*
 * Probes the default graphics adapter once, records its identity, limits and texture formats, and
 * decides whether views may draw. CheckVideoCard drives this: it fetches the shared object through
 * ForWidget, runs Init while the state is still 0, then judges the recorded limits and either
 * leaves state 1 or stores an explanation with state -1. Later calls answer from that state
 * without touching the graphics system. ReportError builds on the same identity texts, so its long
 * message form appears only after a successful Init.
 */
#include "gpu/context/GPUCaps.h"

#include "gpu/base/GpuLog.h"
#include "gpu/base/GpuSettings.h"
#include "gpu/context/GraphicsSystem.h"
#include "gpu/device/GpuResultName.h"
#include "gpu/texture/TextureFormat.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <map>

namespace Orvex::GPU {

namespace {

std::map<int, GPUCaps::ptr_t>& capsMap()
{
    static std::map<int, GPUCaps::ptr_t> map;
    return map;
}

const D3DCAPS9& zeroCaps()
{
    static const D3DCAPS9 caps;
    return caps;
}

GPUCaps::WarningBox& warningBox()
{
    static GPUCaps::WarningBox box = [](const QString& title, const QString& text) {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    };
    return box;
}

std::function<QString()>& productNameSource()
{
    static std::function<QString()> source = [] {
        return QCoreApplication::instance() ? QCoreApplication::translate("ProductName", "Pentimore AI")
                                            : QStringLiteral("Pentimore AI");
    };
    return source;
}

// The context names GPUWidget, not this class, because translations are looked up by context and
// source text together; changing either one makes the lookup fall back to the untranslated text.
QString tr(const char* text) { return QCoreApplication::translate("Orvex::GPU::GPUWidget", text); }

QString padRight(uint32_t value, int width)
{
    QString s = QString::number(value);
    while (s.size() < width)
        s.append(QLatin1Char('0'));
    return s;
}

}  // namespace

GPUCaps::GPUCaps(int key) : key_(key) {}

// The high and low halves of each word become the four parts. For example, low = 0x0005007B holds
// 5 and 123, which print as "50" and "1230". A 5 and a 50 therefore read alike, so the text is for
// display and cannot be turned back into numbers.
QString GPUCaps::driverVersionText(uint32_t high, uint32_t low)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(high >> 16)
        .arg(high & 0xFFFF)
        .arg(padRight(low >> 16, 2))
        .arg(padRight(low & 0xFFFF, 4));
}

GPUCaps::ptr_t GPUCaps::ForScreen(int screenNumber)
{
    // Without an application object there are no screens to ask for, so one is assumed and only -1
    // and 0 pass without a log entry.
    const int count = QGuiApplication::instance() ? QGuiApplication::screens().size() : 1;
    if (screenNumber != -1 && (screenNumber < 0 || screenNumber >= count))
        qCCritical(lcGpu, "Invalid screenNum: %d, switch to parimary screenNum\n", screenNumber);
    // One object for every screen: the device always runs on the default adapter.
    const int key = 0;
    auto& map = capsMap();
    auto it = map.find(key);
    if (it != map.end())
        return it->second;
    ptr_t caps(new GPUCaps(key));
    map.emplace(key, caps);
    return caps;
}

// A widget whose screen is not in the list gives -1 from indexOf, which is mapped to 0 so that
// callers get a usable index.
int GPUCaps::screenNumberOf(const QWidget* widget)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() <= 1 || !widget)
        return 0;
    const int i = screens.indexOf(widget->screen());
    return i < 0 ? 0 : i;
}

GPUCaps::ptr_t GPUCaps::ForWidget(const QWidget* widget) { return ForScreen(screenNumberOf(widget)); }

// Objects still referenced elsewhere live on with their old state; the next ForScreen makes a new
// one in state 0, which is checked again.
void GPUCaps::resetAll() { capsMap().clear(); }

void GPUCaps::setWarningBox(WarningBox box) { warningBox() = std::move(box); }

void GPUCaps::setProductNameSource(std::function<QString()> source) { productNameSource() = std::move(source); }

const D3DCAPS9& GPUCaps::DeviceCaps() const { return caps_ ? *caps_ : zeroCaps(); }

void GPUCaps::SetError(const QString& text, int state)
{
    lastError_ = text;
    state_ = state;
}

bool GPUCaps::Init(uint32_t adapter)
{
    // Failure is assumed first, so each early return below leaves -1 without setting it again.
    state_ = -1;
    driverVersion_.clear();
    description_.clear();
    driverName_.clear();
    lastError_.clear();
    caps_ = std::make_unique<D3DCAPS9>();
    std::fill(std::begin(formats_), std::end(formats_), false);

    IGraphicsSystem* system = graphicsSystem();
    if (!system)
        return false;
    D3DADAPTER_IDENTIFIER9 id;
    GpuResult r = system->getAdapterIdentifier(adapter, 0, id);
    if (gpuFailed(r)) {
        qCCritical(lcGpu, "Failed D3D::GetAdapterIdentifier( %d )\nDX_ERROR[ 0x%X %s ]\n", int(adapter), unsigned(r),
                   gpuResultName(r));
        return false;
    }
    description_ = QString::fromLocal8Bit(id.Description.c_str());
    driverName_ = QString::fromLatin1(id.Driver.c_str());
    driverVersion_ = driverVersionText(id.DriverVersionHighPart, id.DriverVersionLowPart);
    deviceName_ = QString::fromLatin1(id.DeviceName.c_str());

    r = system->getDeviceCaps(adapter, D3DDEVTYPE_HAL, *caps_);
    if (gpuFailed(r)) {
        qCCritical(lcGpu, "Failed D3D::GetDeviceCaps( %d )\nDX_ERROR[ 0x%X %s ]\n", int(adapter), unsigned(r),
                   gpuResultName(r));
        return false;
    }
    // The smaller side is kept so that a square texture of this size fits: limits of 4096 x 2048
    // give 2048.
    maxTextureSize_ = int(std::min(caps_->MaxTextureWidth, caps_->MaxTextureHeight));
    maxSimultaneousTextures_ = int(caps_->MaxSimultaneousTextures);
    maxAnisotropy_ = int(caps_->MaxAnisotropy);
    // The index is the texture format code itself, which lets supportsFormat look up the answer
    // directly.
    for (int k = 0; k < 8; ++k)
        formats_[k] = gpuSucceeded(system->checkDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                             D3DRTYPE_TEXTURE, d3dFormatOf(k)));
    // Added to every tile and area vertex: a NaN or infinite setting would leave nothing drawable.
    const float offset =
        float(gpuSettingsGroup().value(QStringLiteral("WorkSpace/Viewport/brushError"), -0.5).toDouble());
    rasterOffset_ = std::isfinite(offset) ? offset : -0.5f;
    state_ = 1;
    return true;
}

void GPUCaps::ReportError(GpuResult code, const QString& text)
{
    QString codeText;
    if (code != 0)
        codeText = QStringLiteral("[ 0x%1 %2 ]").arg(uint32_t(code), 0, 16).arg(QLatin1String(gpuResultName(code)));
    QString message;
    // In any other state the stored error stays untouched, so a later device failure does not
    // replace the explanation left by CheckVideoCard.
    if (state_ == 1) {
        // One arg call with several strings replaces the markers in a single pass, so a percent
        // sign in the error text or card name is not taken for a marker.
        message = QStringLiteral("ERROR: %1%2\nVideocard: %3 ( %4 : %5 )\nDeviceName: '%6'\n")
                      .arg(text, codeText, description_, driverName_, driverVersion_, deviceName_);
        lastError_ = message;
    } else {
        message = QStringLiteral("ERROR: %1%2\n").arg(text, codeText);
    }
    qCCritical(lcGpu).noquote() << message;
}

bool GPUCaps::CheckVideoCard(QWidget* widget)
{
    ptr_t caps = ForWidget(widget);
    if (caps->state_ != 0)
        return caps->state_ > 0;

    QString log, user, card;
    const bool ok = caps->Init(0);
    // A filled driver version shows that the identity query succeeded, even if Init failed
    // afterwards on the capabilities. The failure branch uses the same test to choose between its
    // two texts.
    if (!caps->driverVersion_.isEmpty())
        card = QStringLiteral(" %1 ( %2 : %3 ) ").arg(caps->description_, caps->driverName_, caps->driverVersion_);
    if (ok) {
        log = QStringLiteral("Videocard <%1> not supported required caps:\n").arg(card);
        user = tr("Videocard <%1> not supported required caps:\n").arg(card);
        int problems = 0;
        // Each line is filled in before it is appended, so the card name already in the text is
        // never scanned for markers. Both occurrences of %1 are replaced, so a size of 64 reads
        // "64x64".
        auto add = [&](const char* line, const QString& a) {
            log += QString::fromLatin1(line).arg(a);
            user += tr(line).arg(a);
            ++problems;
        };
        if (caps->maxTextureSize_ < 128)
            add(" Too small texture size: %1x%1\n", QString::number(caps->maxTextureSize_));
        if (caps->maxSimultaneousTextures_ < 2)
            add(" Not enough blend stages: %1\n", QString::number(caps->maxSimultaneousTextures_));
        if (!caps->supportsFormat(TextureA8R8G8B8))
            add(" Not supported texture format: %1\n", QStringLiteral("32BGRA"));
        // Missing line texturing is tolerated when it is the only shortcoming: the user is warned
        // and the state stays 1. Together with another problem it is just one more line in the
        // refusal. Testing it last is what makes the problem count complete here.
        if (!(caps->DeviceCaps().LineCaps & D3DLINECAPS_TEXTURE)) {
            if (problems == 0) {
                warningBox()(productNameSource()(),
                             tr("Your video card '%1' does not support line texture-mapping features.\n"
                                "Not all visualization features of this program will work")
                                 .arg(card));
                return true;
            }
            log += QStringLiteral(" Line texture-mapping is not supported\n");
            user += tr(" Line texture-mapping is not supported\n");
            ++problems;
        }
        // The heading built above is dropped unused when nothing was added to it.
        if (problems == 0)
            return true;
    } else {
        if (!caps->driverVersion_.isEmpty()) {
            log = QStringLiteral("Can't initialize hardware accelerator:\n") + card;
            user = tr("Can't initialize hardware accelerator:\n") + card;
        } else {
            log = QStringLiteral("No graphic 3d accelerator has been found.\n");
            user = tr("No graphic 3d accelerator has been found.\n");
        }
        // With no adapter found the driver name is empty, so that case takes the branch asking for
        // the log file.
        if (caps->driverName_.compare(QLatin1String("vga.dll"), Qt::CaseInsensitive) == 0) {
            user += tr("\n\nEither the appropriate video card driver was not installed,\n"
                       "or your system was booted into Safe Mode (only limited services and drivers).\n");
        } else {
            const QString email =
                gpuSettingsGroup().value(QStringLiteral("SupportEmail"), QStringLiteral("support@orvex.com")).toString();
            user += tr("\nPlease send the log file \"Orvex.log\" to %1\n").arg(email);
        }
    }
    // Init may already have set state 1, so this call is what turns a working adapter with too few
    // capabilities into a refusal that later calls repeat.
    caps->SetError(user, -1);
    qCCritical(lcGpu).noquote() << log;
    return false;
}

}  // namespace Orvex::GPU
