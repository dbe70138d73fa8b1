// Helpers of the HDR tests.
#pragma once

#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QString>

namespace hdrtest {

struct Raw
{
    bool ok = false;
    QString error;
    Orvex::DataStorage::PixelPlane plane;
};

// The samples of a Radiance file before the tone step, through the file structure; an invalid
// resolution line is the error "Damaged file!".
Raw decodeRaw(const QByteArray& bytes);

}  // namespace hdrtest
