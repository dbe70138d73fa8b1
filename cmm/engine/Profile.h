#pragma once
// cProfile: an ICC profile (versions 2 and 4) in memory. Built empty, filled by reading, by a
// built-in builder or by setters, then shared read-only (reference counted) by planes, colour
// values and transforms. Reading and writing never throw: they return false and log a warning on
// "lib.cmm". Damaged data (tags outside the declared size or overlapping the directory, absurd
// counts, tag types that do not fit their tag) make reading fail without reading outside the
// data. A block cut short of its declared size loads with the tags that lie wholly before the
// cut, as long as those include what its class needs (a table, or a matrix-shaper).
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/ProfileFwd.h"
#include "cmm/engine/TagTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include "foundation/RefCounted.h"

#include <map>

class QDataStream;
class QIODevice;

namespace Orvex::CMM {

class cToneCurve;

class cProfile : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<cProfile>;

    // Tag map ordered by the signature taken as a signed number; the written order follows it.
    struct SignedLess {
        bool operator()(quint32 a, quint32 b) const { return qint32(a) < qint32(b); }
    };
    using TagMap = std::map<quint32, TagValue, SignedLess>;

    cProfile();
    virtual ~cProfile();

    bool loadFile(const QString &path);
    bool fromMemoryBlock(const void *data, qint64 size);
    bool read(QDataStream &stream, const QString &name);
    bool save(QIODevice &device) const;
    bool write(QDataStream &stream) const;

    QString description() const;
    void updateWhiteBlack(quint32 signature);

    void setLUTTag(quint32 signature, const cLUT &table);
    void setText(quint32 signature, const QString &text);
    void setCurve(quint32 signature, const sToneCurve &curve);
    void setXYZ(quint32 signature, const sXYZ &value);
    void setTag(quint32 signature, TagValue value);
    void removeTag(quint32 signature);

    const TagValue *findTag(quint32 signature) const;
    bool hasTag(quint32 signature) const { return findTag(signature) != nullptr; }
    const QString *findText(quint32 signature) const;
    const sXYZ *findXYZ(quint32 signature) const;
    const sToneCurve *findCurve(quint32 signature) const;
    const cLUT *findLUT(quint32 signature) const;
    const sChadMatrix *findChad(quint32 signature) const;
    const TagMap &tags() const { return m_tags; }

    // header fields
    quint32 deviceClass() const { return m_class; }
    quint32 colorSpace() const { return m_colorSpace; }
    quint32 pcs() const { return m_pcs; }
    quint32 renderingIntent() const { return m_intent; }
    sXYZ illuminant() const { return m_illuminant; }
    sXYZ mediaWhite() const { return m_mediaWhite; }
    sXYZ mediaBlack() const { return m_mediaBlack; }
    quint32 version() const { return m_version; }
    quint32 flags() const { return m_flags; }
    quint32 attributes() const { return m_attributes; }
    quint32 cmmType() const { return m_cmm; }
    quint32 platform() const { return m_platform; }
    quint32 manufacturer() const { return m_manufacturer; }
    quint32 model() const { return m_model; }
    quint32 creator() const { return m_creator; }
    QDateTime created() const { return m_created; }
    QByteArray profileID() const { return QByteArray(reinterpret_cast<const char *>(m_id), 16); }

    void setDeviceClass(quint32 v) { m_class = v; }
    void setColorSpace(quint32 v) { m_colorSpace = v; }
    void setPCS(quint32 v) { m_pcs = v; }
    void setRenderingIntent(quint32 v) { m_intent = v; }
    void setVersion(quint32 v) { m_version = v; }
    void setFlags(quint32 v) { m_flags = v; }
    void setCreated(const QDateTime &v) { m_created = v; }

    // Built-in and synthesised profiles; none on failure.
    static ptr_t createRGB(const sxyY *white, const sxyY *primaries, const sToneCurve *curves);
    static ptr_t createGray(const sxyY *white, const sToneCurve *curve);
    static ptr_t createLab(const sxyY *white);
    static ptr_t createXYZ();
    static ptr_t createSRGB();
    static ptr_t loadBuiltinCMYK();
    static QString makerAddress();

private:
    // The tags a profile of this class and colour space cannot be used without.
    bool hasClassTags() const;
    // One tag's bytes as its kind writes them, from offset 0 (tags start on four-byte bounds).
    bool serializeTag(quint32 signature, const TagValue &value, QByteArray &bytes) const;

    quint32 m_class = 0xFFFFFFFFu;
    quint32 m_colorSpace;
    quint32 m_pcs;
    quint32 m_intent = 0;
    sXYZ m_illuminant = kD50;
    sXYZ m_mediaWhite = kD50;
    sXYZ m_mediaBlack = {0, 0, 0};
    quint32 m_version = 0x02300000u;
    quint32 m_flags = 0;
    quint32 m_attributes = 0;
    quint32 m_cmm;
    quint32 m_platform;
    quint32 m_manufacturer;
    quint32 m_model = 0;
    quint32 m_creator;
    QDateTime m_created;
    mutable quint8 m_id[16] = {};
    TagMap m_tags;
};

} // namespace Orvex::CMM
