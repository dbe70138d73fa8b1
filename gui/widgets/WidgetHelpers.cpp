#include "gui/widgets/WidgetHelpers.h"

#include "gui/widgets/GuiLog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>

// Qt's resource initialiser must be called from the global namespace.
static void registerFontResources() { Q_INIT_RESOURCE(gui_fonts); }

namespace Orvex::GUI {

namespace {
QByteArray& fontName()
{
    static QByteArray name("Roboto");
    return name;
}
} // namespace

bool drawRectShadow(QPainter* painter, const QRect& rect, int a, int b, double opacity)
{
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    const int e = a + b, h = a / 2;
    if (e <= 0)
        return false;
    const QColor full(0, 0, 0, qBound(0, int(opacity * 255), 255));
    const QColor c09(0, 0, 0, qBound(0, int(opacity * 0.9 * 255), 255));
    const QColor c01(0, 0, 0, qBound(0, int(opacity * 0.1 * 255), 255));
    const QColor none(0, 0, 0, 0);
    const double g = double(b) / e;
    auto radial = [&](QPointF centre) {
        QRadialGradient gradient(centre, e, centre);
        gradient.setColorAt(0, full);
        gradient.setColorAt(g, full);
        gradient.setColorAt(g + 0.2 * (1 - g), c09);
        gradient.setColorAt(g + 0.8 * (1 - g), c01);
        gradient.setColorAt(1, none);
        return gradient;
    };
    painter->save();
    painter->setPen(Qt::NoPen);
    const QRect upperRight(x2 + 1 - b, y1 + h + 2, e, e);
    painter->fillRect(upperRight, radial(upperRight.bottomLeft() + QPointF(0, 1)));
    const QRect lowerRight(x2 + 1 - b, y2 + 1 - b, e, e);
    painter->fillRect(lowerRight, radial(lowerRight.topLeft()));
    const QRect lowerLeft(x1 + h + 2, y2 + 1 - b, e, e);
    painter->fillRect(lowerLeft, radial(lowerLeft.topRight() + QPointF(1, 0)));
    auto linear = [&](QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, full);
        gradient.setColorAt(0.2, c09);
        gradient.setColorAt(0.8, c01);
        gradient.setColorAt(1, none);
        return gradient;
    };
    const QRect below(QPoint(x1 + h + e + 2, y2 + 1), QPoint(x2 - b, y2 + 1 + a));
    painter->fillRect(below, linear(QPointF(0, y2 + 1), QPointF(0, y2 + 1 + a)));
    const QRect right(QPoint(x2 + 1, y1 + h + e + 2), QPoint(x2 + 1 + a, y2 - b));
    painter->fillRect(right, linear(QPointF(x2 + 1, 0), QPointF(x2 + 1 + a, 0)));
    painter->restore();
    return false;
}

void applyApplicationIcon(QWidget* widget)
{
    if (widget)
        widget->setWindowIcon(QApplication::windowIcon());
}

QByteArray interfaceFontName() { return fontName(); }

QFont getRobotoFont()
{
    QFontDatabase database;
    if (database.styles(QString::fromUtf8(fontName())).isEmpty()) {
        qCDebug(guiLogCategory) << "getRobotoFont(): registering roboto font";
        static const bool resources = (registerFontResources(), true);
        Q_UNUSED(resources);
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
        qCDebug(guiLogCategory) << "getRobotoFont(): add font, id0" << id;
        if (id < 0) {
            const QFont fallback = database.font(QStringLiteral("Verdana"), QString(), 10);
            if (!fallback.family().isEmpty()) {
                fontName() = fallback.family().toUtf8();
                qCDebug(guiLogCategory) << "getRobotoFont(): fallback, str_Robot set to" << fallback.family();
            }
        } else {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                qCDebug(guiLogCategory) << "getRobotoFont(): family" << families.first();
                fontName() = families.first().toUtf8();
                qCDebug(guiLogCategory) << "getRobotoFont(): str_Robot set to" << families.first();
            }
        }
    }
    return QFont(QString::fromUtf8(fontName()), -1, -1, false);
}

QPixmap loadResourcePixmap(const QString& name)
{
    QPixmap pixmap(QStringLiteral(":/png/Resources/") + name);
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/png/") + name);
    return pixmap;
}

QIcon loadStateIcon(const QString& baseName)
{
    QIcon icon;
    auto add = [&](const char* suffix, std::initializer_list<std::pair<QIcon::Mode, QIcon::State>> targets) {
        const QPixmap pixmap = loadResourcePixmap(baseName + QLatin1String(suffix));
        if (pixmap.isNull())
            return;
        for (const auto& [mode, state] : targets)
            icon.addPixmap(pixmap, mode, state);
    };
    add("-normal.png", {{QIcon::Normal, QIcon::Off}});
    add("-pressed.png", {{QIcon::Normal, QIcon::On}, {QIcon::Active, QIcon::On}});
    add("-hot.png", {{QIcon::Active, QIcon::Off}});
    add("-disabled.png", {{QIcon::Disabled, QIcon::Off}});
    add("-pressed-disabled.png", {{QIcon::Disabled, QIcon::On}});
    return icon;
}

} // namespace Orvex::GUI
