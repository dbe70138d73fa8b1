#pragma once
// Filters::BaseFilter: the base of the write-only stream filters, QIODevices that turn what is
// written to them into other bytes for a target device (not owned). Reading is not supported.
// One thread.

#include <QIODevice>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Filters {

class BaseFilter : public QIODevice
{
public:
    explicit BaseFilter(QIODevice* target) : m_target(target) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }

    QIODevice* m_target;
};

}  // namespace Filters
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
