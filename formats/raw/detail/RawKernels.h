#pragma once
// The per-sample kernels of RAW development and the record's tables they read: a sensor sample
// to its linear value through the linearisation table with the black level taken off, the
// white-balance scaling, the tone curve and the final encoding to 16 bits. Single precision;
// immutable once built, so any thread may run them.

#include "formats/raw/detail/RawFunctions.h"

#include <algorithm>
#include <cstdint>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

struct CameraSensor;

// The record's 65536-entry table: each 16-bit sample over the white level, through the record's
// linearisation curve when it has one (past the curve's end its last entry).
void BuildLinearizationTable(CameraSensor& s);
// The record's tone-curve table sampled from its tone-curve function.
void BuildToneCurveTable(CameraSensor& s);

// Sample of colour c -> table value less the colour's black, stretched so that the white level
// gives 1 whatever the black level; never below 0. Needs the record's linearisation table.
class ProcessingLinearize
{
public:
    explicit ProcessingLinearize(const CameraSensor& s);
    float operator()(uint16_t sample, int c) const
    {
        return std::max((m_table[sample] - m_black[c]) * m_gain[c], 0.0f);
    }

private:
    const float* m_table;
    float m_black[4], m_gain[4];
};

struct ProcessingWhiteBalance
{
    float multiplier = 1;
    float operator()(float s) const { return s * multiplier; }
};

// Into [0, 1]; NaN becomes 0.
inline float PinUnit(float v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

// The value pinned into [0, 1], then through the table.
struct ProcessingToneCurve
{
    const DataStorage::raw_1d_table* table;
    float operator()(float s) const { return table->Interpolate(PinUnit(s)); }
};

// A value of [0, 1] through its own 4096-entry table of the encoding, times 65535 truncated.
class ProcessingGamma
{
public:
    explicit ProcessingGamma(const DataStorage::raw_1d_function& encoding);
    uint16_t operator()(float s) const { return uint16_t(PinUnit(m_table.Interpolate(s)) * 65535.0f); }

private:
    DataStorage::raw_1d_table m_table;
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
