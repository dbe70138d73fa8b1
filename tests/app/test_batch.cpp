// Batch retouching of a folder: five small PNG and JPEG photos with one strokes file and a
// brightness correction give the same pixels as retouching each photo by hand in a workspace and
// applying the brightness formula written here; all four corrections give the pixels of the main
// window's correction layers composited by the scene graph; the strokes file is stretched to a
// photo of another size; the patch engine's panel values reach the run; a strokes file that marks
// nothing or is no palette image ends with the system's message; the dialog's naming modes and
// checks.

#include "app_test_support.h"
#include "filter_test_support.h"
#include "modal_answer.h"

#include "app/BatchRun.h"
#include "app/BatchUI.h"
#include "app/OrvexApplication.h"
#include "app/PostCorrection.h"
#include "app/StrokesFile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileDialogs.h"
#include "formats/manager/FileFormatManager.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "foundation/ProgressData.h"
#include "gui/widgets/OrvexParam.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using Orvex::DataStorage::DataChannel;
using Orvex::DataStorage::PixelPlane;

namespace {

// The photo of the filter tests with a dark defect at the centre.
QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool defect = std::abs(x - w / 2) * 2 < w / 8 && std::abs(y - h / 2) * 2 < h / 8;
            img.setPixel(x, y, defect ? qRgb(10, 11, 12)
                                      : qRgb(FilterTest::background(x, y, 0), FilterTest::background(x, y, 1),
                                             FilterTest::background(x, y, 2)));
        }
    return img;
}

// Strokes of a w x h image: a selection square a little larger than the defect.
DataChannel strokes(int w, int h)
{
    std::vector<uint8_t> v(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::abs(x - w / 2) * 2 < w / 8 + 6 && std::abs(y - h / 2) * 2 < h / 8 + 6)
                v[size_t(y) * size_t(w) + size_t(x)] = 1;
    DataChannel c(ISize(w, h), DataStorage::ChannelU8);
    DataStorage::setData(c, c.rect(), v.data(), unsigned(w));
    return c;
}

// The photo as the format manager loads it, retouched by the filter in a workspace (with the
// patch engine's values of `engine` when given).
QImage retouchedByHand(const QString& file, const DataChannel& mask, const Filters::PentimoreCoreParams* engine = nullptr)
{
    FileFormatManager manager;
    PixelPlane::ptr_t plane(new PixelPlane());
    MetaData::ptr_t meta(new MetaData());
    if (!manager.LoadImage(file, *plane, meta, nullptr, nullptr))
        return QImage();
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(plane->channelMask(0x3FFFEu));
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(plane->width(), plane->height());
    doc->SetChannelSet(plane->channelMask(0x3FFFEu));
    doc->SetMetaData(meta);
    Layer::ptr_t l(layer);
    doc->ActiveLayersForEdit().layerIds = {doc->AddLayer(l, 0, 0, 0)};
    FilterTest::Bench bench(doc);
    if (engine)
        bench.filter->engineContext().params = *engine;
    bench.filter->setStrokeMap(strokesForSize(mask, ISize(plane->width(), plane->height())));
    bench.filter->OnCalcResult();
    FilterTest::waitIdle(*bench.filter);
    const int w = plane->width(), h = plane->height();
    const std::vector<uint8_t> r = FilterTest::layerChannel(*bench.ws, 2), g = FilterTest::layerChannel(*bench.ws, 3),
                               b = FilterTest::layerChannel(*bench.ws, 4);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out.setPixel(x, y, qRgb(r[i], g[i], b[i]));
        }
    return out;
}

// A retouched photo with the corrections as the main window keeps them: hidden layers in front
// of the photo, shown for their values, composited by the compositing scene graph.
QImage correctedByHand(const QImage& retouched, const PostCorrection& values)
{
    const int w = retouched.width(), h = retouched.height();
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, DataStorage::ChannelU8, ISize(w, h)));
    std::vector<uint8_t> c[3];
    for (int k = 0; k < 3; ++k) {
        c[k].resize(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = retouched.pixel(x, y);
                c[k][size_t(y) * size_t(w) + size_t(x)] = uint8_t(k == 0 ? qRed(p) : k == 1 ? qGreen(p) : qBlue(p));
            }
        DataStorage::setData(*plane->channelRW(DataStorage::ChannelId(2 + k)), plane->rect(), c[k].data(), unsigned(w));
    }
    plane->channelRW(13)->fillRectMax(plane->rect());
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(plane);
    layer->SetChannels(0x201Cu);
    // The scene graph draws a layer through its blend options, within its cached bounds.
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    layer->CalcBounds(nullptr);
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(w, h);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t l(layer);
    doc->ActiveLayersForEdit().layerIds = {doc->AddLayer(l, 0, 0, 0)};
    PostCorrection pc;
    pc.brightnessContrast = values.brightnessContrast;
    pc.hueSaturation = values.hueSaturation;
    pc.vignetteParams = values.vignetteParams;
    pc.sepiaOn = values.sepiaOn;
    pc.createPostCorrectionLayers(*doc);
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    WorkSpace::ptr_t ws(new WorkSpace());
    Orvex::Document::Detail::SetSceneGraphFactory({});
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    pc.setWorkSpace(ws.get());
    pc.documentInstalled();
    const PixelPlane& composite = ws->GetSceneGraph()->CompositePlane(2);
    QImage out(w, h, QImage::Format_RGB32);
    for (int k = 0; k < 3; ++k)
        DataStorage::getData(*composite.channel(DataStorage::ChannelId(2 + k)), composite.rect(), c[k].data(), unsigned(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out.setPixel(x, y, qRgb(c[0][i], c[1][i], c[2][i]));
        }
    return out;
}

// Brightness B > 0 and contrast 0: gain f = 2B / 200 + 1, offset 127.5 (f - f) = 0; integers x 2000.
int brighter(int x, double brightness)
{
    const float f = float(2 * brightness / 200 + 1);
    const int G = int(f * 2000);
    return std::min(255, x * G / 2000);
}

class Batch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        FilterTest::ensureApp();
        ASSERT_TRUE(QDir().mkpath(source()));
    }
    QString source() const { return dir.filePath(QStringLiteral("in")); }
    QString target() const { return dir.filePath(QStringLiteral("out")); }
    // A PNG run from the source folder into `to` with the naming template and strokes file.
    void choose(PtmBatchUI& dialog, const QString& to, const QString& name, const QString& maskFile) const
    {
        dialog.sourceDir = source();
        dialog.targetDir = to;
        dialog.targetName = name;
        dialog.saveFormat = 4;
        dialog.maskFile = maskFile;
    }
    QTemporaryDir dir;
    OrvexTest::ModalLog log;
};

} // namespace

TEST_F(Batch, FolderResultsEqualRetouchingEachPhotoByHand)
{
    const struct
    {
        const char* name;
        const char* format;
        int w, h;
    } photos[] = {{"a.png", "PNG", 96, 64},  {"b.jpg", "JPEG", 96, 64},  {"c.png", "PNG", 192, 128},
                  {"d.jpeg", "JPEG", 96, 64}, {"e.png", "PNG", 96, 64}};
    for (const auto& p : photos)
        ASSERT_TRUE(photo(p.w, p.h).save(QDir(source()).filePath(QString::fromLatin1(p.name)), p.format, 95));
    const DataChannel mask = strokes(96, 64);
    const QString maskFile = dir.filePath(QStringLiteral("marks.retouch"));
    ASSERT_TRUE(writeStrokesFile(mask, maskFile));

    PostCorrection corrections;
    corrections.brightnessContrast.brightness = 20;
    FilterTest::Bench mainWindowFilter(FilterTest::makePhoto(8, 8));
    PtmBatchUI dialog;
    dialog.sourceDir = source();
    dialog.targetDir = target();
    dialog.targetName = QStringLiteral("[N]");
    dialog.saveFormat = 4; // png
    dialog.maskFile = maskFile;
    QDir().mkpath(target());
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(nullptr, dialog, corrections, *mainWindowFilter.filter);
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->brightnessContrast);
    EXPECT_FALSE(worker->hueSaturation || worker->vignette || worker->blackAndWhite);
    runBatch(nullptr, *worker);
    EXPECT_TRUE(worker->errorText.isEmpty()) << worker->errorText.toStdString();

    const QStringList written = QDir(target()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{"a.png", "b.png", "c.png", "d.png", "e.png"}));
    for (const auto& p : photos) {
        const QString in = QDir(source()).filePath(QString::fromLatin1(p.name));
        const QImage byHand = retouchedByHand(in, mask);
        ASSERT_FALSE(byHand.isNull()) << p.name;
        const QImage batch(QDir(target()).filePath(QFileInfo(in).completeBaseName() + ".png"));
        ASSERT_EQ(batch.size(), QSize(p.w, p.h)) << p.name;
        int defectLeft = 0, differences = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const QRgb hand = byHand.pixel(x, y), got = batch.pixel(x, y);
                const int expect[3] = {brighter(qRed(hand), 20), brighter(qGreen(hand), 20), brighter(qBlue(hand), 20)};
                differences += expect[0] != qRed(got) || expect[1] != qGreen(got) || expect[2] != qBlue(got);
                defectLeft += qRed(hand) < 40;
            }
        EXPECT_EQ(differences, 0) << p.name;
        EXPECT_EQ(defectLeft, 0) << p.name; // the stretched strokes covered the defect
    }
}

// The patch engine's values set in the main window's panel are those the run rebuilds with: it
// used the defaults, and a photo came out of the batch unlike the same photo retouched by hand.
TEST_F(Batch, ThePatchEnginesPanelValuesAreThoseOfTheRun)
{
    const QString in = QDir(source()).filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(photo(96, 64).save(in, "PNG"));
    const DataChannel mask = strokes(96, 64);
    const QString maskFile = dir.filePath(QStringLiteral("marks.retouch"));
    ASSERT_TRUE(writeStrokesFile(mask, maskFile));
    Filters::PentimoreCoreParams engine;
    engine.patchSize = 8;
    engine.sRegion = 16;
    engine.levinten = true;
    const QImage byHand = retouchedByHand(in, mask, &engine);
    ASSERT_NE(byHand, retouchedByHand(in, mask)); // the values matter for this photo

    FilterTest::Bench mainWindowFilter(FilterTest::makePhoto(8, 8));
    auto& panel = mainWindowFilter.filter->form();
    panel.ns_PatchSize->setValue(engine.patchSize);
    panel.ns_SRegion->setValue(engine.sRegion);
    panel.ns_levinten->setChecked(engine.levinten);
    PtmBatchUI dialog;
    choose(dialog, target(), QStringLiteral("[N]"), maskFile);
    QDir().mkpath(target());
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(nullptr, dialog, PostCorrection(), *mainWindowFilter.filter);
    ASSERT_TRUE(worker);
    runBatch(nullptr, *worker);
    ASSERT_TRUE(worker->errorText.isEmpty()) << worker->errorText.toStdString();
    const QImage batch(QDir(target()).filePath(QStringLiteral("a.png")));
    ASSERT_EQ(batch.size(), byHand.size());
    int differences = 0;
    for (int y = 0; y < batch.height(); ++y)
        for (int x = 0; x < batch.width(); ++x)
            differences += ((batch.pixel(x, y) ^ byHand.pixel(x, y)) & 0xFFFFFFu) != 0;
    EXPECT_EQ(differences, 0);
}

// Results written into their own source folder are marked with the application's name without
// blanks, also now that the application publishes its longer product name.
TEST_F(Batch, ResultsBesideTheirSourcesCarryTheApplicationsName)
{
    ASSERT_EQ(qApp->property("ProductName").toString(), QStringLiteral("Pentimore AI"));
    ASSERT_TRUE(photo(96, 64).save(QDir(source()).filePath(QStringLiteral("a.png")), "PNG"));
    const QString maskFile = dir.filePath(QStringLiteral("marks.retouch"));
    ASSERT_TRUE(writeStrokesFile(strokes(96, 64), maskFile));
    PostCorrection corrections;
    FilterTest::Bench mainWindowFilter(FilterTest::makePhoto(8, 8));
    PtmBatchUI dialog;
    choose(dialog, source(), QStringLiteral("[N]"), maskFile);
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(nullptr, dialog, corrections, *mainWindowFilter.filter);
    ASSERT_TRUE(worker);
    runBatch(nullptr, *worker);
    EXPECT_TRUE(worker->errorText.isEmpty()) << worker->errorText.toStdString();
    EXPECT_EQ(QDir(source()).entryList(QDir::Files, QDir::Name), (QStringList{"a.png", "a_Pentimore.png"}));
}

TEST_F(Batch, EveryCorrectionMatchesTheCorrectionLayersOfTheMainWindow)
{
    for (const char* name : {"a.png", "b.png"})
        ASSERT_TRUE(photo(96, 64).save(QDir(source()).filePath(QString::fromLatin1(name)), "PNG"));
    const DataChannel mask = strokes(96, 64);
    const QString maskFile = dir.filePath(QStringLiteral("marks.retouch"));
    ASSERT_TRUE(writeStrokesFile(mask, maskFile));
    PostCorrection corrections;
    corrections.brightnessContrast = {10, 15};
    corrections.hueSaturation.ranges[0].saturation = -0.4f;
    corrections.vignetteParams.amount = 60;
    corrections.vignetteParams.color = QColor(20, 10, 0);
    corrections.sepiaOn = true;
    FilterTest::Bench mainWindowFilter(FilterTest::makePhoto(8, 8));
    PtmBatchUI dialog;
    choose(dialog, target(), QStringLiteral("[N]_done"), maskFile);
    QDir().mkpath(target());
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(nullptr, dialog, corrections, *mainWindowFilter.filter);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->brightnessContrast && worker->hueSaturation && worker->vignette && worker->blackAndWhite);
    runBatch(nullptr, *worker);
    ASSERT_TRUE(worker->errorText.isEmpty()) << worker->errorText.toStdString();
    for (const char* name : {"a", "b"}) {
        const QImage byHand =
            correctedByHand(retouchedByHand(QDir(source()).filePath(QString::fromLatin1(name) + ".png"), mask), corrections);
        const QImage batch(QDir(target()).filePath(QString::fromLatin1(name) + "_done.png"));
        ASSERT_EQ(batch.size(), byHand.size()) << name;
        int differences = 0, largest = 0;
        for (int y = 0; y < batch.height(); ++y)
            for (int x = 0; x < batch.width(); ++x) {
                const QRgb a = batch.pixel(x, y), b = byHand.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                differences += d != 0;
                largest = std::max(largest, d);
                if (d && differences < 4)
                    ADD_FAILURE() << x << "," << y << " batch " << qRed(a) << " " << qGreen(a) << " " << qBlue(a)
                                  << " hand " << qRed(b) << " " << qGreen(b) << " " << qBlue(b);
            }
        EXPECT_EQ(differences, 0) << name << ": largest difference " << largest;
        EXPECT_NE(batch.pixel(0, 0), photo(96, 64).pixel(0, 0)); // the corrections did something
    }
}

TEST_F(Batch, RefusedStrokesFilesAndFailedRestorationsEndWithTheMessage)
{
    ASSERT_TRUE(photo(64, 48).save(QDir(source()).filePath(QStringLiteral("a.png")), "PNG"));
    PostCorrection corrections;
    FilterTest::Bench mainWindowFilter(FilterTest::makePhoto(8, 8));
    PtmBatchUI dialog;
    dialog.sourceDir = source();
    dialog.targetDir = target();
    dialog.saveFormat = 4;
    QDir().mkpath(target());

    // An RGB image is no strokes file.
    dialog.maskFile = dir.filePath(QStringLiteral("rgb.retouch"));
    ASSERT_TRUE(photo(8, 8).save(dialog.maskFile, "PNG"));
    OrvexTest::closeNextMessageBox(log);
    EXPECT_FALSE(prepareBatch(nullptr, dialog, corrections, *mainWindowFilter.filter));
    ASSERT_EQ(log.texts.size(), 1);
    EXPECT_EQ(log.texts[0], QStringLiteral("Read error of file:\n %1").arg(dialog.maskFile));
    EXPECT_EQ(log.titles[0], QStringLiteral("Pentimore"));

    // Strokes that mark nothing: the filter's message ends the run, nothing is written.
    dialog.maskFile = dir.filePath(QStringLiteral("empty.retouch"));
    DataChannel none(ISize(64, 48), DataStorage::ChannelU8);
    none.fillRect(none.rect(), nullptr);
    ASSERT_TRUE(writeStrokesFile(none, dialog.maskFile));
    std::unique_ptr<BatchRetouchThread> worker = prepareBatch(nullptr, dialog, corrections, *mainWindowFilter.filter);
    ASSERT_TRUE(worker);
    QTimer::singleShot(200, [this] { OrvexTest::closeNextMessageBox(log); });
    runBatch(nullptr, *worker);
    EXPECT_TRUE(worker->errorText.startsWith(QStringLiteral("No selection, please check the area for retouching")))
        << worker->errorText.toStdString();
    ASSERT_EQ(log.texts.size(), 2);
    EXPECT_EQ(log.texts[1], worker->errorText);
    EXPECT_EQ(log.titles[1], QStringLiteral("Warning"));
    EXPECT_TRUE(QDir(target()).entryList(QDir::Files).isEmpty());
}

TEST(BatchDialog, NamingModesRoundTripAndChoicesAreRemembered)
{
    OrvexTest::testApplication();
    struct Case
    {
        int mode;
        const char* text;
        const char* tmpl;
        int reopenMode;
        const char* reopenText;
    } cases[] = {
        {0, "", "[N]", 0, ""},           {0, "x", "[N]", 0, ""},
        {1, "", "[N]", 0, ""},           {1, "small", "[N]_small", 1, "small"},
        {2, "trip", "trip_[#]", 2, "trip"}, {2, "", "[#]", 2, ""},
    };
    for (const Case& c : cases) {
        const QString t = PtmBatchUI::templateFor(c.mode, QString::fromLatin1(c.text));
        EXPECT_EQ(t, QString::fromLatin1(c.tmpl)) << c.mode << c.text;
        int mode = -1;
        QString text;
        PtmBatchUI::modeOf(t, mode, text);
        EXPECT_EQ(mode, c.reopenMode) << c.tmpl;
        EXPECT_EQ(text, QString::fromLatin1(c.reopenText)) << c.tmpl;
    }
    int mode = -1;
    QString text = QStringLiteral("stale");
    PtmBatchUI::modeOf(QStringLiteral("odd"), mode, text);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(text.isEmpty());

    QTemporaryDir dir;
    {
        PtmBatchUI dialog;
        dialog.sourceDir = dir.path();
        dialog.targetName = QStringLiteral("trip_[#]");
        dialog.saveFormat = 4;
        dialog.editMask->setText(QStringLiteral("/m.retouch"));
    }
    PtmBatchUI again;
    EXPECT_EQ(again.sourceDir, dir.path());
    EXPECT_EQ(again.cbTrgName->currentIndex(), 2);
    EXPECT_EQ(again.editTrgName->text(), QStringLiteral("trip"));
    EXPECT_EQ(again.comboSaveAs->currentData().toInt(), 4);
    EXPECT_EQ(again.editMask->text(), QStringLiteral("/m.retouch"));
    EXPECT_EQ(again.comboSaveAs->itemData(0).toInt(), 0);
}

// "Save As" offers the original format and, in key order, each key whose format the format
// manager registers for saving. The native layered format is built in but not registered, so
// the list has no "orvex" and a run never writes it.
TEST(BatchDialog, SaveAsListsTheWritableFormatsInKeyOrder)
{
    OrvexTest::testApplication();
    PtmBatchUI dialog;
    QStringList items;
    QList<int> keys;
    for (int i = 0; i < dialog.comboSaveAs->count(); ++i) {
        items << dialog.comboSaveAs->itemText(i);
        keys << dialog.comboSaveAs->itemData(i).toInt();
    }
    EXPECT_EQ(items, (QStringList{"Original Format", "tiff", "jpeg", "png", "bmp", "psd", "webp"}));
    EXPECT_EQ(keys, (QList<int>{0, 2, 3, 4, 5, 6, 7}));
    FileFormatManager manager;
    EXPECT_FALSE(manager.CanHandle(QStringLiteral("orvex"), FileFormatManager::ModeSave));
}

// The save-option dialogs, the batch's and the one after Save As, carry the product's name as
// their title: the format dialogs read it from the application, which did not publish it, and
// said "Pentimore" where the batch said "Pentimore AI". Result names keep the application's name.
TEST(BatchDialog, SaveOptionDialogsAreTitledWithTheProductsName)
{
    OrvexTest::testApplication();
    EXPECT_EQ(qApp->property("ProductName").toString(), QStringLiteral("Pentimore AI"));
    const auto titleOfNextModal = [](QString& title) {
        OrvexTest::answerNextModal([&title](QWidget* w) {
            title = w->windowTitle();
            w->close();
        });
    };
    QString batchTitle, saveTitle;
    {
        PtmBatchUI dialog;
        dialog.comboSaveAs->setCurrentIndex(dialog.comboSaveAs->findData(4)); // png, which has options
        ASSERT_EQ(dialog.saveFormat, 4);
        titleOfNextModal(batchTitle);
        dialog.btSaveOption->click();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    FileDialogHooks& hooks = FileDialogHooks::current();
    const FileDialogHooks system = hooks;
    hooks.saveFile = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    titleOfNextModal(saveTitle);
    {
        PixelPlane plane(0x1Cu, DataStorage::ChannelU8, ISize(8, 8));
        FileFormatManager manager;
        manager.RunSaveDialog(nullptr, path, nullptr, plane, QString());
    }
    hooks = system;
    EXPECT_EQ(batchTitle, QStringLiteral("Pentimore AI"));
    EXPECT_EQ(saveTitle, QStringLiteral("Pentimore AI"));
}

TEST(BatchDialog, StartChecksFoldersAndTheStrokesFile)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    OrvexTest::ModalLog log;
    PtmBatchUI dialog;
    dialog.editSource->setText(dir.filePath(QStringLiteral("missing")));
    OrvexTest::closeNextMessageBox(log);
    dialog.on_btnOk_clicked();
    dialog.editSource->setText(dir.path());
    dialog.editTarget->setText(QStringLiteral("/proc/none/x"));
    OrvexTest::closeNextMessageBox(log);
    dialog.on_btnOk_clicked();
    dialog.editTarget->setText(dir.filePath(QStringLiteral("new/out")));
    dialog.editMask->setText(dir.filePath(QStringLiteral("none.retouch")));
    OrvexTest::closeNextMessageBox(log);
    dialog.on_btnOk_clicked();
    ASSERT_EQ(log.texts.size(), 3);
    EXPECT_EQ(log.texts[0], QStringLiteral("Invalid source folder name"));
    EXPECT_EQ(log.texts[1], QStringLiteral("Invalid target folder name"));
    EXPECT_EQ(log.texts[2], QStringLiteral("Invalid mask file name"));
    EXPECT_EQ(log.titles[2], QStringLiteral("Warning"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("new/out"))).isDir());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    QFile(dir.filePath(QStringLiteral("m.retouch"))).open(QIODevice::WriteOnly);
    dialog.editMask->setText(dir.filePath(QStringLiteral("m.retouch")));
    dialog.cbTrgName->setCurrentIndex(1);
    dialog.editTrgName->setText(QString());
    dialog.on_btnOk_clicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.targetName, QStringLiteral("[N]"));
}

namespace {

// Cancels itself after two steps (steps may come from several threads).
class CancelAfterTwo : public DataStorage::ProgressData
{
public:
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        if (steps_.fetch_add(n) + n >= 2)
            Cancel();
    }

private:
    std::atomic<int> steps_{0};
};

// 320 x 256 8-bit samples of the colour channels of mask and transparency, a pattern per channel.
PixelPlane patternPlane(unsigned mask)
{
    PixelPlane p(mask | 0x2000u, DataStorage::ChannelU8, ISize(320, 256));
    for (DataStorage::ChannelIdIterator it(mask | 0x2000u); !it.atEnd(); ++it) {
        std::vector<uint8_t> v(320 * 256);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t((i * 7 + size_t(*it) * 31 + i / 320) % 256);
        DataStorage::setData(*p.channelRW(*it), p.rect(), v.data(), 320);
    }
    return p;
}

std::vector<std::vector<uint8_t>> bytesOf(const PixelPlane& p)
{
    std::vector<std::vector<uint8_t>> all;
    for (DataStorage::ChannelIdIterator it(p.channelMask(0xFFFFFFFEu)); !it.atEnd(); ++it) {
        const DataStorage::DataChannel& ch = *p.channel(*it);
        std::vector<uint8_t> v(size_t(ch.width()) * size_t(ch.height()));
        DataStorage::getData(ch, ch.rect(), v.data(), unsigned(ch.width()));
        all.push_back(std::move(v));
    }
    return all;
}

} // namespace

TEST(BatchCorrection, ACancelledCorrectionLeavesThePlaneAsItWas)
{
    // Hue/saturation works in the plane's format, vibrance in float samples (converted and back).
    Adjustment_HueSaturation hue;
    hue.params.ranges[0].hue = 1.0f;
    Adjustment_VibranceSaturation vibrance;
    vibrance.vibrance = 60;
    const struct
    {
        const char* name;
        const Adjustment* adjustment;
        unsigned colours;
    } cases[] = {{"hue/saturation in place", &hue, 0x1Cu}, {"vibrance through float", &vibrance, 0x1Cu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PixelPlane plane = patternPlane(c.colours);
        const auto before = bytesOf(plane);
        CancelAfterTwo cancel;
        PrecalcHolder cache;
        EXPECT_FALSE(BatchRetouchThread::applyCorrection(*c.adjustment, plane, cache, &cancel));
        EXPECT_TRUE(cancel.IsCanceled());
        EXPECT_TRUE(bytesOf(plane) == before);

        // Uncancelled, the record changes nothing in the result.
        PixelPlane plain = patternPlane(c.colours), staged = patternPlane(c.colours);
        DataStorage::ProgressData progress;
        EXPECT_TRUE(BatchRetouchThread::applyCorrection(*c.adjustment, plain, cache));
        EXPECT_TRUE(BatchRetouchThread::applyCorrection(*c.adjustment, staged, cache, &progress));
        EXPECT_TRUE(bytesOf(plain) != before);
        EXPECT_TRUE(bytesOf(staged) == bytesOf(plain));
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    }
}

TEST(BatchCorrection, BlackAndWhiteGreysACmykPlaneWithoutAProfile)
{
    // Black and white works in RGB: the correction converts a CMYK plane without a profile of its
    // own through the working profiles and back, even before anything else started the colour
    // manager. Seen through the same conversion, the result is grey.
    Adjustment_BlackAndWhite bw;
    PixelPlane plane = patternPlane(0x1E0u);
    ASSERT_FALSE(plane.profile());
    const auto before = bytesOf(plane);
    PrecalcHolder cache;
    EXPECT_TRUE(BatchRetouchThread::applyCorrection(bw, plane, cache));
    const auto after = bytesOf(plane);
    EXPECT_TRUE(after != before);
    EXPECT_TRUE(after[4] == before[4]); // transparency untouched

    PixelPlane rgb(0x1Cu, DataStorage::ChannelU8, plane.size());
    rgb.copyRect(plane, plane.rect(), IPoint(0, 0));
    const auto seen = bytesOf(rgb);
    int spread = 0;
    for (size_t i = 0; i < seen[0].size(); ++i)
        spread = std::max({spread, std::abs(seen[0][i] - seen[1][i]), std::abs(seen[1][i] - seen[2][i])});
    EXPECT_LE(spread, 4);
}
