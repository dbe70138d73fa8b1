// gallery OUTPUT_FOLDER [STYLE...]: renders the control sheets of every style (or the named ones) at
// 100 % and 200 % into OUTPUT_FOLDER/<style>-<scale>-<sheet>.png, so the styles can be compared
// side by side. Runs under any Qt platform (QT_QPA_PLATFORM=offscreen works).
#include "GallerySheets.h"
#include "WidgetSheets.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"
#include "foundation/SettingsMap.h"

#include <QApplication>
#include <QDir>
#include <QPixmapCache>

#include <cstdio>

// Walks styles, then scales, installing a fresh style for each pair, rendering its sheets and
// saving them. Exit code 2 means a missing folder argument, 1 a folder or picture that could not
// be written.
int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin; a value already set
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The widget sheets keep their settings (colours, gradients, dock layout) in memory only.
    Orvex::SettingsMap settings;
    Orvex::GUI::setApplicationSettingsStore(&settings);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: gallery OUTPUT_FOLDER [STYLE...]\n");
        return 2;
    }
    const QString out = args.first();
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "gallery: cannot create %s\n", qPrintable(out));
        return 1;
    }
    QStringList styles = args.mid(1);
    if (styles.isEmpty())
        styles = Orvex::Style::styleNames() << QStringLiteral("OrvexOldStyle");
    int written = 0;
    for (const QString& name : styles) {
        for (const double scale : {1.0, 2.0}) {
            // setStyle takes ownership and deletes the style it replaces, so every pass needs a
            // new object.
            QStyle* style = Orvex::Style::createStyle(name);
            QApplication::setPalette(style->standardPalette());
            // Pixmaps cached under the previous style or scale could otherwise be found again by
            // key.
            QPixmapCache::clear();
            QApplication::setStyle(style);
            if (auto* orvex = qobject_cast<Orvex::Style::OrvexStyle*>(style)) {
                orvex->setScale(scale);
                Orvex::Style::scaleApplicationFont(&app);
            } else if (scale != 1.0) {
                continue; // the older proxy style has no interface scale
            }
            // With out "shots", style "OrvexOldStyle" and scale 1.0 this gives
            // "shots/OrvexOldStyle-100"; the sheet name and suffix follow below.
            const QString stem = QStringLiteral("%1/%2-%3").arg(out, name).arg(int(scale * 100));
            // Initialising the array renders all the sheets, so style, palette and scale must be
            // set by now.
            const struct { const char* sheet; QImage image; } sheets[] = {
                {"widgets", Gallery::widgetSheet()},
                {"states", Gallery::stateSheet()},
                {"custom", Gallery::customSheet()},
                {"params", Gallery::parameterSheet()},
                {"colour", Gallery::colourSheet()},
                {"colourdialog", Gallery::colourDialogSheet()},
                {"docks", Gallery::dockSheet()},
            };
            for (const auto& s : sheets) {
                const QString file = stem + QLatin1Char('-') + QLatin1String(s.sheet) + QStringLiteral(".png");
                // save takes the PNG format from the suffix. A failure ends the run but leaves
                // earlier pictures in place.
                if (!s.image.save(file)) {
                    std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
                    return 1;
                }
                // Ends at 14 for one style with both scales, 7 for one without.
                ++written;
            }
        }
    }
    // The store is a local that dies on return, so its pointer is withdrawn first.
    Orvex::GUI::setApplicationSettingsStore(nullptr);
    std::printf("gallery: %d pictures in %s\n", written, qPrintable(out));
    return 0;
}
