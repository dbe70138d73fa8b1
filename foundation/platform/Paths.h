#pragma once

#include <QString>

// File-system paths that Windows gives through system calls or case-blind names.

namespace Orvex {
namespace Platform {

// Absolute path of the running executable (/proc/self/exe); empty when it cannot be read.
QString modulePath();

// Windows names ignore letter case: for each "/"-separated part of `relative` below `dir`,
// the existing entry whose name matches without regard to case (an exact match first, then
// the first case-blind one in name order). Components from the first one that matches nothing are
// kept as given, so the result is also where a missing file would be created. An empty `dir`
// returns `relative` unchanged; an empty `relative` returns `dir`. Any thread.
QString resolveNoCase(const QString& dir, const QString& relative);

} // namespace Platform
} // namespace Orvex
