/*
 * Opens one profile source in both engines, so that tests can compare the results, and lists the
 * profile files to run over. ours() and lcms() test the same path strings, so a new special path
 * has to be added to both. A resource path reaches Little CMS through readAll(), and a failed read
 * or load comes back as an empty pointer or handle.
 */
#include "LcmsOracle.h"

#include <QDirIterator>
#include <QFile>

namespace cmmtest {

QString testdataIcc(const QString &relative)
{
    return QStringLiteral(ORVEX_TESTDATA_DIR "/icc/") + relative;
}

QStringList allProfiles()
{
    QStringList files;
    for (const QString &root : {QStringLiteral(ORVEX_TESTDATA_DIR "/icc"), QStringLiteral("/usr/share/color/icc")}) {
        QDirIterator it(root, {"*.icc", "*.icm", "*.ICC", "*.ICM"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

QByteArray readAll(const QString &path)
{
    if (path.startsWith(QLatin1Char(':')))
        Orvex::CMM::cProfile::loadBuiltinCMYK(); // registers the engine's resources
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

Orvex::CMM::cProfile::ptr_t ours(const ProfileSource &p)
{
    if (p.path == QLatin1String(":/profiles/cmyk.icc"))
        return Orvex::CMM::cProfile::loadBuiltinCMYK();
    if (p.path == QLatin1String("lcms:lab")) {
        const Orvex::CMM::sxyY d50 = Orvex::CMM::XYZ2xyY(Orvex::CMM::kD50);
        return Orvex::CMM::cProfile::createLab(&d50);
    }
    Orvex::CMM::cProfile::ptr_t prof(new Orvex::CMM::cProfile);
    if (!prof->loadFile(p.path))
        return {};
    return prof;
}

cmsHPROFILE lcms(const ProfileSource &p)
{
    if (p.path == QLatin1String("lcms:lab"))
        return cmsCreateLab4Profile(nullptr);
    const QByteArray bytes = readAll(p.path);
    if (bytes.isEmpty())
        return nullptr;
    // Little CMS copies the block when it opens memory for reading, so the handle stays valid
    // after bytes is destroyed.
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

QByteArray savedAndClosed(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    // With no buffer the call only reports the size needed in n.
    cmsSaveProfileToMem(p, nullptr, &n);
    QByteArray b(int(n), '\0');
    cmsSaveProfileToMem(p, b.data(), &n);
    cmsCloseProfile(p);
    return b;
}

} // namespace cmmtest
