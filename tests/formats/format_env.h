#pragma once
// The world of the format tests that go through the colour manager and the save options: private
// XDG folders (no user profiles or settings leak in), settings in memory for the colour manager
// and the formats, and the colour-processing factory installed. A test binary registers it once:
//   static auto* env = formattest::Environment::Install();
#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/ProcessingFactory.h"
#include "formats/framework/FormatSettings.h"
#include "foundation/SettingsMap.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace formattest {

class Environment : public ::testing::Environment
{
public:
    static Environment* Install()
    {
        return static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("system")).toLocal8Bit());
        Orvex::DataStorage::setColorSettingsStore(&colourSettings);
        Orvex::Document::FileFormat::setFormatSettingsStore(&formatSettings);
        Orvex::DataStorage::installColorProcessingFactory();
    }
    void TearDown() override
    {
        Orvex::Document::FileFormat::setFormatSettingsStore(nullptr);
        Orvex::DataStorage::setColorSettingsStore(nullptr);
    }

    QTemporaryDir dir;
    Orvex::SettingsMap colourSettings;
    Orvex::SettingsMap formatSettings;
};

}  // namespace formattest
