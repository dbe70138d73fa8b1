/*
 * Builds icons, pixmaps and cursors from resource files, sized for the UI scale. styleIcon sends
 * absolute names to iconByPrefixAbs, which gives a fixed icon. Relative names go through
 * loadIconForEngine and are wrapped in a StyleIconEngine, which reloads them when the application
 * style's ResourcePath or the UI scale has changed. Both routes meet in familyIcon, which picks
 * one of three file families and fills the QIcon's modes and states. The button helpers also
 * record shape and icon name as dynamic properties, and the shape is what the shadow styles read
 * for button widths.
 */
#include "gui/styles/StyleIcons.h"

#include "gui/styles/StyleFolders.h"
#include "gui/styles/UiScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include <algorithm>

namespace Orvex::Style {

namespace {

QString currentResourcePath() { return QApplication::style()->property("ResourcePath").toString(); }

// Where the states of an icon family are read: prefix + suffix, or for a relatively named icon the
// style folder overlay's file of that name.
struct FamilyFiles {
    QString prefix;
    QString folder; // empty: prefix is absolute
    // Each suffix is resolved separately, so one icon may take its normal picture from the style's
    // own folder and its hovered one from a related folder.
    QString operator()(const char* suffix) const
    {
        const QString rel = prefix + QLatin1String(suffix);
        return folder.isEmpty() ? rel : styleFile(folder, rel);
    }
    // The path for messages: it names the style's own folder, without the overlay search.
    QString shown(const char* suffix) const { return folder + prefix + QLatin1String(suffix); }
};

bool loadSvgPixmap(const QString& file, const QSize& size, double s, QPixmap& out)
{
    // Most states are optional, so a missing file is an ordinary result and is settled before the
    // renderer tries to open it.
    if (!QFile::exists(file))
        return false;
    QSvgRenderer renderer;
    if (!renderer.load(file))
        return false;
    out = renderSvgPixmap(renderer, size, s);
    return !out.isNull();
}

QPixmap rasterState(const FamilyFiles& files, const char* suffix, const QSize& size, double s)
{
    return loadScaledPixmap(files(suffix), size, s);
}

} // namespace

bool isAbsoluteIconName(const QString& name)
{
    // An empty name counts as absolute so that stylePath returns it empty instead of returning the
    // bare style folder, and styleIcon gives a null icon without a warning.
    if (name.isEmpty())
        return true;
    const QChar c = name.at(0);
    if (c == QLatin1Char('$') || c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('\\'))
        return true;
    // Catches drive letters, as in "C:/icons/open".
    return name.size() > 1 && name.at(1) == QLatin1Char(':');
}

QString stylePath(const QString& name)
{
    if (isAbsoluteIconName(name))
        return name;
    // Names a file in the current style's folder only; resolveStyleFile is what looks through the
    // related folders.
    return currentResourcePath() + name;
}

QPixmap renderSvgPixmap(QSvgRenderer& renderer, const QSize& size, double factor)
{
    // A size without a positive width and height means the picture's own default size.
    QSize sz = size;
    if (sz.width() <= 0 || sz.height() <= 0)
        sz = renderer.defaultSize();
    // A damaged file may declare any size: beyond kMaxSvgSide a side the picture is drawn
    // smaller, in its proportions, instead of asking for gigabytes.
    double dw = sz.width() * factor, dh = sz.height() * factor;
    // If the longer side comes to twice kMaxSvgSide, over is 2 and both sides are halved. The
    // sides stay doubles until after this step, so a huge declared size is cut down before it is
    // converted to int.
    const double over = std::max(dw, dh) / kMaxSvgSide;
    if (over > 1.0) {
        dw /= over;
        dh /= over;
    }
    const int w = int(dw);
    const int h = int(dh);
    // Truncation can bring a very thin picture to 0 pixels, for which no image can be painted.
    if (w <= 0 || h <= 0)
        return QPixmap();
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted; a QImage should not be
        // handed on while a painter is still active on it.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    return QPixmap::fromImage(image);
}

QPixmap loadScaledPixmap(const QString& path, const QSize& size, double factor)
{
    QPixmap pm(path);
    // At factor 1.0 the picture is returned in its own dimensions, whatever size says.
    if (factor == 1.0 || pm.isNull())
        return pm;
    if (size.width() >= 1 && size.height() >= 1)
        return pm.scaled(int(size.width() * factor), int(size.height() * factor), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    // Without a size, the height is scaled and the width follows in proportion: 20 x 10 at factor
    // 1.5 becomes 30 x 15.
    return pm.scaledToHeight(int(pm.height() * factor), Qt::SmoothTransformation);
}

bool loadStylePixmap(QPixmap& target, const QString& path, const QSize& size)
{
    // An explicit size is taken as final pixels, so the UI scale applies only when no size is
    // given.
    const bool explicitSize = size.width() >= 1 && size.height() >= 1;
    const double factor = explicitSize ? 1.0 : uiScale();
    if (!path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        target = loadScaledPixmap(path, size, factor);
    } else {
        QSvgRenderer renderer;
        // On this failure target keeps its former content, whereas a raster file that cannot be
        // read leaves it null. Callers should go by the return value or pass in an empty pixmap.
        if (!renderer.load(path))
            return false;
        target = renderSvgPixmap(renderer, explicitSize ? size : renderer.defaultSize(), factor);
    }
    return !target.isNull();
}

QPixmap fadedPixmap(const QPixmap& pixmap, double opacity)
{
    if (pixmap.isNull())
        return QPixmap();
    // Painting onto a transparent image multiplies the alpha: at opacity 0.25 an alpha of 200
    // becomes 50, and transparent areas stay transparent.
    QImage image(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, pixmap);
    }
    return QPixmap::fromImage(image);
}

namespace {

QIcon svgFamilyIcon(const FamilyFiles& files, const QSize& size, bool verbose)
{
    const double s = uiScale();
    QPixmap normal;
    {
        QSvgRenderer renderer;
        // The normal picture is the one required file; every other state has a substitute.
        if (!renderer.load(files("-normal.svg"))) {
            if (verbose)
                qWarning("Style::iconByPrefixAbsSvg('%s') is failed\n", qPrintable(files.shown("-normal.svg")));
            return QIcon();
        }
        normal = renderSvgPixmap(renderer, size, s);
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    // Substitutes form a chain: clicked falls back to hovered, and hovered to normal. A family
    // holding only "-normal.svg" therefore looks the same in all three, and its disabled state is
    // the normal picture at a quarter of its opacity.
    const auto state = [&](const char* suffix, const QPixmap& substitute) {
        QPixmap pm;
        return loadSvgPixmap(files(suffix), size, s, pm) ? pm : substitute;
    };
    const QPixmap hovered = state("-normal-hovered.svg", normal);
    icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
    const QPixmap clicked = state("-normal-clicked.svg", hovered);
    // Selected holds the pressed picture here, and Active the hovered one.
    icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
    icon.addPixmap(state("-normal-disabled.svg", fadedPixmap(normal, 0.25)), QIcon::Disabled, QIcon::Off);

    const QString checkedFile = files("-checked.svg");
    QPixmap checked;
    if (!loadSvgPixmap(checkedFile, size, s, checked)) {
        // A family without a checked picture is normal and stays silent; the warning is for a file
        // that exists but cannot be drawn.
        if (verbose && QFile::exists(checkedFile))
            qWarning("Style::iconByPrefixAbsSvg('%s') is failed\n", qPrintable(checkedFile));
        // Without checked pictures, the pressed one serves for the active icon of a button that is
        // on.
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        return icon;
    }
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    const QPixmap checkedHovered = state("-checked-hovered.svg", checked);
    icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
    icon.addPixmap(state("-checked-clicked.svg", checkedHovered), QIcon::Selected, QIcon::On);
    icon.addPixmap(state("-checked-disabled.svg", fadedPixmap(checked, 0.25)), QIcon::Disabled, QIcon::On);
    return icon;
}

// The "PNG A" family: .png -hover.png -clicked.png -disabled.png.
QIcon plainPngIcon(const FamilyFiles& files, const QPixmap& plain, const QSize& size, double s)
{
    QIcon icon;
    QPixmap hover = rasterState(files, "-hover.png", size, s);
    if (hover.isNull())
        hover = plain;
    QPixmap clicked = rasterState(files, "-clicked.png", size, s);
    if (clicked.isNull())
        clicked = hover;
    const QPixmap disabled = rasterState(files, "-disabled.png", size, s);
    icon.addPixmap(plain, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hover, QIcon::Active, QIcon::Off);
    // This family has no checked files, so the clicked picture goes to Active/On and not to
    // Selected as in the other two families.
    icon.addPixmap(clicked, QIcon::Active, QIcon::On);
    // With no disabled picture added, Qt derives one from the normal picture when it is needed;
    // the SVG family adds its own faded copy instead.
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    return icon;
}

// The "PNG B" family: the SVG names with ".png".
QIcon statePngIcon(const FamilyFiles& files, const QSize& size, bool verbose, double s)
{
    const QPixmap normal = rasterState(files, "-normal.png", size, s);
    if (normal.isNull()) {
        if (verbose)
            qWarning("Style::iconByPrefixAbs('%s') is failed\n", qPrintable(files.shown("-normal.*")));
        return QIcon();
    }
    // The same chain of substitutes as for SVG, except that a missing disabled picture is left to
    // Qt.
    const auto state = [&](const char* suffix, const QPixmap& substitute) {
        const QPixmap pm = rasterState(files, suffix, size, s);
        return pm.isNull() ? substitute : pm;
    };
    QIcon icon;
    const QPixmap hovered = state("-normal-hovered.png", normal);
    const QPixmap clicked = state("-normal-clicked.png", hovered);
    const QPixmap disabled = rasterState(files, "-normal-disabled.png", size, s);
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hovered, QIcon::Active, QIcon::Off);
    icon.addPixmap(clicked, QIcon::Selected, QIcon::Off);
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
    const QPixmap checked = rasterState(files, "-checked.png", size, s);
    if (checked.isNull()) {
        icon.addPixmap(clicked, QIcon::Active, QIcon::On);
        return icon;
    }
    const QPixmap checkedHovered = state("-checked-hovered.png", checked);
    icon.addPixmap(checked, QIcon::Normal, QIcon::On);
    icon.addPixmap(checkedHovered, QIcon::Active, QIcon::On);
    icon.addPixmap(state("-checked-clicked.png", checkedHovered), QIcon::Selected, QIcon::On);
    const QPixmap checkedDisabled = rasterState(files, "-checked-disabled.png", size, s);
    if (!checkedDisabled.isNull())
        icon.addPixmap(checkedDisabled, QIcon::Disabled, QIcon::On);
    return icon;
}

QIcon familyIcon(const FamilyFiles& files, const QSize& size, bool verbose)
{
    // The existence of "-normal.svg" alone decides. If that file then fails to load, the icon is
    // null and the PNG families are not tried.
    if (QFile::exists(files("-normal.svg")))
        return svgFamilyIcon(files, size, verbose);
    const double s = uiScale();
    // The plain picture is loaded here both as the test for its family and as its first state, so
    // plainPngIcon receives it ready made.
    const QPixmap plain = rasterState(files, ".png", size, s);
    if (!plain.isNull())
        return plainPngIcon(files, plain, size, s);
    return statePngIcon(files, size, verbose, s);
}

} // namespace

QIcon iconByPrefixAbsSvg(const QString& prefix, const QSize& size, bool verbose)
{
    // Goes straight to the SVG family, without the PNG fallback of iconByPrefixAbs. The empty
    // folder marks the prefix as absolute.
    return svgFamilyIcon(FamilyFiles{prefix, QString()}, size, verbose);
}

QIcon iconByPrefixAbs(const QString& prefix, const QSize& size, bool verbose)
{
    if (prefix.isEmpty())
        return QIcon();
    return familyIcon(FamilyFiles{prefix, QString()}, size, verbose);
}

QIcon loadIconForEngine(const QString& name, const QSize& size)
{
    // The loaders are told to keep quiet because the warning below covers a failure in any family,
    // and does so with the short name.
    const QIcon icon = name.isEmpty() ? QIcon() : familyIcon(FamilyFiles{name, currentResourcePath()}, size, false);
    if (icon.isNull())
        qWarning("Style::loadIconForEngine('%s') is failed\n", qPrintable(name));
    return icon;
}

QIcon styleIcon(const QString& name, const QSize& size)
{
    if (isAbsoluteIconName(name))
        return iconByPrefixAbs(name, size, true);
    const QIcon icon = loadIconForEngine(name, size);
    if (icon.isNull())
        return QIcon();
    // The QIcon takes ownership of the engine. The engine gets the icon already loaded, together
    // with the path and scale it was loaded for, so its first use does not load it again.
    return QIcon(new StyleIconEngine(currentResourcePath(), name, icon, uiScale(), size));
}

void setOrvexIcon(QAbstractButton* button, const char* iconName)
{
    if (!button)
        return;
    const QString name = QString::fromLatin1(iconName);
    // The name is recorded before loading, so it is kept even when the load fails; the button then
    // also keeps its previous icon.
    button->setProperty("orvexIcon", name);
    const QIcon icon = styleIcon(name, QSize(-1, -1));
    if (icon.isNull()) {
        qWarning("setOrvexIcon(): not loaded '%s'\n", iconName);
        return;
    }
    button->setIcon(icon);
    // A shaped button shows its picture at full size, up to 512 pixels a side. setButtonShape does
    // the same when an icon is already there, so the two may be called in either order.
    if (!button->property("orvexShape").toString().isEmpty())
        button->setIconSize(icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off));
}

void setButtonShape(QWidget* widget, const char* shape)
{
    if (!widget)
        return;
    widget->setProperty("orvexShape", QString::fromLatin1(shape));
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QIcon icon = button->icon();
        if (!icon.isNull())
            button->setIconSize(icon.actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off));
    }
}

void setShapeAndIcon(QAbstractButton* button, const char* iconName, const char* shape, const QSize& size)
{
    if (!button)
        return;
    const QString name = QString::fromLatin1(iconName);
    button->setProperty("orvexShape", QString::fromLatin1(shape));
    button->setProperty("orvexIcon", name);
    // Only a positive size is recorded. Unlike setOrvexIcon, this function leaves the button's
    // iconSize alone and sets the icon even when it is null, which clears the former one.
    if (size.width() > 0 && size.height() > 0)
        button->setProperty("orvexIconSize", size);
    button->setIcon(styleIcon(name, size));
}

QCursor loadCursor(const char* name, int hotX, int hotY, const QSize& size)
{
    // One negative side makes the whole size unset, so the cursor picture is drawn at its own size
    // times the UI scale.
    const QSize sz = (size.width() < 0 || size.height() < 0) ? QSize(-1, -1) : size;
    QPixmap pm;
    // The result can be ignored because pm starts out null and stays null on failure, which
    // selects the arrow cursor.
    loadStylePixmap(pm, QStringLiteral(":/cursors/") + QString::fromLatin1(name), sz);
    if (pm.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pm, hotX, hotY);
}

QPixmap appIconPixmap(int width, bool scaled)
{
    if (scaled)
        width = qRound(width * uiScale());
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull() || width <= 0)
        return QPixmap();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    if (sizes.isEmpty())
        return icon.pixmap(width, width); // an icon engine that lists no sizes draws at any size
    // The first listed size at least as wide as asked decides. With 16, 32 and 48 listed, a width
    // of 32 is returned as it is, and for 24 the 32 pixel picture is shrunk.
    for (const QSize& s : sizes) {
        if (s.width() == width)
            return icon.pixmap(s);
        if (s.width() > width)
            return icon.pixmap(s).scaledToWidth(width, Qt::SmoothTransformation);
    }
    return icon.pixmap(sizes.first()).scaledToWidth(width, Qt::SmoothTransformation);
}

// ------------------------------------------------------------------ StyleIconEngine
StyleIconEngine::StyleIconEngine(const QString& resourcePath, const QString& name, const QIcon& icon,
                                 double scale, const QSize& size)
    : resourcePath_(resourcePath), name_(name), icon_(icon), scale_(scale), size_(size)
{
}

StyleIconEngine::~StyleIconEngine() = default;

// Called at the start of each drawing or size query, so icons already set on widgets follow a
// change of style or scale without being told of it.
void StyleIconEngine::refresh()
{
    const QString path = currentResourcePath();
    const double s = uiScale();
    if (path == resourcePath_ && s == scale_)
        return;
    // Path and scale are stored before the load, so an icon the new style lacks is looked up and
    // warned about once, not at every repaint. Until the next change it is then null.
    resourcePath_ = path;
    scale_ = s;
    icon_ = loadIconForEngine(name_, size_);
}

void StyleIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    icon_.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize StyleIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return icon_.actualSize(size, mode, state);
}

QPixmap StyleIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return icon_.pixmap(size, mode, state);
}

QIconEngine* StyleIconEngine::clone() const
{
    // The copy shares no state that refresh changes, so each engine notices a style change for
    // itself.
    return new StyleIconEngine(resourcePath_, name_, icon_, scale_, size_);
}

void StyleIconEngine::virtual_hook(int id, void* data)
{
    // Qt passes the newer engine queries through this hook, and the id decides what data points
    // to. Answering both from icon_ lets a QIcon around this engine report the real sizes, and
    // report null after a failed reload.
    switch (id) {
    case QIconEngine::AvailableSizesHook: {
        refresh();
        auto* arg = static_cast<QIconEngine::AvailableSizesArgument*>(data);
        arg->sizes = icon_.availableSizes(arg->mode, arg->state);
        break;
    }
    case QIconEngine::IsNullHook:
        refresh();
        *static_cast<bool*>(data) = icon_.isNull();
        break;
    default:
        QIconEngine::virtual_hook(id, data);
        break;
    }
}

} // namespace Orvex::Style
