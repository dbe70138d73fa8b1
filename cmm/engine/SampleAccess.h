#pragma once
// One sample read from or written to a byte pointer of any alignment: interleaved pixel
// buffers put 16-bit and float samples at odd offsets, where a cast would be undefined.

#include <QtGlobal>

#include <cstring>

namespace Orvex::CMM {

template <class T>
inline T loadSample(const quint8 *p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void storeSample(quint8 *p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

} // namespace Orvex::CMM
