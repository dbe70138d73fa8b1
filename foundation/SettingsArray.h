#pragma once

#include "foundation/SettingsGroup.h"

// Arrays of numbered elements inside a settings group, each element a sub-group.
//
// Elements are numbered from 1 in the keys ("Brushes/3/Size") while setIndex takes the
// position from 0; the element count lives under "size" ("Brushes/size"). Same contract as the
// group views.

namespace Orvex {

class SettingsArrayRO : public SettingsGroupRO
{
public:
    // size() is the stored "size" (0 when missing or not a number).
    SettingsArrayRO(const SettingsGroupRO& parent, const QString& name);

    void setIndex(int i);
    int size() const { return size_; }
    int count() const { return count_; }
};

class SettingsArrayRW : public SettingsGroupRW
{
public:
    // size >= 0 stores "size" at once; size < 0 removes it, and the destructor then stores the
    // highest element number selected (0 when none was).
    SettingsArrayRW(const SettingsGroupRO& parent, const QString& name, int size);
    ~SettingsArrayRW() override;
    SettingsArrayRW(const SettingsArrayRW&) = delete;
    SettingsArrayRW& operator=(const SettingsArrayRW&) = delete;

    void setIndex(int i);
    int size() const { return size_; }
    int count() const { return count_; }

private:
    bool writeSize_ = false;
};

} // namespace Orvex
