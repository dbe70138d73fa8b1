// format_cli --in FILE [--out OUT.png] [--preview OUT.png] [--thumb OUT.png]
//            [--save OUT.ext [--set GROUP/KEY=VALUE]...] [--meta]
// Opens FILE through the format manager exactly as the editor does (every format that is built,
// tried in the manager's order, the suffix's format first) and prints the format, size, sample
// type, colour model, layer count, the colour profile's description and the metadata sections
// found, or the error the editor would show. With --out the flattened image is written as an
// 8-bit or 16-bit PNG; --preview writes the preview that the load draws beside the plane and
// --thumb the thumbnail (largest side 256) that the suffix's format renders for the browser. With
// --save the document is saved as the editor saves it in the format of OUT's suffix (layers,
// profile and metadata kept where the format keeps them); each --set puts a save option into the
// settings first ("TIFF/Compression=8" sets "FileOptions/TIFF/Compression"). Exit 0 when loaded,
// 1 when the file was refused, 2 for wrong arguments or an output that could not be written.
// --meta prints every metadata entry as "path/name = value" (bytes that are not text in hex).
// Settings live in memory only: nothing of the user's is read or changed.
#include "cmm/engine/Profile.h"
#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/ProcessingFactory.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerVisitor.h"
#include "document/scenegraph/SceneGraph.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "document/workspace/WorkSpace.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/FormatSettings.h"
#include "formats/manager/FileFormatManager.h"
#include "foundation/SettingsMap.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

struct LayerCount : LayerVisitor
{
    LayerCount() : LayerVisitor(true, true) {}
    void EnterGroup(LayerGroup& g) override { count += g.GetId() != 0; }
    void VisitLayer(Layer&) override { ++count; }
    int count = 0;
};

const char* typeName(int type)
{
    switch (type) {
    case -1: return "u8";
    case -2: return "u16";
    case -3: return "f32";
    case -4: return "f64";
    default: return "mixed";
    }
}

const char* modelName(int model)
{
    static const char* names[] = {"none", "grey", "RGB", "CMYK", "Lab", "indexed"};
    return model >= 0 && model <= 5 ? names[model] : "none";
}

void listSections(const MetaDataSection& s, const QByteArray& prefix, QStringList& out)
{
    for (const MetaDataSection::ptr_t& sub : s.subsections()) {
        if (!sub)
            continue;
        const QByteArray path = prefix + "/" + sub->name();
        out << QString::fromUtf8(path);
        listSections(*sub, path, out);
    }
}

QString shownValue(const QVariant& v)
{
    if (v.type() == QVariant::List || v.type() == QVariant::StringList) {
        QStringList parts;
        for (const QVariant& x : v.toList())
            parts << shownValue(x);
        return "[" + parts.join(", ") + "]";
    }
    if (v.type() != QVariant::ByteArray)
        return v.toString();
    const QByteArray b = v.toByteArray();
    const bool text =
        std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) >= 0x20 || c == '\n' || c == '\t'; });
    const QByteArray shown = b.left(256);
    const QString value = text ? QString::fromUtf8(shown) : QString::fromLatin1(shown.toHex());
    return QString("<%1 bytes> ").arg(b.size()) + value;
}

void printEntries(const MetaDataSection& s, const QByteArray& prefix)
{
    for (const MetaDataSection::Entry& e : s.entries())
        std::printf("%s/%s = %s\n", prefix.constData(), e.name.constData(), shownValue(e.value).toUtf8().constData());
    for (const MetaDataSection::ptr_t& sub : s.subsections())
        if (sub)
            printEntries(*sub, prefix + "/" + sub->name());
}

int usage()
{
    std::fprintf(stderr, "usage: format_cli --in FILE [--out OUT.png] [--preview OUT.png] [--thumb OUT.png]"
                         " [--save OUT.ext [--set GROUP/KEY=VALUE]...] [--meta]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // A GUI application (offscreen unless told otherwise): text layers are laid out with fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lib.*.debug=false"));
    QString in, out, save, preview, thumb;
    bool dumpMeta = false;
    SettingsMap colourSettings, formatSettings;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--in" && i + 1 < args.size())
            in = args[++i];
        else if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--preview" && i + 1 < args.size())
            preview = args[++i];
        else if (args[i] == "--thumb" && i + 1 < args.size())
            thumb = args[++i];
        else if (args[i] == "--meta")
            dumpMeta = true;
        else if (args[i] == "--save" && i + 1 < args.size())
            save = args[++i];
        else if (args[i] == "--set" && i + 1 < args.size() && args[i + 1].contains('=')) {
            const QString pair = args[++i];
            const int eq = pair.indexOf('=');
            formatSettings.setValue(QStringLiteral("FileOptions/") + pair.left(eq), pair.mid(eq + 1));
        } else
            return usage();
    }
    if (in.isEmpty())
        return usage();

    setColorSettingsStore(&colourSettings);
    setFormatSettingsStore(&formatSettings);
    installColorProcessingFactory();
    RegisterAdjustmentPayloads();
    RegisterEffectPayloads();

    FileFormatManager manager(FileFormatManager::Switches::All());
    manager.SetSilent(true);
    DocumentList list;
    if (!manager.LoadDocument(in, list, nullptr) || list.entries.empty()) {
        std::printf("error: %s\n", manager.GetLastError().toUtf8().constData());
        return 1;
    }
    const DocumentList::Entry* entry = list.Current() ? list.Current() : &list.entries.back();
    const DocumentData& doc = *entry->document;
    const MetaData::ptr_t& meta = doc.GetMetaData();
    const QString format =
        meta ? meta->GetSection("/TMP/FileHints") ? meta->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString()
                                                  : QString()
             : QString();
    LayerCount layers;
    doc.GetRoot().Accept(layers);
    std::printf("format: %s\n", format.toUtf8().constData());
    std::printf("size: %d x %d\n", doc.GetSize().width, doc.GetSize().height);
    std::printf("sample type: %s\n", typeName(doc.GetSampleType()));
    std::printf("colour model: %s\n", modelName(ColorModelOfChannels(doc.GetChannelSet() & 0x1FFEu)));
    std::printf("documents: %zu\n", list.entries.size());
    std::printf("layers: %d\n", layers.count);
    std::printf("profile: %s\n", doc.GetColorInfo() ? doc.GetColorInfo()->description().toUtf8().constData() : "");
    QStringList sections;
    if (meta && meta->root())
        listSections(*meta->root(), QByteArray(), sections);
    std::printf("metadata: %s\n", sections.join(QStringLiteral(" ")).toUtf8().constData());
    if (dumpMeta && meta && meta->root())
        printEntries(*meta->root(), QByteArray());

    if (!thumb.isEmpty()) {
        FileFormatBase* format = manager.FindFormat(QFileInfo(in).suffix(), FileFormatManager::ModeLoad, 0, false);
        QFile file(in);
        QImage image;
        if (!format || !file.open(QIODevice::ReadOnly) || !format->LoadThumbnail(&file, &image, 256, nullptr) ||
            !image.save(thumb, "PNG")) {
            std::fprintf(stderr, "no thumbnail for %s\n", in.toUtf8().constData());
            return 2;
        }
        std::printf("thumbnail: %d x %d\n", image.width(), image.height());
    }
    if (out.isEmpty() && save.isEmpty() && preview.isEmpty())
        return 0;
    PixelPlane plane;
    MetaData::ptr_t flatMeta(new MetaData());
    QImage previewImage;
    if (!manager.LoadImage(in, plane, flatMeta, preview.isEmpty() ? nullptr : &previewImage, nullptr)) {
        std::printf("error: %s\n", manager.GetLastError().toUtf8().constData());
        return 1;
    }
    if (!preview.isEmpty()) {
        if (previewImage.isNull() || !previewImage.save(preview, "PNG")) {
            std::fprintf(stderr, "no preview for %s\n", in.toUtf8().constData());
            return 2;
        }
        std::printf("preview: %d x %d\n", previewImage.width(), previewImage.height());
    }
    if (!save.isEmpty()) {
        FileFormatManager saver;
        saver.SetSilent(true);
        // The plane beside the documents is the composite, as the editor saves what it shows
        // (adjustment layers and effects with the compositing scene graph).
        Orvex::Document::Detail::RegisterCompositingSceneGraph();
        const PixelPlane composite = Orvex::Document::WorkSpace::CompositeAlone(entry->document);
        const PixelPlane& shown = composite.size() == doc.GetSize() ? composite : plane;
        SaveOptionsPtr options = saver.PrepareSaveDocument(save, list, shown, QString());
        if (!options) {
            std::fprintf(stderr, "no format saves %s\n", save.toUtf8().constData());
            return 2;
        }
        if (!options->metadata)
            options->metadata = flatMeta;
        if (!saver.Save(options, nullptr)) {
            std::fprintf(stderr, "cannot save %s: %s\n", save.toUtf8().constData(),
                         saver.GetLastError().toUtf8().constData());
            return 2;
        }
        std::printf("saved: %s\n", save.toUtf8().constData());
    }
    if (out.isEmpty())
        return 0;
    FileFormatManager writer;
    writer.SetSilent(true);
    const QString target = out.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? out : out + ".png";
    SaveOptionsPtr options = writer.PrepareSave(target, plane, MetaData::ptr_t(), QString());
    if (!options || !writer.Save(options, nullptr)) {
        std::fprintf(stderr, "cannot write %s: %s\n", target.toUtf8().constData(),
                     writer.GetLastError().toUtf8().constData());
        return 2;
    }
    std::printf("written: %s\n", target.toUtf8().constData());
    return 0;
}
