#pragma once
// The libtiff oracle of the TIFF tests: tiff_oracle.py gives the samples of a file's first image as
// libtiff decodes them; planeValues gives a plane's samples in the same interleaved form. Also the
// files and the progress record the tests make.
#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tifftest {

struct Reference
{
    int width = 0, height = 0, spp = 0, bps = 0, format = 0, photometric = 0, extra = 0;
    bool associated = false;  // the first extra sample is associated (premultiplied) alpha
    std::vector<double> samples, colormap;  // row-major chunky samples; the colour map's values
};

// False (with the oracle's complaint in why) when libtiff could not decode the file.
bool runOracle(const QString& path, Reference& reference, QString& why);
// The plane's channels (ids 1 to 17) as doubles, interleaved in ascending id order; k their count.
std::vector<double> planeValues(const Orvex::DataStorage::PixelPlane& plane, int& k);

// A float sample as IEEE gives it (16, 32 or 64 bits) brought into 0..1 as the reader brings
// it: negatives 0, above 1 full scale, NaN kept. Half codes have no zero: every value is one step
// of 2^-15 less, subnormals (exponent 0) half their value, and full scale is 1 - 2^-15.
double unitFloat(int bps, double v);

// The plane against libtiff's samples, brought to the plane's channel type by the documented
// scaling: integer samples exact, floats brought into 0..1 and then within 1e-6; palette, Lab and
// white-is-zero corrections applied, associated alpha divided out. Failures are reported under name.
void compareWithReference(const QString& name, const Reference& r, const Orvex::DataStorage::PixelPlane& plane);
// The samples of every f-th pixel of every f-th row, counted from the top-left pixel.
Reference everyNth(const Reference& r, int f);

// The first image of a file through our reader (header, configuration, decode at the factor).
void decodeFile(const QString& path, Orvex::DataStorage::PixelPlane& plane, unsigned factor = 1);

// Steps counted; the job cancelled at the step given.
class CountingProgress : public Orvex::DataStorage::ProgressData
{
public:
    explicit CountingProgress(int cancelAt) : m_cancelAt(cancelAt) {}
    void step() override
    {
        Orvex::DataStorage::ProgressData::step();
        if (++steps == m_cancelAt)
            Cancel();
    }
    int steps = 0;

private:
    int m_cancelAt;
};

// A plain little-endian TIFF of one strip: w x h chunky samples of `bps` bits (grey for one
// sample, RGB for three).
QByteArray plainTiff(quint32 w, quint32 h, quint32 spp, quint32 bps, quint32 format, const std::vector<quint8>& data);

}  // namespace tifftest
