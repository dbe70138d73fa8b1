// The frameless dialog frame with its painted title bar and shadow window, and the message box
// built on it.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/docks/OrvexMessageBox.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/AskSaveChanges.h"
#include "gui/widgets/DefaultColorDialog.h"
#include "gui/widgets/FileOptionsDialog.h"
#include "gui/widgets/WarningDlg.h"
#include "gui/widgets/WidgetHelpers.h"
#include "gui/widgets/ShadowDialogWidget.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Orvex::GUI;

namespace {

class FramelessDialog : public ::testing::Test
{
protected:
    // Runs before each test, so that the sizes and palette colours compared in it belong to one
    // known style.
    void SetUp() override { GuiTest::installStyle(QStringLiteral("ModernDarkShadow")); }
};

// Draws the widget's own painting and background but leaves its children out, because DrawChildren
// is not among the flags. Pixels the widget does not paint stay transparent.
QImage render(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Clicks the given button of the active modal dialog once the event loop runs it.
void answerLater(std::function<QAbstractButton*(QDialog*)> pick)
{
    // A zero timer fires when an event loop next runs, which is the modal dialog's own. The call
    // therefore has to come before the one that opens the dialog and blocks. The function is
    // captured by value, since it runs after answerLater() has returned.
    QTimer::singleShot(0, [pick] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // When no button is picked the dialog is closed all the same; otherwise its event loop
        // would go on and the test would hang.
        if (QAbstractButton* b = pick(dialog))
            b->click();
        else
            dialog->close();
    });
}

} // namespace

TEST_F(FramelessDialog, TitleBarMetricsAtScaleOne)
{
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::StandardFlags);
    dialog.setWindowTitle(QStringLiteral("Options"));
    dialog.resize(400, 200);
    dialog.show();
    // The bar takes rows 0 to 26, so the separator checked below is its last row. The icon of 21
    // pixels is centred in it, 3 + 21 + 3 = 27.
    EXPECT_EQ(dialog.titleBarHeight(), 27);
    EXPECT_EQ(dialog.iconRect(), QRect(8, 3, 21, 21));
    ASSERT_NE(dialog.closeButton(), nullptr);
    // The button ends 8 pixels before the right edge: 24 minus its width of 16.
    EXPECT_EQ(dialog.closeButton()->geometry(), QRect(400 - 24, 6, 16, 16));
    EXPECT_EQ(dialog.menuButton(), nullptr);
    const QImage image = render(&dialog);
    const QColor border = Orvex::Style::extendedColor(Orvex::Style::ExtendedRole::TabBorder);
    EXPECT_EQ(image.pixelColor(200, 26).rgb(), border.rgb()) << "the separator lies at y = 26";
    const QColor title = Orvex::Style::extendedColor(Orvex::Style::ExtendedRole::TabBackgroundColor);
    const QColor body = Orvex::Style::extendedColor(Orvex::Style::ExtendedRole::TabRealBackgroundColor);
    // This point lies under the close button, which covers columns 376 to 391 and rows 6 to 21. It
    // shows the bar's colour because render() leaves the children out.
    EXPECT_EQ(image.pixelColor(390, 20).rgb(), title.rgb());
    EXPECT_EQ(image.pixelColor(200, 120).rgb(), body.rgb());

    FileOptionsDialog plain(nullptr, FileOptionsDialog::TitleSpace);
    plain.resize(300, 100);
    // The empty icon place is 8 pixels wide, columns 0 to 7, since a QRect's right is its last
    // column.
    EXPECT_EQ(plain.iconRect().left(), 0);
    EXPECT_EQ(plain.iconRect().right(), 7) << "without an icon the title starts at x = 11";
    const QImage bare = render(&plain);
    EXPECT_NE(bare.pixelColor(150, 26).rgb(), border.rgb()) << "no separator without title-bar parts";

    FileOptionsDialog menuOnly(nullptr, FileOptionsDialog::MenuButton);
    menuOnly.resize(300, 100);
    menuOnly.show();
    ASSERT_NE(menuOnly.menuButton(), nullptr);
    // Without a close button the menu button takes the outermost place, the same offset the close
    // button has above.
    EXPECT_EQ(menuOnly.menuButton()->geometry(), QRect(300 - 24, 6, 16, 16));
    EXPECT_NE(render(&menuOnly).pixelColor(150, 26).rgb(), border.rgb());
}

TEST_F(FramelessDialog, TitleMarginOnlyForTitleBarFlags)
{
    // Bit 1 is set in both 0x1D and 0x03, and 0x03 adds nothing, so that bit alone does not make
    // room for a title bar. Where room is made, the top margin of 4 becomes 31 and the other three
    // stay.
    for (auto [flags, added] : {std::pair{0x20, 27}, std::pair{0x1D, 27}, std::pair{0x80, 0}, std::pair{0x03, 0}}) {
        QVBoxLayout layout;
        layout.setContentsMargins(3, 4, 5, 6);
        FileOptionsDialog::addTitleMargin(&layout, flags);
        EXPECT_EQ(layout.contentsMargins(), QMargins(3, 4 + added, 5, 6)) << flags;
    }
    // Nothing to compare here: a null layout has to be accepted, and the call must simply return.
    FileOptionsDialog::addTitleMargin(nullptr, 0x20);
}

TEST_F(FramelessDialog, ShadowFollowsTheDialogAndIsRebuiltAfterAStyleChange)
{
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::StandardFlags);
    ShadowDialogWidget* shadow = dialog.shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->objectName(), QStringLiteral("JustShadow"));
    dialog.resize(300, 200);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shadow->isVisible());
    // shown with no other window: centred on the primary screen
    const QRect A = QGuiApplication::primaryScreen()->availableGeometry();
    // Half of the space left over on each axis: an available area of 800 x 600 at the origin puts
    // the dialog of 300 x 200 at (250, 200).
    EXPECT_EQ(dialog.pos(), QPoint(A.left() + (A.width() - 300) / 2, A.top() + (A.height() - 200) / 2));
    dialog.move(100, 80);
    // Built from two corner points, both of them inside. Columns 96 to 409 make 314, the dialog's
    // 300 plus 4 and 10.
    EXPECT_EQ(shadow->geometry(), QRect(QPoint(100 - 4, 80 - 4), QPoint(100 + 299 + 10, 80 + 199 + 10)));
    // The picture is made when the shadow is painted, so it has to be painted before the cache can
    // be expected to hold anything.
    shadow->repaint();
    EXPECT_FALSE(shadow->cachedShadow().isNull());
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(shadow, &styleChange);
    // The style change drops the picture at once; no paint has come in between to make a new one.
    EXPECT_TRUE(shadow->cachedShadow().isNull());
    dialog.hide();
    EXPECT_FALSE(shadow->isVisible());
    QPointer<ShadowDialogWidget> guard(shadow);
    {
        FileOptionsDialog gone(nullptr, FileOptionsDialog::StandardFlags);
        // The guard now watches the second dialog's shadow, whose dialog ends with this block,
        // while the first dialog lives on.
        guard = gone.shadow();
    }
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull()) << "the shadow lives exactly as long as its dialog";
}

namespace {
// Where the shadow window stood each time it was shown.
struct ShowSpy : QObject
{
    QList<QRect> shown;
    // Notes the geometry at the moment of the show event, where a check after the show would see
    // just the final place. It returns false so that the event still reaches the widget.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            shown.append(static_cast<QWidget*>(o)->geometry());
        return false;
    }
};
} // namespace

// The shadow appears where the dialog stands, never first at the place it had before the show
// (the top-left corner of a dialog not yet placed).
TEST_F(FramelessDialog, ShadowShowsAtTheDialogsPlace)
{
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::StandardFlags);
    ShadowDialogWidget* shadow = dialog.shadow();
    ASSERT_NE(shadow, nullptr);
    ShowSpy spy;
    // Installed before the dialog is shown, or the first show event would be missed.
    shadow->installEventFilter(&spy);
    dialog.resize(300, 200);
    dialog.show();
    QCoreApplication::processEvents();
    const QRect at = dialog.geometry();
    // Exactly one show: a second entry would mean that the shadow came up, went and came up again
    // on the way.
    ASSERT_EQ(spy.shown.size(), 1);
    EXPECT_EQ(spy.shown.front(), QRect(QPoint(at.left() - 4, at.top() - 4), QPoint(at.right() + 10, at.bottom() + 10)));
    dialog.hide();
}

// Without a compositor translucent windows show black: the dialogs then have no shadow window,
// paint opaque, and the message box with them.
TEST_F(FramelessDialog, NoShadowWindowWithoutTranslucency)
{
    for (int shown : {0, 1}) {
        SCOPED_TRACE(shown);
        // Set before the dialog and the box are built, because whether they get a shadow window is
        // checked on what their constructors made.
        Orvex::Style::overrideTranslucentWindows(shown);
        QWidget parent;
        FileOptionsDialog dialog(&parent, FileOptionsDialog::StandardFlags);
        EXPECT_EQ(dialog.shadow() != nullptr, shown == 1);
        EXPECT_EQ(dialog.testAttribute(Qt::WA_TranslucentBackground), shown == 1);
        // The given parent is the direct parent just in the case without a shadow; code that looks
        // for the owner through parentWidget() has to allow for both.
        EXPECT_EQ(dialog.parentWidget() == &parent, shown == 0);
        dialog.resize(300, 200);
        dialog.show();
        QCoreApplication::processEvents();
        // Counts the visible shadow windows of the whole application, so one left behind by some
        // other dialog would show up too.
        int shadows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            shadows += w->isVisible() && w->objectName() == QLatin1String("JustShadow");
        EXPECT_EQ(shadows, shown);
        // Alone on the screen it is centred there, with a shadow or without.
        const QRect A = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(dialog.pos(), QPoint(A.left() + (A.width() - 300) / 2, A.top() + (A.height() - 200) / 2));
        dialog.hide();
        OrvexMessageBox box(2, QStringLiteral("Title"), QStringLiteral("Text"), QDialogButtonBox::Ok, &parent);
        EXPECT_EQ(box.testAttribute(Qt::WA_TranslucentBackground), shown == 1);
        EXPECT_EQ(box.shadow() != nullptr, shown == 1);
    }
    Orvex::Style::overrideTranslucentWindows(-1);
}

TEST_F(FramelessDialog, ResizingStopsAtTheMinimumAndMaximiseRestores)
{
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::StandardFlags | FileOptionsDialog::Resizable
                                          | FileOptionsDialog::MaximizeButton);
    dialog.setMinimumSize(200, 120);
    dialog.setGeometry(300, 200, 400, 300);
    WidgetTest::showActive(&dialog);
    // Set again because showing a dialog may centre it on the screen, and the positions below need
    // this exact place.
    dialog.setGeometry(300, 200, 400, 300);
    // The codes are 1 at the left edge, 5 at the top-left corner and 0 where nothing is hit. They
    // are not the bits of the LUT window's hit test, where that corner is 3.
    EXPECT_EQ(dialog.hitTest(QPoint(3, 150)), 1);
    EXPECT_EQ(dialog.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(dialog.hitTest(QPoint(3, 3)), 5);
    EXPECT_EQ(dialog.hitTest(QPoint(200, 150)), 0);
    // Taken before the drag. The pointer goes 350 to the right, but from 400 to the minimum of 200
    // the left edge has just 200 to travel and must stop there without pushing the right one.
    const int right = dialog.geometry().right();
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3, 150));
    WidgetTest::moveWithButtons(&dialog, QPoint(3 + 350, 150), Qt::LeftButton);
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3 + 350, 150));
    EXPECT_EQ(dialog.width(), 200);
    EXPECT_EQ(dialog.geometry().right(), right) << "the right edge stays";

    const QRect before = dialog.geometry();
    dialog.maximizeButton()->click();
    EXPECT_TRUE(dialog.isMaximizedFrame());
    const QRect A = QGuiApplication::primaryScreen()->availableGeometry();
    // The maximised frame starts 3 pixels inside the available area and reaches 20 beyond its
    // right and bottom. For 800 x 600 at the origin it runs from (3, 3) to (819, 619).
    EXPECT_EQ(dialog.geometry(), QRect(QPoint(A.left() + 3, A.top() + 3), QPoint(A.right() + 20, A.bottom() + 20)));
    dialog.maximizeButton()->click();
    EXPECT_EQ(dialog.geometry(), before);

    // a drag at a free point moves the dialog with the pointer
    const QPoint at = dialog.pos();
    // The point is below the title bar and away from the edges, so the press starts a move and not
    // a resize.
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    WidgetTest::moveWithButtons(&dialog, QPoint(130, 70), Qt::LeftButton);
    EXPECT_EQ(dialog.pos(), at + QPoint(30, 10));
}

TEST_F(FramelessDialog, MessageBoxResults)
{
    // The cast holds because the active modal dialog is the message box that the next call opens.
    // Each answer has to be queued before its box, as the call does not return until the box is
    // closed.
    answerLater([](QDialog* d) { return static_cast<OrvexMessageBox*>(d)->buttonBox()->button(QDialogButtonBox::Yes); });
    EXPECT_EQ(OrvexMessageBox::question(nullptr, QStringLiteral("Q"), QStringLiteral("Sure?")), int(QDialogButtonBox::Yes));
    answerLater([](QDialog* d) { return static_cast<OrvexMessageBox*>(d)->closeButton(); });
    EXPECT_EQ(OrvexMessageBox::question(nullptr, QStringLiteral("Q"), QStringLiteral("Sure?")), 0)
        << "closed by the title bar";

    // Captured by reference, which works because information() blocks and the list outlives the
    // queued call.
    QList<QString> texts;
    answerLater([&](QDialog* d) {
        auto* box = static_cast<OrvexMessageBox*>(d);
        for (QAbstractButton* b : box->buttonBox()->buttons())
            texts << b->text();
        return box->buttonBox()->buttons().value(0);
    });
    // The variants with button texts return the button's index. That is why closing the box gives
    // -1 in the next case and not 0, which would mean the first button.
    EXPECT_EQ(OrvexMessageBox::information(nullptr, QStringLiteral("I"), QStringLiteral("Note"), QString()), 0);
    EXPECT_EQ(texts, QList<QString>({QDialogButtonBox::tr("OK")}));

    answerLater([](QDialog* d) { return static_cast<OrvexMessageBox*>(d)->closeButton(); });
    EXPECT_EQ(OrvexMessageBox::critical(nullptr, QStringLiteral("C"), QStringLiteral("Bad"), QStringLiteral("Retry"),
                                        QStringLiteral("Abort")),
              -1);

    OrvexMessageBox box(2, QStringLiteral("W"), QString(200, QLatin1Char('x')), QDialogButtonBox::Ok, nullptr);
    EXPECT_GE(box.minimumWidth(), 450);
    EXPECT_GE(box.minimumHeight(), 100);
    EXPECT_TRUE(box.textLabel()->wordWrap());
    EXPECT_FALSE(box.iconLabel()->pixmap(Qt::ReturnByValue).isNull()) << "the style's warning icon";
    // Added buttons count from 0 in the order they were added, while a standard button keeps its
    // Qt value as its result.
    QPushButton* a = box.addButton(QStringLiteral("A"), QDialogButtonBox::ActionRole);
    QPushButton* b = box.addButton(QStringLiteral("B"), QDialogButtonBox::ActionRole);
    EXPECT_EQ(box.resultForButton(a), 0);
    EXPECT_EQ(box.resultForButton(b), 1);
    EXPECT_EQ(box.resultForButton(box.buttonBox()->button(QDialogButtonBox::Ok)), int(QDialogButtonBox::Ok));
    // A button that does not belong to the box is ignored, and no default is set in its place.
    QPushButton stranger;
    box.setDefaultButton(&stranger);
    EXPECT_EQ(box.defaultButton(), nullptr) << "only the box's own buttons";
}

// The message box's icon fills its label at every interface scale: the label is 31 pixels square
// at 100 % and grows with the scale, and the icon's drawn pixels reach across it. The icon was
// made once at 31 pixels and stayed that small in the corner of a label twice as large at 200 %.
TEST_F(FramelessDialog, MessageBoxIconFollowsTheInterfaceScale)
{
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        // The style has to be installed at the new scale before the box is built, since label and
        // icon take their size from it.
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), scale);
        OrvexMessageBox box(4, QStringLiteral("Q"), QStringLiteral("Delete it?"), QDialogButtonBox::Yes, nullptr);
        box.show();
        QCoreApplication::processEvents();
        // Rounded, not cut off: the sides are 31, 47 (from 46.5), 62 and 93.
        const int side = qRound(31 * scale);
        EXPECT_EQ(box.iconLabel()->size(), QSize(side, side));
        const QImage icon = box.iconLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(side, side));
        // The starting values are the wrong way round on purpose. If no pixel passes, the span
        // comes out negative and the check below fails.
        int left = icon.width(), right = -1;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Whole-number division gives 23 of 31 columns, or 35 of 47. An icon kept at 31 pixels
        // fails at scale 2, where 46 are needed.
        EXPECT_GE(right - left + 1, side * 3 / 4) << "the drawn icon spans its label";
    }
}

TEST_F(FramelessDialog, SmallDialogsAnswerAsAsked)
{
    answerLater([](QDialog* d) { return static_cast<Orvex::GUI::WarningDlg*>(d)->buttonBox()->button(QDialogButtonBox::No); });
    EXPECT_EQ(WarningDlg::ask(nullptr, QStringLiteral("Crop the image?"), QStringLiteral("Crop")), int(QDialogButtonBox::No));
    answerLater([](QDialog* d) { return static_cast<Orvex::GUI::WarningDlg*>(d)->closeButton(); });
    EXPECT_EQ(WarningDlg::ask(nullptr, QStringLiteral("Crop the image?"), QStringLiteral("Crop")), 0)
        << "closed from the title bar: neither Yes, No nor Cancel";

    QString shown;
    // Reads the question from the dialog's label and then clicks its default button, all inside
    // the dialog's event loop. The variable outlives the lambda's run because askSaveChanges()
    // blocks until the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                shown = l->text();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->isDefault())
                b->click(); // what Enter does
    });
    // 0x800 is the value of QDialogButtonBox::Save, so Save is what the default button stands for.
    EXPECT_EQ(askSaveChanges(nullptr, QString()), 0x800);
    EXPECT_EQ(shown, QStringLiteral("Do you want to save the changes?"));
    // The switch turns "save" into "apply" in the question. It outlives the dialog, so it is set
    // back below.
    setPluginDeliverable(true);
    // Queued ahead of the closing answer, so that the label is read while the dialog still stands.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = QApplication::activeModalWidget())
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    shown = l->text();
    });
    answerLater([](QDialog* d) { return static_cast<FileOptionsDialog*>(d)->closeButton(); });
    EXPECT_EQ(askSaveChanges(nullptr, QStringLiteral("photo.jpg")), 0x400000) << "closed otherwise: Cancel";
    EXPECT_EQ(shown, QStringLiteral("Do you want to apply the changes to photo.jpg?"));
    setPluginDeliverable(false);

    QObject receiver;
    DefaultColorDialog plain(QColor(10, 20, 30), nullptr, QStringLiteral("Select Color"));
    QSignalSpy selected(&plain, &DefaultColorDialog::colorSelected);
    // Rejecting must not report a colour. The same dialog is then accepted, and the single signal
    // carries the colour that was current at that moment, not the one it was built with.
    plain.reject();
    EXPECT_EQ(selected.count(), 0);
    plain.setCurrentColor(QColor(40, 50, 60));
    plain.accept();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected.at(0).at(0).value<Orvex::DataStorage::ColorExchange>().sameAs(
        Orvex::DataStorage::ColorExchange(QColor(40, 50, 60)), false));

    const QFont font = getRobotoFont();
    EXPECT_FALSE(font.family().isEmpty());
    EXPECT_EQ(font.family().toUtf8(), interfaceFontName());
}

// The compiled-in interface font is Debian's Roboto, byte for byte, with its licence beside it, and
// Qt reads it as the family the styles ask for.
TEST(InterfaceFont, CompiledInRobotoIsThePackagedFont)
{
    // Qt needs this call when the resources are linked in from a static library, where the linker
    // may otherwise drop them. The macro must not be used inside a namespace.
    Q_INIT_RESOURCE(gui_fonts);
    QFile resource(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
    QFile packaged(QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // The comparison needs the font package on the machine at this path; without it the test stops
    // here as failed.
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(resource.readAll(), packaged.readAll());

    QFile licence(QStringLiteral(":/fonts/LICENSE-Roboto"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("Apache"));

    // addApplicationFont() returns -1 when Qt cannot read the data as a font, so 0 is already a
    // valid id.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Roboto")));
    // QFontInfo tells which font was really matched, where QFont would just repeat the family
    // asked for. A silent fall back to some other font is caught this way.
    EXPECT_EQ(QFontInfo(getRobotoFont()).family(), QStringLiteral("Roboto"));
}
