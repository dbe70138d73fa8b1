// The colour dialog's fields as a user edits them: the hexadecimal field typed into, the sliders
// of every mode against the conversion formulas and Little CMS 2, round trips through the
// sliders, colours of any float, the hue/saturation field and the value strip under the pointer,
// and OK, Cancel and Escape.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/manager/ColorExchange.h"
#include "gui/colour/ColorComponents.h"
#include "gui/colour/ColorDialog.h"
#include "gui/colour/ColorLabel.h"
#include "gui/colour/ColorLuminancePicker.h"
#include "gui/colour/ColorPicker.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/SliderAndSpinBox.h"

#include "foundation/TSettings.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

using namespace Orvex::GUI;
using Orvex::DataStorage::ColorExchange;

namespace {

enum Mode { RGB = 0, Lab = 1, HSL = 2, Gray = 3, CMYK = 4 };

class ColourDialogFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
        WidgetTest::resetSettings();
    }
};

void enterMode(ColorDialog& d, Mode m) { d.modeMenu()->actions().at(int(m))->trigger(); }

// Clears the field and types the text key by key, as a user would.
void typeHex(ColorDialog& d, const QString& text)
{
    QLineEdit* edit = d.hexEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Types a value into a slider's spin box and confirms it with Enter; a neighbouring value first,
// so that the value typed is a change even when the box showed it already.
void typeValue(SliderAndSpinBox* slider, int value)
{
    QSpinBox* box = slider->spinBox()->spinBox();
    box->setFocus();
    for (int v : {value > box->minimum() ? value - 1 : value + 1, value}) {
        box->selectAll();
        QTest::keyClicks(box, QString::number(v));
        QTest::keyClick(box, Qt::Key_Return);
    }
    ASSERT_EQ(slider->value(), value);
}

std::array<int, 4> shown(const ColorDialog& d)
{
    return {d.slider(0)->value(), d.slider(1)->value(), d.slider(2)->value(), d.slider(3)->value()};
}

Orvex::CMM::sToneCurve gammaCurve(float gamma)
{
    Orvex::CMM::sToneCurve curve;
    const float g[1] = {gamma};
    Orvex::CMM::buildParametricCurve(curve, 256, 1, g);
    return curve;
}

QRgb hexColour(const ColorDialog& d) { return d.color().toQColor().rgb() & 0xFFFFFFu; }

// ---- oracles

// HSL of 8-bit RGB by the textbook formula; hue -1 for greys.
void hslOf(QRgb c, double& h, double& s, double& l)
{
    const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    l = (mx + mn) / 2;
    s = d == 0 ? 0 : d / (1 - std::fabs(2 * l - 1));
    if (d == 0)
        h = -1;
    else if (mx == r)
        h = 60 * std::fmod((g - b) / d + 6, 6);
    else if (mx == g)
        h = 60 * ((b - r) / d + 2);
    else
        h = 60 * ((r - g) / d + 4);
}

struct Lcms {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab;
    cmsHPROFILE gray;
    cmsHPROFILE cmyk = nullptr;
    Lcms()
    {
        cmsCIExyY d65;
        cmsWhitePointFromTemp(&d65, 6504);
        lab = cmsCreateLab4Profile(&d65);
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
        cmsFreeToneCurve(gamma);
        QFile file(QStringLiteral(":/profiles/cmyk.icc"));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            cmyk = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        }
    }
    ~Lcms()
    {
        for (cmsHPROFILE p : {srgb, lab, gray, cmyk})
            if (p)
                cmsCloseProfile(p);
    }
    // out gets the destination's components as doubles (Lab as L, a, b; grey and CMYK 0..1).
    void convert(QRgb c, cmsHPROFILE to, cmsUInt32Number format, cmsUInt32Number flags, double out[4]) const
    {
        cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_DBL, to, format, INTENT_RELATIVE_COLORIMETRIC,
                                             flags | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr);
        const double in[3] = {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0};
        cmsDoTransform(t, in, out, 1);
        cmsDeleteTransform(t);
    }
};

} // namespace

// The field takes what its mask lets through: hex digits, shown in upper case; the number typed
// is the colour (three digits are a number too, not a short form).
TEST_F(ColourDialogFields, HexFieldTakesTheDigitsTheMaskLetsThrough)
{
    const struct {
        const char* typed;
        QRgb colour;
        const char* shownText;
    } cases[] = {
        {"ff8000", 0xFF8000, "FF8000"}, {"FF8000", 0xFF8000, "FF8000"}, {"#ff8000", 0xFF8000, "FF8000"},
        {"#Ab12cD", 0xAB12CD, "AB12CD"}, {"F80", 0x000F80, "F80"},      {"#abc", 0x000ABC, "ABC"},
        {"zz12", 0x000012, "12"},         {"1234567", 0x123456, "123456"}, {"000000", 0x000000, "000000"},
        {"FFFFFF", 0xFFFFFF, "FFFFFF"},   {"g-h 9", 0x000009, "9"},
    };
    ColorDialog d;
    d.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeHex(d, QLatin1String(c.typed));
        EXPECT_EQ(d.hexEdit()->text(), QLatin1String(c.shownText));
        EXPECT_EQ(hexColour(d), c.colour);
        EXPECT_EQ(d.color().toQColor().alpha(), 255);
        EXPECT_EQ(shown(d)[0], qRed(c.colour));
        EXPECT_EQ(shown(d)[1], qGreen(c.colour));
        EXPECT_EQ(shown(d)[2], qBlue(c.colour));
        EXPECT_EQ(d.currentLabel()->color.toQColor().rgb() & 0xFFFFFFu, c.colour);
    }
    // text that is no number leaves the colour
    typeHex(d, QStringLiteral("12abef"));
    typeHex(d, QStringLiteral("#-zz"));
    EXPECT_EQ(hexColour(d), 0x12ABEFu);
}

// A typed colour shows in every mode by that mode's conversion: RGB and HSL by their formulas,
// Lab, grey and CMYK as Little CMS 2 converts from sRGB into the working profiles.
TEST_F(ColourDialogFields, EveryModeShowsATypedColourByItsConversion)
{
    const Lcms lcms;
    ASSERT_NE(lcms.cmyk, nullptr) << "the built-in CMYK profile";
    const QRgb colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x3A7BD5, 0x123456, 0xFEDCBA,
                            0x010203};
    ColorDialog d;
    d.show();
    for (QRgb c : colours) {
        SCOPED_TRACE(QString::number(c, 16).toStdString());
        typeHex(d, QString::number(c, 16));
        ASSERT_EQ(hexColour(d), c);

        enterMode(d, HSL);
        double h, s, l;
        hslOf(c, h, s, l);
        EXPECT_NEAR(shown(d)[0], h < 0 ? 0 : h, 1.0);
        EXPECT_NEAR(shown(d)[1], s * 100, 1.0);
        EXPECT_NEAR(shown(d)[2], l * 100, 1.0);

        enterMode(d, Lab);
        double lab[4];
        lcms.convert(c, lcms.lab, TYPE_Lab_DBL, 0, lab);
        EXPECT_NEAR(shown(d)[0], lab[0], 1.0);
        EXPECT_NEAR(shown(d)[1], lab[1], 1.0);
        EXPECT_NEAR(shown(d)[2], lab[2], 1.0);

        enterMode(d, Gray);
        double grey[4];
        lcms.convert(c, lcms.gray, TYPE_GRAY_DBL, 0, grey);
        EXPECT_NEAR(shown(d)[2], grey[0] * 100, 1.0);

        enterMode(d, CMYK);
        double ink[4];
        lcms.convert(c, lcms.cmyk, TYPE_CMYK_DBL, cmsFLAGS_BLACKPOINTCOMPENSATION, ink);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(shown(d)[k], ink[k], 3.0) << "ink " << k;

        enterMode(d, RGB);
        EXPECT_EQ(shown(d)[0], qRed(c));
        EXPECT_EQ(shown(d)[1], qGreen(c));
        EXPECT_EQ(shown(d)[2], qBlue(c));
        EXPECT_EQ(hexColour(d), c) << "switching modes never changes the colour";
    }
}

// Typing a mode's shown values back into its sliders rebuilds the colour, and in RGB, HSL and
// Gray so does typing the hex field back, which refreshes the sliders; after the first trips
// (which may quantise) a hundred more change nothing. (A CMYK separation read back moves ink to
// K even in Little CMS, and Lab's hex leg is not exact either: those two take the sliders only.)
TEST_F(ColourDialogFields, SliderValuesTypedBackNeverDrift)
{
    const QRgb colours[] = {0x3A7BD5, 0x808080, 0xFF0000, 0x000000, 0xFFFFFF, 0x7F3F1F};
    const Mode modes[] = {RGB, Lab, HSL, Gray, CMYK};
    ColorDialog d;
    d.show();
    for (Mode m : modes) {
        for (QRgb c : colours) {
            SCOPED_TRACE(QString("mode %1 colour %2").arg(int(m)).arg(c, 6, 16, QLatin1Char('0')).toStdString());
            enterMode(d, m);
            typeHex(d, QString::number(c, 16));
            QRgb first = 0;
            std::array<int, 4> firstShown{};
            for (int trip = 0; trip <= 100; ++trip) {
                const std::array<int, 4> values = shown(d);
                for (int i = 0; i < 4; ++i)
                    if (d.slider(i)->isVisibleTo(&d))
                        typeValue(d.slider(i), values[i]);
                if (m == RGB || m == HSL || m == Gray)
                    typeHex(d, d.hexEdit()->text());
                if (trip <= 1) {
                    first = hexColour(d);
                    firstShown = shown(d);
                    continue;
                }
                ASSERT_EQ(hexColour(d), first) << "trip " << trip;
                ASSERT_EQ(shown(d), firstShown) << "trip " << trip;
            }
            // the hex field typed back gives the same colour
            typeHex(d, d.hexEdit()->text());
            EXPECT_EQ(hexColour(d), first);
            if (m == RGB)
                EXPECT_EQ(first, c) << "RGB is exact";
        }
    }
}

// CMYK's separation read back is not exact, but mid and light greys typed back and forth
// through the sliders and the hex field stay where they were, as in Little CMS. (Dark greys
// walk toward black there too, the black-point compensation's doing: they are left out.)
TEST_F(ColourDialogFields, GreysKeepTheirLevelThroughCmykRoundTrips)
{
    ColorDialog d;
    d.show();
    enterMode(d, CMYK);
    for (QRgb c : {0x808080u, 0xA0A0A0u, 0xC0C0C0u, 0xFFFFFFu}) {
        SCOPED_TRACE(QString::number(c, 16).toStdString());
        typeHex(d, QString::number(c, 16));
        for (int trip = 0; trip < 100; ++trip) {
            const std::array<int, 4> values = shown(d);
            for (int i = 0; i < 4; ++i)
                typeValue(d.slider(i), values[i]);
            typeHex(d, d.hexEdit()->text());
        }
        const QColor after = d.color().toQColor();
        for (int channel : {after.red(), after.green(), after.blue()})
            EXPECT_NEAR(channel, qRed(c), 4);
    }
}

// A colour taken from a float document may hold any float: the sliders saturate at their ends
// (NaN as 0) and agree with the hexadecimal field, whose bytes are clamped.
TEST_F(ColourDialogFields, FloatColoursOfAnyValueShowAtTheSliderEnds)
{
    const float big = std::numeric_limits<float>::max(), inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int refreshed, entered; // red slider on refresh (rounded) and on entering RGB (truncated)
        const char* what;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, "NaN"},
        {inf, 255, 255, "infinity"},
        {-inf, 0, 0, "minus infinity"},
        {big, 255, 255, "the largest float"},
        {-big, 0, 0, "the lowest float"},
        {1e12f, 255, 255, "beyond an int once scaled"},
        {2.0f, 255, 255, "beyond the scale"},
        {-0.5f, 0, 0, "below the scale"},
        {0.5f, 128, 127, "inside the scale"},
        {1.0f, 255, 255, "the top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColorDialog d;
        float rgbValues[4] = {c.value, 0.25f, 0.75f, 0};
        const ColorExchange start = colorOfModel(2, rgbValues);
        d.setColor(start);
        EXPECT_EQ(shown(d)[0], c.refreshed);
        EXPECT_EQ(shown(d)[1], 64);
        enterMode(d, CMYK);
        enterMode(d, RGB);
        EXPECT_EQ(shown(d)[0], c.entered);
        if (!std::isnan(c.value))
            EXPECT_EQ(qRed(hexColour(d)), c.refreshed) << "the slider agrees with the hex field";
        float labValues[4] = {0.5f, c.value, 0.5f, 0};
        d.setColor(colorOfModel(4, labValues));
        enterMode(d, Lab);
        EXPECT_EQ(shown(d)[1], std::clamp(c.refreshed - 128, -128, 127)) << "a axis";
        d.setColor(start);
        EXPECT_TRUE(d.color().sameAs(start, false) || std::isnan(c.value)) << "shown, not changed";
    }
}

// Presses and drags at every point of the field and the strip give the values of their mapping
// formulas, clamped at the edges, and the colour is the HSV colour of the two.
TEST_F(ColourDialogFields, FieldAndStripMapThePointerByTheirFormulas)
{
    ColorDialog d;
    d.show();
    ColorPicker* field = d.colorPicker();
    ColorLuminancePicker* strip = d.luminancePicker();
    const QRect r = field->contentsRect();
    const int W = r.width() - 1, H = r.height() - 1;
    auto hueAt = [&](int x) { return std::clamp((x - r.left()) * 360 / W, 0, 359); };
    auto satAt = [&](int y) { return std::clamp((r.top() - y) * 255 / H + 255, 0, 255); };
    auto valueAt = [&](int y) { return std::clamp((4 - y) * 255 / (strip->height() - 9) + 255, 0, 255); };
    auto expectColour = [&](int h, int s, int v) {
        const QColor want = QColor::fromHsv(h, s, v);
        EXPECT_EQ(d.color().toQColor().rgb(), want.rgb()) << h << "," << s << "," << v;
    };
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 4));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 4));
    const int ys[] = {-40, -1, r.top(), r.top() + 1, r.center().y(), r.bottom() - 1, r.bottom(), r.bottom() + 1, 400};
    for (int x = -30; x <= field->width() + 30; ++x) {
        for (int y : ys) {
            QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            ASSERT_EQ(field->hue(), hueAt(x)) << x << "," << y;
            ASSERT_EQ(field->saturation(), satAt(y)) << x << "," << y;
            expectColour(hueAt(x), satAt(y), 255);
            QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        }
    }
    // a drag across the field, out at both edges
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    for (int x = -20, y = 250; x <= 260; x += 7, y -= 7) {
        WidgetTest::moveWithButtons(field, QPoint(x, y), Qt::LeftButton);
        ASSERT_EQ(field->hue(), hueAt(x)) << x;
        ASSERT_EQ(field->saturation(), satAt(y)) << y;
    }
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(260, -30));
    const int h = field->hue(), s = field->saturation();
    for (int y = -30; y <= strip->height() + 30; ++y) {
        QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
        ASSERT_EQ(strip->value(), valueAt(y)) << y;
        expectColour(h, s, valueAt(y));
        QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
    }
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, -10));
    for (int y = -10; y <= strip->height() + 10; y += 3) {
        WidgetTest::moveWithButtons(strip, QPoint(5, y), Qt::LeftButton);
        ASSERT_EQ(strip->value(), valueAt(y)) << y;
    }
}

// OK (button or Return) emits the colour once, unchanged to the last bit, and makes it the last
// colour; Cancel, Escape and closing emit nothing and keep the history.
TEST_F(ColourDialogFields, OkReturnsTheColourAndCancelOrEscapeKeepIt)
{
    enum How { OkButton, ReturnKey, CancelButton, EscapeKey, Close };
    const struct {
        How how;
        bool accepted;
        const char* what;
    } cases[] = {{OkButton, true, "OK"},
                 {ReturnKey, true, "Return"},
                 {CancelButton, false, "Cancel"},
                 {EscapeKey, false, "Escape"},
                 {Close, false, "closed"}};
    float fine[4] = {0.123456f, 0.654321f, 0.999f, 0};
    const ColorExchange start = colorOfModel(2, fine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WidgetTest::resetSettings();
        auto& store = WidgetTest::appSettings();
        store.setValue(QStringLiteral("ColorDialog/LastColor"), uint(qRgb(9, 8, 7)));
        int emitted = 0;
        ColorExchange got(QColor(0, 0, 0));
        int result = -1;
        {
            ColorDialog d;
            d.setColor(start);
            QObject::connect(&d, &ColorDialog::colorSelected, [&](const ColorExchange& e) {
                ++emitted;
                got = e;
            });
            QTimer::singleShot(0, &d, [&] {
                switch (c.how) {
                case OkButton: d.buttonBox()->button(QDialogButtonBox::Ok)->click(); break;
                case CancelButton: d.buttonBox()->button(QDialogButtonBox::Cancel)->click(); break;
                case ReturnKey: QTest::keyClick(&d, Qt::Key_Return); break;
                case EscapeKey: QTest::keyClick(&d, Qt::Key_Escape); break;
                case Close: d.close(); break;
                }
            });
            result = d.exec();
        }
        EXPECT_EQ(result == QDialog::Accepted, c.accepted);
        EXPECT_EQ(emitted, c.accepted ? 1 : 0);
        const uint last = store.value(QStringLiteral("ColorDialog/LastColor")).toUInt();
        if (c.accepted) {
            EXPECT_TRUE(got.sameAs(start, false)) << "the float colour comes back to the last bit";
            EXPECT_EQ(last, start.toQColor().rgb());
            EXPECT_EQ(store.value(QStringLiteral("ColorDialog/PrelastColor")).toUInt(), qRgb(9, 8, 7));
        } else {
            EXPECT_EQ(last, qRgb(9, 8, 7));
        }
    }
}

// However sampling the screen ends (a sample, Escape, OK, the button unchecked by the keyboard
// and clicked again), the application is left without the eyedropper cursor or a mouse grab.
TEST_F(ColourDialogFields, TheEyedropperCursorNeverOutlivesSampling)
{
    enum End { Sample, Escape, Ok, KeyboardThenSample };
    const struct {
        End end;
        const char* what;
    } cases[] = {{Sample, "a sample"},
                 {Escape, "Escape while sampling"},
                 {Ok, "OK while sampling"},
                 {KeyboardThenSample, "unchecked by the keyboard, then a sample"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(QApplication::overrideCursor(), nullptr);
        {
            ColorDialog d;
            QTimer::singleShot(0, &d, [&] {
                QTest::mouseClick(d.eyedropButton(), Qt::LeftButton);
                EXPECT_TRUE(d.eyedropperActive());
                EXPECT_NE(QApplication::overrideCursor(), nullptr);
                switch (c.end) {
                case Sample: QTest::mouseClick(d.colorPicker(), Qt::LeftButton); break;
                case Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
                case Ok: d.buttonBox()->button(QDialogButtonBox::Ok)->click(); break;
                case KeyboardThenSample:
                    d.eyedropButton()->setFocus();
                    QTest::keyClick(d.eyedropButton(), Qt::Key_Space);
                    EXPECT_FALSE(d.eyedropButton()->isChecked());
                    EXPECT_FALSE(d.eyedropperActive());
                    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "unchecking ends the cursor too";
                    QTest::mouseClick(d.eyedropButton(), Qt::LeftButton);
                    QTest::mouseClick(d.colorPicker(), Qt::LeftButton);
                    break;
                }
                if (d.isVisible()) {
                    EXPECT_FALSE(d.eyedropperActive());
                    EXPECT_FALSE(d.eyedropButton()->isChecked());
                    d.reject();
                }
            });
            d.exec();
            EXPECT_FALSE(d.eyedropperActive());
        }
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        int left = 0;
        for (; QApplication::overrideCursor() && left < 10; ++left)
            QApplication::restoreOverrideCursor();
        EXPECT_EQ(left, 0) << "override cursors left behind";
    }
}

// A colour that brings a profile of its own (a document's) keeps its colour when the sliders of
// a mode of another colour space are typed back: the rebuilt colour must not carry a profile
// that cannot convert it. Entering the mode again shows the typed values.
TEST_F(ColourDialogFields, ColoursWithAProfileOfTheirOwnSurviveEveryModesSliders)
{
    using namespace Orvex::CMM;
    sxyY d65;
    WhitePointFromTemp(6504, d65);
    const sToneCurve curve = gammaCurve(2.2f);
    const sxyY widePrimaries[3] = {{0.64f, 0.33f, 1.0f}, {0.21f, 0.71f, 1.0f}, {0.15f, 0.06f, 1.0f}};
    const sToneCurve curves[3] = {curve, curve, curve};
    const float rgbValues[4] = {0.2f, 0.5f, 0.8f, 0}, muted[4] = {0.45f, 0.5f, 0.4f, 0}, labValues[4] = {0.6f, 0.4f, 0.7f, 0}, grey[4] = {0.3f, 0, 0, 0};
    const struct {
        ColorExchange colour;
        const char* what;
    } starts[] = {
        {colorOfModel(2, rgbValues, cProfile::createSRGB()), "RGB with its own sRGB profile"},
        {colorOfModel(2, muted, cProfile::createRGB(&d65, widePrimaries, curves)), "RGB with a wide-gamut profile"},
        {colorOfModel(4, labValues, cProfile::createLab(&d65)), "Lab with its own Lab profile"},
        {colorOfModel(1, grey, cProfile::createGray(&d65, &curve)), "grey with its own grey profile"},
    };
    const Mode modes[] = {RGB, Lab, HSL, Gray, CMYK};
    ColorDialog d;
    d.show();
    for (const auto& start : starts) {
        for (Mode m : modes) {
            SCOPED_TRACE(QString("%1, mode %2").arg(QLatin1String(start.what)).arg(int(m)).toStdString());
            d.setColor(start.colour);
            const QColor before = d.color().toQColor();
            enterMode(d, m);
            const std::array<int, 4> values = shown(d);
            for (int i = 0; i < 4; ++i)
                if (d.slider(i)->isVisibleTo(&d))
                    typeValue(d.slider(i), values[i]);
            // the values come back when the mode is entered again
            enterMode(d, m == RGB ? HSL : RGB);
            enterMode(d, m);
            for (int i = 0; i < 4; ++i)
                if (d.slider(i)->isVisibleTo(&d))
                    EXPECT_NEAR(shown(d)[i], values[i], 1) << "slider " << i;
            const QColor after = d.color().toQColor();
            // Gray and CMYK: the colour those values give in the colour's own profile when it
            // is one of the mode's colour space, else in the working profile
            if (m == Gray || m == CMYK) {
                const int model = m == Gray ? 1 : 3;
                const cProfile::ptr_t own = start.colour.colorModel() == model ? start.colour.profile() : nullptr;
                const float grey[4] = {values[2] / 100.0f, 0, 0, 0};
                const float ink[4] = {values[0] / 100.0f, values[1] / 100.0f, values[2] / 100.0f, values[3] / 100.0f};
                const QColor want = colorOfModel(model, m == Gray ? grey : ink, own).toQColor();
                EXPECT_NEAR(after.red(), want.red(), 1);
                EXPECT_NEAR(after.green(), want.green(), 1);
                EXPECT_NEAR(after.blue(), want.blue(), 1);
                continue;
            }
            // RGB, HSL and Lab hold every colour of sRGB: the colour stays within a slider step
            EXPECT_NEAR(after.red(), before.red(), 8);
            EXPECT_NEAR(after.green(), before.green(), 8);
            EXPECT_NEAR(after.blue(), before.blue(), 8);
        }
    }
}

// A colour that carries a profile of the mode's own colour space, other than the working one (a
// linear grey, a press CMYK profile), shows its components in that profile: typing the shown
// values back leaves the colour as it was, and touching one slider leaves the others' inks.
TEST_F(ColourDialogFields, ColoursOfAnotherProfileOfTheModesSpaceTypeBackUnchanged)
{
    using namespace Orvex::CMM;
    sxyY d50;
    WhitePointFromTemp(5003, d50);
    const sToneCurve linear = gammaCurve(1.0f);
    QFile file(QStringLiteral(ORVEX_TESTDATA_DIR "/icc/made/cmyk-fogra39-argyll-lowq-v2.icc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    cProfile::ptr_t press(new cProfile);
    ASSERT_TRUE(press->fromMemoryBlock(bytes.constData(), bytes.size()));
    const float grey[4] = {0.3f, 0, 0, 0}, ink[4] = {0.1f, 0.6f, 0.3f, 0.2f};
    const struct
    {
        Mode mode;
        ColorExchange colour;
        const char* what;
    } cases[] = {
        {Gray, colorOfModel(1, grey, cProfile::createGray(&d50, &linear)), "linear grey"},
        {CMYK, colorOfModel(3, ink, press), "press CMYK"},
    };
    ColorDialog d;
    d.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.setColor(c.colour);
        enterMode(d, c.mode);
        const QColor before = d.color().toQColor();
        const std::array<int, 4> values = shown(d);
        const int first = c.mode == Gray ? 2 : 0;
        EXPECT_EQ(values[size_t(first)], int(std::lround(c.colour.component(0) * 100)))
            << "the colour's own first component";
        for (int i = first; i < 4; ++i)
            if (d.slider(i)->isVisibleTo(&d))
                typeValue(d.slider(i), values[size_t(i)]);
        const QColor after = d.color().toQColor();
        EXPECT_NEAR(after.red(), before.red(), 2);
        EXPECT_NEAR(after.green(), before.green(), 2);
        EXPECT_NEAR(after.blue(), before.blue(), 2);
    }
}
