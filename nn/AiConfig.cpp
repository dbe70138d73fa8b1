#include "nn/AiConfig.h"

#include "foundation/Locations.h"
#include "foundation/platform/OpenWithoutWaiting.h"
#include "nn/NnLog.h"

#include <QFile>

#include <filesystem>
#include <string>

namespace Orvex {
namespace NN {

namespace {

std::string_view stripBlanks(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return std::string_view();
    const std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace

bool aiConfigLineDisablesGpu(std::string_view line)
{
    const std::string_view text = stripBlanks(line);
    if (text.size() < 5 || text.substr(0, 4) != "GPU=")
        return false;
    const char c = text[4];
    if (c == '0' || c == 'N' || c == 'n')
        return true;
    return (c == 'O' || c == 'o') && text.size() > 5 && (text[5] == 'F' || text[5] == 'f');
}

bool aiConfigFileDisablesGpu(const QString& path)
{
    if (path.isEmpty())
        return false;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    if (!std::filesystem::exists(file)) // throws for failures other than "not found"
        return false;
    // a FIFO would stop the start-up until a writer came, and a device may never end
    QFile in;
    if (Platform::openDocumentForReading(path, in) != Platform::DocumentOpen::Opened)
        return false;
    bool off = false;
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r')) // files written on Windows
            line.chop(1);
        off = off || aiConfigLineDisablesGpu(std::string_view(line.constData(), std::size_t(line.size())));
    }
    return off;
}

bool configGpuOff()
{
    return aiConfigFileDisablesGpu(Locations::find(Locations::CommonDoc, QStringLiteral("orvex_ai.cfg")));
}

bool gpuDisabledByConfigOrAdapters(IGpuAdapterApi& adapters)
{
    bool fileSaysOff = false;
    try {
        fileSaysOff = configGpuOff();
    } catch (const std::exception& e) {
        // an unreadable folder must not end the process before main
        qCWarning(lcNn, "orvex_ai.cfg: %s\n", e.what());
    }
    return fileSaysOff || checkGpuSupport(adapters);
}

bool startupGpuDisabled()
{
    static const bool disabled = gpuDisabledByConfigOrAdapters(platformGpuAdapterApi());
    return disabled;
}

} // namespace NN
} // namespace Orvex
