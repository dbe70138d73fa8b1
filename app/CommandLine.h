#pragma once

#include <QString>

// The command-line options that need no window, handled before anything else by main.
//
// "--console" attaches the console and start-up goes on; "--version", "--locations", "--qt" and
// "--resources" print on the standard output and end the process (at most one of them, in that
// order of priority). Every recognised option is taken out of the argument list Qt later sees;
// the rest stays. Main thread, before the application object exists.

namespace Orvex {

// True when a printing option was handled (main then returns 0).
bool processCommandLine(int& argc, char**& argv);

// Looks for `name` among argv[1..argc-1] by exact byte comparison; the first match is moved to
// the end of the array (the others keep their order) and argc is lowered by one.
bool hasOption(int& argc, char** argv, const char* name);

// "13.0.1525.31091 app (64bit)".
QString versionText();
// The paths of all files below a resource folder (no folder lines), each followed by "\n",
// in the order the folder lists them, depth first.
QString listResources(const QString& folder);

// The printed texts, each line followed by "\n".
QByteArray locationsText();
QByteArray qtPathsText();
QByteArray resourcesText();

} // namespace Orvex
