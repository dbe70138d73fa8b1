#include "gui/widgets/Movie.h"

namespace Orvex::GUI {

Movie::~Movie() = default;

} // namespace Orvex::GUI
