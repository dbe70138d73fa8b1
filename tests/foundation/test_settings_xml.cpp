/*
 * Checks the XML settings store from single values up to whole files. Value tests encode a
 * QVariant to attribute text and decode it again; document tests save into a QByteArray and load
 * from it; file tests do the same on disk, including damaged files, links, special files and saves
 * that fail. A changed store saves itself when it is destroyed, so most tests write in an inner
 * scope and open a second store afterwards. The second constructor argument says whether to load
 * first. Failures show in status(), in the per-thread lastError() and, for files, in the log.
 */
#include "foundation/SettingsXML.h"

#include "watchdog.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

// A user type for which the store has no text form; a test below expects it to encode as empty
// text.
struct OpaqueSetting
{
    int x;
};
// QVariant::fromValue needs this declaration. It specialises a Qt template, so it has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(OpaqueSetting)

using namespace Orvex;

namespace {

// Collects every Qt message while alive.
class LogCapture
{
public:
    // Clearing the list on construction makes each capture start empty, whatever an earlier test
    // logged. The former handler is kept so that the destructor can put it back.
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // The list is static because Qt takes a plain function as message handler, which has no object
    // to reach. All captures therefore share it.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    // Category and text have to match in the same message, so a warning from another category that
    // happens to hold the text does not count.
    bool contains(const QString& category, const QString& text) const
    {
        for (const QString& line : lines())
            if (line.startsWith(category + QLatin1Char('|')) && line.contains(text))
                return true;
        return false;
    }

private:
    // Each message is stored as "category|message", for example
    // "lib.kernel|SettingsXML::load(...)", which is the shape contains() looks for.
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        lines() << QString::fromLatin1(context.category ? context.category : "default") + QLatin1Char('|') + message;
    }
    QtMessageHandler previous_;
};

// A file that cannot be opened gives "<missing>", so it compares unequal to an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE works here because the function returns void. On failure it leaves just this helper,
// and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The writing store has to be gone before the document is read, since its destructor does the
// save. The default "<absent>" tells a key that was lost from one that came back with an empty or
// invalid value.
QVariant roundTrip(const QString& key, const QVariant& value)
{
    QByteArray document;
    {
        SettingsXML store(&document, false);
        store.setValue(key, value);
    }
    SettingsXML back(&document, true);
    EXPECT_EQ(back.status(), 0) << SettingsXML::lastError().toStdString() << "\n" << document.toStdString();
    return back.value(key, QStringLiteral("<absent>"));
}

quint32 code(const char* text)
{
    return SettingsXML::fourCharCode(QByteArray(text));
}

} // namespace

// ---------------------------------------------------------------- value encoding

struct EncodingCase
{
    const char* label;
    QVariant value;
    QString text;     // expected attribute text; empty = the "@Variant(" form
    QVariant back;    // expected value after reading
};

// The parameter is an index into cases(), not the case itself. The table is built anew on each
// call, once to count the tests and again inside each test.
class SettingsXmlEncoding : public ::testing::TestWithParam<int>
{
public:
    static std::vector<EncodingCase> cases()
    {
        // Reading goes by the look of the text, not by the type that was written, so some values
        // return changed. The string "12" comes back as an int and "t" as true, 2^40 comes back as
        // 0 because its digits are read as an int, and 0.1234567 keeps six decimals. A whole
        // double is written "2.0" so that the point marks it as a double.
        return {
            {"invalid", QVariant(), "@Invalid()", QStringLiteral("@Invalid()")},
            {"bool true", true, "true", true},
            {"bool false", false, "false", false},
            {"int", 42, "42", 42},
            {"negative int", -7, "-7", -7},
            {"uint", 7u, "7", 7},
            {"int64 beyond int", qlonglong(1) << 40, "1099511627776", 0},
            {"uint64", qulonglong(5), "5", 5},
            {"text", QStringLiteral("hello world"), "hello world", QStringLiteral("hello world")},
            {"text starting with @", QStringLiteral("@at"), "@@at", QStringLiteral("@at")},
            {"text t reads as bool", QStringLiteral("t"), "t", true},
            {"numeric text reads as int", QStringLiteral("12"), "12", 12},
            {"text with line ends", QStringLiteral("l1\nl2\tx\r"), "l1\nl2\tx\r", QStringLiteral("l1\nl2\tx\r")},
            {"key sequence", QVariant::fromValue(QKeySequence(QStringLiteral("Ctrl+S"))), "Ctrl+S", QStringLiteral("Ctrl+S")},
            {"double", 1.5, "1.5", 1.5},
            {"whole double", 2.0, "2.0", 2.0},
            {"double rounded", 0.1234567, "0.123457", 0.123457},
            {"tiny double", 1e-7, "0.0", 0.0},
            {"negative double", -3.25, "-3.25", -3.25},
            {"float", QVariant(0.1f), "0.1", 0.1},
            {"rect", QRect(10, 20, 30, 40), "@Rect(10 20 30 40)", QRect(10, 20, 30, 40)},
            {"negative rect", QRect(-5, -6, 7, 8), "@Rect(-5 -6 7 8)", QRect(-5, -6, 7, 8)},
            {"size", QSize(3, 4), "@Size(3 4)", QSize(3, 4)},
            {"point", QPoint(-1, 2), "@Point(-1 2)", QPoint(-1, 2)},
            {"enumerated", QVariant::fromValue(AdobeEnumerated(code("Ornt"), code("Hrzn"))), "@Enum(Ornt Hrzn)",
             QVariant::fromValue(AdobeEnumerated(code("Ornt"), code("Hrzn")))},
            {"unit float", QVariant::fromValue(AdobeUntF(code("#Pxl"), 12.34)), "@UntF(#Pxl 12.3)",
             QVariant::fromValue(AdobeUntF(code("#Pxl"), 12.3))},
            {"string list", QStringList{"a", "b c"}, "", QStringList{"a", "b c"}},
            {"byte array", QByteArray("\x00\x01\xff", 3), "", QByteArray("\x00\x01\xff", 3)},
            {"colour", QColor(1, 2, 3, 4), "", QColor(1, 2, 3, 4)},
            {"map", QVariantMap{{"k", 1}, {"s", "v"}}, "", QVariantMap{{"k", 1}, {"s", "v"}}},
            // XML cannot carry U+0001: the lossless form keeps the text
            {"text with control character", QStringLiteral("a\x01" "b"), "", QStringLiteral("a\x01" "b")},
        };
    }
};

TEST_P(SettingsXmlEncoding, EncodesAndReadsBack)
{
    SettingsXML::enumeratedTypeId();
    SettingsXML::unitFloatTypeId();
    const EncodingCase c = cases()[std::size_t(GetParam())];
    SCOPED_TRACE(c.label);
    const QString text = SettingsXML::encodeValue(c.value);
    // For the framed form just the frame is checked here; the content is proved by the round trip
    // below.
    if (c.text.isEmpty()) {
        EXPECT_TRUE(text.startsWith(QLatin1String("@Variant(")) && text.endsWith(QLatin1Char(')'))) << text.toStdString();
    } else {
        EXPECT_EQ(text, c.text);
    }
    const QVariant back = roundTrip(QStringLiteral("G/key"), c.value);
    // The type is compared on its own because QVariant's == may convert between numeric types, so
    // an int 2 could pass for a double 2.0.
    EXPECT_EQ(back.userType(), c.back.userType()) << back.typeName() << " vs " << c.back.typeName();
    if (c.back.userType() == QMetaType::Double)
        EXPECT_DOUBLE_EQ(back.toDouble(), c.back.toDouble());
    else
        EXPECT_EQ(back, c.back);
}

// The upper end of Range is exclusive, so the indexes run from 0 to size - 1 and new rows in the
// table are picked up by themselves.
INSTANTIATE_TEST_SUITE_P(AllEncodings, SettingsXmlEncoding,
                         ::testing::Range(0, int(SettingsXmlEncoding::cases().size())));

TEST(SettingsXmlValue, OtherUserTypesWriteEmptyText)
{
    const QVariant v = QVariant::fromValue(OpaqueSetting{3});
    EXPECT_TRUE(SettingsXML::encodeValue(v).isEmpty());
}

// The table pins how loosely the kinds are told apart. Digits with signs or spaces are kind 3, so
// "5-" and "1 2" count as well as "42". One point makes kind 4, but a second point gives 0. "true
// story" is still kind 1 because it begins with the whole word, while "trust" departs from it and
// is plain text, kind 5.
TEST(SettingsXmlValue, ClassifyTable)
{
    const std::vector<std::pair<const char*, int>> table = {
        {"", 0},           {"t", 1},           {"tr", 1},          {"true", 1},
        {"f1", 2},         {"false", 2},       {"true story", 1},  {"trust", 5},
        {"42", 3},         {"-5", 3},          {"5-", 3},          {"2.5", 4},
        {"1.2.3", 0},      {"1-2-3", 0},       {"-", 0},           {"@Rect(1 2 3 4)", 6},
        {"@Size(1 2)", 7}, {"@Point(1 2)", 8}, {"@Enum(a b)", 9},  {"@UntF(a 1)", 10},
        {"@Variant(AA)", 11}, {"@a@b", 12},    {"@Invalid()", 5},  {"#FF", 5},
        {"@Rects(1)", 5},  {"\xc3\x9cnic", 5}, {"1 2", 3},
    };
    // The text goes through fromUtf8 because one entry holds a two-byte character, which Latin-1
    // would turn into two.
    for (const auto& [text, expected] : table)
        EXPECT_EQ(SettingsXML::classifyValue(QString::fromUtf8(text)), expected) << text;
}

TEST(SettingsXmlValue, MalformedArgumentsComeBackAsText)
{
    // Each has the wrong number of arguments, such as three for a rect that needs four. The whole
    // text is returned, name and brackets included, so nothing of it is lost.
    for (const char* text : {"@Rect(1 2 3)", "@Size(1)", "@Point(1 2 3)", "@Enum(a)", "@UntF(a b c)"})
        EXPECT_EQ(SettingsXML::decodeValue(QLatin1String(text)), QVariant(QLatin1String(text))) << text;
    // a damaged variant body must not become an invalid value that hides the caller's default
    EXPECT_EQ(SettingsXML::decodeValue(QStringLiteral("@Variant(////)")), QVariant(QStringLiteral("@Variant(////)")));
    // One leading "@" is taken off. This undoes the doubling on writing, where "@at" is stored as
    // "@@at".
    EXPECT_EQ(SettingsXML::decodeValue(QStringLiteral("@a@b")), QVariant(QStringLiteral("a@b")));
}

// The second argument is the position of the first character after the bracket; "@Rect(" and
// "@Size(" are both 6 long. Each space ends an argument, so two in a row give an empty one. A
// closing bracket is dropped without ending the scan, which is how "5)6" becomes "56".
TEST(SettingsXmlValue, SplitArgsKeepsEmptyArguments)
{
    EXPECT_EQ(SettingsXML::splitArgs(QStringLiteral("@Rect(1  2)"), 6), (QStringList{"1", "", "2"}));
    EXPECT_EQ(SettingsXML::splitArgs(QStringLiteral("@Size(1 )"), 6), (QStringList{"1", ""}));
    EXPECT_EQ(SettingsXML::splitArgs(QStringLiteral("@Size(4 5)6)"), 6), (QStringList{"4", "5", "56"}));
}

// The first character fills the top byte, short codes are filled up with zeros, and characters
// after the fourth are ignored. A byte above 0x7F counts as negative and borrows from the byte
// above: for "a\xff" it is 0x61000000 - 0x00010000 = 0x60FF0000.
TEST(SettingsXmlValue, FourCharCodes)
{
    EXPECT_EQ(code("abcd"), 0x61626364u);
    EXPECT_EQ(code("ab"), 0x61620000u);
    EXPECT_EQ(code(""), 0u);
    EXPECT_EQ(code("abcde"), 0x61626364u);
    // characters count as signed bytes
    EXPECT_EQ(SettingsXML::fourCharCode(QByteArray("a\xff")), 0x60FF0000u);
    // The text always has four bytes here, a zero in the middle included; the "@Enum(" form
    // checked next drops the zeros at the end.
    EXPECT_EQ(SettingsXML::fourCharText(0x61620063u), QByteArray("ab\0c", 4));
    EXPECT_EQ(SettingsXML::encodeValue(QVariant::fromValue(AdobeEnumerated(code("ab"), code("Hrzn")))),
              QStringLiteral("@Enum(ab Hrzn)"));
}

// ---------------------------------------------------------------- document format

TEST(SettingsXmlDocument, WritesGroupsInKeyOrder)
{
    QByteArray document;
    {
        SettingsXML store(&document, false);
        store.setValue(QStringLiteral("A/x"), 1);
        store.setValue(QStringLiteral("A/B/y"), QStringLiteral("t"));
        store.setValue(QStringLiteral("C"), 2.5);
    }
    // Entries follow the key order of the map, not the order of the calls: "A/B/y" comes before
    // "A/x" because "B" sorts before "x". The group A is opened once and holds both.
    EXPECT_EQ(document.toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Orvex>\n"
              "    <group name=\"A\">\n"
              "        <group name=\"B\">\n"
              "            <item y=\"t\"/>\n"
              "        </group>\n"
              "        <item x=\"1\"/>\n"
              "    </group>\n"
              "    <item C=\"2.5\"/>\n"
              "</Orvex>\n");
    SettingsXML back(&document, true);
    EXPECT_EQ(back.value("A/x"), QVariant(1));
    // Written as the text "t", read back as a bool.
    EXPECT_EQ(back.value("A/B/y"), QVariant(true));
    EXPECT_EQ(back.value("C"), QVariant(2.5));
    EXPECT_FALSE(back.isChanged());
}

TEST(SettingsXmlDocument, EmptyGroupMarkerColonAndValueThatIsAlsoGroup)
{
    // An empty group has no key of its own in a flat store, so this marker key under "G/" stands
    // for it. In the document it becomes an empty group element, and reading makes the key again.
    const QString marker = QStringLiteral("G/") + SettingsXML::nilMarker();
    QByteArray document;
    {
        SettingsXML store(&document, false);
        store.setValue(marker, QString());
        // A colon in an XML name separates a namespace prefix, so the writer puts "_-_" in its
        // place and the reader turns it back.
        store.setValue(QStringLiteral("H/a:b"), 3);
        // "K/x" is a value and also the group of "K/x/y"; both have to survive.
        store.setValue(QStringLiteral("K/x"), 1);
        store.setValue(QStringLiteral("K/x/y"), 2);
    }
    EXPECT_TRUE(document.contains("<group name=\"G\"/>")) << document.toStdString();
    EXPECT_TRUE(document.contains("a_-_b=\"3\"")) << document.toStdString();
    SettingsXML back(&document, true);
    EXPECT_EQ(back.allKeys(), (QStringList{marker, "H/a:b", "K/x", "K/x/y"}));
    EXPECT_EQ(back.value(marker), QVariant(QString("")));
    EXPECT_EQ(back.value("K/x"), QVariant(1));
    EXPECT_EQ(back.value("K/x/y"), QVariant(2));
}

TEST(SettingsXmlDocument, ReadsArraysAndNestedElements)
{
    // The reader is lenient: the root may have any name, "GROUP" matches in upper case, and the
    // unknown element "other" adds nothing to the path, so its item is stored as plain "q". Array
    // items get their idx as a path part, as in "P/L/1/v".
    QByteArray document =
        "<?xml version=\"1.0\"?><Anything><GROUP name=\"P\"><array name=\"L\" size=\"2\">"
        "<aitem idx=\"1\" v=\"a\"/><aitem idx=\"2\" w_-_z=\"7\"/></array></GROUP>"
        "<group name=\"E\"></group><other><item q=\"1\"/></other></Anything>";
    SettingsXML store(&document, true);
    EXPECT_EQ(store.status(), 0) << SettingsXML::lastError().toStdString();
    EXPECT_EQ(store.value("P/L/1/v"), QVariant(QString("a")));
    EXPECT_EQ(store.value("P/L/2/w:z"), QVariant(7));
    EXPECT_EQ(store.value("q"), QVariant(1));
    EXPECT_TRUE(store.contains(QStringLiteral("E/") + SettingsXML::nilMarker()));
    // an array alone leaves its group without content
    EXPECT_TRUE(store.contains(QStringLiteral("P/") + SettingsXML::nilMarker()));
}

// An error ends the read, but what was read before it stays in the store; keptKey is one such
// entry.
struct ReaderErrorCase
{
    const char* document;
    const char* error; // expected start of lastError
    const char* keptKey;
};

TEST(SettingsXmlDocument, ReaderErrorsKeepEarlierEntries)
{
    // The texts are compared letter by letter, spelling included. The number in brackets is 2
    // where the reader's own rules are broken, 3 for tags that do not match and 4 for a document
    // that ends early, as in QXmlStreamReader::Error. An array's size is checked both ways: a
    // third item in an array of 2 fails at that item, and one item in an array of 2 fails when the
    // array closes.
    const ReaderErrorCase cases[] = {
        {"<Orvex><item a=\"1\"/><item/></Orvex>", "Error[2]: Expectied Attributes (L: 1, C: ", "a"},
        {"<Orvex><item a=\"1\"/><group name=\"\"/></Orvex>", "Error[2]: Expectied Group Name", "a"},
        {"<Orvex><item a=\"1\"/><array size=\"2\" name=\"\"/></Orvex>", "Error[2]: Expectied Array Name", "a"},
        {"<Orvex><array name=\"L\" size=\"2\"><aitem idx=\"1\" v=\"1\"/><aitem idx=\"2\" v=\"2\"/>"
         "<aitem idx=\"3\" v=\"3\"/></array></Orvex>",
         "Error[2]: Invalid Array item", "L/2/v"},
        {"<Orvex><array name=\"L\" size=\"2\"><aitem idx=\"1\" v=\"1\"/></array>"
         "<array name=\"M\" size=\"1\"/></Orvex>",
         "Error[2]: Invalid Array Size", "L/1/v"},
        {"<Orvex><item a=\"1\"/><array name=\"L\" size=\"0\"/></Orvex>", "Error[2]: Invalid Array Size", "a"},
        {"<Orvex><item a=\"1\"/><item b=\"2\"></Orvex>", "Error[3]: ", "a"},
        {"<Orvex><item a=\"1\"/>", "Error[4]: ", "a"},
    };
    for (const ReaderErrorCase& c : cases) {
        QByteArray document(c.document);
        SettingsXML store(&document, true);
        EXPECT_EQ(store.status(), 1) << c.document;
        EXPECT_TRUE(SettingsXML::lastError().startsWith(QLatin1String(c.error)))
            << SettingsXML::lastError().toStdString() << " for " << c.document;
        EXPECT_TRUE(store.contains(QLatin1String(c.keptKey))) << c.document;
    }
    // lastError() is static, so a good load has to clear what the failed loads above left behind.
    QByteArray good("<Orvex/>");
    SettingsXML ok(&good, true);
    EXPECT_EQ(ok.status(), 0);
    EXPECT_TRUE(SettingsXML::lastError().isEmpty());
}

TEST(SettingsXmlDocument, KeysXmlCannotNameAreSkippedNotFatal)
{
    QByteArray document;
    {
        LogCapture log;
        SettingsXML store(&document, false);
        // Item names become XML attribute names, which cannot begin with a digit, hold a space or
        // be empty.
        store.setValue(QStringLiteral("G/1abc"), 1);     // name starting with a digit
        store.setValue(QStringLiteral("G/two words"), 2);
        store.setValue(QStringLiteral("G/"), 3);         // empty name
        store.setValue(QStringLiteral("A//x"), 4);       // empty group
        store.setValue(QStringLiteral("G/good"), 5);
        // Saving here, not in the destructor, lets status() and the log be looked at while the
        // store and the capture still exist. Skipped keys cost a warning each time but leave the
        // status at 0.
        store.sync();
        EXPECT_EQ(store.status(), 0);
        EXPECT_TRUE(log.contains("lib.kernel", "G/two words")) << log.lines().join('\n').toStdString();
    }
    SettingsXML back(&document, true);
    EXPECT_EQ(back.status(), 0) << SettingsXML::lastError().toStdString();
    EXPECT_EQ(back.allKeys(), QStringList{"G/good"});
}

TEST(SettingsXmlDocument, LastErrorIsPerThread)
{
    QByteArray bad("<Orvex><item/></Orvex>");
    // Fails on this thread, which sets this thread's error text.
    SettingsXML store(&bad, true);
    ASSERT_FALSE(SettingsXML::lastError().isEmpty());
    QString other = QStringLiteral("unset");
    // The join comes before other is read below, so the two threads do not touch the string at the
    // same time.
    std::thread([&] { other = SettingsXML::lastError(); }).join();
    EXPECT_TRUE(other.isEmpty());
}

// ---------------------------------------------------------------- files

class SettingsXmlFile : public ::testing::Test
{
protected:
    // Each test gets a new folder, deleted with its content when the fixture goes, so tests may
    // use the same file names.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(SettingsXmlFile, MissingFileWithoutLoadWritesNothing)
{
    const QString file = path("sub/dir/p.presets");
    {
        SettingsXML store(file, false);
        EXPECT_EQ(store.status(), 0);
        EXPECT_FALSE(store.hasKeys());
        // Nothing was set, so there is nothing to save, and not even the parent folder is made.
        store.sync();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("sub")));
}

TEST_F(SettingsXmlFile, SaveCreatesFolderAndReadsBack)
{
    const QString file = path("sub/dir/p.presets");
    {
        SettingsXML store(file, true); // missing: status 1, no warning
        EXPECT_EQ(store.status(), 1);
        store.setValue(QStringLiteral("Curves/Radius"), 2.5);
        // The first successful save creates both missing folders and resets the status that the
        // failed load had set to 1.
        store.sync();
        EXPECT_EQ(store.status(), 0);
        EXPECT_FALSE(store.isChanged());
    }
    EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));
    SettingsXML back(file, true);
    EXPECT_EQ(back.status(), 0);
    EXPECT_EQ(back.value("Curves/Radius"), QVariant(2.5));
}

TEST_F(SettingsXmlFile, DamagedEmptyOrTruncatedGiveDefaultsAndWarningAndStayUntouched)
{
    QByteArray valid;
    {
        // Twenty items, G/k00 to G/k19. The two-digit numbers keep the sort order equal to the
        // number order, so k19 is written last.
        SettingsXML store(&valid, false);
        for (int i = 0; i < 20; ++i)
            store.setValue(QStringLiteral("G/k%1").arg(i, 2, 10, QLatin1Char('0')), i);
    }
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"empty", QByteArray()},
        {"truncated", valid.left(valid.size() / 2)},
        {"garbage", QByteArray("this is not xml at all")},
        {"binary", QByteArray("\x00\xff\xfe\x01<Orvex>", 11)},
        {"unclosed", QByteArray("<Orvex><group name=\"G\"><item k00=\"5\"/>")},
        {"item without attribute", QByteArray("<Orvex><item/></Orvex>")},
    };
    for (const auto& [label, bytes] : damaged) {
        SCOPED_TRACE(label);
        const QString file = path("damaged.presets");
        writeFile(file, bytes);
        {
            LogCapture log;
            SettingsXML store(file, true);
            EXPECT_EQ(store.status(), 1);
            // k19 is at the end of the valid document, so the half that is left cannot hold it.
            // Earlier keys may well have been read and are not checked.
            EXPECT_EQ(store.value("G/k19", -1), QVariant(-1));
            EXPECT_EQ(store.value("Missing", "default"), QVariant("default"));
            EXPECT_TRUE(log.contains("lib.kernel", "SettingsXML::load(" + file + "): Error["))
                << log.lines().join('\n').toStdString();
        } // destroyed without changes: no save
        EXPECT_EQ(readAll(file), bytes);
        EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));

        // the next save replaces it with a readable document
        {
            // Loading the damaged file again and changing one value makes the destructor save,
            // which replaces the damaged bytes.
            SettingsXML store(file, true);
            store.setValue(QStringLiteral("New"), 1);
        }
        SettingsXML back(file, true);
        EXPECT_EQ(back.status(), 0);
        EXPECT_EQ(back.value("New"), QVariant(1));
    }
}

// Opening a FIFO waits for a writer: a presets file that is one hung the load for good.
TEST_F(SettingsXmlFile, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char* what;
        const char* name;
        // Creates the special entry at the path and returns whether that worked.
        bool (*make)(const QString& path);
        // Whether a save can put a regular file in its place. A FIFO can be replaced, directly or
        // behind a link; a folder cannot.
        bool replacedBySave;
    };
    const Case cases[] = {
        {"FIFO without a writer", "fifo.presets",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, true},
        {"link to a FIFO", "linked.presets",
         [](const QString& p) {
             const QString target = p + ".fifo";
             return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0 && QFile::link(target, p);
         },
         true},
        {"folder", "folder.presets", [](const QString& p) { return QDir().mkpath(p); }, false},
    };
    // The counter goes up after each load returns, so a load that waits on a FIFO leaves it
    // standing still while the watchdog looks on.
    std::atomic<uint64_t> progress{0};
    Watchdog watchdog(progress);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(c.name);
        ASSERT_TRUE(c.make(file));
        {
            // Declared before the store, so it is destroyed after it and also takes in what the
            // store's saving destructor logs.
            LogCapture log;
            SettingsXML store(file, true);
            ++progress;
            EXPECT_EQ(store.status(), 1);
            EXPECT_FALSE(store.hasKeys());
            EXPECT_TRUE(log.contains("lib.kernel", "SettingsXML::load(" + file + "): can't open the file: "))
                << log.lines().join('\n').toStdString();
            store.setValue(QStringLiteral("New"), 1);
        }
        // The folder is still a folder, so there is nothing to read back.
        if (!c.replacedBySave)
            continue;
        SettingsXML back(file, true);
        ++progress;
        EXPECT_EQ(back.status(), 0);
        EXPECT_EQ(back.value("New"), QVariant(1));
    }
}

TEST_F(SettingsXmlFile, FailedSaveLeavesTheOldFile)
{
    const QString file = path("keep.presets");
    {
        SettingsXML store(file, false);
        store.setValue(QStringLiteral("Old"), 1);
    }
    const QByteArray before = readAll(file);
    // A folder now occupies the name that the save wants for its temporary file, which makes the
    // save fail even for root.
    ASSERT_TRUE(QDir().mkpath(file + ".tmp")); // the temporary cannot be created
    {
        LogCapture log;
        SettingsXML store(file, true);
        store.setValue(QStringLiteral("New"), 2);
        store.sync();
        EXPECT_EQ(store.status(), 1);
        EXPECT_FALSE(store.isChanged()); // not retried until something changes again
        EXPECT_TRUE(log.contains("lib.kernel", "SettingsXML::sync(" + file + "):"))
            << log.lines().join('\n').toStdString();
    }
    // The new value is gone with the store, but the old document is intact, byte for byte.
    EXPECT_EQ(readAll(file), before);
}

TEST_F(SettingsXmlFile, SaveThroughSymlinkKeepsTheLink)
{
    const QString real = path("real.presets");
    const QString link = path("link.presets");
    {
        SettingsXML store(real, false);
        store.setValue(QStringLiteral("A"), 1);
    }
    ASSERT_TRUE(QFile::link(real, link));
    {
        // Loads and saves through the link. Renaming a new file onto the link's own path would
        // replace the link and leave the real file without "B".
        SettingsXML store(link, true);
        store.setValue(QStringLiteral("B"), 2);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    SettingsXML back(real, true);
    EXPECT_EQ(back.value("B"), QVariant(2));
}

// What the file system says about the file decides the save as it would a direct write: a file
// this process may not write stays as it is, a link still dangling gets its file created where
// it points and stays a link.
TEST_F(SettingsXmlFile, AReadOnlyFileIsKeptAndADanglingLinkGetsItsFile)
{
    const QString readOnly = path("kept.presets");
    {
        SettingsXML store(readOnly, false);
        store.setValue(QStringLiteral("Old"), 1);
    }
    const QByteArray before = readAll(readOnly);
    // The folder stays writable. That matters because a rename needs rights on the folder, not on
    // the file, so a save through a temporary could replace this file if its permissions were not
    // looked at.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    if (::geteuid() != 0) {  // root may write any file
        LogCapture log;
        SettingsXML store(readOnly, true);
        store.setValue(QStringLiteral("New"), 2);
        store.sync();
        EXPECT_EQ(store.status(), 1);
        EXPECT_TRUE(log.contains("lib.kernel", "SettingsXML::sync(" + readOnly + "):"))
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(readAll(readOnly), before);
        // The write bits are compared as well as the content, since a replaced file could have
        // come back with new permissions.
        EXPECT_EQ(QFile::permissions(readOnly) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    }

    const QString link = path("link.presets");
    const QString end = path("made/later.presets");
    ASSERT_TRUE(QDir().mkpath(path("made")));
    // The link points into a folder that exists, at a file that does not.
    ASSERT_TRUE(QFile::link(end, link));
    {
        SettingsXML store(link, false);
        store.setValue(QStringLiteral("B"), 3);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    SettingsXML back(end, true);
    EXPECT_EQ(back.status(), 0);
    EXPECT_EQ(back.value("B"), QVariant(3));
    // Lists hidden and system entries too, so a leftover temporary under any name would show. The
    // file behind the link lies in "made" and does not appear here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("kept.presets"), QStringLiteral("link.presets")}));
}

// Two saves of one file at once (two instances of the program writing the same presets file)
// never write into one temporary: the file is always one of the two documents, whole.
TEST_F(SettingsXmlFile, TwoSavesOfOneFileAtOnceLeaveOneWholeDocument)
{
    const QString file = path("shared.presets");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The two writers differ in length and value: writer 1 stores 10000 entries of 1, writer 2
        // stores 20000 entries of 2. Any mixture of the two can then be told from either document.
        auto save = [&](int who) {
            SettingsXML store(file, false);
            for (int i = 0; i < 10000 * who; ++i)
                store.setValue(QStringLiteral("G/k%1").arg(i), who);
            store.sync();
        };
        std::thread first(save, 1), second(save, 2);
        first.join();
        second.join();
        SettingsXML back(file, true);
        ASSERT_EQ(back.status(), 0);
        // The first key names the winner, which may be either. Its last key, k9999 or k19999, has
        // to be there with its value, and the next number must be absent: k10000 after a win of
        // writer 1 would be a remnant of the longer document.
        const int who = back.value("G/k0").toInt();
        ASSERT_TRUE(who == 1 || who == 2) << who;
        EXPECT_EQ(back.value(QStringLiteral("G/k%1").arg(10000 * who - 1)), QVariant(who));
        EXPECT_FALSE(back.contains(QStringLiteral("G/k%1").arg(10000 * who)));
        EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));
    }
}

// A name as long as a name may be still saves: its temporary's name is cut short to fit.
TEST_F(SettingsXmlFile, ANameAsLongAsTheFolderTakesStillSaves)
{
    // The suffix takes 8 bytes, so the first name has 247 + 8 = 255 bytes. The second has few
    // characters but three bytes each in UTF-8: 82 * 3 + 8 = 254. Adding ".tmp" would push both
    // past 255, and cutting has to count bytes, not characters.
    for (const QString& name : {QString(247, QLatin1Char('p')) + ".presets", QString(82, QChar(0x5199)) + ".presets"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        {
            SettingsXML store(file, false);
            store.setValue(QStringLiteral("Long"), 7);
            store.sync();
            EXPECT_EQ(store.status(), 0);
        }
        SettingsXML back(file, true);
        EXPECT_EQ(back.status(), 0);
        EXPECT_EQ(back.value("Long"), QVariant(7));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name});
        // Removed so that the next round's listing holds its own name alone.
        QFile::remove(file);
    }
}

TEST_F(SettingsXmlFile, LoadAddsToExistingEntries)
{
    const QString file = path("a.presets");
    {
        SettingsXML store(file, false);
        store.setValue(QStringLiteral("A"), 1);
    }
    SettingsXML store(file, false);
    store.setValue(QStringLiteral("A"), 5);
    store.setValue(QStringLiteral("B"), 2);
    // Entries in the file win over those in the store, so A goes from 5 to 1, while B, which the
    // file lacks, is kept. The load also resets the changed flag, so the destructor does not write
    // B to the file.
    EXPECT_TRUE(store.loadFile(file));
    EXPECT_EQ(store.value("A"), QVariant(1));
    EXPECT_EQ(store.value("B"), QVariant(2));
    EXPECT_FALSE(store.isChanged());
}

namespace {

// The "@Variant(" text of stream bytes as the writer frames them.
QString variantText(const QByteArray& streamBytes)
{
    return QStringLiteral("@Variant(") + QString::fromLatin1(streamBytes.toBase64()) + QLatin1Char(')');
}

// A Qt 4 stream (the format's version): big-endian words.
QByteArray words(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version has to be the one the decoder reads with, since Qt's stream layout differs
    // between versions.
    stream.setVersion(QDataStream::Qt_4_0);
    for (quint32 v : values)
        stream << v;
    return bytes;
}

} // namespace

// Bodies that Qt's own variant reader cannot take: each stays the text it was, never a crash,
// an abort or a huge allocation (the test process has no QGuiApplication, as command-line tools).
TEST(SettingsXmlValue, HostileVariantBodiesStayText)
{
    QByteArray deep;
    // Each level adds two words, the type of a list and its length of 1, so about 1.6 MB of bytes
    // describe 200000 levels. A decoder that calls itself per level would need that many stack
    // frames.
    for (int i = 0; i < 200000; ++i)
        deep += words({9, 1}); // a list holding a list ... (overflowed the stack)
    deep += words({2, 5});
    // The list bodies claim far more elements than the bytes that follow could hold, so a count
    // has to be checked against the data before memory is reserved for it.
    const struct
    {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"nested two hundred thousand deep", deep},
        {"pixmap without a gui application", words({65, 0, 0})},
        {"icon without a gui application", words({69, 0, 0})},
        {"string list of 2^32-1 strings", words({11, 0xFFFFFFFFu, 0})},
        {"byte array list of 2^31 arrays", words({49, 0x80000000u})},
        {"polygon of 2^30 points", words({71, 0x40000000u, 1, 2})},
        {"unknown type id in a list", words({9, 1, 0x40000080u, 0})},
        {"unknown user type name", words({127, 3}) + QByteArray("Nop", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = variantText(c.body);
        // The result is the complete input, frame included, so saving it again loses nothing.
        EXPECT_EQ(SettingsXML::decodeValue(text), QVariant(text));
    }
}

TEST(SettingsXmlValue, NestedVariantsWithinTheLimitStillDecode)
{
    // the oracle: Qt's own stream writing of the same value
    QVariant value = QVariantList{1, QStringLiteral("a"), QStringList{"x", "y"}};
    // Wraps the value in thirty maps, each holding the previous one under "k" beside a plain
    // number, around a list that holds a string list. Depth alone must not make a body be refused.
    for (int i = 0; i < 30; ++i)
        value = QVariantMap{{QStringLiteral("k"), value}, {QStringLiteral("n"), i}};
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << value;
    }
    EXPECT_EQ(SettingsXML::decodeValue(variantText(bytes)), value);
}

// A lone surrogate passed the name checks (toUcs4 shows it as U+FFFD); the writer's encoder then
// lost the text after it and the saved document did not read back. The fuzz target's input was
// a UTF-7 preset whose group name decodes to one.
TEST(SettingsXmlDocument, LoneSurrogatesInKeysAreSkippedNotFatal)
{
    // Each is half of a surrogate pair. Together they form one valid character, which is why
    // "G/pair" must be kept while keys holding one half alone are skipped.
    const QChar high(ushort(0xD834)), low(ushort(0xDD1E));
    const struct
    {
        const char* name;
        QString key;
    } cases[] = {
        {"group name ends in a high surrogate", QStringLiteral("G") + high + QStringLiteral("/size")},
        {"group name is a low surrogate", QString(low) + QStringLiteral("/size")},
        {"item name holds a lone high surrogate", QStringLiteral("G/si") + high + QStringLiteral("ze")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray document;
        {
            SettingsXML store(&document, false);
            store.setValue(c.key, 50);
            // Stands in the same group as two of the bad keys, so skipping one entry must not take
            // its neighbours along.
            store.setValue(QStringLiteral("G/pair") + high + low, 1); // a proper pair stays
            store.setValue(QStringLiteral("Z/good"), 5);
        }
        SettingsXML back(&document, true);
        EXPECT_EQ(back.status(), 0) << SettingsXML::lastError().toStdString() << document.toStdString();
        EXPECT_EQ(back.allKeys(), (QStringList{QStringLiteral("G/pair") + high + low, "Z/good"}));
    }
    QByteArray utf7("<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n"
                    "<Orvex><group name=\"Re+2DQ-touch\"><item size=\"50\"/></group><item keep=\"1\"/></Orvex>");
    QByteArray saved;
    {
        SettingsXML store(&utf7, true);
        ASSERT_EQ(store.value("keep"), QVariant(1));
        // This store was loaded and not changed, so its destructor has no reason to save; the
        // document is written to a buffer by an explicit call instead.
        QBuffer out(&saved);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(store.write(&out));
    }
    SettingsXML back(&saved, true);
    EXPECT_EQ(back.status(), 0) << SettingsXML::lastError().toStdString() << saved.toStdString();
    EXPECT_EQ(back.value("keep"), QVariant(1));
}

// Each key repeats its groups' names, and the writer indents each level: a group name of 20000
// characters over a thousand items, or groups nested 8000 deep, made a document of some ten or
// hundred kilobytes store tens of megabytes of keys or write hundreds of megabytes (gigabytes at
// the fuzz target's megabyte).
QByteArray manyItemsInside(const QByteArray& open, const QByteArray& close, int items)
{
    // The item "first" comes before the costly part, so a test can check that entries ahead of the
    // error are kept.
    QByteArray document = "<Orvex><item first=\"1\"/>" + open;
    for (int i = 0; i < items; ++i)
        document += "<item k" + QByteArray::number(i) + "=\"1\"/>";
    return document + close + "</Orvex>";
}

// With depth 3 and 2 items the keys are "g/g/g/k0" and "g/g/g/k1", so the length of the keys grows
// with depth times items while the document grows with their sum.
QByteArray nestedGroups(int depth, int items)
{
    return manyItemsInside(QByteArray("<group name=\"g\">").repeated(depth), QByteArray("</group>").repeated(depth),
                           items);
}

TEST(SettingsXmlDocument, DocumentsBeyondTheBudgetsEndTheReadWithAnError)
{
    const QByteArray longName = "<group name=\"" + QByteArray(20000, 'n') + "\">";
    // Each case passes one limit. A 20000 character name over 1000 items makes some 20 million
    // characters of keys. At 200 levels the path is 400 characters, and 11000 items make at least
    // 4.4 million, above 2^22 = 4194304, with the depth still allowed. An array counts as a level,
    // so 256 groups and one array make 257.
    const struct
    {
        const char* name;
        QByteArray document;
        const char* error;
    } cases[] = {
        {"long group name", manyItemsInside(longName, "</group>", 1000), "Error[2]: Keys Too Long"},
        {"groups 200 deep", nestedGroups(200, 11000), "Error[2]: Keys Too Long"},
        {"groups 8000 deep", nestedGroups(8000, 2000), "Error[2]: Groups Nested Too Deep"},
        {"arrays in groups 257 deep",
         manyItemsInside(QByteArray("<group name=\"g\">").repeated(256) + "<array name=\"a\" size=\"1\">",
                         "</array>" + QByteArray("</group>").repeated(256), 1),
         "Error[2]: Groups Nested Too Deep"},
        {"empty groups 8000 deep",
         "<Orvex><item first=\"1\"/>" + QByteArray("<group name=\"g\"><group name=\"e\"/>").repeated(8000) +
             QByteArray("</group>").repeated(8000) + "</Orvex>",
         "Error[2]: Groups Nested Too Deep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray document = c.document;
        SettingsXML store(&document, true);
        EXPECT_EQ(store.status(), 1);
        EXPECT_TRUE(SettingsXML::lastError().startsWith(QLatin1String(c.error)))
            << SettingsXML::lastError().toStdString();
        EXPECT_EQ(store.value("first"), QVariant(1));
        qint64 characters = 0;
        for (const QString& key : store.allKeys())
            characters += key.size();
        // Measures what was really stored: the read has to stop before the keys pass the limit,
        // not after.
        EXPECT_LE(characters, qint64(1) << 22);
    }
}

// What the writer puts out reads back whole: a large presets file (more than 4M characters of
// keys, some 10 MB) ended its read with "Keys Too Long" and a key deeper than the reader's 256
// groups with "Groups Nested Too Deep"; either way the entries after it were lost, and the next
// save kept only what had been read.
TEST(SettingsXmlDocument, WhatTheWriterPutsOutReadsBackWhole)
{
    struct Case
    {
        const char* what;
        int presets;
        int deepKeyParts;  // 0: none
        // The number differs from the number of entries set when the writer leaves out a key that
        // is too deep to be read back.
        int written;       // entries that reach the document
    };
    // 1000 presets with 60 points each and the size entry make 60001. These keys average about 72
    // characters, some 4.3 million in all, which is more than 2^22, so a fixed limit on their
    // total would refuse this document. With 10 presets there are 601 entries; the extra key is
    // left out below 299 groups and written below 256, giving 601 and 602.
    const Case cases[] = {
        {"large presets file", 1000, 0, 60001},
        {"a key below 300 groups among others", 10, 300, 601},
        {"a key below 256 groups among others", 10, 257, 602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray document;
        QMap<QString, QVariant> entries;
        {
            SettingsXML store(&document, false);
            for (int p = 1; p <= c.presets; ++p)
                for (int k = 0; k < 60; ++k)
                    entries[QStringLiteral("Presets/%1/PresetData/Adjustments/Curves/Channels/Composite/Points/%2/X")
                                .arg(p)
                                .arg(k)] = k;
            entries[QStringLiteral("Presets/size")] = c.presets;
            // The last part is the item's name, so 257 parts mean 256 groups, the deepest that is
            // still written.
            if (c.deepKeyParts > 0)
                entries[QStringLiteral("g/").repeated(c.deepKeyParts - 1) + "deep"] = 1;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                store.setValue(it.key(), it.value());
        }
        // the document, as Qt's own reader sees it
        int items = 0;
        // Counting with Qt's reader first tells entries the writer left out from entries that
        // SettingsXML's own reader lost.
        QXmlStreamReader xml(document);
        while (!xml.atEnd())
            items += xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("item");
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ(items, c.written);

        SettingsXML back(&document, true);
        EXPECT_EQ(back.status(), 0) << SettingsXML::lastError().toStdString();
        EXPECT_EQ(back.allKeys().size(), c.written);
        int missing = 0;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            missing += back.value(it.key()) != it.value();
        // Just the key that was too deep may be missing: 602 - 601 = 1 in the second case and 0 in
        // the others.
        EXPECT_EQ(missing, int(entries.size()) - c.written);
    }
}

TEST(SettingsXmlDocument, DeepButModestDocumentsReadWhole)
{
    // Exactly 256 groups with an unknown element inside, which must not count as another level.
    // The keys have at most 517 characters, so 3000 of them make about 1.5 million and stay below
    // the limit on key length.
    QByteArray document = manyItemsInside(QByteArray("<group name=\"g\">").repeated(256) + "<other>",
                                          "</other>" + QByteArray("</group>").repeated(256), 3000);
    SettingsXML store(&document, true);
    EXPECT_EQ(store.status(), 0) << SettingsXML::lastError().toStdString();
    const QString path = QStringLiteral("g/").repeated(256);
    EXPECT_EQ(store.value(path + "k0"), QVariant(1));
    EXPECT_EQ(store.value(path + "k2999"), QVariant(1));
    // items inside another element leave the innermost group empty; only it gets the marker
    EXPECT_TRUE(store.contains(path + SettingsXML::nilMarker()));
    // 3000 items, the item "first" and one marker. The 255 outer groups each contain a group and
    // so get no marker.
    EXPECT_EQ(store.allKeys().size(), 3002);
}
