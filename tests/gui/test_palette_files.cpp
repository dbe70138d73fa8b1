// Palette files: the two readers, the writers, the shipped palettes and the extended-colour lookup.
#include "gui_test_support.h"
#include "save_obstacle.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Orvex::Style;

namespace {

// Wraps entries in a minimal palette document. The document type is a parameter so that a test can
// supply a wrong one while the rest stays valid.
QString doc(const QString& entries, const QString& doctype = QStringLiteral("<!DOCTYPE palette>"))
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n") + doctype + QStringLiteral("<palette version=\"1.0\">") +
           entries + QStringLiteral("</palette>");
}

// Reads on top of an empty palette, so whatever the result contains came from the text.
ExtendedPalette readExt(const QString& text)
{
    QXmlStreamReader r(text);
    return readExtendedPalette(r, ExtendedPalette());
}

// The start palette supplies each colour the text does not set; tests pass a distinctive one to
// tell kept colours from read ones.
QPalette readStd(const QString& text, const QPalette& start = QPalette())
{
    QXmlStreamReader r(text);
    return readStandardPalette(r, start);
}

} // namespace

TEST(PaletteFiles, ColourSyntax)
{
    // Empty parts are skipped, so leading and trailing semicolons do not matter. Three numbers
    // give an opaque colour and a fourth is the alpha. A part that is not a number counts as 0 and
    // keeps its place: x;10;20 becomes 0, 10, 20.
    const struct { const char* value; int parts; QColor expected; } cases[] = {
        {"199;199;199;", 3, QColor(199, 199, 199)},
        {"199;199;199", 3, QColor(199, 199, 199)},
        {";;199;199;199", 3, QColor(199, 199, 199)},
        {"47;47;47;100", 4, QColor(47, 47, 47, 100)},
        {"47;47;47", 3, QColor(47, 47, 47, 255)},
        {"x;10;20", 3, QColor(0, 10, 20)},
    };
    for (const auto& c : cases) {
        const ExtendedPalette p =
            readExt(doc(QStringLiteral("<color name=\"ColorPalette1\" active=\"%1\"/>").arg(QLatin1String(c.value))));
        // Comparing rgba values checks the alpha as well, which is 255 wherever the text names
        // only three numbers.
        EXPECT_EQ(p.color(ExtendedRole::ColorPalette1).rgba(), c.expected.rgba()) << c.value;
    }
    // Two or five numbers are neither three nor four, so the entry is dropped as a whole and the
    // role stays absent, which is different from being stored as black.
    EXPECT_FALSE(readExt(doc(QStringLiteral("<color name=\"ColorPalette1\" active=\"47;47\"/>")))
                     .contains(ExtendedRole::ColorPalette1));
    EXPECT_FALSE(readExt(doc(QStringLiteral("<color name=\"ColorPalette1\" active=\"1;2;3;4;5\"/>")))
                     .contains(ExtendedRole::ColorPalette1));
}

TEST(PaletteFiles, ExtendedEntries)
{
    GuiTest::MessageCapture capture; // Qt warns about the out-of-range value
    // The second TabBorder sits inside a nested element and is still found, so entries count at
    // any depth used here and in document order.
    const ExtendedPalette p = readExt(doc(QStringLiteral(
        "<color name=\"TabBorder\" active=\"1;2;3\"/><group><color name=\"TabBorder\" active=\"4;5;6\"/></group>"
        "<color name=\"NoSuchRole\" active=\"1;1;1\"/><color name=\"None\" active=\"1;1;1\"/>"
        "<color name=\"Layers1\" active=\"300;0;0\"/>")));
    EXPECT_EQ(p.color(ExtendedRole::TabBorder), QColor(4, 5, 6)) << "a name given twice keeps the last";
    // Only TabBorder and Layers1 are stored. The unknown name and None add nothing, and the
    // repeated name replaces its first entry instead of adding one.
    EXPECT_EQ(p.size(), 2);
    // A red of 300 makes an invalid QColor, whose rgba is opaque black. The role is nevertheless
    // stored and counted in the size above.
    EXPECT_EQ(p.color(ExtendedRole::Layers1).rgba(), qRgba(0, 0, 0, 255)) << "out of range stores opaque black";
    // A role that is absent gives back the caller's fallback colour.
    EXPECT_EQ(p.color(ExtendedRole::WindowBase, Qt::red), QColor(Qt::red));
}

TEST(PaletteFiles, StandardEntries)
{
    const QPalette start(Qt::yellow);
    const QPalette p = readStd(doc(QStringLiteral(
                                   "<color name=\"Window\" active=\"1;2;3;99\" inactive=\"4;5;6\" disabled=\"7;8;9\"/>"
                                   "<color name=\"NoRole\" active=\"1;1;1\" inactive=\"1;1;1\" disabled=\"1;1;1\"/>")),
                               start);
    // The standard reader ignores a fourth number: the alpha 99 in the file is lost and the colour
    // is opaque, unlike in the extended reader.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window).rgba(), qRgba(1, 2, 3, 255));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Window), QColor(4, 5, 6));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), QColor(7, 8, 9));
    // Button is not in the text, so its colour must come through from the start palette.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Button), start.color(QPalette::Active, QPalette::Button));
}

// A group whose value lacks three numbers (absent, empty, too short) keeps the colour it started
// with, as a role the file leaves out does; the other groups of the entry still take the file's.
TEST(PaletteFiles, StandardGroupsWithoutThreeNumbersKeepTheirColour)
{
    // Button and window start with different colours, so a kept Window colour cannot be mistaken
    // for one derived from the button.
    const QPalette start(Qt::yellow, Qt::darkCyan);
    const QColor startWindow[] = {start.color(QPalette::Active, QPalette::Window),
                                  start.color(QPalette::Inactive, QPalette::Window),
                                  start.color(QPalette::Disabled, QPalette::Window)};
    const struct
    {
        // The rows mix the cases within one entry to show that each group is judged alone. 1;2 has
        // too few parts and ;;; has none, so both keep the start colour; 4;5;6;7 uses its first
        // three; x;y;z has three parts that each read as 0, which is black and not a kept colour.
        const char* attributes;
        QColor expected[3]; // invalid: the start colour of that group
    } cases[] = {
        {"active=\"1;2;3\"", {QColor(1, 2, 3), QColor(), QColor()}},
        {"active=\"1;2;3\" inactive=\"\" disabled=\"7;8;9\"", {QColor(1, 2, 3), QColor(), QColor(7, 8, 9)}},
        {"active=\"1;2\" inactive=\"4;5;6\" disabled=\";;;\"", {QColor(), QColor(4, 5, 6), QColor()}},
        {"inactive=\"4;5;6;7\" disabled=\"9\"", {QColor(), QColor(4, 5, 6), QColor()}},
        {"active=\"x;y\" inactive=\"x;y;z\"", {QColor(), QColor(0, 0, 0), QColor()}},
        {"", {QColor(), QColor(), QColor()}},
    };
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const QPalette p = readStd(
            doc(QStringLiteral("<color name=\"Window\" %1/>").arg(QLatin1String(c.attributes))), start);
        for (int g = 0; g < 3; ++g) {
            // An invalid QColor in the table stands for the start colour, looked up for the same
            // group because the three groups may start out different.
            const QColor want = c.expected[g].isValid() ? c.expected[g] : startWindow[g];
            EXPECT_EQ(p.color(groups[g], QPalette::Window).rgba(), want.rgba()) << "group " << g;
        }
        // An entry for Window must leave the other roles alone, even when part of that entry is
        // unusable.
        EXPECT_EQ(p.color(QPalette::Active, QPalette::Button), start.color(QPalette::Active, QPalette::Button));
    }
}

// A style reads its palette files whatever XML encoding and line ends they were saved with; the
// values it gets are the file's own.
TEST(PaletteFiles, AStyleReadsItsFilesInAnyEncodingAndLineEnd)
{
    const char* encodings[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-16", "ISO-8859-1"};
    const char* lineEnds[] = {"\n", "\r\n", "\r"};
    for (const char* encoding : encodings)
        for (const char* eol : lineEnds) {
            // The second character tells CRLF from a lone CR, because for a lone CR it is the
            // terminating zero.
            SCOPED_TRACE(std::string(encoding) + (eol[0] == '\n' ? " LF" : eol[1] ? " CRLF" : " CR"));
            // U+0D0D holds a CR byte in UTF-16, a Latin-1 letter is a byte above 127.
            const QString comment = QLatin1String(encoding) == QLatin1String("ISO-8859-1")
                                        ? QStringLiteral("\u00e9t\u00e9")
                                        : QStringLiteral("\u00e9t\u00e9 \u0d0d \u2713");
            // The empty last string makes the join end the file with a line end too. The first
            // line names the same encoding the bytes are converted to, so declaration and contents
            // agree.
            const QStringList lines = {
                QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding)),
                QStringLiteral("<!DOCTYPE palette>"), QStringLiteral("<palette version=\"1.0\">"),
                QStringLiteral("<!-- %1 -->").arg(comment),
                QStringLiteral("<color name=\"Window\" active=\"10;20;30\" inactive=\"11;21;31\" disabled=\"12;22;32\"/>"),
                QStringLiteral("<color name=\"TabBorder\" active=\"40;50;60;70\"/>"), QStringLiteral("</palette>"),
                QString()};
            QTextCodec* codec = QTextCodec::codecForName(encoding);
            ASSERT_TRUE(codec);
            // The line ends are joined in before the conversion, so in UTF-16 they become two
            // bytes each like any other character.
            const QByteArray bytes = codec->fromUnicode(lines.join(QLatin1String(eol)));
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            // Both files get the same bytes. The standard reader wants Window and the extended one
            // TabBorder, and each has to pass over the other's entry without a message.
            for (const char* name : {"Standard.palette", "Extended.palette"}) {
                QFile f(dir.filePath(QLatin1String(name)));
                // Opened without the text flag, which could rewrite line ends on some platforms
                // and spoil the case under test. The file closes at the end of each turn, so its
                // contents are on disk before the style reads them.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(bytes), bytes.size());
            }
            OrvexStyle style;
            // The path ends in a slash, and the property is set before the first palette request
            // so that the style reads from this folder.
            style.setProperty("ResourcePath", dir.path() + QLatin1Char('/'));
            GuiTest::MessageCapture capture;
            const QPalette p = style.standardPalette();
            EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(10, 20, 30));
            EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Window), QColor(11, 21, 31));
            EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), QColor(12, 22, 32));
            EXPECT_EQ(style.extendedPalette()->color(ExtendedRole::TabBorder).rgba(), qRgba(40, 50, 60, 70));
            // Correct colours are not enough: a reader that recovered from a problem and reported
            // it would fail here.
            EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().join(QLatin1Char('|')).toStdString();
        }
}

TEST(PaletteFiles, DocumentTypeAndDamage)
{
    const QString entry = QStringLiteral("<color name=\"Layers1\" active=\"1;2;3\"/>");
    EXPECT_TRUE(readExt(QStringLiteral("<palette>") + entry + QStringLiteral("</palette>")).contains(ExtendedRole::Layers1))
        << "no document type is accepted";
    EXPECT_THROW(readExt(doc(entry, QStringLiteral("<!DOCTYPE other>"))), std::runtime_error);
    // The throw above proves the exception type; this second read looks at the text, which callers
    // can put in their own message.
    try {
        readExt(doc(entry, QStringLiteral("<!DOCTYPE other>")));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type of document is not a palette");
    }
    ExtendedPalette start;
    start.setColor(ExtendedRole::WindowBase, Qt::green);
    // The cut falls inside the root's opening tag: the declaration with its newline takes 22
    // characters and the document type 18, so only 20 of the tag's 23 characters remain.
    QXmlStreamReader truncated(doc(entry).left(60));
    const ExtendedPalette p = readExtendedPalette(truncated, start);
    // Damage does not throw, unlike a wrong document type. The caller gets its start value back
    // unchanged, here with the green WindowBase.
    EXPECT_EQ(p, start) << "a damaged document gives back the start value";
}

TEST(PaletteFiles, SaveLoadRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ExtendedPalette ext;
    // Taking every seventh role leaves gaps, so the comparison after loading also shows that
    // absent roles stay absent. Role 15 gets 15, 240, 7 with alpha 135; the varying alpha shows
    // that it is written too.
    for (int role = 1; role <= ExtendedRoleCount; role += 7)
        ext.setColor(role, QColor(role, 255 - role, role / 2, 128 + role / 2));
    const QString extPath = dir.filePath(QStringLiteral("Extended.palette"));
    ASSERT_TRUE(writeExtendedPalette(extPath, ext));
    // The temporary name used while writing must be gone once the save has succeeded.
    EXPECT_FALSE(QFile::exists(extPath + QStringLiteral(".tmp")));
    QFile f(extPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader r(&f);
    EXPECT_EQ(readExtendedPalette(r, ExtendedPalette()), ext);

    QPalette std;
    for (int role = 0; role <= QPalette::ToolTipText; ++role) {
        // NoRole lies inside the numeric range of the loop but is not a colour role, so it is
        // skipped here and in the comparison below.
        if (role == QPalette::NoRole)
            continue;
        // The role number goes into a different channel for each group, so swapped groups would
        // show. The highest role here is 19, and 19 * 10 = 190 still fits a channel.
        std.setColor(QPalette::Active, QPalette::ColorRole(role), QColor(role * 10, 1, 2));
        std.setColor(QPalette::Inactive, QPalette::ColorRole(role), QColor(3, role * 10, 4));
        std.setColor(QPalette::Disabled, QPalette::ColorRole(role), QColor(5, 6, role * 10));
    }
    const QString stdPath = dir.filePath(QStringLiteral("Standard.palette"));
    ASSERT_TRUE(writeStandardPalette(stdPath, std));
    QFile g(stdPath);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    QXmlStreamReader r2(&g);
    // Magenta is the start colour so that a role the writer left out would come back visibly wrong
    // instead of matching by chance.
    const QPalette back = readStandardPalette(r2, QPalette(Qt::magenta));
    for (int role = 0; role <= QPalette::ToolTipText; ++role) {
        if (role == QPalette::NoRole)
            continue;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(back.color(group, QPalette::ColorRole(role)), std.color(group, QPalette::ColorRole(role)));
    }
    // The writer does not create missing folders; it returns false.
    EXPECT_FALSE(writeExtendedPalette(dir.filePath(QStringLiteral("missing/dir/x.palette")), ext));
}

// The numbers are part of the interface, since code may ask for a role by number, as
// extendedColor(66) does further down. Inserting a role in the middle would shift those that
// follow and fail here.
TEST(PaletteFiles, RoleNumbering)
{
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("ToolButtonHighlight")), 1);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("TopBarBackground")), 60);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("WindowBase")), 64);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("ViewportBackground")), 66);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("FloatingDockFrameColor")), 103);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("OnKeyBoardFocusColor")), 115);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("SliderRightColor")), 128);
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("None")), 0);
    // Names are matched with their case, and a name that is not found gives 0, the same number as
    // None. A caller therefore cannot tell the two apart from the result.
    EXPECT_EQ(extendedRoleFromName(QStringLiteral("windowbase")), 0);
    EXPECT_EQ(paletteRoleFromName(QStringLiteral("ToolTipText")), QPalette::ToolTipText);
    EXPECT_EQ(paletteRoleFromName(QStringLiteral("NoRole")), QPalette::NoRole);
}

TEST(PaletteFiles, DefaultStyleHasItsPublishedColours)
{
    // createStyle hands over ownership, so the style is held in a unique_ptr. The extended palette
    // fetched below belongs to the style and is valid only while the style lives.
    std::unique_ptr<QStyle> style(createStyle(QStringLiteral("ModernDarkShadow")));
    const QPalette p = style->standardPalette();
    const struct { QPalette::ColorRole role; QColor active, inactive, disabled; } rows[] = {
        {QPalette::Window, QColor(47, 47, 47), QColor(47, 47, 47), QColor(47, 47, 47)},
        {QPalette::Base, QColor(63, 63, 63), QColor(63, 63, 63), QColor(63, 63, 63)},
        {QPalette::WindowText, QColor(225, 225, 225), QColor(225, 225, 225), QColor(105, 105, 105)},
        {QPalette::Text, QColor(255, 255, 255), QColor(255, 255, 255), QColor(105, 105, 105)},
        {QPalette::Mid, QColor(52, 52, 52), QColor(52, 52, 52), QColor(52, 52, 52)},
        {QPalette::BrightText, QColor(255, 255, 255), QColor(255, 255, 255), QColor(52, 52, 52)},
        {QPalette::Link, QColor(100, 144, 177), QColor(100, 144, 177), QColor(100, 144, 177)},
        {QPalette::ToolTipBase, QColor(0, 120, 225), QColor(255, 255, 220), QColor(255, 255, 220)},
        {QPalette::ToolTipText, QColor(24, 24, 24), QColor(24, 24, 24), QColor(53, 53, 53)},
    };
    // The three groups are compared separately because they differ for some roles: ToolTipBase is
    // blue when active and pale yellow in the other two.
    for (const auto& row : rows) {
        EXPECT_EQ(p.color(QPalette::Active, row.role), row.active) << row.role;
        EXPECT_EQ(p.color(QPalette::Inactive, row.role), row.inactive) << row.role;
        EXPECT_EQ(p.color(QPalette::Disabled, row.role), row.disabled) << row.role;
    }
    const auto* orvex = qobject_cast<OrvexStyle*>(style.get());
    const ExtendedPalette* ext = orvex->extendedPalette();
    const struct { int role; QColor colour; } extRows[] = {
        {ExtendedRole::TopBarBackground, QColor(47, 47, 47)}, {ExtendedRole::WindowBase, QColor(47, 47, 47)},
        {ExtendedRole::ViewportBackground, QColor(63, 63, 63)}, {ExtendedRole::ButtonNormalColor, QColor(33, 33, 33)},
        {ExtendedRole::ButtonCheckedColor, QColor(38, 38, 38)}, {ExtendedRole::SliderHandleColor, QColor(196, 196, 196)},
        {ExtendedRole::ShadowEffectColor, QColor(47, 47, 47, 128)},
        {ExtendedRole::OnKeyBoardFocusColor, QColor(0, 116, 214)}, {ExtendedRole::Layers1, QColor(255, 0, 0)},
    };
    // The comparison includes alpha, which matters for ShadowEffectColor with its 128.
    for (const auto& row : extRows)
        EXPECT_EQ(ext->color(row.role).rgba(), row.colour.rgba()) << extendedRoleName(row.role).toStdString();
}

TEST(PaletteFiles, EveryStyleFolderHasBothFiles)
{
    for (const QString& name : styleNames()) {
        std::unique_ptr<QStyle> style(createStyle(name));
        // The capture begins after the style is created, so only messages from reading the two
        // palettes count against it.
        GuiTest::MessageCapture capture;
        const QPalette p = style->standardPalette();
        // Requiring more than 20 entries catches an extended file that was read as empty or nearly
        // so, without fixing a count for each style.
        EXPECT_GT(qobject_cast<OrvexStyle*>(style.get())->extendedPalette()->size(), 20) << name.toStdString();
        EXPECT_TRUE(capture.messages().isEmpty()) << name.toStdString();
        // A window whose text has the colour of its background would be unreadable, so this is
        // checked for each style.
        EXPECT_NE(p.color(QPalette::Window), p.color(QPalette::WindowText)) << name.toStdString();
    }
}

TEST(PaletteFiles, ExtendedColorAsksTheApplicationStyle)
{
    // The lookup goes through the style installed in the application, so each change of style
    // below must change the answers at once. The test ends with another style installed; a test
    // that relies on a certain style has to install it first.
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    // 66 is the number of ViewportBackground, so the lookup by number and the one by name must
    // agree. Red would show up only if the role were absent.
    EXPECT_EQ(extendedColor(66, Qt::red), QColor(63, 63, 63));
    EXPECT_EQ(extendedColor(QStringLiteral("ViewportBackground")), QColor(63, 63, 63));
    // Without a fallback, an unknown name gives an invalid colour, which callers can test for.
    EXPECT_FALSE(extendedColor(QStringLiteral("NoSuchName")).isValid());
    GuiTest::installStyle(QStringLiteral("DarkStyle"));
    EXPECT_EQ(extendedColor(ExtendedRole::ComboBoxFrameColor, Qt::blue), QColor(Qt::blue)) << "absent in the file";
    GuiTest::installStyle(QStringLiteral("OrvexOldStyle"));
    // The same number that gave a colour under the first style gives the fallback here, so nothing
    // is carried over from the styles installed before.
    EXPECT_EQ(extendedColor(66, Qt::red), QColor(Qt::red));
}

TEST(PaletteFiles, AStyleRefusesADamagedFileWithItsMessage)
{
    // A style whose folder holds a palette of another document type: the style reports it and
    // keeps the default palette; a folder without files reports the missing file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile bad(dir.filePath(QStringLiteral("Standard.palette")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The markup is well formed and its entry is complete, so the document type is the one reason
    // to refuse it.
    bad.write("<?xml version=\"1.0\"?><!DOCTYPE html><palette><color name=\"Window\" active=\"1;1;1\" "
              "inactive=\"1;1;1\" disabled=\"1;1;1\"/></palette>");
    // Closing flushes the buffered bytes; without it the style could find an empty file and fail
    // for another reason.
    bad.close();
    OrvexStyle style;
    style.setProperty("ResourcePath", dir.path() + QLatin1Char('/'));
    GuiTest::MessageCapture capture;
    // The reader throws for a wrong document type, but the style's callers see no exception, only
    // a message and a usable palette.
    const QPalette p = style.standardPalette();
    EXPECT_TRUE(capture.contains(QStringLiteral("Can not parse standard palette file:")));
    // 1, 1, 1 is the colour in the refused file, so it must not have reached the palette.
    EXPECT_NE(p.color(QPalette::Window), QColor(1, 1, 1));
    style.extendedPalette();
    EXPECT_TRUE(capture.contains(QStringLiteral("Can not find standard palette file:")));
    // Even without a file the style returns a palette object, an empty one, so callers need no
    // null check here.
    EXPECT_EQ(style.extendedPalette()->size(), 0);
}

// Both writers replace a palette file only with a complete one: a full disk, a read-only target
// or folder and a missing folder are reported with a reason and leave the old file (and no
// temporary) behind; the names may hold any characters.
TEST(PaletteFiles, AFailedSaveKeepsTheOldFile)
{
    ExtendedPalette ext;
    // Each role is filled so that the file is as large as a real one can be; the modulo keeps the
    // red channel in range whatever the number of roles.
    for (int role = 1; role <= ExtendedRoleCount; ++role)
        ext.setColor(role, QColor(role % 256, 200, 10));
    // Opaque 8-bit colours: what a standard file holds.
    QPalette standard;
    for (int role = 0; role <= QPalette::ToolTipText; ++role)
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            if (role != QPalette::NoRole) {
                // Each role and group gets a colour of its own, so a mix-up would show. Window is
                // role 10 and Inactive group 2, which gives 110, 120, 245. The largest red is 19 *
                // 11 = 209.
                standard.setColor(group, QPalette::ColorRole(role), QColor(role * 11, int(group) * 60, 255 - role));
            }
    using Write = std::function<bool(const QString&, QString*)>;
    // Both writers are put behind one signature so that they meet the same obstacles. The lambdas
    // hold references to the two palettes, which must outlive this table.
    const struct
    {
        const char* what;
        Write write;
    } writers[] = {
        {"extended", [&](const QString& path, QString* error) { return writeExtendedPalette(path, ext, error); }},
        {"standard", [&](const QString& path, QString* error) { return writeStandardPalette(path, standard, error); }},
    };
    for (const auto& w : writers)
        for (SaveObstacle obstacle : kSaveObstacles) {
            SCOPED_TRACE(std::string(w.what) + ", " + obstacleName(obstacle));
            const QString name = QStringLiteral("Palette \u00e9t\u00e9.palette");
            // Folder and file name both contain characters outside ASCII, so a path that loses
            // them in a conversion would fail even without an obstacle.
            SaveScene scene(QStringLiteral("St\u00fcl \u2713"), name, obstacle);
            // An obstacle that does not take effect on this machine proves nothing, so that
            // combination is skipped instead of failing.
            if (!scene.holds())
                continue;
            QString error;
            const bool saved = scene.run([&] { return w.write(scene.path(), &error); });
            // The reason must be empty exactly when the save succeeded: a failure without a reason
            // is as wrong as a success with one.
            EXPECT_EQ(error.isEmpty(), saved) << error.toStdString();
            // The scene judges the result against its obstacle. Only when it returns true is there
            // a newly written file to read back.
            if (!scene.expectOutcome(saved))
                continue;
            QFile f(scene.path());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QXmlStreamReader r(&f);
            if (std::string(w.what) == "extended") {
                EXPECT_EQ(readExtendedPalette(r, ExtendedPalette()), ext);
                continue;
            }
            // The start colour differs from the saved ones, so a file cut short or lacking a role
            // cannot pass as complete.
            const QPalette back = readStandardPalette(r, QPalette(Qt::magenta));
            for (int role = 0; role <= QPalette::ToolTipText; ++role)
                for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    if (role != QPalette::NoRole) {
                        EXPECT_EQ(back.color(group, QPalette::ColorRole(role)),
                                  standard.color(group, QPalette::ColorRole(role)));
                    }
        }
}
