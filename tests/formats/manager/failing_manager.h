#pragma once
// A format manager whose temporary file takes a budget of bytes and then refuses every write, as
// a full disk or a lost drive would.
#include "formats/manager/FileFormatManager.h"
#include "foundation/AtomicFileWriter.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace formattest {

class FailingFile : public QFile
{
public:
    FailingFile(const QString& name, qint64 budget) : QFile(name), m_budget(budget) {}

protected:
    qint64 writeData(const char* data, qint64 n) override
    {
        if (m_budget <= 0)
            return -1;
        const qint64 take = std::min(n, m_budget);
        m_budget -= take;
        return QFile::writeData(data, take);
    }

private:
    qint64 m_budget;
};

class FailingManager : public Orvex::Document::FileFormat::FileFormatManager
{
public:
    explicit FailingManager(qint64 budget, const Switches& switches = Switches())
        : FileFormatManager(switches), m_budget(budget)
    {
    }

protected:
    std::unique_ptr<QIODevice> OpenTemporary(Orvex::AtomicFileWriter& writer) override
    {
        auto f = std::make_unique<FailingFile>(writer.temporaryPath(), m_budget);
        // Unbuffered: a buffered QFile takes single bytes past writeData.
        if (!f->open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
            return nullptr;
        return f;
    }

private:
    qint64 m_budget;
};

}  // namespace formattest
