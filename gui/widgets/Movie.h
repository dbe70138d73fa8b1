#pragma once

#include <QMovie>

// The animated icon of a tab (TabBar shows its frames as the tab icon).

namespace Orvex::GUI {

class Movie : public QMovie
{
    Q_OBJECT
public:
    using QMovie::QMovie;
    ~Movie() override;
};

} // namespace Orvex::GUI
