#pragma once

#include <QString>
#include <QStringList>

// Linux roots for the Windows shell folders that the folder table is built on.
//
// The roots come from the XDG base-directory variables, read on every call (tests and the
// bridge point them at temporary folders). A variable that is unset, empty or not absolute
// falls back to the XDG default below $HOME. No folder is created here.
//
//   common program files      first $XDG_DATA_DIRS entry
//   local application data    $XDG_DATA_HOME
//   roaming application data  $XDG_CONFIG_HOME
//   common application data   first $XDG_CONFIG_DIRS entry
//   common documents          $XDG_STATE_HOME (logs, dumps, rules, the AI configuration)
//   program files             $ProgramW6432 when absolute, else /opt
//   32-bit program files      none
//   system                    none (colour profiles use systemColorFolders instead)

namespace Orvex {
namespace Platform {

enum Csidl : int
{
    CsidlAppData = 0x1A,
    CsidlLocalAppData = 0x1C,
    CsidlCommonAppData = 0x23,
    CsidlSystem = 0x25,
    CsidlProgramFiles = 0x26,
    CsidlProgramFilesX86 = 0x2A,
    CsidlProgramFilesCommon = 0x2B,
    CsidlCommonDocuments = 0x2E,
};

// The folder for the id, "/"-separated without a trailing "/"; empty for ids without a root.
QString shellFolder(int csidl);

// Each $XDG_DATA_DIRS entry followed by "/color/icc", in order.
QStringList systemColorFolders();

// One XDG home variable, or $HOME joined with the default (e.g. ".local/share").
QString xdgHome(const char* variable, const char* homeRelativeDefault);
// One XDG list variable split at ":", keeping absolute entries; the defaults when none is left.
QStringList xdgDirs(const char* variable, const QStringList& defaults);

} // namespace Platform
} // namespace Orvex
