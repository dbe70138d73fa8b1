#pragma once

#include <QCursor>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QSvgRenderer;
class QWidget;

// Style icons, pixmaps and cursors.
//
// Widgets name icons by a prefix relative to the style's resource folder ("topbar/open",
// "components/cancel"); the icon's states come from a family of files sharing the prefix:
//   SVG:   -normal.svg -normal-hovered.svg -normal-clicked.svg -normal-disabled.svg
//          -checked.svg -checked-hovered.svg -checked-clicked.svg -checked-disabled.svg
//   PNG A: .png -hover.png -clicked.png -disabled.png
//   PNG B: the SVG names with ".png"
// The SVG family wins when "-normal.svg" exists. Relatively named icons live in a StyleIconEngine
// that resolves them again whenever the style's folder or the interface scale changes. Names
// that begin with "$", "/", ":" or "\" or have a drive colon second are absolute. Images are
// rendered once per state at their final pixel size (the interface scale applied). Failures are
// warnings on the "default" category, never exceptions. GUI thread only.

namespace Orvex::Style {

bool isAbsoluteIconName(const QString& name);
// A relative name prefixed with the current style's ResourcePath; other names unchanged.
QString stylePath(const QString& name);

// Relative name: an engine icon (null when nothing resolves); absolute: iconByPrefixAbs.
QIcon styleIcon(const QString& name, const QSize& size = QSize(-1, -1));
QIcon iconByPrefixAbs(const QString& prefix, const QSize& size, bool verbose);
QIcon iconByPrefixAbsSvg(const QString& prefix, const QSize& size, bool verbose);
// Each state's file from the current style's folder, else from the related styles' folders.
QIcon loadIconForEngine(const QString& name, const QSize& size);

// Button properties read by the styles: "orvexShape", "orvexIcon", "orvexIconSize".
void setOrvexIcon(QAbstractButton* button, const char* iconName);
void setButtonShape(QWidget* widget, const char* shape);
void setShapeAndIcon(QAbstractButton* button, const char* iconName, const char* shape,
                     const QSize& size = QSize(-1, -1));

// An SVG or raster image; without a valid size enlarged by uiScale, with one taken as final.
bool loadStylePixmap(QPixmap& target, const QString& path, const QSize& size = QSize(-1, -1));
QPixmap loadScaledPixmap(const QString& path, const QSize& size, double factor);
// The longest side an SVG picture is drawn at, whatever size its file declares.
constexpr double kMaxSvgSide = 2048;
QPixmap renderSvgPixmap(QSvgRenderer& renderer, const QSize& size, double factor);
QPixmap fadedPixmap(const QPixmap& pixmap, double opacity);
// ":/cursors/" + name with the hot spot (-1, -1 centres it); the arrow cursor when missing.
QCursor loadCursor(const char* name, int hotX = -1, int hotY = -1, const QSize& size = QSize(-1, -1));
// The application's window icon at that width (times uiScale when scaled); null without one.
QPixmap appIconPixmap(int width, bool scaled);

// Draws a relatively named icon and follows style and scale changes.
class StyleIconEngine : public QIconEngine
{
public:
    StyleIconEngine(const QString& resourcePath, const QString& name, const QIcon& icon, double scale,
                    const QSize& size);
    ~StyleIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap&, QIcon::Mode, QIcon::State) override {}
    void addFile(const QString&, const QSize&, QIcon::Mode, QIcon::State) override {}
    QString key() const override { return QString(); }
    QIconEngine* clone() const override;
    bool read(QDataStream&) override { return false; }
    bool write(QDataStream&) const override { return false; }
    void virtual_hook(int id, void* data) override;

    const QString& resourcePath() const { return resourcePath_; }
    const QString& name() const { return name_; }

private:
    void refresh();

    QString resourcePath_;
    QString name_;
    QIcon icon_;
    double scale_;
    QSize size_;
};

} // namespace Orvex::Style
