#pragma once

#include <QString>

// The menu texts of the application actions (context "MacMenu"), shared by the help and web
// actions of the main window. GUI thread.

namespace Orvex {

enum class eMenuText
{
    About,       // "About Orvex" + " " + product + "..."
    Cancel,      // "Cancel"
    Help,        // "Orvex " + product + " " + "&help..."
    Open,        // "&Open..."
    Preferences, // "Preferences..."
    Print,       // "&Print..."
    HomePage,    // "%1 home page..." with "Orvex " + product
    Run,         // "&Run"
    Save,        // "&Save..."
    WebSite,     // "Orvex web-site"
};

QString menuText(eMenuText which);

} // namespace Orvex
