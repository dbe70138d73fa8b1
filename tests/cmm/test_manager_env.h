#pragma once
// A private world for the colour manager's tests: temporary user folders (with a profile in the
// user's profile folder and an "external.db" naming a conformance profile in place) and an
// in-memory settings store, set up before the registry is first built.
#include "adobe_rgb_profile.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/manager/ColorSettings.h"
#include "foundation/SettingsMap.h"
#include "foundation/SettingsXML.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace managertest {

inline QString testdata(const QString &relative)
{
    return QStringLiteral(ORVEX_TESTDATA_DIR) + QStringLiteral("/icc/") + relative;
}

// Adobe RGB (1998): D65, its primaries, gamma 563/256.
inline Orvex::CMM::cProfile::ptr_t adobeRGB(const QString &desc = QStringLiteral("Test Adobe RGB"))
{
    return testprofiles::adobeRGB(desc);
}

inline bool saveProfile(const Orvex::CMM::cProfile::ptr_t &p, const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && p->save(f);
}

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("data")), config = dir.filePath(QStringLiteral("config"));
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("system")).toLocal8Bit());
        profiles = data + QStringLiteral("/ORVEX/Pentimore/Profiles");
        ASSERT_TRUE(QDir().mkpath(profiles));
        ASSERT_TRUE(saveProfile(adobeRGB(), profiles + QStringLiteral("/adobe.icc")));
        {
            Orvex::SettingsXML external(profiles + QStringLiteral("/external.db"), false);
            external.setValue(QStringLiteral("profiles/first"), testdata(QStringLiteral("compact-icc/DisplayP3-v4.icc")));
            external.setValue(QStringLiteral("profiles/missing"), dir.filePath(QStringLiteral("nowhere.icc")));
        }
        configure(settings);
        Orvex::DataStorage::setColorSettingsStore(&settings);
    }
    void TearDown() override { Orvex::DataStorage::setColorSettingsStore(nullptr); }

    // What a test binary's settings hold before the registry is built.
    virtual void configure(Orvex::SettingsMap &) {}

    QTemporaryDir dir;
    QString profiles;
    Orvex::SettingsMap settings;
};

} // namespace managertest
