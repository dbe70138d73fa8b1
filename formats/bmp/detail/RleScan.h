#pragma once
// The two searches of the RLE8 encoder, in a portable (word at a time) and an SSE2 form; the
// encoder picks one pair when it is made.
//   runLength: the bytes equal to d[p] from p on, at most max and not past n;
//   nextRunOfFour: the first i in [p, end) where four equal bytes begin that all lie within n,
//   else end.

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Codecs {
namespace Detail {

using RunLength = qint64 (*)(const quint8* d, qint64 p, qint64 n, qint64 max);
using NextRunOfFour = qint64 (*)(const quint8* d, qint64 p, qint64 end, qint64 n);

qint64 runLengthScalar(const quint8* d, qint64 p, qint64 n, qint64 max);
qint64 nextRunOfFourScalar(const quint8* d, qint64 p, qint64 end, qint64 n);
qint64 runLengthSSE2(const quint8* d, qint64 p, qint64 n, qint64 max);
qint64 nextRunOfFourSSE2(const quint8* d, qint64 p, qint64 end, qint64 n);

}  // namespace Detail
}  // namespace Codecs
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
