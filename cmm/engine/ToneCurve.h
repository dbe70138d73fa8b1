#pragma once
// Tone curves: a table of 16-bit entries, optionally remembering the ICC parametric form it was
// built from (so it can be written back and inverted exactly). Plain value type.
#include <QtGlobal>
#include <vector>

class QDataStream;

namespace Orvex::CMM {

struct sToneCurve {
    quint32 check = 0;
    qint32 type = 0; // 0 table, 1..5 parametric forms, -1..-5 their inverses
    float params[10] = {};
    std::vector<quint16> table;

    int entries() const { return int(table.size()); }
};

quint32 toneCurveCheck(const sToneCurve &c);
void updateCheck(sToneCurve &c);
bool isParametric(const sToneCurve &c);
int parametricParamCount(int type); // forms 1..5

// Fills a curve of form 1..5 or -1..-5; false (and nothing built) for other forms.
bool buildParametricCurve(sToneCurve &c, int entries, int type, const float *params);
sToneCurve &copyToneCurve(sToneCurve &dst, const sToneCurve &src);

sToneCurve reverseCurve(const sToneCurve &c, int entries = 0);
void resampleCurve(sToneCurve &c, int entries);
sToneCurve joinCurves(const sToneCurve &first, const sToneCurve &second);
std::vector<float> sampleCurve(const sToneCurve &c, int count);
sToneCurve curveFromFloats(const float *values, int count, float scale);
quint16 evalCurve(const sToneCurve &c, quint16 w);

bool curveHasEndpoints(const sToneCurve &c);
bool curveIsMonotonic(const sToneCurve &c);
bool curveIsLinear(const sToneCurve &c);
bool tableIsLinear(const quint16 *t, int n);
void slopeLimit(sToneCurve &c);

void labIdentityCurves(sToneCurve out[3]);
void greyToXYZCurves(const sToneCurve &grey, sToneCurve out[3]);

// Curve tag types 'curv' and 'para'. Reading starts after the 8-byte tag type header; the
// type is passed in. The stream's status carries failures (ReadCorruptData plus a warning).
bool readCurveBody(QDataStream &s, quint32 type, sToneCurve &c, qint64 limit);
// Reads the type header itself, then the body.
bool readCurveTag(QDataStream &s, sToneCurve &c, qint64 limit);
bool writeCurveTag(QDataStream &s, const sToneCurve &c, quint32 profileVersion);

} // namespace Orvex::CMM
