// Layer effects of PSD files: the effects descriptor of every suite layer read into the document's
// effects (kind, blend options, colour and the sizes, angles and positions each kind has) against
// psd-tools' reading of the same effects; hand-made descriptors for the list order, the global
// light and the limits.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/psd/psd_oracle_lines.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerEffect.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/RasterLayer.h"
#include "filters/effects/EffectRegistry.h"
#include "formats/psd/FileFormatPSD.h"
#include "formats/psd/detail/PsdEffectsReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The initialiser is what matters here: it calls Install() during static initialisation, before a
// test body runs. The pointer itself is not used again below.
formattest::Environment* const g_env = formattest::Environment::Install();

// Per file "FILE <path>", then one line per enabled effect of every layer (sorted): layer name |
// kind | opacity % | colour r,g,b | the kind's values, the contour as name:points in percent.
// Gradient and pattern overlays, which have no effect of ours, are left out.
const char* const kOracle = R"(
import sys, logging, warnings
warnings.simplefilter('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
def r(v): return str(int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1))
import math
def colour(d):
    if d is None: return '-'
    c = d.get(b'Clr ') if b'Clr ' in d else None
    if c is None or c.classID != b'RGBC': return '-'
    return ','.join(r(float(c[k])) for k in (b'Rd  ', b'Grn ', b'Bl  '))
def angle(a):
    a = math.fmod(a, 360.0)
    if a > 180: a -= 360
    if a < -180: a += 360
    return a
sys.stdout.reconfigure(encoding='utf-8', errors='replace')
for path in sys.argv[1:]:
    try:
        psd = PSDImage.open(path)
    except Exception:
        print('FAIL ' + path); continue
    print('FILE ' + path)
    lines = []
    for layer in psd.descendants(include_clip=False):
        for e in layer.effects:
            k = type(e).__name__
            if k in ('GradientOverlay', 'PatternOverlay'): continue
            v = e.value
            op = r(e.opacity) if k != 'BevelEmboss' else '-'
            vals = []
            if k in ('DropShadow', 'InnerShadow'):
                a = e.angle if e.use_global_light else angle(e.angle)
                vals = ['Distance=' + r(e.distance), 'Angle=' + r(a), 'Size=' + r(e.size),
                        ('Spread=' if k == 'DropShadow' else 'Choke=') + r(e.choke)]
            elif k in ('OuterGlow', 'InnerGlow'):
                vals = ['Size=' + r(e.size), ('Spread=' if k == 'OuterGlow' else 'Choke=') + r(e.choke)]
            elif k == 'Stroke':
                p = e.position
                p = getattr(p, 'value', p)
                vals = ['Size=' + r(e.size), 'Position=' + {b'InsF': '0', b'OutF': '2'}.get(p, '1')]
            elif k == 'BevelEmboss':
                a = e.angle if e.use_global_light else angle(e.angle)
                vals = ['Size=' + r(e.size), 'Depth=' + r(e.depth), 'Angle=' + r(a)]
            if k in ('DropShadow', 'InnerShadow', 'OuterGlow', 'InnerGlow', 'BevelEmboss') and b'TrnS' in v:
                c = v[b'TrnS']
                pts = []
                for q in c[b'Crv ']:
                    h, vv = int(math.floor(float(q[b'Hrzn']) + 0.5)), int(math.floor(float(q[b'Vrtc']) + 0.5))
                    sm = bool(q[b'Cnty']) if b'Cnty' in q else True
                    pts.append('%s/%s/%s' % (r(h / 2.55), r(vv / 2.55), 'true' if sm else 'false'))
                nm = c[b'Nm  '].value.rstrip('\0') if b'Nm  ' in c else ''
                if nm.startswith('$$$/') and '=' in nm: nm = nm.split('=')[-1]
                vals.append('Contour=%s:%s' % (nm or 'Custom', ';'.join(pts)))
            name = {'Stroke': 'ColorStroke', 'BevelEmboss': 'Bevel'}.get(k, k)
            lines.append('|'.join([layer.name, name, op, colour(v) if k != 'BevelEmboss' else '-'] + vals))
    for l in sorted(lines): print(l)
)";

// How effectLine writes one effect type. Each row must give the same fields in the same order as
// the script prints them, because the two sides are compared as whole strings.
struct Kind
{
    // Matched against LayerEffect::GetEffectType(); no type stands in two rows, so at most one row
    // fits an effect.
    int type;
    // The name the script prints, which need not be the name of the effect's own settings group:
    // three of our types print "Bevel".
    const char* name;
    // Settings subgroup that holds R, G and B. Null for the bevels, which makes effectLine print
    // "-" for both opacity and colour, as the script does for BevelEmboss.
    const char* colour;
    // Settings printed as key=value, in the order in which the script fills vals. Changing the
    // order on one side alone makes every line of that kind differ.
    std::vector<const char*> keys;
    // Whether a Contour field closes the line. The script adds it for shadows, glows and bevels
    // and not for overlays, strokes or satin.
    bool contour;
};

// Bevel, Emboss and Scarf are separate classes on our side but a single BevelEmboss in psd-tools,
// so this comparison does not tell them apart; the bevel style cases further down do. Satin and
// ColorOverlay have no keys because the script prints only their opacity and colour.
const Kind kKinds[] = {
    {LayerEffect::TypeDropShadow, "DropShadow", "OverlayColor", {"Distance", "Angle", "Size", "Spread"}, true},
    {LayerEffect::TypeInnerShadow, "InnerShadow", "OverlayColor", {"Distance", "Angle", "Size", "Choke"}, true},
    {LayerEffect::TypeOuterGlow, "OuterGlow", "GlowColor", {"Size", "Spread"}, true},
    {LayerEffect::TypeInnerGlow, "InnerGlow", "GlowColor", {"Size", "Choke"}, true},
    {LayerEffect::TypeColorOverlay, "ColorOverlay", "OverlayColor", {}, false},
    {LayerEffect::TypeColorStroke, "ColorStroke", "OverlayColor", {"Size", "Position"}, false},
    {LayerEffect::TypeSatin, "Satin", "OverlayColor", {}, false},
    {LayerEffect::TypeBevel, "Bevel", nullptr, {"Size", "Depth", "Angle"}, true},
    {LayerEffect::TypeEmboss, "Bevel", nullptr, {"Size", "Depth", "Angle"}, true},
    {LayerEffect::TypeScarf, "Bevel", nullptr, {"Size", "Depth", "Angle"}, true},
};

// Saves the effect into a settings map and reads the values back out of it, so what is compared is
// what would be stored. A stroke comes out as, for example,
// "L|ColorStroke|100|200,0,0|Size=3|Position=1".
QString effectLine(const QString& layer, const LayerEffect& e)
{
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (k.type == e.GetEffectType())
            kind = &k;
    // A type without a row still gives a line, so it shows up as a difference in the comparison
    // instead of being dropped.
    if (!kind)
        return layer + QStringLiteral("|unknown");
    SettingsMap map;
    SettingsGroupRW root(&map, QString());
    e.SaveSettings(root);
    // The effect saves below a group of its own, as in "Scarf/Size". The group is taken from the
    // first saved key, because kind->name would be "Bevel" for a Scarf and find nothing.
    const QString group = map.allKeys().value(0).section(QLatin1Char('/'), 0, 0);
    const SettingsGroupRO g(&map, group);
    QStringList f{layer, QLatin1String(kind->name)};
    if (kind->colour) {
        // The coefficient runs from 0 to 1 and is printed in percent, so 0.5 gives 50. An effect
        // that saved no coefficient counts as fully opaque.
        f << QString::number(qRound(g.value(QStringLiteral("Combiner/OpacityCoeff"), 1.0).toDouble() * 100));
        const SettingsGroupRO c(g, QLatin1String(kind->colour));
        // Components are stored from 0 to 1 and printed on the script's scale of 0 to 255, so a
        // stored 200/255 prints as 200.
        f << QStringLiteral("%1,%2,%3")
                 .arg(qRound(c.value(QStringLiteral("R")).toDouble() * 255))
                 .arg(qRound(c.value(QStringLiteral("G")).toDouble() * 255))
                 .arg(qRound(c.value(QStringLiteral("B")).toDouble() * 255));
    } else {
        // Two placeholders, one for opacity and one for colour, keep the later fields in the same
        // places as in the other kinds.
        f << QStringLiteral("-") << QStringLiteral("-");
    }
    // The values are read as ints; a key the effect did not save would print as 0.
    for (const char* key : kind->keys)
        f << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(g.value(QLatin1String(key)).toInt());
    // The points are stored as "x/y/smooth" strings and joined with semicolons. Both arguments go
    // into one arg() call, so a percent sign and digit inside a contour's name are not taken for a
    // place marker.
    if (kind->contour)
        f << QStringLiteral("Contour=%1:%2")
                 .arg(g.value(QStringLiteral("Contour/Name")).toString(),
                      g.value(QStringLiteral("Contour/Points")).toStringList().join(QLatin1Char(';')));
    return f.join(QLatin1Char('|'));
}

// Walks the tree depth first and appends a line per enabled effect, including the effects set on
// groups themselves. The order of the result follows the tree, so a caller that compares it has to
// sort it.
void collect(const LayerGroup& group, QStringList& lines)
{
    for (const Layer::ptr_t& child : group.children()) {
        for (const LayerEffect::ptr_t& e : child->GetEffects())
            if (e && !e->IsDisabled())
                lines << effectLine(child->GetName(), *e);
        // The downcast rests on this type check. A group's own effects were already taken by the
        // loop above, so only its children remain.
        if (child->GetLayerType() == Layer::TypeGroup)
            collect(static_cast<const LayerGroup&>(*child), lines);
    }
}

// Loads each suite file through the public format class and compares all its effect lines at once,
// so a missing, extra or different effect fails for that file.
TEST(PsdEffects, EverySuiteLayerGivesPsdToolsEffects)
{
    // Every test in this file makes this call before it reads effects, so each can also run alone
    // under a gtest filter.
    RegisterEffectPayloads();
    const QStringList files = psdtest::suiteFiles();
    const QMap<QString, QStringList> expected = psdtest::oracleLines(kOracle, files);
    int effects = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // Multichannel documents have no colour model of ours.
        if (expected[path] == QStringList{QStringLiteral("FAIL")} || path.contains(QLatin1String("multichannel")))
            continue;
        QFile file(path);
        // An ASSERT leaves the whole test, so a file that does not open or load also stops the
        // comparison of the files after it, while a mismatch in EXPECT_EQ lets the loop go on.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FileFormatPSD format;
        DocumentList list;
        ASSERT_TRUE(format.LoadData(&file, list, nullptr)) << format.GetLastError().toStdString();
        QStringList ours;
        collect(list.entries.front().document->GetRoot(), ours);
        // The script sorts its lines as well, so the order in which either side walks the layers
        // does not count.
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, expected[path]);
        effects += ours.size();
    }
    std::printf("effects compared: %d\n", effects);
    // Without this floor the test would also pass when no file yielded an effect and empty lists
    // were compared with empty lists.
    EXPECT_GT(effects, 20);
}

// ---- Hand-made effects descriptors.

struct Bytes
{
    // The bytes written so far. The methods append to it and return the object, so calls chain in
    // file order; nothing checks that an announced item count matches the items that follow.
    QByteArray b;
    // Appends the number with its highest byte first, whatever the host's byte order: 300 becomes
    // 00 00 01 2C.
    Bytes& u32(quint32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.append(char(v >> s));
        return *this;
    }
    // A four-character key is written after a length of 0, any other key after its real length:
    // "enab" follows 0, "masterFXSwitch" follows 14. Short keys must therefore be padded to four
    // characters, as in "Rd  ".
    Bytes& id(const QByteArray& k) { return (k.size() == 4 ? u32(0) : u32(quint32(k.size()))), b += k, *this; }
    // The leading zero is the length of an empty object name. The caller must then append exactly
    // as many items as it announces here.
    Bytes& object(const QByteArray& cls, quint32 items) { return u32(0).id(cls).u32(items); }
    // Writes only the key and the four-letter type; the value in that type's form has to follow at
    // once. List elements have a type but no key, so for them the callers append "Objc" directly.
    Bytes& item(const QByteArray& key, const char* type) { return id(key), b += type, *this; }
    Bytes& flag(const QByteArray& key, bool on) { return item(key, "bool"), b.append(char(on)), *this; }
    // The value goes out as the double's eight bytes, high half first. The bits are copied with
    // memcpy, as reading a double through an integer pointer is undefined in C++.
    Bytes& unit(const QByteArray& key, const char* u, double v)
    {
        item(key, "UntF");
        b += u;
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return u32(quint32(bits >> 32)).u32(quint32(bits));
    }
    // The same double as unit() writes, but without the four-letter unit ahead of it.
    Bytes& real(const QByteArray& key, double v)
    {
        item(key, "doub");
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return u32(quint32(bits >> 32)).u32(quint32(bits));
    }
    // An enumerated value is two ids: the enumeration's own type, then the chosen word, such as
    // "BESl" followed by "OtrB".
    Bytes& word(const QByteArray& key, const QByteArray& type, const QByteArray& w)
    {
        return item(key, "enum").id(type).id(w);
    }
};

// A drop shadow object's items: enabled, the global light flag, the distance and the size.
Bytes& shadow(Bytes& d, bool enabled, bool global, double distance, double size)
{
    // The count of 5 covers both chains: enab, uglg, lagl, Dstn and blur. The shadow's own angle
    // is fixed at 390 so that a reader which does not bring angles into range is noticed.
    d.object("DrSh", 5).flag("enab", enabled).flag("uglg", global).unit("lagl", "#Ang", 390);
    return d.unit("Dstn", "#Pxl", distance).unit("blur", "#Pxl", size);
}

// Feeds one descriptor through the reader into an empty raster layer. Use a new one per
// descriptor, so that the layer holds the effects of that descriptor alone.
struct Made
{
    PsdLayerRecord record;
    RasterLayer layer;

    // Stores the descriptor as the record's "lfx2" block, behind eight leading bytes, and applies
    // it. The default global angle of 30 is also what shadow()'s 390 comes to, so a test that must
    // tell the two apart has to pass another angle, as the next one does with 77.4.
    void run(const Bytes& descriptor, double globalAngle = 30)
    {
        record.blocks[PsdKey("lfx2")] = QByteArray(8, '\0') + descriptor.b;
        PsdGlobalLight light;
        light.angle = globalAngle;
        ApplyLayerEffects(record, layer, light);
    }
    // Saves effect i and reads one setting as an int. The group is fixed to "DropShadow/", so an
    // effect of another kind would give 0 for every key; effectSetting below works for any kind.
    int value(int i, const char* key) const
    {
        SettingsMap map;
        SettingsGroupRW root(&map, QString());
        layer.GetEffects().at(size_t(i))->SaveSettings(root);
        return map.value(QStringLiteral("DropShadow/") + QLatin1String(key)).toInt();
    }
};

// Three shadows in one list differ in index, enabled flag and light, so each effect made can be
// traced back to its item.
TEST(PsdEffects, ListsLastFirstGlobalLightAndLimits)
{
    RegisterEffectPayloads();
    // masterFXSwitch off, then a list of three shadows: items are read "2", "1", "0".
    Bytes d;
    d.object("null", 2).flag("masterFXSwitch", false).item("dropShadowMulti", "VlLs").u32(3);
    for (int i = 0; i < 3; ++i) {
        d.b += "Objc";
        // Item 0 is enabled with its own angle and a distance of 0.5; item 1 is switched off; item
        // 2 follows the global light with a distance of 4000.5. All three have a size of 300.
        shadow(d, i != 1, i == 2, 2000.0 * i + 0.5, 300);
    }
    Made m;
    m.run(d, 77.4);
    // An ASSERT, because the lines below index effects 0 and 1.
    ASSERT_EQ(m.layer.GetEffects().size(), 2u);  // the disabled middle one is not present
    // The master switch sets a flag on the layer; the effects are made all the same.
    EXPECT_TRUE(m.layer.GetFlags() & Layer::FlagEffectsOff);
    // Item "2" first: the global light rounded, the distance limited to 3000, the size to 250.
    EXPECT_EQ(m.value(0, "Angle"), 77);
    // The stored distance was 4000.5.
    EXPECT_EQ(m.value(0, "Distance"), 3000);
    EXPECT_EQ(m.value(0, "Size"), 250);
    // Item "0": its own angle of 390 degrees brought into -180..180, half a pixel rounded away.
    EXPECT_EQ(m.value(1, "Angle"), 30);
    // 0.5 becomes 1, not 0.
    EXPECT_EQ(m.value(1, "Distance"), 1);
}

// An item of a type no reader knows after the drop shadow ends the block's reading, not the file's.
TEST(PsdEffects, UnknownItemTypeKeepsTheEffectsBeforeIt)
{
    RegisterEffectPayloads();
    Bytes d;
    d.object("null", 3).item("DrSh", "Objc");
    // The reader cannot know how long a value of type "qqqq" is, so it cannot find the item after
    // it. The bytes that follow are therefore not reached, among them a master switch set to off.
    shadow(d, true, false, 5, 10).item("Odd ", "qqqq").u32(0xFFFFFFFFu).flag("masterFXSwitch", false);
    Made m;
    EXPECT_EQ(formattest::errorOf([&] { m.run(d); }), QStringLiteral("(no error)"));
    ASSERT_EQ(m.layer.GetEffects().size(), 1u);
    EXPECT_EQ(m.value(0, "Distance"), 5);
    // Had the reader got past the odd item, the switch behind it would have set this flag, as it
    // does in the test above.
    EXPECT_FALSE(m.layer.GetFlags() & Layer::FlagEffectsOff);
}

// An effect is made when it is enabled, or when it is off but marked present; in the second case
// it is made disabled. A missing enab flag counts as off.
TEST(PsdEffects, AbsentAndDisabledEffects)
{
    RegisterEffectPayloads();
    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t effects;
        bool disabled;
    };
    Bytes present;
    present.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", false).flag("present", true);
    Bytes hidden;
    hidden.object("null", 1).item("DrSh", "Objc").object("DrSh", 1).flag("enab", false);
    Bytes noFlag;
    // A distance alone does not make an effect, even though it is a valid shadow setting.
    noFlag.object("null", 1).item("DrSh", "Objc").object("DrSh", 1).unit("Dstn", "#Pxl", 4);
    Bytes unknown;
    unknown.object("null", 1).item("GrFl", "Objc").object("GrFl", 1).flag("enab", true);
    Case cases[] = {
        {"off but present in the dialog: made, disabled", present, 1, true},
        {"off and not present: not made", hidden, 0, false},
        {"no enab flag: not made", noFlag, 0, false},
        {"a gradient overlay: no effect of ours", unknown, 0, false},
    };
    for (Case& c : cases) {
        Made m;
        m.run(c.bytes);
        ASSERT_EQ(m.layer.GetEffects().size(), c.effects) << c.what;
        // When no effect is expected there is nothing to index.
        if (c.effects) {
            EXPECT_EQ(m.layer.GetEffects()[0]->IsDisabled(), c.disabled) << c.what;
        }
    }
}

// One setting of effect i, whatever the effect's own settings group ("Scarf/Size", "Satin/Angle").
QVariant effectSetting(const Layer& layer, size_t i, const QString& key)
{
    SettingsMap map;
    SettingsGroupRW root(&map, QString());
    layer.GetEffects().at(i)->SaveSettings(root);
    // Compares what follows the first slash, so "Contour/Noise" finds "Satin/Contour/Noise" as
    // well as "DropShadow/Contour/Noise".
    for (const QString& k : map.allKeys())
        if (k.section(QLatin1Char('/'), 1) == key)
            return map.value(k);
    // A key the effect did not save gives an invalid QVariant, which reads as 0 or as an empty
    // string.
    return {};
}

// The class that the bevel style chooses, the stroke's position words, list items of a kind that
// needs its own object node, the opacity and mode defaults and rules, the satin's lack of noise
// and of global light, and contours too short or too long to take.
TEST(PsdEffects, KindsPositionsOpacitiesAndContours)
{
    RegisterEffectPayloads();
    const auto point = [](Bytes& d, quint32 x, quint32 y) {
        d.b += "Objc";
        d.object("CrPt", 2).item("Hrzn", "long").u32(x).item("Vrtc", "long").u32(y);
    };
    // The first point is (255, 0) and the others are (0, 0), so the order of the points can be
    // seen: 255 becomes 100 percent and the list starts with "100/0/true". The object around it
    // must count TrnS as one of its items.
    const auto contour = [&](Bytes& d, quint32 points) {
        d.item("TrnS", "Objc").object("ShpC", 1).item("Crv ", "VlLs").u32(points);
        for (quint32 i = 0; i < points; ++i)
            point(d, i == 0 ? 255 : 0, 0);
    };
    // A null style leaves the bvlS item out, and the item count drops from 3 to 2 with it. The
    // blur is 0 throughout, so the expected Size of 1 also shows the smallest size a bevel takes.
    const auto bevel = [](const char* style) {
        Bytes d;
        d.object("null", 1).item("ebbl", "Objc").object("ebbl", style ? 3 : 2).flag("enab", true);
        d.unit("blur", "#Pxl", 0);
        if (style)
            d.word("bvlS", "BESl", style);
        return d;
    };
    const auto stroke = [](const char* position) {
        Bytes d;
        d.object("null", 1).item("FrFX", "Objc").object("FrFX", 2).flag("enab", true).word("Styl", "FStl", position);
        return d;
    };
    // A list element has no key, so the kind stands only in the object's class. The outer glow is
    // not made from that and the drop shadow is.
    const auto listItem = [](const char* kind) {
        Bytes d;
        d.object("null", 1).item("stackMulti", "VlLs").u32(1);
        d.b += "Objc";
        d.object(kind, 1).flag("enab", true);
        return d;
    };
    // A null unit leaves the opacity item out to test the default; otherwise the unit decides how
    // the number is read: 150 percent is held to 1.0, while 50 pixels gives 0.0.
    const auto overlay = [](const char* unit, double opacity) {
        Bytes d;
        d.object("null", 1).item("SoFi", "Objc").object("SoFi", unit ? 2 : 1).flag("enab", true);
        if (unit)
            d.unit("Opct", unit, opacity);
        return d;
    };
    Bytes satin;
    // The global light flag is on, yet the expected angle is the satin's own 190 brought into
    // range, 190 - 360 = -170, and not the 30 of the global light.
    satin.object("null", 1).item("ChFX", "Objc").object("ChFX", 4).flag("enab", true).flag("uglg", true);
    satin.unit("lagl", "#Ang", 190).unit("Nose", "#Prc", 40);
    Bytes shadowNoise;
    // The same 40 percent as in the satin, to show that the noise is kept for a shadow and left at
    // 0 for a satin.
    shadowNoise.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true).unit("Nose", "#Prc", 40);
    const auto noise = [](double v) {
        Bytes d;
        d.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true).unit("Nose", "#Prc", v);
        return d;
    };
    // Curve points held as doubles that are no ints: none reads 0, a giant its end.
    Bytes realPoints;
    realPoints.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true);
    realPoints.item("TrnS", "Objc").object("ShpC", 1).item("Crv ", "VlLs").u32(2);
    // The first point becomes 0/100: NaN gives 0 and 1e300 is held to the top of the range. In the
    // second, -1e300 is held to 0 and 127.6 of 255 comes to 50 percent.
    for (const auto& [x, y] : {std::pair<double, double>{std::nan(""), 1e300}, {-1e300, 127.6}}) {
        realPoints.b += "Objc";
        realPoints.object("CrPt", 2).real("Hrzn", x).real("Vrtc", y);
    }
    Bytes onePoint, tooMany, unnamed;
    onePoint.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true);
    // contour() supplies the second of the two items announced in the line above. With 1 or 129
    // points the curve is not taken and the name stays "Linear"; with two points and no name it
    // becomes "Custom".
    contour(onePoint, 1);
    tooMany.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true);
    contour(tooMany, 129);
    unnamed.object("null", 1).item("DrSh", "Objc").object("DrSh", 2).flag("enab", true);
    contour(unnamed, 2);
    struct Case
    {
        const char* what;
        Bytes bytes;
        int type;  // -1: no effect
        // Key below the effect's own settings group, as effectSetting takes it. Null only where no
        // effect is expected, since that case ends before the lookup.
        const char* key;
        // Its QVariant type also chooses the comparison: doubles with a tolerance, string lists
        // element by element, anything else as text.
        QVariant expected;
    };
    // The least int is spelled -2147483647 - 1 because 2147483648 does not fit an int literal. The
    // noise cases expect NaN and minus infinity to give 0, but finite values beyond int to stop at
    // its ends.
    const Case cases[] = {
        {"bevel style OtrB", bevel("OtrB"), LayerEffect::TypeScarf, "Size", 1},
        {"bevel style Embs", bevel("Embs"), LayerEffect::TypeEmboss, "Size", 1},
        {"bevel style InrB", bevel("InrB"), LayerEffect::TypeBevel, "Size", 1},
        {"no bevel style", bevel(nullptr), LayerEffect::TypeBevel, "Size", 1},
        {"stroke CtrF", stroke("CtrF"), LayerEffect::TypeColorStroke, "Position", 1},
        {"stroke InsF", stroke("InsF"), LayerEffect::TypeColorStroke, "Position", 0},
        {"stroke OutF", stroke("OutF"), LayerEffect::TypeColorStroke, "Position", 2},
        {"outer glow as a list item", listItem("OrGl"), -1, nullptr, {}},
        {"drop shadow as a list item", listItem("DrSh"), LayerEffect::TypeDropShadow, "Disabled", false},
        {"no mode and no opacity", overlay(nullptr, 0), LayerEffect::TypeColorOverlay, "Combiner/OpacityCoeff", 1.0},
        {"no mode and no opacity: Normal", overlay(nullptr, 0), LayerEffect::TypeColorOverlay, "Combiner/Mode",
         QStringLiteral("Normal")},
        {"opacity of 150 percent", overlay("#Prc", 150), LayerEffect::TypeColorOverlay, "Combiner/OpacityCoeff", 1.0},
        {"opacity in pixels", overlay("#Pxl", 50), LayerEffect::TypeColorOverlay, "Combiner/OpacityCoeff", 0.0},
        {"satin ignores the global light", satin, LayerEffect::TypeSatin, "Angle", -170},
        {"satin has no noise", satin, LayerEffect::TypeSatin, "Contour/Noise", 0},
        {"drop shadow noise", shadowNoise, LayerEffect::TypeDropShadow, "Contour/Noise", 40},
        {"noise NaN", noise(std::nan("")), LayerEffect::TypeDropShadow, "Contour/Noise", 0},
        {"noise -inf", noise(-HUGE_VAL), LayerEffect::TypeDropShadow, "Contour/Noise", 0},
        {"noise 1e300", noise(1e300), LayerEffect::TypeDropShadow, "Contour/Noise", 2147483647},
        {"noise -1e300", noise(-1e300), LayerEffect::TypeDropShadow, "Contour/Noise", -2147483647 - 1},
        {"points as doubles that are no ints", realPoints, LayerEffect::TypeDropShadow, "Contour/Points",
         QStringList{QStringLiteral("0/100/true"), QStringLiteral("0/50/true")}},
        {"one contour point", onePoint, LayerEffect::TypeDropShadow, "Contour/Name", QStringLiteral("Linear")},
        {"129 contour points", tooMany, LayerEffect::TypeDropShadow, "Contour/Name", QStringLiteral("Linear")},
        {"two points without a name", unnamed, LayerEffect::TypeDropShadow, "Contour/Name", QStringLiteral("Custom")},
        {"two points: (1, 0) first", unnamed, LayerEffect::TypeDropShadow, "Contour/Points",
         QStringList{QStringLiteral("100/0/true"), QStringLiteral("0/0/true")}},
    };
    for (const Case& c : cases) {
        Made m;
        m.run(c.bytes);
        // No effect is expected, so there is neither a type nor a setting to look at.
        if (c.type < 0) {
            EXPECT_TRUE(m.layer.GetEffects().empty()) << c.what;
            continue;
        }
        ASSERT_EQ(m.layer.GetEffects().size(), 1u) << c.what;
        EXPECT_EQ(m.layer.GetEffects()[0]->GetEffectType(), c.type) << c.what;
        const QVariant v = effectSetting(m.layer, 0, QLatin1String(c.key));
        // An int or a bool ends in the last branch and is compared as "1" or "false", whatever
        // type the setting was saved with.
        if (c.expected.type() == QVariant::Double)
            EXPECT_NEAR(v.toDouble(), c.expected.toDouble(), 1e-6) << c.what;
        else if (c.expected.type() == QVariant::StringList)
            EXPECT_EQ(v.toStringList(), c.expected.toStringList()) << c.what;
        else
            EXPECT_EQ(v.toString(), c.expected.toString()) << c.what;
    }
}

// A glow's gradient, and a stroke painted with a gradient, give the colour of the gradient's first
// colour stop by location, whatever their order in the list; the glow's own colour gives way.
TEST(PsdEffects, GlowAndStrokeTakeTheFirstStopOfTheirGradient)
{
    RegisterEffectPayloads();
    const auto doub = [](Bytes& d, const QByteArray& key, double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        d.item(key, "doub").u32(quint32(bits >> 32)).u32(quint32(bits));
    };
    // Only red varies, so one number tells where a colour came from: 50 is the glow's own, 10 the
    // stop at 3072 and 200 the stop at 1024.
    const auto rgb = [&](Bytes& d, double r) {
        d.item("Clr ", "Objc").object("RGBC", 3);
        doub(d, "Rd  ", r);
        doub(d, "Grn ", 0);
        doub(d, "Bl  ", 0);
    };
    // The later stop is written first, so taking the first list entry would give 10 where 200 is
    // expected.
    const auto gradient = [&](Bytes& d) {
        d.item("Grad", "Objc").object("Grdn", 1).item("Clrs", "VlLs").u32(2);
        for (const auto& [at, red] : {std::pair<quint32, double>{3072, 10}, std::pair<quint32, double>{1024, 200}}) {
            d.b += "Objc";
            d.object("Clrt", 2).item("Lctn", "long").u32(at);
            rgb(d, red);
        }
    };
    Bytes d;
    // The three items are enab, the glow's own colour and the gradient; the calls below add the
    // last two.
    d.object("null", 2).item("OrGl", "Objc").object("OrGl", 3).flag("enab", true);
    rgb(d, 50);
    gradient(d);
    // PntT set to GrFl marks the stroke as painted with a gradient. It carries no colour of its
    // own.
    d.item("FrFX", "Objc").object("FrFX", 3).flag("enab", true).word("PntT", "FrFl", "GrFl");
    gradient(d);
    Made m;
    m.run(d);
    ASSERT_EQ(m.layer.GetEffects().size(), 2u);
    // Field 3 of the line is the colour, after layer name, kind and opacity. The layer name "L"
    // has no bar in it, so the count holds.
    for (const LayerEffect::ptr_t& e : m.layer.GetEffects())
        EXPECT_EQ(effectLine(QStringLiteral("L"), *e).section(QLatin1Char('|'), 3, 3), QStringLiteral("200,0,0"))
            << effectLine(QStringLiteral("L"), *e).toStdString();
}

// ---- The older effects block.

// The enabled effects of the kinds both blocks can hold, as lines: shadows, glows, bevels and the
// colour overlay (the older block also lists the effects switched off, the descriptor only those
// still shown in the dialog). The older block holds no spread, choke, depth or contour, and bevel sizes
// only up to 50: those values are left out.
QStringList commonLines(const Layer& layer)
{
    // The contour pattern runs to the end of the line, which works because effectLine writes the
    // contour last.
    static const QRegularExpression notHeld(QStringLiteral("\\|(Spread|Choke|Depth)=-?\\d+|\\|Contour=.*$"));
    // Anchored to "L|Bevel|", so the sizes of shadows and glows stay and are still compared. It
    // relies on the layer name "L" passed to effectLine below.
    static const QRegularExpression bevelSize(QStringLiteral("^(L\\|Bevel\\|.*)\\|Size=\\d+"));
    QStringList lines;
    for (const LayerEffect::ptr_t& e : layer.GetEffects()) {
        const int t = e->GetEffectType();
        if (t == LayerEffect::TypeColorStroke || t == LayerEffect::TypeSatin || e->IsDisabled())
            continue;
        // A bevel such as "L|Bevel|-|-|Size=5|Depth=100|Angle=120|Contour=..." is reduced to
        // "L|Bevel|-|-|Angle=120".
        lines << effectLine(QStringLiteral("L"), *e).remove(notHeld).replace(bevelSize, QStringLiteral("\\1"));
    }
    // The two blocks may list the same effects in a different order, so the order is not compared.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Photoshop writes both blocks for the same effects: what the older block gives equals what the
// descriptor gives, for every suite record that holds both.
TEST(PsdEffects, OlderBlockGivesTheDescriptorsEffects)
{
    RegisterEffectPayloads();
    int records = 0, effects = 0;
    for (const QString& path : psdtest::suiteFiles()) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PsdFileStruct psd(&file, 1);
        const QString error = formattest::errorOf([&] {
            psd.ReadUpToImageData();
            psd.ReadLayerAndMaskInfo();
        });
        // Files that the reader rejects are passed over here; this test is only about records that
        // can be read.
        if (error != QStringLiteral("(no error)"))
            continue;
        // Both readers get the same light, with the file's own angle and colour mode, so a
        // difference can only come from the blocks.
        PsdGlobalLight light;
        light.angle = psd.globalAngle;
        light.colorMode = psd.colorMode;
        for (const PsdLayerRecord& r : psd.layers) {
            const auto legacy = r.blocks.find(PsdKey("lrFX"));
            if (legacy == r.blocks.end() || !r.blocks.count(PsdKey("lfx2")))
                continue;
            RasterLayer fromDescriptor, fromLegacy;
            PsdLayerRecord descriptorOnly = r;
            // The older block is taken out of a copy, so what ApplyLayerEffects makes can only
            // come from the descriptor.
            descriptorOnly.blocks.erase(PsdKey("lrFX"));
            ApplyLayerEffects(descriptorOnly, fromDescriptor, light);
            ReadLegacyEffects(legacy->second, fromLegacy, light);
            EXPECT_EQ(commonLines(fromLegacy), commonLines(fromDescriptor)) << r.name.toStdString();
            ++records;
            effects += commonLines(fromLegacy).size();
        }
    }
    std::printf("records with both blocks: %d, %d effects\n", records, effects);
    // Fails if hardly any record held both blocks, when the comparisons above would prove little.
    EXPECT_GT(records, 10);
}

// An "lrFX" block: version, count, then per effect "8BIM", key, size and data.
QByteArray legacyBlock(const std::vector<std::pair<const char*, QByteArray>>& effects, int count = -1)
{
    Bytes b;
    b.b.append('\0').append('\0');
    // A negative count stands for the true number of effects. Another value is written as it is,
    // so a block can announce 40 effects and hold one.
    const quint16 n = quint16(count < 0 ? int(effects.size()) : count);
    b.b.append(char(n >> 8)).append(char(n));
    for (const auto& [key, data] : effects) {
        b.b += "8BIM";
        b.b += key;
        // This size is that of the data passed in; a block cut short afterwards still announces
        // the full size.
        b.u32(quint32(data.size()));
        b.b += data;
    }
    return b.b;
}

// A solid fill: version, blend mode "mul ", colour (space id, four components), opacity 128,
// enabled, native colour.
QByteArray solidFill(quint16 c1, quint16 c2, quint16 c3, quint16 c4)
{
    // With these four bytes the fill is 4 + 8 + 10 + 2 + 10 = 34 bytes long. The blend mode takes
    // bytes 4 to 11, which the cases below rely on when they replace it or cut the data to 12
    // bytes.
    QByteArray d(4, '\0');
    d += "8BIMmul ";
    QByteArray colour(2, '\0');
    for (quint16 c : {c1, c2, c3, c4})
        colour.append(char(c >> 8)).append(char(c));
    d += colour;
    d.append(char(128)).append(char(1));
    // The native colour repeats the first one, so these cases do not show which of the two is
    // used.
    return d + colour;
}

// The document's colour mode decides how the four components are read. Grey 2500 of 10000 gives
// 0.25; CMYK is inverted, so 0 gives 1.0; Lab 5000 gives 0.5, while -12800 and 12700 are the two
// ends of a and b and give 0.0 and 1.0. Damaged blocks must give the effects read so far and no
// error.
TEST(PsdEffects, OlderBlockColoursAndDamage)
{
    RegisterEffectPayloads();
    struct Case
    {
        const char* what;
        // Passed on as PsdGlobalLight::colorMode; the block itself does not carry it.
        quint16 mode;
        QByteArray block;
        int effects;
        std::vector<std::pair<const char*, double>> values;  // ColorOverlay settings
        // "Multiply" comes from the "mul " key that solidFill writes. Only the case whose
        // signature is replaced expects another mode.
        const char* blend = "Multiply";
    } cases[] = {
        {"grey: a tenth of a hundredth of a percent", 1, legacyBlock({{"sofi", solidFill(2500, 0, 0, 0)}}), 1,
         {{"OverlayColor/L", 0.25}, {"OverlayColor/colorSpace", 1}}},
        {"RGB", 3, legacyBlock({{"sofi", solidFill(65535, 0, 32896, 0)}}), 1,
         {{"OverlayColor/R", 1.0}, {"OverlayColor/G", 0.0}, {"OverlayColor/B", 32896 / 65535.0},
          {"Combiner/OpacityCoeff", 128 / 255.0}}},
        {"CMYK: 0 is full ink", 4, legacyBlock({{"sofi", solidFill(0, 65535, 0, 65535)}}), 1,
         {{"OverlayColor/C", 1.0}, {"OverlayColor/M", 0.0}, {"OverlayColor/Y", 1.0}, {"OverlayColor/K", 0.0}}},
        {"Lab: signed a and b", 9, legacyBlock({{"sofi", solidFill(5000, quint16(-12800), 12700, 0)}}), 1,
         {{"OverlayColor/L", 0.5}, {"OverlayColor/a", 0.0}, {"OverlayColor/b", 1.0}}},
        // Without the "8BIM" signature no blend key is stored: the colour follows it at once.
        {"a blend mode without its signature", 3,
         legacyBlock({{"sofi", solidFill(65535, 0, 32896, 0).replace(4, 8, "8B64")}}), 1,
         {{"OverlayColor/R", 1.0}, {"OverlayColor/G", 0.0}, {"OverlayColor/B", 32896 / 65535.0},
          {"Combiner/OpacityCoeff", 128 / 255.0}}, "Normal"},
        {"an effect longer than the block", 3, legacyBlock({{"sofi", solidFill(0, 0, 0, 0)}}).chopped(3), 0, {}},
        {"fields past the effect's size", 3, legacyBlock({{"sofi", solidFill(0, 0, 0, 0).left(12)}}), 0, {}},
        {"a count beyond the effects", 3, legacyBlock({{"sofi", solidFill(0, 0, 0, 0)}}, 40), 1, {}},
        {"nothing but the head", 3, QByteArray(3, '\0'), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterLayer layer;
        PsdGlobalLight light;
        light.colorMode = c.mode;
        ReadLegacyEffects(c.block, layer, light);
        ASSERT_EQ(int(layer.GetEffects().size()), c.effects);
        // The remaining checks read the first effect, which the damaged cases do not have.
        if (!c.effects)
            continue;
        SettingsMap map;
        SettingsGroupRW root(&map, QString());
        layer.GetEffects()[0]->SaveSettings(root);
        EXPECT_EQ(map.value(QStringLiteral("ColorOverlay/Combiner/Mode")).toString(), QLatin1String(c.blend));
        for (const auto& [key, value] : c.values)
            EXPECT_NEAR(map.value(QStringLiteral("ColorOverlay/") + QLatin1String(key)).toDouble(), value, 1e-4) << key;
    }
}

// A bevel: version, angle, strength, blur (fixed 16.16), blend modes "scrn" and "mul ", white and
// black, style, the two opacities, enabled, global light off, direction, the real colours.
QByteArray bevelEffect(double angle, double blur, quint8 style, quint8 opacity, bool down)
{
    Bytes b;
    // Fixed 16.16 means the value times 65536: 120 becomes 7864320, and 3.3 becomes 216269 after
    // rounding. The angle goes through a signed int first, so that -90 is stored in two's
    // complement.
    b.u32(2).u32(quint32(qint32(std::lround(angle * 65536)))).u32(5u << 16).u32(quint32(std::lround(blur * 65536)));
    b.b += "8BIMscrn8BIMmul ";
    b.b += QByteArray::fromHex("0000ffffffffffff0000");
    b.b += QByteArray::fromHex("00000000000000000000");
    // In order: style, highlight opacity, shadow opacity, enabled, global light, direction. The
    // shadow opacity is always 255, so only the highlight varies between cases.
    b.b.append(char(style)).append(char(opacity)).append(char(255)).append(char(1)).append('\0').append(char(down));
    // version 2: the real highlight and shadow colours
    b.b += QByteArray::fromHex("0000ffffffffffff0000") + QByteArray::fromHex("00000000000000000000");
    return b.b;
}

// A record that carries only the older block (so its effects come from it): the bevel's class by
// its style, the opacities as bytes of 0..255, the side its light comes from, and its size, as the
// descriptor beside the block gives them in the suite's files (an inner bevel's size as it stands,
// an emboss's doubled). psd-tools reads the hand-made block with the same fields.
TEST(PsdEffects, ARecordWithOnlyTheOlderBlockTakesItsBevel)
{
    RegisterEffectPayloads();
    const struct
    {
        quint8 style;
        double angle, blur;
        quint8 opacity;
        // Moves the light to the opposite side: 120 becomes -60, -90 becomes 90, and 180 becomes
        // 0.
        bool down;
        // Sizes are rounded after doubling: 3.3 stays 3 for style 2 but becomes 6.6 and then 7 for
        // style 3. They are also limited: 150 gives 200 instead of 300, and 0 gives 1.
        int type, wantAngle, wantSize;
    } cases[] = {
        {2, 120, 3.3, 191, false, LayerEffect::TypeBevel, 120, 3},
        {3, 120, 3.3, 191, false, LayerEffect::TypeEmboss, 120, 7},
        {1, -90, 10, 128, false, LayerEffect::TypeEmboss, -90, 20},
        {4, 120, 10, 38, true, LayerEffect::TypeBevel, -60, 20},
        {5, -90, 150, 255, true, LayerEffect::TypeBevel, 90, 200},
        {2, 180, 0, 0, true, LayerEffect::TypeBevel, 0, 1},
    };
    // The directory and the block files in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " angle " << c.angle << " blur " << c.blur);
        const QByteArray block = legacyBlock({{"bevl", bevelEffect(c.angle, c.blur, c.style, c.opacity, c.down)}});
        const QString path = dir.filePath(QStringLiteral("lrfx-%1.bin").arg(n++));
        {
            // The inner scope closes the file, so all its bytes are written before the other
            // process opens it.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(block);
        }
        // Reading the same bytes with psd-tools checks the hand-made block itself; otherwise a
        // misplaced field in bevelEffect could agree with the same mistake in our reader.
        const formattest::ToolRun run = formattest::runTool(
            QStringLiteral("/usr/bin/python3"),
            {"-c",
             "import sys\nfrom psd_tools.psd.effects_layer import EffectsLayer\n"
             "e = dict(EffectsLayer.frombytes(open(sys.argv[1], 'rb').read()))[b'bevl']\n"
             "print(e.bevel_style, e.highlight_opacity, e.direction, e.angle, e.blur)\n",
             path});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // psd-tools gives angle and blur as the stored fixed-point integers, so the expected text
        // has the scaled numbers, -5898240 for -90.
        EXPECT_EQ(run.out.trimmed(), QStringLiteral("%1 %2 %3 %4 %5")
                                         .arg(c.style)
                                         .arg(c.opacity)
                                         .arg(int(c.down))
                                         .arg(std::lround(c.angle * 65536))
                                         .arg(std::lround(c.blur * 65536))
                                         .toUtf8());
        PsdLayerRecord record;
        record.blocks[PsdKey("lrFX")] = block;
        RasterLayer layer;
        // The light keeps its defaults: the block switches the global light off, so the angle has
        // to come from the bevel itself.
        PsdGlobalLight light;
        ApplyLayerEffects(record, layer, light);
        ASSERT_EQ(layer.GetEffects().size(), 1u);
        EXPECT_EQ(layer.GetEffects()[0]->GetEffectType(), c.type);
        EXPECT_EQ(effectSetting(layer, 0, QStringLiteral("Angle")).toInt(), c.wantAngle);
        EXPECT_EQ(effectSetting(layer, 0, QStringLiteral("Size")).toInt(), c.wantSize);
        // The highlight's opacity is a byte here and not a percentage: 191 gives 191 / 255, about
        // 0.749.
        EXPECT_NEAR(effectSetting(layer, 0, QStringLiteral("Combiner/OpacityCoeff")).toDouble(), c.opacity / 255.0, 1e-6);
        // The shadow side has a combiner of its own below "Shadow/". Its fixed byte of 255 must
        // give 1.0 in every case, which shows that the two opacities are not swapped.
        EXPECT_NEAR(effectSetting(layer, 0, QStringLiteral("Shadow/Combiner/OpacityCoeff")).toDouble(), 1.0, 1e-6);
    }
}

}  // namespace
