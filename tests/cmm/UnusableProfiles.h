#pragma once
// Profiles Little CMS writes that read well but cannot stand for a colour model's pixels: a
// device link, an output profile with only its PCS-to-device table, an abstract profile, and a
// grey profile for where RGB is wanted. Each with its description.
#include <QByteArray>

namespace cmmtest {

QByteArray rgbDeviceLink(const char *desc);
QByteArray rgbOutputOnly(const char *desc);
QByteArray abstractLab(const char *desc);
QByteArray grayGamma22(const char *desc);

} // namespace cmmtest
