#pragma once
// Shared helpers of the colour-engine tests: profile lookup and the Little CMS 2 oracle.
#include "cmm/engine/Profile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <lcms2.h>

namespace cmmtest {

QString testdataIcc(const QString &relative);
QByteArray readAll(const QString &path);
// Every profile file of the test data and of the system's colour folder, sorted.
QStringList allProfiles();

// A profile known to both engines, from a file path or a resource.
struct ProfileSource {
    QString label;
    QString path; // file path or ":/profiles/cmyk.icc"
};

Orvex::CMM::cProfile::ptr_t ours(const ProfileSource &p);
cmsHPROFILE lcms(const ProfileSource &p);

// The bytes Little CMS writes for a profile; the profile is closed.
QByteArray savedAndClosed(cmsHPROFILE p);

} // namespace cmmtest
