// No raw catalogue key reaches the screen: every text, tool tip, status tip and title of every
// widget and action of the main window (both modes, every tool chosen, the crop editor), the
// preferences and the batch dialog reads as words once the application's English catalogues are
// loaded.

#include "app_test_support.h"

#include "app/BatchUI.h"
#include "app/OptionsUI.h"
#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "document/workspace/WorkSpace.h"
#include "filters/crop/CropEditor.h"
#include "filters/effects/panels/EffectPanel.h"
#include "filters/effects/panels/LayerEffectsDialog.h"
#include "filters/retouch/Pentimore.h"
#include "restore/shared/RestoreTexts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace Orvex;

namespace {

// A catalogue key, not words: "MAINVIEW_HINT", "btnAdvanced_HINT", "Content Expand_HINT",
// "CloneStamp_HINT_Opacity", "NN_RemoveSubject".
bool keyShaped(const QString& text)
{
    static const QRegularExpression hint(QStringLiteral("_HINT(_\\w+)?$"));
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$"));
    const QString t = text.trimmed();
    return hint.match(t).hasMatch() || identifier.match(t).hasMatch();
}

TEST(InterfaceWords, TheKeyShapeIsRecognised)
{
    for (const char* key : {"MAINVIEW_HINT", "btnAdvanced_HINT", "Content Expand_HINT", "CloneStamp_HINT_Opacity",
                            "NN_RemoveSubject", "BTN_UNDO_HINT"})
        EXPECT_TRUE(keyShaped(QLatin1String(key))) << key;
    for (const char* words : {"Open an image file", "OK", "Tool Size", "Zoom 100%", "photo_1.png", "JPEG", ""})
        EXPECT_FALSE(keyShaped(QLatin1String(words))) << words;
}

// Asked before the application's translators: notes each key the shipped catalogues lack, with
// its context, and leaves the answer to them.
class MissingKeys : public QTranslator
{
public:
    MissingKeys()
    {
        for (const char* name : {"pentimore_en.qm", "orvexlib_en.qm"}) {
            auto t = std::make_unique<QTranslator>();
            loaded_ = t->load(QStringLiteral(":/translate/Translations/") + QLatin1String(name)) && loaded_;
            shipped_.push_back(std::move(t));
        }
    }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        const QString key = QString::fromUtf8(source);
        if (!keyShaped(key))
            return QString();
        for (const auto& t : shipped_)
            if (!t->translate(context, source, disambiguation, n).isEmpty())
                return QString();
        misses_.insert(QString::fromUtf8(context) + QLatin1String(" / ") + key);
        return QString();
    }
    bool isEmpty() const override { return false; }
    bool loaded() const { return loaded_; }
    QStringList misses() const
    {
        QStringList list(misses_.begin(), misses_.end());
        list.sort();
        return list;
    }

private:
    std::vector<std::unique_ptr<QTranslator>> shipped_;
    bool loaded_ = true;
    mutable QSet<QString> misses_;
};

// Every visible text of an object tree, as "object: property = text", for the key-shaped ones.
QStringList keysShown(const QObject* root)
{
    QStringList found;
    auto check = [&](const QObject* o, const char* what, const QString& text) {
        if (keyShaped(text))
            found << QStringLiteral("%1 (%2): %3 = %4")
                         .arg(o->objectName(), QLatin1String(o->metaObject()->className()), QLatin1String(what), text);
    };
    QList<const QObject*> objects{root};
    for (QObject* o : root->findChildren<QObject*>())
        objects << o;
    for (const QObject* o : objects) {
        for (const char* property : {"text", "title", "toolTip", "statusTip", "whatsThis", "windowTitle",
                                     "placeholderText", "iconText"}) {
            const QVariant v = o->property(property);
            if (v.type() == QVariant::String)
                check(o, property, v.toString());
        }
        if (auto* combo = qobject_cast<const QComboBox*>(o))
            for (int i = 0; i < combo->count(); ++i)
                check(o, "item", combo->itemText(i));
        if (auto* tabs = qobject_cast<const QTabWidget*>(o))
            for (int i = 0; i < tabs->count(); ++i) {
                check(o, "tab", tabs->tabText(i));
                check(o, "tabToolTip", tabs->tabToolTip(i));
            }
    }
    return found;
}

class InterfaceWordsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        emit OrvexApplication::instance()->languageChanged(QStringLiteral("en"));
        QCoreApplication::installTranslator(&recorder);
        ASSERT_TRUE(recorder.loaded()) << "the English catalogues are not in the program's resources";
        ASSERT_TRUE(dir.isValid());
        photo = dir.filePath(QStringLiteral("photo.png"));
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(qRgb(90, 120, 150));
        ASSERT_TRUE(img.save(photo));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&recorder); }
    void waitFiles(PluginUI& window)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window.isLoading() && !window.isSaving() && !window.loadThread()->isRunning(); }, 20000));
        QCoreApplication::processEvents();
    }
    void expectWords(const QObject* root, const QString& where)
    {
        const QStringList keys = keysShown(root);
        EXPECT_TRUE(keys.isEmpty()) << where.toStdString() << ":\n  " << keys.join(QLatin1String("\n  ")).toStdString();
    }

    MissingKeys recorder;
    QTemporaryDir dir;
    QString photo;
};

TEST_F(InterfaceWordsWindow, EveryPanelOfTheMainWindowShowsWords)
{
    PluginUI window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    expectWords(&window, QStringLiteral("empty window"));
    window.openImage(photo);
    waitFiles(window);
    expectWords(&window, QStringLiteral("photo open, express mode"));
    Document::Filters::Pentimore& f = window.retouchFilter();
    for (bool advanced : {true, false}) {
        (advanced ? window.btnAdvanced : window.btnExpress)->click();
        QCoreApplication::processEvents();
        for (int id = 1; id <= 20; ++id) {
            Document::Filters::ToolEntry* tool = f.toolEntryById(id);
            if (!tool || !tool->action || !tool->action->isEnabled())
                continue;
            tool->action->trigger();
            QCoreApplication::processEvents();
            expectWords(&window, QStringLiteral("%1 mode, tool %2").arg(advanced ? "advanced" : "express").arg(id));
        }
    }
    // the crop editor's panel
    window.onCropToolClicked();
    QCoreApplication::processEvents();
    ASSERT_NE(window.cropEditor(), nullptr);
    expectWords(&window, QStringLiteral("crop editor"));
    window.endCrop();
    QCoreApplication::processEvents();
    // the language switch puts the texts back from the catalogues
    emit OrvexApplication::instance()->languageChanged(QStringLiteral("en"));
    QCoreApplication::processEvents();
    expectWords(&window, QStringLiteral("after a language switch"));
    EXPECT_TRUE(recorder.misses().isEmpty()) << "keys the catalogues lack:\n  "
                                             << recorder.misses().join(QLatin1String("\n  ")).toStdString();
}

TEST_F(InterfaceWordsWindow, TheDialogsShowWords)
{
    PluginUI window;
    {
        OptionsUI options(&window);
        expectWords(&options, QStringLiteral("preferences"));
    }
    {
        PtmBatchUI batch(&window);
        expectWords(&batch, QStringLiteral("batch processing"));
    }
    EXPECT_TRUE(recorder.misses().isEmpty()) << "keys the catalogues lack:\n  "
                                             << recorder.misses().join(QLatin1String("\n  ")).toStdString();
}

// The hints that reached the screen as keys: the print panel's output profile, the photo
// filter's colour button and the retouching filter's description.
TEST_F(InterfaceWordsWindow, TheHintKeysOfPrintPhotoFilterAndRetouchHaveWords)
{
    const struct
    {
        const char* context;
        const char* key;
    } keys[] = {{"PrintFilterCore", "OutputProfile_HINT"},
                {"PhotoFilter", "outlineForeground_HINT"},
                {"DocumentFilters", "Pentimore_HINT"}};
    for (const auto& k : keys) {
        const QString text = QCoreApplication::translate(k.context, k.key);
        EXPECT_FALSE(keyShaped(text)) << k.key << ": " << text.toStdString();
    }
    PluginUI window;
    const QString description = window.retouchFilter().GetFilterDescription();
    EXPECT_FALSE(description.isEmpty());
    EXPECT_FALSE(keyShaped(description)) << description.toStdString();
    EXPECT_TRUE(recorder.misses().isEmpty()) << recorder.misses().join(QLatin1String("\n  ")).toStdString();
}

// The catalogue mends the visible typos of the source texts, and says what is wrong where the
// source text blames a forbidden stroke that the user may never have drawn (a thin strip).
TEST_F(InterfaceWordsWindow, TheCatalogueMendsTyposAndMessages)
{
    EXPECT_EQ(QCoreApplication::translate("OptionsUIClass", "Interfsace Scale"), QStringLiteral("Interface Scale"));
    EXPECT_EQ(QCoreApplication::translate("Pentimore", "Mask Bluring"), QStringLiteral("Mask Blurring"));
    const QString blocked = QCoreApplication::translate(
        "Pentimore", "Can not find a suitable patch, the boundary is blocked by a forbidden stroke");
    EXPECT_FALSE(blocked.contains(QLatin1String("forbidden stroke"))) << blocked.toStdString();
    EXPECT_TRUE(blocked.contains(QLatin1String("edges")) && blocked.contains(QLatin1String("exclusion")))
        << blocked.toStdString();
    // A spot the Spot Remover could not heal cleanly: what to change, in the panel's words.
    const QString spot = Document::Filters::restoreText(Document::Filters::kSpotDefectText);
    EXPECT_NE(spot, QLatin1String(Document::Filters::kSpotDefectText));
    EXPECT_TRUE(spot.contains(QLatin1String("Tool Size"))) << spot.toStdString();
}

// Each panel of the Layer Effects dialog is framed with the effect's name as the list gives it
// (the stroke's frame says "Color Stroke"); the emboss panel's frame showed its key "BaseEmboss".
TEST_F(InterfaceWordsWindow, TheLayerEffectsPanelsAreFramedWithTheEffectsNames)
{
    PluginUI window;
    window.openImage(photo);
    waitFiles(window);
    Document::WorkSpace& ws = window.workSpace();
    const Document::DocumentData::ptr_t& doc = ws.GetDocument();
    ASSERT_TRUE(doc && doc->GetRoot().childCount() > 0);
    uint32_t id = ws.GetActiveLayers().ActiveLayerId();
    if (!id)
        id = doc->GetRoot().children().front()->GetId();
    Document::LayerEffectsDialog dialog(ws, id, &window);
    dialog.show();
    ASSERT_GT(dialog.list()->count(), 0);
    for (int row = 0; row < dialog.list()->count(); ++row) {
        const QString name = dialog.list()->item(row)->text();
        SCOPED_TRACE(name.toStdString());
        dialog.list()->setCurrentRow(row);
        ASSERT_NE(dialog.panel(), nullptr);
        const auto* frame = dialog.panel()->findChild<QGroupBox*>();
        ASSERT_NE(frame, nullptr);
        const QString title = frame->title();
        EXPECT_TRUE(title == name || title.endsWith(QLatin1Char(' ') + name)) << title.toStdString();
    }
    dialog.reject();
}

} // namespace
