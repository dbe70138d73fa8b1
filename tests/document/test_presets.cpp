// Preset lists and their files: a stored list read back gives the same parameters; built-in and
// user presets, duplicates, clashes on import (rename, replace, delete all first), exchange
// files; files that are not ours (a foreign root element, a huge file, a hostile element count)
// hold nothing, and a user file refused on load is never saved over; the user file is replaced
// through ".tmp" only when complete. The selector:
// naming and saving (Return typed into it inside a dialog too), reserved names, deleting, and a
// second selector following the first.

#include "document_test_support.h"
#include "save_obstacle.h"

#include "document_ui/presets/Presets.h"
#include "document_ui/presets/PresetsDialog.h"
#include "document_ui/presets/PresetsUI.h"
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"
#include "gui/docks/OrvexMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

struct TwoValues : public Presets::Preset
{
    double a = 0, b = 0;
    void save(SettingsGroupRW& g) const override
    {
        g.setValue(QStringLiteral("A"), a);
        g.setValue(QStringLiteral("B"), b);
    }
    void load(const SettingsGroupRO& g) override
    {
        a = g.value(QStringLiteral("A"), 0.0).toDouble();
        b = g.value(QStringLiteral("B"), 0.0).toDouble();
    }
    bool isDefault() const override { return a == 0 && b == 0; }
    bool isEqual(const Presets::Preset* o) const override
    {
        const auto* t = dynamic_cast<const TwoValues*>(o);
        return t && t->a == a && t->b == b;
    }
};

Presets::Preset::ptr_t values(double a, double b)
{
    auto* p = new TwoValues();
    p->a = a;
    p->b = b;
    return Presets::Preset::ptr_t(p);
}

std::pair<double, double> valuesOf(const Presets::Preset::ptr_t& p)
{
    const auto* t = dynamic_cast<const TwoValues*>(p.get());
    return t ? std::make_pair(t->a, t->b) : std::make_pair(-1.0, -1.0);
}

class TestList : public PresetsOf<TwoValues>
{
public:
    explicit TestList(const QString& user, const QString& builtin = QString()) : PresetsOf("Levels")
    {
        setUserFilePath(user);
        setBuiltinFilePath(builtin);
    }
};

std::vector<QString> keysOf(const Presets& list)
{
    std::vector<QString> keys;
    for (const auto& e : list.presets())
        keys.push_back(e.first);
    return keys;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file in our format with the given elements: name and (A, B), parameters under PresetData
// or beside the name.
QByteArray presetsFile(const std::vector<std::tuple<QString, double, double>>& elements, bool data = true,
                       const QString& root = QStringLiteral("Orvex"), int size = -1)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root.toUtf8() +
                   ">\n<group name=\"LevelsPreset\"><group name=\"presets\">\n";
    int i = 0;
    for (const auto& [name, a, b] : elements) {
        x += "<group name=\"" + QByteArray::number(++i) + "\"><item Name=\"" + name.toUtf8() + "\"/>";
        const QByteArray values = "<item A=\"" + QByteArray::number(a) + "\"/><item B=\"" + QByteArray::number(b) + "\"/>";
        x += data ? "<group name=\"PresetData\">" + values + "</group>" : values;
        x += "</group>\n";
    }
    x += "<item size=\"" + QByteArray::number(size < 0 ? i : size) + "\"/></group></group>\n</" + root.toUtf8() + ">\n";
    return x;
}

class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        user = dir.filePath(QStringLiteral("user/Levels.presets"));
        builtin = dir.filePath(QStringLiteral("Levels.builtin.presets"));
        QDir().mkpath(dir.filePath(QStringLiteral("user")));
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
    QString user, builtin;
};

} // namespace

TEST_F(PresetFiles, SavedListReadsBackWithTheSameParametersInOurLayout)
{
    {
        TestList list(user);
        list.store(QStringLiteral("Warm"), values(1.5, -2));
        list.store(QStringLiteral("10 cold"), values(0.25, 7));
        // the defaults never reach the file; their element stays empty and is skipped on reading
    list.store(QStringLiteral("2 flat"), values(0, 0));
        list.saveFile();
        EXPECT_FALSE(list.isModified());
    }
    TestList back(user);
    back.loadFile(false);
    EXPECT_EQ(keysOf(back), (std::vector<QString>{QStringLiteral("10 cold"), QStringLiteral("Warm")}));
    EXPECT_EQ(valuesOf(back.find(QStringLiteral("Warm"))), std::make_pair(1.5, -2.0));
    EXPECT_EQ(valuesOf(back.find(QStringLiteral("10 cold"))), std::make_pair(0.25, 7.0));
    // The layout read by an XML reader of its own: root, list group, array, numbered elements
    // with Name and PresetData, size last.
    QFile f(user);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList path, seen;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.attributes().isEmpty() ? xml.name().toString()
                                                              : xml.attributes().first().name().toString() + "=" +
                                                                    xml.attributes().first().value().toString();
            path << name;
            seen << path.join('/');
        } else if (xml.isEndElement()) {
            path.removeLast();
        }
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_TRUE(seen.contains("Orvex/name=LevelsPreset/name=presets/name=1/Name=10 cold")) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen.contains("Orvex/name=LevelsPreset/name=presets/name=3/name=PresetData/A=1.5")) << seen.join("\n").toStdString();
    EXPECT_TRUE(seen.contains("Orvex/name=LevelsPreset/name=presets/size=3"));
    EXPECT_FALSE(QFileInfo::exists(user + ".tmp"));
}

TEST_F(PresetFiles, BuiltinAndUserPresetsOfOneNameAreTwoEntriesAndTheFirstDuplicateWins)
{
    writeText(builtin, presetsFile({{"Warm", 1, 1}}));
    writeText(user, presetsFile({{"Warm", 2, 2}, {"Warm", 3, 3}, {"", 4, 4}, {"Zero", 0, 0}}));
    TestList list(user, builtin);
    list.loadFile(true);
    list.loadFile(false);
    EXPECT_EQ(keysOf(list), (std::vector<QString>{QStringLiteral(".Warm"), QStringLiteral("Warm")}));
    EXPECT_EQ(valuesOf(list.find(".Warm")), std::make_pair(1.0, 1.0));
    EXPECT_EQ(valuesOf(list.find("Warm")), std::make_pair(2.0, 2.0));
    EXPECT_FALSE(list.isModified());
    // Only user presets are written back; a list of built-in presets alone writes size 0.
    TestList only(path("only.presets"), builtin);
    only.loadFile(true);
    only.saveFile();
    SettingsXML store(path("only.presets"), true);
    EXPECT_EQ(store.value("LevelsPreset/presets/size").toInt(), 0);
    EXPECT_FALSE(store.contains("LevelsPreset/presets/1/Name"));
}

TEST_F(PresetFiles, ImportRenamesReplacesOrDeletesAllFirst)
{
    const QString exchange = path("exchange.presets");
    writeText(exchange, presetsFile({{"Warm", 5, 5}, {"Warm", 6, 6}, {"Cold", 0, 0}, {"New", 7, 7}}, false));
    struct Case
    {
        const char* what;
        bool replace, deleteAll;
        std::vector<QString> keys;
        std::pair<double, double> warm;
    };
    const Case cases[] = {
        {"rename", false, false, {"-first", ".Builtin", "Cold", "New", "Warm", "Warm1", "Warm2"}, {1, 1}},
        // replace loads in place; a replacement with the defaults removes the preset
        {"replace", true, false, {"-first", ".Builtin", "New", "Warm"}, {6, 6}},
        {"delete all", false, true, {".Builtin", "New", "Warm", "Warm1"}, {5, 5}},
    };
    writeText(builtin, presetsFile({{"Builtin", 9, 9}}));
    for (const Case& c : cases) {
        TestList list(path("unused.presets"), builtin);
        list.loadFile(true);
        list.store("-first", values(8, 8));
        list.store("Warm", values(1, 1));
        list.store("Cold", values(2, 2));
        int changes = 0;
        QObject::connect(&list, &Presets::changed, [&changes](const QString& key, int action) {
            changes += key.isEmpty() && action == 0;
        });
        std::unique_ptr<SettingsXML> store = Presets::openFile(exchange);
        ASSERT_TRUE(store);
        list.importFrom(*store, {"Warm", "Cold", "New"}, c.replace, c.deleteAll);
        std::vector<QString> want(c.keys.begin(), c.keys.end());
        EXPECT_EQ(keysOf(list), want) << c.what;
        EXPECT_EQ(valuesOf(list.find("Warm")), c.warm) << c.what;
        EXPECT_EQ(changes, 1) << c.what;
        EXPECT_TRUE(list.isModified());
    }
}

// A file the list wrote itself (the user file of another machine, a built-in file) holds the
// parameters under "PresetData": imported, it gives them as an exchange file does, and replacing
// with it does not take the presets for defaults and delete them.
TEST_F(PresetFiles, ImportReadsBothLayoutsAlike)
{
    struct Case
    {
        const char* what;
        bool data, replace;
        std::vector<QString> keys;
        std::pair<double, double> warm, warm1;
    };
    const Case cases[] = {
        {"exchange, rename", false, false, {"Cold", "Warm", "Warm1"}, {1, 1}, {5, 6}},
        {"exchange, replace", false, true, {"Cold", "Warm"}, {5, 6}, {-1, -1}},
        {"own layout, rename", true, false, {"Cold", "Warm", "Warm1"}, {1, 1}, {5, 6}},
        {"own layout, replace", true, true, {"Cold", "Warm"}, {5, 6}, {-1, -1}},
    };
    for (const Case& c : cases) {
        const QString file = path(c.data ? "own.presets" : "exchange.presets");
        writeText(file, presetsFile({{"Warm", 5, 6}, {"Cold", 7, 8}}, c.data));
        TestList list(path("unused.presets"));
        list.store("Warm", values(1, 1));
        std::unique_ptr<SettingsXML> store = Presets::openFile(file);
        ASSERT_TRUE(store);
        list.importFrom(*store, {"Warm", "Cold"}, c.replace, false);
        EXPECT_EQ(keysOf(list), c.keys) << c.what;
        EXPECT_EQ(valuesOf(list.find("Warm")), c.warm) << c.what;
        EXPECT_EQ(valuesOf(list.find("Warm1")), c.warm1) << c.what;
        EXPECT_EQ(valuesOf(list.find("Cold")), std::make_pair(7.0, 8.0)) << c.what;
    }
    // The list's own user file, saved and imported into another list, gives every preset back.
    {
        TestList saved(user);
        saved.store("Ünïcødé ✓", values(0.125, -3));
        saved.store("B", values(2, 0));
        saved.saveFile();
    }
    std::unique_ptr<SettingsXML> store = Presets::openFile(user);
    ASSERT_TRUE(store);
    TestList other(path("other.presets"));
    QStringList names;
    ASSERT_TRUE(other.listNames(*store, names));
    other.importFrom(*store, names, false, false);
    EXPECT_EQ(valuesOf(other.find("Ünïcødé ✓")), std::make_pair(0.125, -3.0));
    EXPECT_EQ(valuesOf(other.find("B")), std::make_pair(2.0, 0.0));
}

// An imported name the list holds takes the first free of name1, name2, ...: the table is checked
// against that search done afresh from 1 for every element, on a plain set of keys. Names that
// already end like a renamed one, holes in the numbers, presets that load as the defaults (never
// added, so their free name stays free) and thousands of one name.
TEST_F(PresetFiles, ImportedClashesTakeTheFirstFreeNumberedName)
{
    struct Case
    {
        const char* what;
        std::vector<QString> held;
        std::vector<QString> imported; // a name after "0:" loads as the defaults
    };
    std::vector<QString> many(2000, QStringLiteral("a"));
    many[700] = QStringLiteral("a7");
    many[701] = QStringLiteral("0:a");
    const Case cases[] = {
        {"three of one name", {"a"}, {"a", "a", "a"}},
        {"holes among the held numbers", {"a", "a1", "a3"}, {"a", "a", "a"}},
        {"names ending like renamed ones", {"a"}, {"a", "a1", "a", "a1", "a11", "a2"}},
        {"a held number beyond the first free", {"a2"}, {"a", "a", "a", "a2", "a"}},
        {"defaults leave their name free", {"a"}, {"0:a", "a", "0:a", "a", "0:a1", "a1"}},
        {"digits in the name", {"b9", "b91"}, {"b9", "b9", "b91", "b9"}},
        {"two names apart", {"x", "y"}, {"x", "y", "x", "y", "x1", "y1"}},
        {"percent signs in the name", {"s %1", "n %2"}, {"s %1", "n %2", "n %2", "100%"}},
        {"thousands of one name", {"a"}, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::tuple<QString, double, double>> elements;
        std::map<QString, double> want;
        for (const QString& key : c.held)
            want[key] = -1;
        QStringList names;
        for (size_t i = 0; i < c.imported.size(); ++i) {
            const bool isDefault = c.imported[i].startsWith(QLatin1String("0:"));
            QString name = isDefault ? c.imported[i].mid(2) : c.imported[i];
            const double v = isDefault ? 0 : double(i + 1);
            elements.emplace_back(name, v, v);
            names.append(name);
            if (want.count(name)) {
                const QString base = name;
                for (int k = 1; want.count(name); ++k)
                    name = base + QString::number(k);
            }
            if (!isDefault)
                want.emplace(name, v);
        }
        const QString exchange = path("clashes.presets");
        writeText(exchange, presetsFile(elements, false));
        TestList list(path("unused.presets"));
        for (const QString& key : c.held)
            list.store(key, values(-1, -1));
        std::unique_ptr<SettingsXML> store = Presets::openFile(exchange);
        ASSERT_TRUE(store);
        list.importFrom(*store, names, false, false);
        std::vector<QString> wantKeys;
        for (const auto& [key, v] : want)
            wantKeys.push_back(key);
        ASSERT_EQ(keysOf(list), wantKeys);
        for (const auto& [key, v] : want)
            EXPECT_EQ(valuesOf(list.find(key)), std::make_pair(v, v)) << key.toStdString();
    }
}

TEST_F(PresetFiles, ExportWritesTheNamedUserPresetsBesideTheirNamesWithoutGaps)
{
    TestList list(user);
    list.store("A", values(1, 2));
    list.store("B", values(3, 4));
    {
        SettingsXML store(path("out.presets"), false);
        list.exportTo(store, {"B", "missing", "A"});
        store.sync();
    }
    SettingsXML store(path("out.presets"), true);
    EXPECT_EQ(store.value("LevelsPreset/presets/size").toInt(), 2);
    EXPECT_EQ(store.value("LevelsPreset/presets/1/Name").toString(), "B");
    EXPECT_EQ(store.value("LevelsPreset/presets/1/A").toDouble(), 3.0);
    EXPECT_EQ(store.value("LevelsPreset/presets/2/Name").toString(), "A");
    EXPECT_FALSE(store.contains("LevelsPreset/presets/1/PresetData/A"));
    QStringList names;
    EXPECT_TRUE(list.listNames(store, names));
    EXPECT_EQ(names, (QStringList{"B", "A"}));
    // Read back into another list, the exchange file gives the same parameters.
    TestList other(path("other.presets"));
    other.importFrom(store, names, false, false);
    EXPECT_EQ(valuesOf(other.find("B")), std::make_pair(3.0, 4.0));
}

TEST_F(PresetFiles, FilesThatAreNotOursHoldNothing)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        size_t keys;
    };
    QByteArray huge = presetsFile({{"Warm", 1, 1}});
    huge.insert(huge.indexOf("<group"), QByteArray(int(Presets::kMaxFileBytes), ' '));
    const Case cases[] = {
        {"ours", presetsFile({{"Warm", 1, 1}}), 1},
        {"foreign root", presetsFile({{"Warm", 1, 1}}, true, "Foreign"), 0},
        {"huge", huge, 0},
        {"not xml", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), 0},
        {"truncated", presetsFile({{"Warm", 1, 1}}).left(120), 0},
        {"empty", QByteArray(), 0},
        // a size far beyond the elements there: only the real elements are visited
        {"hostile size", presetsFile({{"Warm", 1, 1}}, true, "Orvex", 2000000000), 1},
    };
    for (const Case& c : cases) {
        writeText(user, c.text);
        TestList list(user);
        list.loadFile(false);
        EXPECT_EQ(list.presets().size(), c.keys) << c.what;
        EXPECT_EQ(Presets::openFile(user) != nullptr, c.keys > 0) << c.what;
    }
    EXPECT_EQ(Presets::openFile(path("missing.presets")), nullptr);
}

// Only the elements there are visited, in number order up to "size": an element numbered near a
// hostile size made every list, load and import walk each number below it (2000 million steps).
TEST_F(PresetFiles, ElementsAreVisitedWhereTheyAreUpToTheSize)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, const char*>> elements;  // number, name
        int size;
        QStringList names;
    };
    const Case cases[] = {
        {"holes", {{1, "A"}, {3, "C"}, {7, "G"}}, 7, {"A", "C", "G"}},
        {"beyond the size", {{1, "A"}, {3, "C"}, {7, "G"}}, 3, {"A", "C"}},
        {"out of order", {{5, "E"}, {2, "B"}}, 5, {"B", "E"}},
        {"near a hostile size", {{1999999999, "Far"}, {2, "B"}}, 2000000000, {"B", "Far"}},
        {"at the largest size", {{2147483647, "Last"}}, 2147483647, {"Last"}},
        {"negative size", {{1, "A"}}, -5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = "<Orvex><group name=\"LevelsPreset\"><group name=\"presets\">";
        for (const auto& [number, name] : c.elements)
            text += "<group name=\"" + QByteArray::number(number) + "\"><item Name=\"" + name +
                    "\"/><group name=\"PresetData\"><item A=\"2\"/><item B=\"3\"/></group></group>";
        text += "<item size=\"" + QByteArray::number(c.size) + "\"/></group></group></Orvex>";
        writeText(user, text);

        SettingsXML store(user, true);
        ASSERT_EQ(store.status(), 0);
        TestList list(path("other.presets"));
        QStringList names;
        EXPECT_EQ(list.listNames(store, names), c.size > 0);
        EXPECT_EQ(names, c.names);

        list.importFrom(store, c.names, false, false);
        EXPECT_EQ(int(list.presets().size()), c.names.size());

        TestList loaded(user);
        loaded.loadFile(false);
        EXPECT_EQ(int(loaded.presets().size()), c.names.size());
        for (const QString& name : c.names)
            EXPECT_EQ(valuesOf(loaded.find(name)), std::make_pair(2.0, 3.0)) << name.toStdString();
    }
}

TEST_F(PresetFiles, TheUserFileIsReplacedOnlyWhenTheNewOneIsComplete)
{
    writeText(user, presetsFile({{"Old", 1, 1}}));
    const QByteArray before = readText(user);
    // The temporary cannot be made: the old file stays as it was.
    QDir().mkpath(user + ".tmp");
    {
        TestList list(user);
        list.loadFile(false);
        list.store("New", values(2, 2));
        list.saveFile();
    }
    EXPECT_EQ(readText(user), before);
    // Nor is the new preset dropped: the list stays modified and a later save writes it.
    {
        TestList list(user);
        list.loadFile(false);
        list.store("Kept", values(3, 3));
        list.saveFile();
        EXPECT_TRUE(list.isModified());
        QDir().rmdir(user + ".tmp");
    }
    {
        TestList back(user);
        back.loadFile(false);
        EXPECT_EQ(keysOf(back), (std::vector<QString>{"Kept", "Old"}));
    }
    writeText(user, before);
    // A modified list saves on destruction; then no temporary is left.
    {
        TestList list(user);
        list.loadFile(false);
        list.store("New", values(2, 2));
        list.SaveIfChanged();
        EXPECT_FALSE(list.isModified());
    }
    EXPECT_FALSE(QFileInfo::exists(user + ".tmp"));
    TestList back(user);
    back.loadFile(false);
    EXPECT_EQ(keysOf(back), (std::vector<QString>{"New", "Old"}));
}

// A user file that is there but was refused on load (longer than the limit, damaged, not ours)
// is left byte for byte by every later save, also the one on destruction: its presets were never
// read, so the list cannot stand for them. An empty or missing file holds nothing and is written.
TEST_F(PresetFiles, AUserFileThatWasNotReadIsNotOverwritten)
{
    struct Case
    {
        const char* what;
        QByteArray text;
        bool kept;
    };
    QByteArray huge = presetsFile({{"Warm", 1, 1}, {"Cold", 2, 2}});
    huge.insert(huge.indexOf("<group"), QByteArray(int(Presets::kMaxFileBytes), ' '));
    const Case cases[] = {
        {"longer than the limit", huge, true},
        {"truncated", presetsFile({{"Warm", 1, 1}}).left(120), true},
        {"foreign root", presetsFile({{"Warm", 1, 1}}, true, "Foreign"), true},
        {"not xml", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), true},
        {"empty", QByteArray(), false},
        {"ours", presetsFile({{"Warm", 1, 1}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(user, c.text);
        {
            TestList list(user);
            list.loadFile(false);
            list.store("New", values(2, 2));
            list.saveFile();
            EXPECT_EQ(list.userFileUnread(), c.kept);
            EXPECT_EQ(list.isModified(), c.kept);
            list.store("Later", values(3, 3));
        } // the destructor saves the modified list
        EXPECT_EQ(readText(user) == c.text, c.kept);
        EXPECT_FALSE(QFileInfo::exists(user + ".tmp"));
        if (!c.kept) {
            TestList back(user);
            back.loadFile(false);
            EXPECT_NE(back.find("New"), nullptr);
            EXPECT_NE(back.find("Later"), nullptr);
        }
    }
    // Once the refused file is moved away, the list is written again.
    writeText(user, huge);
    TestList list(user);
    list.loadFile(false);
    list.store("New", values(2, 2));
    list.saveFile();
    ASSERT_TRUE(QFile::rename(user, user + ".old"));
    list.saveFile();
    EXPECT_FALSE(list.isModified());
    EXPECT_EQ(readText(user + ".old"), huge);
    TestList back(user);
    back.loadFile(false);
    EXPECT_EQ(keysOf(back), std::vector<QString>{"New"});
}

// Names are the user's own text: markup characters, characters XML cannot carry, a lone
// surrogate, leading blanks, a "/" and non-Latin script come back from the user file and from an
// exchange file as they were stored.
// A full disk or a read-only user file (in a folder of any characters) leaves the old file as it
// was, without a temporary, and the list modified so that a later save still writes the presets.
TEST_F(PresetFiles, AFailedSaveKeepsTheOldFileAndTheListModified)
{
    const QString folder = dir.filePath(QStringLiteral("Vor\u00e9glages \u2713"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Levels.presets");
    for (bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only file");
        if (!fullDisk && ::geteuid() == 0)
            continue; // root may write any file
        writeText(file, presetsFile({{"Old", 1, 1}}));
        const QByteArray before = readText(file);
        if (!fullDisk) {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
        }
        TestList list(file);
        list.loadFile(false);
        list.store("New \u00fc", values(2, 2));
        {
            std::unique_ptr<FileSizeLimit> full;
            if (fullDisk) {
                full = std::make_unique<FileSizeLimit>(64);
                ASSERT_TRUE(full->ok());
            }
            list.saveFile();
        }
        EXPECT_EQ(readText(file), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Levels.presets"});
        EXPECT_TRUE(list.isModified());
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        list.SaveIfChanged();
        EXPECT_FALSE(list.isModified());
        TestList back(file);
        back.loadFile(false);
        EXPECT_EQ(keysOf(back), (std::vector<QString>{"New \u00fc", "Old"}));
        EXPECT_EQ(valuesOf(back.find("New \u00fc")), std::make_pair(2.0, 2.0));
    }
}

TEST_F(PresetFiles, NamesOfAnyCharactersReadBackAsStored)
{
    const QString names[] = {
        QStringLiteral("<a & \"b\" 'c'>"), QStringLiteral("tab\there\nline"), QString(QChar(0x01)) + "ctl",
        QString(QChar(0xD800)) + "lone", QStringLiteral("  spaced  "), QStringLiteral("a/b\\c"),
        QString::fromUtf8("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84 \xf0\x9f\x8c\x85"), QStringLiteral("Name:with:colons")};
    {
        TestList list(user);
        double a = 1;
        for (const QString& name : names)
            list.store(name, values(a, a + 1)), ++a;
        list.saveFile();
        SettingsXML exchange(path("out.presets"), false);
        list.exportTo(exchange, QStringList(std::begin(names), std::end(names)));
        exchange.sync();
        ASSERT_EQ(exchange.status(), 0);
    }
    TestList back(user);
    back.loadFile(false);
    TestList imported(path("other.presets"));
    SettingsXML exchange(path("out.presets"), true);
    imported.importFrom(exchange, QStringList(std::begin(names), std::end(names)), false, false);
    double a = 1;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(valuesOf(back.find(name)), std::make_pair(a, a + 1));
        EXPECT_EQ(valuesOf(imported.find(name)), std::make_pair(a, a + 1));
        ++a;
    }
}

TEST_F(PresetFiles, MatchingNamesAndNewNames)
{
    TestList list(user);
    list.store("b", values(1, 1));
    list.store("a", values(1, 1));
    list.store("Custom_2", values(3, 3));
    EXPECT_EQ(list.FindPresetName(values(1, 1).get()), "a");
    EXPECT_EQ(list.FindPresetName(values(5, 5).get()), "Custom");
    EXPECT_EQ(list.FindPresetName(values(0, 0).get()), "Default");
    EXPECT_EQ(list.newCustomName(), "Custom_1");
    EXPECT_EQ(list.newCustomName(), "Custom_3");
    int removed = 0;
    QObject::connect(&list, &Presets::changed, [&removed](const QString&, int action) { removed += action == 2; });
    list.remove("a");
    list.remove("a");
    EXPECT_EQ(removed, 1);
}

// ---- The selector

namespace {

class Owner : public QObject
{
    Q_OBJECT
public:
    double a = 0, b = 0;
    QStringList activated;
public slots:
    void Preset_Activated(QString key) { activated << key; }
    void Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t& preset) { preset = values(a, b); }
};

// Runs the step while every message box that appears below the widget is answered with the
// button (OK unless told); returns their texts. A plain Qt box in place of the application's own
// is closed too, its text marked, so that the step ends and the test fails.
QStringList answeringBoxes(QWidget* root, const std::function<void()>& step,
                           QDialogButtonBox::StandardButton answer = QDialogButtonBox::Ok)
{
    QStringList texts;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [root, &texts, answer] {
        for (auto* box : root->findChildren<Orvex::GUI::OrvexMessageBox*>()) {
            if (!box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            texts << box->textLabel()->text();
            box->buttonBox()->button(answer)->click();
        }
        for (QMessageBox* box : root->findChildren<QMessageBox*>()) {
            if (!box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            texts << QStringLiteral("QMessageBox: ") + box->text();
            box->button(QMessageBox::StandardButton(int(answer)))->click();
        }
    });
    timer.start(10);
    step();
    return texts;
}

class Selector : public PresetFiles
{
protected:
    void SetUp() override
    {
        PresetFiles::SetUp();
        useBuiltins({{"Builtin", 9, 9}});
    }
    // A fresh list with these built-in presets and no user presets, shown in a fresh selector.
    void useBuiltins(const std::vector<std::tuple<QString, double, double>>& elements)
    {
        ui.reset();
        list.reset();
        QFile::remove(user);
        writeText(builtin, presetsFile(elements));
        list = std::make_unique<TestList>(user, builtin);
        list->loadFile(true);
        ui = std::make_unique<PresetsUI>();
        ui->setPresets(list.get(), &owner, SLOT(Preset_Activated(QString)),
                       SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
        ui->show();
    }
    void TearDown() override
    {
        ui.reset();
        list.reset();
    }
    QStringList entries(const PresetsUI& u) const
    {
        QStringList e;
        for (int i = 0; i < u.combo()->count(); ++i)
            e << (u.combo()->itemText(i).isEmpty() ? QStringLiteral("-") : u.combo()->itemText(i));
        return e;
    }
    // Types a name for the current parameters and presses Return.
    void saveAs(const QString& name)
    {
        ui->ActivatePreset("Custom");
        QTest::mouseClick(ui->customButton(), Qt::LeftButton);
        ASSERT_EQ(ui->mode(), PresetsUI::Naming);
        QLineEdit* edit = ui->combo()->lineEdit();
        ASSERT_TRUE(edit);
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    Owner owner;
    std::unique_ptr<TestList> list;
    std::unique_ptr<PresetsUI> ui;
};

} // namespace

TEST_F(Selector, SavingNamesDeletingAndASecondSelectorFollowing)
{
    EXPECT_EQ(entries(*ui), (QStringList{"Default", "-", "Builtin", "-", "Custom"}));
    PresetsUI second;
    Owner other;
    second.setPresets(list.get(), &other, SLOT(Preset_Activated(QString)),
                      SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    second.ActivatePreset(".Builtin");

    owner.a = 1;
    saveAs("Mine");
    EXPECT_EQ(ui->mode(), PresetsUI::Delete);
    EXPECT_EQ(ui->currentKey(), "Mine");
    EXPECT_EQ(entries(*ui), (QStringList{"Default", "-", "Builtin", "-", "Mine", "-", "Custom"}));
    EXPECT_EQ(valuesOf(list->find("Mine")), std::make_pair(1.0, 0.0));
    EXPECT_TRUE(ui->exportButton()->isEnabled());
    EXPECT_EQ(entries(second), entries(*ui));
    EXPECT_EQ(second.currentKey(), ".Builtin");

    // Saving under a user preset's name asks first: No keeps the stored values and naming goes on,
    // Yes replaces them.
    owner.a = 2;
    EXPECT_EQ(answeringBoxes(ui.get(), [this] { saveAs("Mine"); }, QDialogButtonBox::No),
              QStringList{"Preset name \"Mine\" already exist, override ?"});
    EXPECT_EQ(ui->mode(), PresetsUI::Naming);
    EXPECT_EQ(valuesOf(list->find("Mine")), std::make_pair(1.0, 0.0));
    EXPECT_EQ(answeringBoxes(ui.get(), [this] { QTest::keyClick(ui->combo()->lineEdit(), Qt::Key_Return); },
                             QDialogButtonBox::Yes),
              QStringList{"Preset name \"Mine\" already exist, override ?"});
    EXPECT_EQ(ui->mode(), PresetsUI::Delete);
    EXPECT_EQ(valuesOf(list->find("Mine")), std::make_pair(2.0, 0.0));
    owner.a = 1;

    // A reserved name is refused and naming goes on; Escape cancels it.
    const QStringList texts = answeringBoxes(ui.get(), [this] { saveAs("Custom"); });
    EXPECT_EQ(texts, QStringList{"Preset name \"Custom\" reservied"});
    EXPECT_EQ(ui->mode(), PresetsUI::Naming);
    QApplication::setActiveWindow(ui.get());
    ui->combo()->setFocus();
    QTest::keyClick(ui->combo(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([this] { return ui->mode() == PresetsUI::Save; }, 5000));

    // The defaults are never stored.
    owner.a = 0;
    saveAs("Nothing");
    EXPECT_EQ(ui->mode(), PresetsUI::None);
    EXPECT_FALSE(list->find("Nothing"));

    // Picking entries: a stored preset is announced, "Custom" is not.
    ui->ActivatePreset("Mine");
    owner.activated.clear();
    ui->combo()->activated(ui->combo()->count() - 1);
    ui->combo()->activated(0);
    EXPECT_EQ(owner.activated, QStringList{"Default"});

    // Deleting the only user preset leaves "Custom" in mode Save with export off.
    ui->ActivatePreset("Mine");
    ASSERT_EQ(ui->mode(), PresetsUI::Delete);
    QTest::mouseClick(ui->customButton(), Qt::LeftButton);
    EXPECT_FALSE(list->find("Mine"));
    EXPECT_EQ(ui->mode(), PresetsUI::Save);
    EXPECT_EQ(ui->currentKey(), "Custom");
    EXPECT_FALSE(ui->exportButton()->isEnabled());
    EXPECT_EQ(entries(*ui), (QStringList{"Default", "-", "Builtin", "-", "Custom"}));
    EXPECT_EQ(entries(second), entries(*ui));
}

// As a user names a preset: the keys go to the widget with the focus (the combo box, whose line
// edit takes them through it) inside a dialog with a default button. Return stores the preset
// once and leaves the dialog open; a name typed again asks once before replacing.
TEST_F(Selector, ReturnTypedIntoTheFocusedSelectorStoresThePresetAndLeavesTheDialogOpen)
{
    for (const bool throughTheCombo : {true, false}) {
        SCOPED_TRACE(throughTheCombo ? "keys to the combo box" : "keys to its line edit");
        QDialog dialog;
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        PresetsUI inDialog(&dialog);
        inDialog.setPresets(list.get(), &owner, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(&inDialog);
        layout->addWidget(ok);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        const QString name = throughTheCombo ? QStringLiteral("Typed") : QStringLiteral("Edited");
        auto typeName = [&] {
            inDialog.ActivatePreset("Custom");
            QTest::mouseClick(inDialog.customButton(), Qt::LeftButton);
            ASSERT_EQ(inDialog.mode(), PresetsUI::Naming);
            QWidget* target = throughTheCombo ? static_cast<QWidget*>(inDialog.combo()) : inDialog.combo()->lineEdit();
            ASSERT_TRUE(target);
            inDialog.combo()->lineEdit()->selectAll();
            QTest::keyClicks(target, name);
            QTest::keyClick(target, Qt::Key_Return);
        };
        owner.a = 4;
        typeName();
        EXPECT_EQ(inDialog.mode(), PresetsUI::Delete);
        EXPECT_EQ(valuesOf(list->find(name)), std::make_pair(4.0, 0.0));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);

        owner.a = 5;
        EXPECT_EQ(answeringBoxes(&dialog, typeName, QDialogButtonBox::Yes),
                  QStringList{QStringLiteral("Preset name \"%1\" already exist, override ?").arg(name)});
        EXPECT_EQ(valuesOf(list->find(name)), std::make_pair(5.0, 0.0));
        EXPECT_TRUE(dialog.isVisible());
        list->remove(name);
    }
}

// Saving under a built-in preset's name keeps the built-in one and stores the user's under the
// name followed by the first free number. A placeholder such as "%1" or "%2" in the name is
// text: the number goes after the whole name.
TEST_F(Selector, SavingOverABuiltInNameStoresTheNameWithTheFirstFreeNumber)
{
    const struct
    {
        const char* builtIn;
        std::vector<const char*> taken;  // user presets stored before the save
        const char* want;
    } cases[] = {
        {"Builtin", {}, "Builtin1"},
        {"Builtin", {"Builtin1", "Builtin2"}, "Builtin3"},
        {"s %1", {}, "s %11"},
        {"n %2", {}, "n %21"},
        {"%1%2", {}, "%1%21"},
        {"s %1", {"s %11"}, "s %12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.builtIn << " -> " << c.want);
        useBuiltins({{QString::fromUtf8(c.builtIn), 9, 9}});
        for (const char* t : c.taken)
            list->store(QString::fromUtf8(t), values(7, 7));
        owner.a = 3;
        const QString name = QString::fromUtf8(c.builtIn);
        EXPECT_EQ(answeringBoxes(ui.get(), [&] { saveAs(name); }, QDialogButtonBox::Yes),
                  QStringList{"Preset name \"" + name + "\" already exist, override ?"});
        EXPECT_EQ(valuesOf(list->find(QString::fromUtf8(c.want))), std::make_pair(3.0, 0.0));
        EXPECT_EQ(valuesOf(list->find("." + name)), std::make_pair(9.0, 9.0));
        EXPECT_EQ(list->presets().size(), c.taken.size() + 2);
        EXPECT_EQ(ui->currentKey(), QString::fromUtf8(c.want));
    }
}

TEST_F(Selector, ImportDialogReportsAFileOfAnotherEffectAndImportsTickedPresets)
{
    const QString other = path("other.presets");
    QByteArray foreign = presetsFile({{"X", 1, 1}});
    foreign.replace("LevelsPreset", "CurvesPreset");
    writeText(other, foreign);
    const QString good = path("good.presets");
    writeText(good, presetsFile({{"One", 1, 1}, {"Two", 2, 2}}, false));
    QString chosen;
    PresetsDialog::setFileChooser([&chosen](bool, const QString&) { return chosen; });

    chosen = other;
    const QStringList texts = answeringBoxes(ui.get(), [this] {
        ImportPresetsDialog dialog(list.get(), ui.get());
        EXPECT_EQ(dialog.run(), int(QDialog::Rejected));
    });
    EXPECT_EQ(texts, QStringList{"The presets file is designed for another effect"});

    chosen = good;
    ImportPresetsDialog dialog(list.get(), ui.get());
    dialog.offerNames();
    ASSERT_EQ(dialog.list()->count(), 2);
    dialog.list()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.selectAll()->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(keysOf(*list), (std::vector<QString>{".Builtin", "Two"}));
    EXPECT_EQ(entries(*ui), (QStringList{"Default", "-", "Builtin", "-", "Two", "-", "Custom"}));
    PresetsDialog::setFileChooser({});
}

// A save that fails (a file in the place of its folder, a folder in the place of the file) tells
// the user; one that works writes the file and says nothing.
TEST_F(Selector, ExportDialogReportsAFileItCouldNotWrite)
{
    list->store("Mine", values(3, 4));
    QDir().mkpath(path("taken.presets"));
    writeText(path("plain.txt"), "not a folder");
    const struct
    {
        const char* name;
        QString target;
        bool written;
    } cases[] = {
        {"a file in the folder's place", path("plain.txt/out.presets"), false},
        {"a folder in the way", path("taken.presets"), false},
        {"plain file", path("out.presets"), true},
    };
    QString chosen;
    PresetsDialog::setFileChooser([&chosen](bool, const QString&) { return chosen; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = c.target;
        const QStringList texts = answeringBoxes(ui.get(), [this] {
            ExportPresetsDialog dialog(list.get(), ui.get());
            dialog.offerNames();
            ASSERT_EQ(dialog.list()->count(), 1);
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        });
        EXPECT_EQ(texts, c.written ? QStringList{} : QStringList{"Error during saving of file\n" + c.target});
        EXPECT_EQ(QFileInfo(c.target).isFile(), c.written);
    }
    SettingsXML back(path("out.presets"), true);
    EXPECT_EQ(back.value("LevelsPreset/presets/1/Name").toString(), "Mine");
    PresetsDialog::setFileChooser({});
}

#include "test_presets.moc"
