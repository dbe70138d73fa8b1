/*
 * Reads and writes numbered elements by moving index_, which the inherited key() puts into the
 * names, while index_ 0 addresses the array itself and its "size".
 */
#include "foundation/SettingsArray.h"

#include "foundation/SettingsNumbers.h"

namespace Orvex {

SettingsArrayRO::SettingsArrayRO(const SettingsGroupRO& parent, const QString& name)
    : SettingsGroupRO(parent, name)
{
    isArray_ = true;
    size_ = storedInt(value(QStringLiteral("size")), 0);
}

void SettingsArrayRO::setIndex(int i)
{
    index_ = i + 1;
    count_ = qMax(count_, index_);
}

SettingsArrayRW::SettingsArrayRW(const SettingsGroupRO& parent, const QString& name, int size)
    : SettingsGroupRW(parent, name)
{
    isArray_ = true;
    size_ = size;
    if (size >= 0) {
        setValue(QStringLiteral("size"), size);
    } else {
        remove(QStringLiteral("size"));
        writeSize_ = true;
    }
}

SettingsArrayRW::~SettingsArrayRW()
{
    if (writeSize_) {
        // With element 3 still selected, the count would be stored as "Brushes/3/size" instead of
        // "Brushes/size".
        index_ = 0;
        setValue(QStringLiteral("size"), count_);
    }
}

void SettingsArrayRW::setIndex(int i)
{
    index_ = i + 1;
    count_ = qMax(count_, index_);
}

} // namespace Orvex
