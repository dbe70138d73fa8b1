#pragma once
// Text tags of colour profiles and the order of the colour-profile manager's list.
//
// setTextTag stores a text under a tag signature (replacing an existing value) and refreshes the
// profile's cached media points when the signature is 'bkpt', 'chad' or 'wtpt'. The profile is
// changed in place: only while no other thread uses it.
//
// The list order: class key first (Lab 0, RGB 1, CMYK 2, grey 3, anything else 4), then the name
// by QString's case-sensitive UTF-16 comparison. Equal entries keep no defined order.

#include "cmm/engine/ProfileFwd.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace Orvex {
namespace DataStorage {

void setTextTag(Orvex::CMM::cProfile& profile, quint32 signature, const QString& text);

struct ProfileListEntry
{
    QString name;
    int classKey = 4;
};

// The class key of a profile's ICC colour-space signature.
int profileClassKey(quint32 colorSpace);
bool profileListLess(const ProfileListEntry& a, const ProfileListEntry& b);
void sortProfileList(std::vector<ProfileListEntry>& list);

}  // namespace DataStorage
}  // namespace Orvex
