// Model files: where a name leads, the decipher against the openssl tool, the key as a setting,
// the plain-or-enciphered rule, and the cache of model bytes with its eviction; the manager core's
// sessions over them.

#include "NnFixture.h"

#include "nn/FrameworkApi.h"
#include "nn/InferenceFramework.h"
#include "nn/ManagerCore.h"
#include "nn/ModelFiles.h"
#include "nn/ReadFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex;

using NnTest::caught;

namespace {

// std::mt19937 yields the same sequence on every platform, so a given n and seed reproduce the
// same bytes in each run.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(gen() & 0xff);
    return b;
}

// Gives each test its own environment, with the log captured and the test key set. The log sink,
// the cipher and the framework are global state, so TearDown has to put them back or they would
// leak into the next test.
class ModelFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here makes gtest skip the test body, but TearDown still runs, so it must
        // cope with a setup that stopped at this line.
        ASSERT_TRUE(env.valid());
        NN::logSink = &NnTest::capture;
        NnTest::clearLogged();
        NnTest::useTestKey();
    }
    void TearDown() override
    {
        // Shutdown comes before the sink is restored, so anything logged on the way out still goes
        // to the capture and not to stdout.
        NN::shutdown();
        NN::logSink = &NN::stdoutLogSink;
        NN::clearModelCipher();
    }
    // True only if the file opened and took every byte. The QFile closes on return, so the data is
    // flushed before the caller reads the path.
    bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    NnTest::Environment env;
};

} // namespace

TEST_F(ModelFiles, ANameBecomesAPathInTheModelsFolder)
{
    // The models folder is known only after init, so a lookup before it throws. Framework 0 is
    // enough for this test, which needs paths and no inference.
    EXPECT_EQ(caught([] { NN::locate_model("Inpaint"); }), "FrameworkApi not inited!");
    NN::init(0, std::string(), {}, {});
    const std::string folder = env.modelsFolder().toStdString();
    ASSERT_TRUE(writeFile(env.modelsFolder() + QStringLiteral("/Inpaint.ox"), "x"));
    // The suffix .ox is added only to a name without an extension. A leading dot starts no
    // extension, so ".ox" becomes ".ox.ox", while the bare trailing dot of "Inpaint." counts as
    // one and is kept. An absolute name replaces the folder.
    const struct
    {
        const char* name;
        std::string path;
    } cases[] = {
        {"Inpaint", folder + "/Inpaint.ox"},
        {"Inpaint.bin", folder + "/Inpaint.bin"},
        {"/opt/models/Inpaint", "/opt/models/Inpaint.ox"},
        {".ox", folder + "/.ox.ox"},
        {"Inpaint.", folder + "/Inpaint."},
        {"Mod\xc3\xa8le", folder + "/Mod\xc3\xa8le.ox"}, // the name's bytes stay as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(NN::locate_model(c.name).string(), c.path) << c.name;
    // The loop above has logged its own lookups, so the capture is emptied before the silence of
    // an absolute name is checked.
    NnTest::clearLogged();
    NN::locate_model("/opt/models/Inpaint");
    EXPECT_TRUE(NnTest::loggedNothing()) << "a name with a folder is no lookup";
    NN::locate_model("Inpaint");
    EXPECT_TRUE(NnTest::loggedContains("locate_model(\"Inpaint\") -> \"" + folder + "/Inpaint.ox\"\n"));
}

TEST_F(ModelFiles, TheDecipherUndoesTheOpensslToolAndRefusesWhatItDidNotMake)
{
    // The sizes lie around the 16-byte block: just below it, on it, just above it, and then over
    // many blocks.
    for (int n : {1, 15, 16, 17, 1000, 4096}) {
        SCOPED_TRACE(n);
        const QByteArray plain = randomBytes(n, unsigned(n));
        const QString file = env.path(QStringLiteral("plain.bin"));
        ASSERT_TRUE(writeFile(file, plain));
        QByteArray sealed = NnTest::encipher(file, NnTest::kKeyHex, NnTest::kIvHex);
        // Padding adds 1 to 16 bytes: 15 bytes become 16, 16 become 32 and 1000 become 1008.
        EXPECT_EQ(sealed.size(), (n / 16 + 1) * 16) << "a whole block of padding after a multiple of 16";
        // Deciphering works in place and returns the plain length. The buffer keeps its enciphered
        // size, so only the first `length` bytes are the model.
        std::vector<std::uint8_t> bytes(sealed.begin(), sealed.end());
        const std::size_t length = NN::decrypt_model_data(bytes.data(), bytes.size());
        ASSERT_EQ(length, std::size_t(n));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(length)), plain);

        // Without its last 3 bytes the input is no longer a whole number of blocks (16 becomes
        // 13), which the final step reports.
        std::vector<std::uint8_t> cut(sealed.begin(), sealed.end() - 3);
        EXPECT_EQ(caught([&] { NN::decrypt_model_data(cut.data(), cut.size()); }), "EVP_DecryptFinal_ex failed");
    }
    const QString file = env.path(QStringLiteral("plain.bin"));
    ASSERT_TRUE(writeFile(file, randomBytes(100, 7)));
    // Under another key the last block deciphers to noise, and it is the padding check that
    // notices. Noise can now and then look like valid padding, so the fixed seed matters: it keeps
    // the outcome the same in each run.
    const QByteArray other = NnTest::encipher(file, "ff112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f10",
                                              NnTest::kIvHex);
    std::vector<std::uint8_t> bytes(other.begin(), other.end());
    EXPECT_EQ(caught([&] { NN::decrypt_model_data(bytes.data(), bytes.size()); }), "EVP_DecryptFinal_ex failed");
    NN::clearModelCipher();
    // The failed call above may have changed the buffer, but that does not matter here: without a
    // key the error is a different one, whatever the bytes are.
    EXPECT_EQ(caught([&] { NN::decrypt_model_data(bytes.data(), bytes.size()); }), "Model key not set");
}

TEST_F(ModelFiles, TheKeyIsASetting)
{
    // The settings go to a temporary folder, so the test leaves the user's own settings alone. The
    // names and the path must be set before the first QSettings is created, because a
    // default-constructed one takes them at that moment.
    QTemporaryDir settingsDir;
    QCoreApplication::setOrganizationName(QStringLiteral("OrvexTests"));
    QCoreApplication::setApplicationName(QStringLiteral("nn"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // Drops the key that SetUp installed; otherwise the deciphering below could succeed without
    // the settings being read.
    NN::clearModelCipher();
    {
        QSettings settings;
        // 62 hex digits make 31 bytes, one short of the 32 needed. The IV beside it is complete,
        // so the refusal is due to the key alone.
        settings.setValue(QStringLiteral("NN/ModelKey"), QString::fromLatin1(NnTest::kKeyHex).left(62));
        settings.setValue(QStringLiteral("NN/ModelIV"), QString::fromLatin1(NnTest::kIvHex));
    }
    EXPECT_FALSE(NN::loadModelCipherFromSettings()) << "31 bytes are no key";
    {
        QSettings settings;
        // Only the key is rewritten; the IV stored by the block before is still in the settings.
        settings.setValue(QStringLiteral("NN/ModelKey"), QString::fromLatin1(NnTest::kKeyHex));
    }
    ASSERT_TRUE(NN::loadModelCipherFromSettings());
    const QString file = env.path(QStringLiteral("plain.bin"));
    ASSERT_TRUE(writeFile(file, "a model"));
    QByteArray sealed = NnTest::encipher(file, NnTest::kKeyHex, NnTest::kIvHex);
    std::vector<std::uint8_t> bytes(sealed.begin(), sealed.end());
    // "a model" has 7 bytes and is sealed into one block of 16, so a result of 7 shows that the
    // padding was removed.
    EXPECT_EQ(NN::decrypt_model_data(bytes.data(), bytes.size()), 7u);

    // a mistyped value is refused, never read as another key; the key set before stays
    const QString key = QString::fromLatin1(NnTest::kKeyHex), iv = QString::fromLatin1(NnTest::kIvHex);
    // Both altered keys keep the length of 64, so a check of the length alone would let them pass.
    QString stray = key;
    stray[10] = QLatin1Char('g');
    QString spaced = key;
    spaced[20] = QLatin1Char(' ');
    // The refused values cover 63 and 65 digits, a letter that is no hex digit, an inner space, an
    // IV one digit short or one byte long, and a 0x prefix that still totals 64 characters. The
    // last row is taken: blanks around the value and upper case do no harm.
    const struct
    {
        QString key, iv;
        bool taken;
    } values[] = {
        {key.left(63), iv, false},   {key + QLatin1Char('0'), iv, false}, {stray, iv, false},
        {spaced, iv, false},         {key, iv.left(31), false},           {key, iv + QStringLiteral("00"), false},
        {QStringLiteral("0x") + key.left(62), iv, false},
        {QStringLiteral("  ") + key.toUpper() + QStringLiteral("\t"), QStringLiteral(" ") + iv, true},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.key.toStdString() + " / " + v.iv.toStdString());
        // Installs a known wrong key before each row. A row that is taken must replace it, and a
        // refused one must leave it in place.
        NN::setModelCipher(std::vector<std::uint8_t>(32, 7), std::vector<std::uint8_t>(16, 9));
        {
            QSettings settings;
            settings.setValue(QStringLiteral("NN/ModelKey"), v.key);
            settings.setValue(QStringLiteral("NN/ModelIV"), v.iv);
        }
        EXPECT_EQ(NN::loadModelCipherFromSettings(), v.taken);
        // Deciphering overwrites its input, so each row works on a fresh copy of the sealed bytes.
        std::vector<std::uint8_t> copy(sealed.begin(), sealed.end());
        // The refused case expects the padding failure of the wrong key. Had the loader cleared
        // the cipher, the text would be "Model key not set" instead.
        if (v.taken)
            EXPECT_EQ(NN::decrypt_model_data(copy.data(), copy.size()), 7u);
        else
            EXPECT_EQ(caught([&] { NN::decrypt_model_data(copy.data(), copy.size()); }), "EVP_DecryptFinal_ex failed")
                << "the key set before is kept";
    }
}

TEST_F(ModelFiles, MostlyPrintableFilesArePlainAndTheRestIsDeciphered)
{
    ASSERT_TRUE(env.installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
    ASSERT_TRUE(NN::initOnnxruntime(std::string()));
    ASSERT_EQ(NN::currentFrameworkType(), 2);
    NN::FrameworkApi* api = NN::api();
    // 513 printable bytes are enough for a plain file and 512 are not. The third row shows that
    // the share in a short file does not count: 60 of 100 is more than half and is still
    // deciphered.
    const struct
    {
        std::size_t size;
        std::ptrdiff_t printable;
    } cases[] = {{2000, 513}, {2000, 512}, {100, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printable);
        // 0x01 is not printable, so the run of 'a' at the start is all that counts towards the
        // limit.
        std::vector<std::uint8_t> bytes(c.size, 0x01);
        std::fill_n(bytes.begin(), c.printable, 'a');
        const std::vector<std::uint8_t> before = bytes;
        if (c.printable > 512) {
            // A plain model is accepted with its bytes unchanged.
            EXPECT_TRUE(api->decode_model(bytes));
            EXPECT_EQ(bytes, before);
        } else {
            // 2000 is 125 whole blocks and 100 is not a multiple of 16, yet both end in the same
            // error from the final step.
            EXPECT_EQ(caught([&] { api->decode_model(bytes); }), "EVP_DecryptFinal_ex failed");
        }
    }
}

TEST_F(ModelFiles, TheCacheKeepsTenModelsAndDropsTheLeastRecentlyUsed)
{
    NN::init(0, std::string(), {}, {});
    // Eleven files, one more than the cache holds. Each contains its own number as text, so the
    // bytes tell which file was read.
    for (int i = 0; i <= 10; ++i)
        ASSERT_TRUE(writeFile(env.modelsFolder() + QStringLiteral("/m%1.ox").arg(i), QByteArray::number(i)));
    // Loading in order makes m0 the oldest entry. The loop stops before 10, whose text has two
    // characters and would not fit the one-byte comparison.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*NN::LoadedModelsCache::get_data("m" + std::to_string(i)),
                  std::vector<std::uint8_t>(1, std::uint8_t('0' + i)));
    NnTest::clearLogged();
    // A hit also counts as a use: m0 moves to the recent end and m1 becomes the oldest, which
    // decides what m10 pushes out below.
    NN::LoadedModelsCache::get_data("m0");
    EXPECT_FALSE(NnTest::loggedContains("LoadedModel( ")) << "a cached name reads nothing";
    NN::LoadedModelsCache::get_data("m10");
    EXPECT_EQ(NN::LoadedModelsCache::size(), 10);
    NnTest::clearLogged();
    // m0 is asked for before m1 because loading m1 again evicts another entry and would disturb
    // the check.
    NN::LoadedModelsCache::get_data("m0");
    EXPECT_FALSE(NnTest::loggedContains("LoadedModel( "));
    NN::LoadedModelsCache::get_data("m1");
    EXPECT_TRUE(NnTest::loggedContains("LoadedModel( \"m1\" )")) << "m1 was the least recently used";

    const std::string missing = env.modelsFolder().toStdString() + "/absent.ox";
    NnTest::clearLogged();
    // The first request for a missing file throws, after two log lines: one from the reader with
    // the system's reason and one from load_model with the name.
    EXPECT_EQ(caught([] { NN::LoadedModelsCache::get_data("absent"); }), "Error loading " + missing);
    EXPECT_TRUE(NnTest::loggedContains("Failed to load \"" + missing + "\": ")) << "the reader's own line";
    EXPECT_TRUE(NnTest::loggedContains("load_model( \"absent\" ), error loading \"" + missing + "\"\n"));
    NnTest::clearLogged();
    // From the second request on there is no exception, just empty bytes. A caller therefore has
    // to test for empty data as well as catch the error.
    EXPECT_TRUE(NN::LoadedModelsCache::get_data("absent")->empty()) << "a failed load leaves empty bytes";
    EXPECT_FALSE(NnTest::loggedContains("Failed to load")) << "the file is not read again";
    NN::LoadedModelsCache::clear();
}

TEST_F(ModelFiles, LoadingGivesThePlainModelOrTheReasonItCannot)
{
    ASSERT_TRUE(env.installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
    ASSERT_TRUE(env.makeModels());
    ASSERT_TRUE(env.installModel(QStringLiteral("PhotoX2"), QStringLiteral("Sealed")));
    // The same model sealed under a key that the test does not install.
    ASSERT_TRUE(env.installModel(QStringLiteral("PhotoX2"), QStringLiteral("OtherKey"),
                                 "ff112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f10"));
    // 700 printable bytes are over the limit of 512, so this file counts as plain and is not
    // deciphered.
    const QByteArray text(700, 'm');
    ASSERT_TRUE(env.installBytes(QStringLiteral("Text"), text));
    ASSERT_TRUE(env.installBytes(QStringLiteral("Empty"), QByteArray()));
    ASSERT_TRUE(NN::initOnnxruntime(std::string()));
    QFile plainFile(env.plainModel(QStringLiteral("PhotoX2")));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray plain = plainFile.readAll();
    const auto asBytes = [](const QByteArray& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); };

    EXPECT_EQ(NN::load_model("Sealed"), asBytes(plain)) << "deciphered to what openssl enciphered";
    EXPECT_EQ(NN::load_model("Text"), asBytes(text)) << "a plain file is used as it is";
    const std::string folder = env.modelsFolder().toStdString();
    EXPECT_EQ(caught([] { NN::load_model("OtherKey"); }), "EVP_DecryptFinal_ex failed");
    NnTest::clearLogged();
    // An empty file fails at the reading stage, before the question of plain or enciphered arises.
    EXPECT_EQ(caught([] { NN::load_model("Empty"); }), "Error loading " + folder + "/Empty.ox");
    EXPECT_TRUE(NnTest::loggedContains("Failed to load \"" + folder + "/Empty.ox\": ")) << "an empty file is unreadable";

    // a sparse file claiming more than any model can hold is refused before it is copied into memory
    const QString huge = env.modelsFolder() + QStringLiteral("/Huge.ox");
    ASSERT_TRUE(env.installBytes(QStringLiteral("Huge"), QByteArray(700, 'm')));
    // 2^31 is 2147483648, one byte over the limit. The file starts with 700 printable bytes and
    // would pass as plain, so the length is the one reason left to refuse it.
    ASSERT_TRUE(QFile::resize(huge, qint64(1) << 31));
    NnTest::clearLogged();
    EXPECT_EQ(caught([] { NN::load_model("Huge"); }), "Error loading " + folder + "/Huge.ox");
    EXPECT_TRUE(NnTest::loggedContains("Failed to load \"" + folder + "/Huge.ox\": the file is longer than 2147483647 bytes"));
    QFile::remove(huge);
}

TEST_F(ModelFiles, SessionsAreKeptBetweenRunsAndRebuiltForAnotherModeOrName)
{
    ASSERT_TRUE(env.installRuntime()) << "ONNX Runtime is not installed (scripts/install-deps)";
    ASSERT_TRUE(env.makeModels());
    ASSERT_TRUE(env.installModel(QStringLiteral("PhotoX2"), QStringLiteral("PhotoX2")));
    ASSERT_TRUE(NN::initOnnxruntime(std::string()));
    NN::ManagerCore& core = NN::ManagerCore::instance();
    // One 4 x 4 image of three channels, all 0.5. The model doubles both sides and computes 0.25 +
    // 0.5 x^2, so the first output is 0.25 + 0.5 * 0.25 = 0.375, which a float holds exactly.
    std::vector<float> pixels(4 * 4 * 3, 0.5f);
    std::vector<NN::Tensor> inputs;
    inputs.emplace_back(NN::TensorInfo{NN::DataType::Float32, NN::DataShape{1, 4, 4, 3}}, pixels.data());
    NnTest::clearLogged();
    NN::RunResult first = core.run(NN::RunCpu, "PhotoX2", inputs);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value().front().shape(), (NN::DataShape{1, 8, 8, 3}));
    EXPECT_EQ(static_cast<const float*>(first.value().front().data())[0], 0.375f);
    EXPECT_TRUE(NnTest::loggedContains("ModelSession ctor( CPU, \"PhotoX2\" )\n"));
    // The capture is emptied so that a constructor line found afterwards can come only from the
    // second run.
    NnTest::clearLogged();
    EXPECT_TRUE(core.run(NN::RunCpu, "PhotoX2", inputs).ok());
    EXPECT_FALSE(NnTest::loggedContains("ModelSession ctor")) << "the second run creates nothing";
    // an 8-bit input reaches the float model as fractions of 255: 0.25 + 0.5 x^2 of 0 and 1
    std::vector<std::uint8_t> bytes(4 * 4 * 3, 255);
    // Only the first sample is 0. It gives 0.25, and its neighbour 255 becomes 1 and gives 0.75,
    // so the two outputs check both ends of the conversion.
    bytes[0] = 0;
    std::vector<NN::Tensor> eightBit;
    eightBit.emplace_back(NN::TensorInfo{NN::DataType::UInt8, NN::DataShape{1, 4, 4, 3}}, bytes.data());
    NN::RunResult converted = core.run(NN::RunCpu, "PhotoX2", eightBit);
    ASSERT_TRUE(converted.ok()) << converted.error();
    const float* out = static_cast<const float*>(converted.value().front().data());
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.75f);

    // No session can match this mode, so the run fails after the prepare step. The logged list
    // still names the CPU session kept from the runs above.
    const NN::RunResult none = core.run(NN::RunNone, "PhotoX2", inputs);
    EXPECT_EQ(none.error(), "ManagerCore::run - not found in list after prepare!");
    EXPECT_TRUE(NnTest::loggedContains("OLD: [PhotoX2:CPU]"));
    const NN::RunResult gpu = core.run(NN::RunGpu, "PhotoX2", inputs);
    EXPECT_EQ(gpu.error(), "model PhotoX2 for GPU is empty (error loading?)");
    // The first run passes on the load error; the second meets the empty bytes that the failed
    // load left behind and words its error differently.
    const NN::RunResult missing = core.run(NN::RunCpu, "Absent", inputs);
    EXPECT_EQ(missing.error(), "Error loading " + env.modelsFolder().toStdString() + "/Absent.ox");
    EXPECT_EQ(core.run(NN::RunCpu, "Absent", inputs).error(), "model Absent for CPU is empty (error loading?)");

    // the disabled framework answers every run at once
    NN::shutdown();
    // The framework is shut down before another one is chosen. The instance is then asked for
    // again instead of using `core`, which was obtained before the shutdown.
    NN::init(0, std::string(), {}, {});
    EXPECT_EQ(NN::ManagerCore::instance().run(NN::RunCpu, "PhotoX2", inputs).error(), "AI module disabled");
}

TEST_F(ModelFiles, ReadFileGivesTheWholeFileOrNothingAndALogLine)
{
    QTemporaryDir dir;
    // 70000 bytes is more than 64 KiB, so a reader that stopped after one buffer of that size
    // would be caught.
    const QByteArray content = randomBytes(70000, 5);
    const QString full = dir.filePath(QStringLiteral("model.ox")), empty = dir.filePath(QStringLiteral("empty.ox"));
    ASSERT_TRUE(writeFile(full, content));
    ASSERT_TRUE(writeFile(empty, QByteArray()));
    const auto bytes = NN::read_file(QFile::encodeName(full).toStdString());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes->data()), int(bytes->size())), content);
    EXPECT_TRUE(NnTest::loggedNothing());
    // a limit of the file's length reads it; one byte less refuses it
    const struct
    {
        std::uint64_t limit;
        bool read;
    } limits[] = {{70000, true}, {69999, false}, {0, false}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.limit);
        NnTest::clearLogged();
        const auto limited = NN::read_file(QFile::encodeName(full).toStdString(), l.limit);
        EXPECT_EQ(bool(limited), l.read);
        EXPECT_EQ(NnTest::loggedContains("the file is longer than " + std::to_string(l.limit) + " bytes"), !l.read);
        if (limited)
            EXPECT_EQ(limited->size(), 70000u);
    }

    const std::string missing = QFile::encodeName(dir.filePath(QStringLiteral("absent.ox"))).toStdString();
    const std::string fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.ox"))).toStdString();
    const std::string linked = QFile::encodeName(dir.filePath(QStringLiteral("linked.ox"))).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to the FIFO, and the log has to name the link's own path, the one that was
    // asked for.
    ASSERT_EQ(::symlink(fifo.c_str(), linked.c_str()), 0);
    // `line` is only the start of the expected text. For the empty file and the folder it ends
    // before the reason, which is left open.
    const struct
    {
        std::string path;
        std::string line;
    } failures[] = {
        {missing, "Failed to load \"" + missing + "\": No such file or directory\n"},
        {QFile::encodeName(empty).toStdString(), "Failed to load \"" + QFile::encodeName(empty).toStdString() + "\": "},
        {std::string(), "Failed to load \"\": Invalid argument\n"},
        {QFile::encodeName(dir.path()).toStdString(), "Failed to load \"" + QFile::encodeName(dir.path()).toStdString()},
        // a FIFO without a writer would hold the load for good
        {fifo, "Failed to load \"" + fifo + "\": not a regular file\n"},
        {linked, "Failed to load \"" + linked + "\": not a regular file\n"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        NnTest::clearLogged();
        EXPECT_FALSE(NN::read_file(f.path));
        const auto lines = NnTest::loggedLines();
        // One failure gives exactly one line. This must be an ASSERT, because the checks below
        // index the first element.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, 4);
        // rfind with position 0 can match only at the start, so this is a "begins with" test.
        EXPECT_EQ(lines[0].second.rfind(f.line, 0), 0u) << lines[0].second;
    }
}
