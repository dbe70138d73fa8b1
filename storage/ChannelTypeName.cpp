#include "storage/ChannelTypeName.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

const char* channelTypeName(unsigned id)
{
    static const char* const names[] = {
        "(None)", "Gray", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow", "Black", "L", "A", "B",
        "Indexed", "Alpha", "Mask", "Selection", "Extra", "VMask", "(UserType0)", "(UserType1)",
        "(UserType2)", "(UserType3)", "(UserType4)", "(UserType5)", "(UserType6)", "(UserType7)"};
    if (id < sizeof(names) / sizeof(names[0]))
        return names[id];
    return "(wrong channel id)";
}

int channelTypeFromName(const char* name)
{
    if (!name || !*name)
        return 0;
    // The second and third characters are looked at only when the name reaches them, so a
    // one-letter "G" or "M" reads as green or mask rather than past its end.
    const char second = name[1];
    const char third = second ? name[2] : '\0';
    switch (name[0]) {
    case '(':
        if (std::strncmp(name, "(UserType", 9) == 0 && name[9] >= '0' && name[9] <= '7')
            return 18 + (name[9] - '0');
        return 0;
    case 'A': return second ? 13 : 10;
    case 'B': return !second ? 11 : third == 'a' ? 8 : 4;
    case 'C': return 5;
    case 'E': return 16;
    case 'G': return third == 'a' ? 1 : 3;
    case 'I': return 12;
    case 'L': return 9;
    case 'M': return third == 'g' ? 6 : 14;
    case 'R': return 2;
    case 'S': return 15;
    case 'V': return 17;
    case 'Y': return 7;
    default: return 0;
    }
}

} // namespace DataStorage
} // namespace Orvex
