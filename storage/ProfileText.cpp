#include "storage/ProfileText.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

using CMM::sig;

void setTextTag(CMM::cProfile& profile, quint32 signature, const QString& text)
{
    // setTag inserts or replaces the map entry and refreshes the media points for the three
    // signatures that feed them; a full map throws std::length_error and leaves the profile as it was.
    profile.setTag(signature, CMM::TagValue(text));
}

int profileClassKey(quint32 colorSpace)
{
    if (colorSpace == sig("Lab "))
        return 0;
    if (colorSpace == sig("RGB "))
        return 1;
    if (colorSpace == sig("CMYK"))
        return 2;
    if (colorSpace == sig("GRAY"))
        return 3;
    return 4;
}

bool profileListLess(const ProfileListEntry& a, const ProfileListEntry& b)
{
    if (a.classKey != b.classKey)
        return a.classKey < b.classKey;
    return a.name < b.name;
}

void sortProfileList(std::vector<ProfileListEntry>& list)
{
    std::sort(list.begin(), list.end(), profileListLess);
}

}  // namespace DataStorage
}  // namespace Orvex
